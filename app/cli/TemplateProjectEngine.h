#pragma once

#include <memory>

#include "app/cli/ProjectEngine.h"

class ITM;

// A template-method project on the command line.
class TemplateProjectEngine : public ProjectEngine
{
public:
    TemplateProjectEngine(const std::string& parent, const std::string& name);
    ~TemplateProjectEngine() override;

    Method method() const override { return Method::Template; }
    const FilesManager& files() const override;
    bool readOnly() const override;
    std::string takeRecoveryNote() override;
    std::vector<std::string> captures() const override;
    StringList repositorySamplePaths() const override;
    std::vector<std::string> unreadableSamples() const override;
    std::vector<std::string> lastSearchUnreadable() const override;
    Outcome annotate(const std::string& photo, const Annotation& points,
                     const std::string& name) override;
    Outcome search(const std::vector<std::string>& captureNames) override;
    SearchProgress& progress() override;
    void setThreadCount(int threads) override;
    Outcome file(const std::string& listPath, const std::string& individual,
                 const std::string& newName) override;
    Outcome fileFirst(const std::string& capture, const std::string& newName) override;
    std::string defaultName() const override;
    void rebuildCaptureHistories() override;

private:
    std::unique_ptr<ITM> engine;
};
