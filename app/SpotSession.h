#pragma once

#include <string>

#include "app/SessionBase.h"
#include "project/SpotProjectEngine.h"
#include "viewers/ImageViewer.h"
#include "viewers/ResultsViewer.h"
#include "spot/V3aGUIBridge.h"

// A spot-pattern project in the main window: its bridge, whose background job runs the searches
// and the knowledge base's rebuild, the annotation window and the results panel, and their
// connection tables.
class SpotSession
    : public SessionBase<V3aGUIBridge, SpotProjectEngine, ImageViewer, ResultsViewer>
{
public:
    bool proposesSpots() const override { return true; }
    int proposalsShown() const override;
    void setProposalSettings(bool lightSpots, double margin, double sensitivity) override;
    SpotSession(const SessionHooks& windowHooks, const std::string& parent,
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
    bool updatingKnowledgeBase() override;
    void finishKnowledgeBaseUpdate() override;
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
