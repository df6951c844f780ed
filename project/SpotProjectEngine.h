#pragma once

#include <memory>

#include "project/ProjectEngine.h"

class V3a;

// A spot-pattern project behind the one interface of both front ends.
class SpotProjectEngine : public ProjectEngine
{
public:
    // The project (parent ending with "/", name), its engine owned.
    SpotProjectEngine(const std::string& parent, const std::string& name);
    // The project of an engine that its window's bridge owns and drives.
    explicit SpotProjectEngine(V3a& engine);
    ~SpotProjectEngine() override;

    Method method() const override { return Method::Spot; }
    const FilesManager& files() const override;
    bool readOnly() const override;
    std::string takeRecoveryNote() override;
    std::string openPhotograph() const override;
    bool captureSaved() const override;
    int resultsWaiting() const override;
    std::string savedSampleOf(const std::string& capture) const override;
    std::vector<std::string> captures() const override;
    StringList repositorySamplePaths() const override;
    std::vector<std::string> unreadableSamples() const override;
    std::vector<std::string> lastSearchUnreadable() const override;
    Outcome annotate(const std::string& photo, const Annotation& points,
                     const std::string& name) override;
    Outcome search(const std::vector<std::string>& captureNames) override;
    void setSearchFilter(const SearchFilter& filter) override;
    SearchProgress& progress() override;
    void setThreadCount(int threads) override;
    Outcome file(const std::string& listPath, const std::string& individual,
                 const std::string& newName) override;
    Outcome fileFirst(const std::string& capture, const std::string& newName) override;
    std::string defaultName() const override;
    std::optional<std::vector<Candidate>> candidates(const std::string& listPath) const override;
    std::unique_ptr<RepositorySelfSearch> selfSearch(int threads) const override;
    void rebuildCaptureHistories() override;

protected:
    std::vector<std::string> sampleSuffixes() const override;
    std::string captureFileFor(const std::string& sample, const std::string& suffix) const override;
    void handOver(const std::vector<std::string>& gone, const std::vector<Place>& arrived) override;
    bool readyForSearch(const std::string& sample, std::string& why) override;

private:
    std::unique_ptr<V3a> owned;
    V3a* engine;
};
