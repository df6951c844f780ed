#pragma once

#include <memory>
#include <string>

#include "app/MethodSession.h"

class ImageViewerITM;
class ITmGUIBridge;
class ResultsViewerITM;

// A template-method project in the main window: its bridge, which runs every operation on the
// window's thread, the annotation window and the results panel, and their connection tables.
class TemplateSession : public MethodSession
{
public:
    TemplateSession(MainWindow& window, const std::string& parent, const std::string& projectName,
                    bool parentIsFinal);
    // The viewers go before the bridge that feeds them.
    ~TemplateSession() override;

    ITmGUIBridge* bridge() const { return bridge_.get(); }
    ImageViewerITM* annotationWindow() const { return annotation; }
    ResultsViewerITM* resultsPanel() const { return results; }

    bool isRepositoryEmpty() override;
    bool isCapturesEmpty() override;
    bool isCaptureOpen() override;
    std::string newDefaultName() override;
    std::string takeRecoveryNote() override;
    bool hasKnowledgeBase() const override { return false; }
    QString annotationHint() const override;

    void showAnnotation() override;
    void openCapture(const QString& fileName) override;
    void beginBatch() override;
    void batchEnded(bool captureLeft) override;
    void showBatchFinished() override;
    void disableDeleteCaptures() override;

    void showResults(int count) override;
    bool resultsShown() const override { return results != nullptr; }
    void finishResults() override;
    void deleteResults() override;
    void giveDefaultName(const std::string& name) override;

    void replaceSave() override;
    void renameSave(const std::string& name) override;
    void replaceSearch() override;
    void renameSearch(const std::string& name) override;
    void newIndividual(const std::string& name) override;
    void renameInRepository(const std::string& name) override;

    void search(bool batch) override;
    void followProgress(ProgressDialog* dialog) override;
    bool searchRunning() override;
    void stopSearch() override;
    int pendingResults() override;
    void reviewNext() override;

    void rebuildCaptureHistories() override;
    void setMultichar(bool on) override;

private:
    void connectAnnotation();
    void connectResults();

    std::unique_ptr<ITmGUIBridge> bridge_;
    // Owned here (the viewers have no Qt parent; their widgets live in the window's central
    // widget); null means absent.
    ImageViewerITM* annotation = nullptr;
    ResultsViewerITM* results = nullptr;
};
