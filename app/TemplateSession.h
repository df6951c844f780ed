#pragma once

#include <string>

#include "app/SessionBase.h"
#include "project/TemplateProjectEngine.h"
#include "viewers/ImageViewerITM.h"
#include "viewers/ResultsViewerITM.h"
#include "template/ITmGUIBridge.h"

// A template-method project in the main window: its bridge, which runs every operation on the
// window's thread, the annotation window and the results panel, and their connection tables.
class TemplateSession
    : public SessionBase<ITmGUIBridge, TemplateProjectEngine, ImageViewerITM, ResultsViewerITM>
{
public:
    bool proposesSpots() const override { return false; }
    int proposalsShown() const override { return 0; }
    void setProposalSettings(bool, double, double) override {}
    TemplateSession(const SessionHooks& windowHooks, const std::string& parent,
                    const std::string& projectName, bool parentIsFinal);

    bool isRepositoryEmpty() override;
    bool isCapturesEmpty() override;
    bool hasKnowledgeBase() const override;
    QString annotationHint() const override;

    void openCapture(const QString& fileName) override;
    void beginBatch() override;
    void batchEnded(bool captureLeft) override;
    void disableDeleteCaptures() override;

    void search(bool batch) override;
    void followProgress(ProgressDialog* dialog) override;
    bool searchRunning() override;
    bool updatingKnowledgeBase() override { return false; }
    void finishKnowledgeBaseUpdate() override {}
    void stopSearch() override;
    int pendingResults() override;
    void reviewNext() override;

    void setMultichar(bool on) override;
    void setSearchFilter(const SearchFilter& filter) override;
    SearchFilter searchFilter() const override;
    int samplesPassing(const SearchFilter& filter, int& total) override;
    void refreshCaptures() override;

protected:
    void connectAnnotation() override;
    void connectResults() override;
};
