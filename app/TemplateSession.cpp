#include "app/TemplateSession.h"

#include <QAction>
#include <QSpinBox>

#include "app/MainWindow.h"
#include "project/ReviewSample.h"
#include "template/ITmGUIBridge.h"
#include "viewers/ImageViewerITM.h"
#include "viewers/ResultsViewerITM.h"
#include "viewers/SubQGraphicsView.h"

namespace {

constexpr Qt::ConnectionType unique = Qt::UniqueConnection;

} // namespace

TemplateSession::TemplateSession(const SessionHooks& windowHooks, const std::string& parent,
                                 const std::string& projectName, bool parentIsFinal)
    : SessionBase(windowHooks, std::make_unique<ITmGUIBridge>(parent, projectName, parentIsFinal),
                  projectName)
{
    showAnnotation();
    annotation->updateCapturesFolderInfo(bridge_->GetCapturesFiles());
}

bool TemplateSession::isRepositoryEmpty()
{
    return bridge_->IsRepositoryEmpty();
}

bool TemplateSession::isCapturesEmpty()
{
    return bridge_->IsCapturesEmpty();
}

bool TemplateSession::hasKnowledgeBase() const
{
    return false;
}

QString TemplateSession::annotationHint() const
{
    return MainWindow::tr("Click the left and right references; a right click removes the nearest "
                          "one.");
}

void TemplateSession::openCapture(const QString& fileName)
{
    showAnnotation();
    annotation->open(fileName);
    bridge_->SlotOpenFile(fileName);
}

void TemplateSession::beginBatch()
{
    showAnnotation();
}

void TemplateSession::batchEnded(bool captureLeft)
{
    // The bridge reports the end of a batch before it takes in the individuals the batch filed
    // into an empty repository; Open... must know about them already.
    project_->repositorySamplePaths();
    if (!captureLeft && annotation)
        annotation->photographView()->clearImage();
}

void TemplateSession::disableDeleteCaptures() {}

void TemplateSession::search(bool batch)
{
    if (batch)
        bridge_->slotSearchBatch();
    else
        bridge_->slotSearch();
}

// The window follows the template search through its progress counts alone: the bridge reports
// no capture as done before the whole search ends.
void TemplateSession::followProgress(ProgressDialog*) {}

bool TemplateSession::searchRunning()
{
    return bridge_->searchRunning();
}

void TemplateSession::stopSearch()
{
    // Its end must not bring up a results panel in a window that is going.
    disconnectBridge(bridge_.get());
    bridge_->requestStop();
    bridge_->waitForSearch();
}

int TemplateSession::pendingResults()
{
    return project_->resultsWaiting();
}

void TemplateSession::reviewNext() {}

void TemplateSession::setMultichar(bool) {}

void TemplateSession::setSearchFilter(const SearchFilter& filter)
{
    bridge_->setSearchFilter(filter);
}

SearchFilter TemplateSession::searchFilter() const
{
    return bridge_->searchFilter();
}

int TemplateSession::samplesPassing(const SearchFilter& filter, int& total)
{
    return bridge_->samplesPassing(filter, total);
}

void TemplateSession::connectAnnotation()
{
    ITmGUIBridge* bridge = bridge_.get();
    link(annotation, &ImageViewerITM::deletePointAt, bridge,
                     &ITmGUIBridge::slotDeletePoint, unique);
    link(annotation, &ImageViewerITM::insertPointAt, bridge,
                     &ITmGUIBridge::slotInsertPoint, unique);
    link(annotation, &ImageViewerITM::restoreReferences, bridge,
                     &ITmGUIBridge::slotRestoreReferences, unique);
    link(hooks.save, &QAction::triggered, bridge, qOverload<>(&ITmGUIBridge::slotSave), unique);
    link(hooks.saveNext, &QAction::triggered, bridge, qOverload<>(&ITmGUIBridge::slotSaveAndNext),
         unique);
    link(hooks.searchBatch, &QAction::triggered, bridge, &ITmGUIBridge::slotSearchBatch, unique);
    link(hooks.search, &QAction::triggered, bridge, qOverload<>(&ITmGUIBridge::slotSearch), unique);
    link(bridge, &ITmGUIBridge::searchFinished, hooks.window, &MainWindow::slotSearchV3aFinished,
         unique);
    link(bridge, &ITmGUIBridge::searchStarted, hooks.window, &MainWindow::searchStarting, unique);
    link(bridge, &ITmGUIBridge::searchEndedWithoutResults, hooks.window,
         &MainWindow::searchEndedWithoutResults, unique);
    link(bridge, &ITmGUIBridge::lastImageBatch, hooks.window, &MainWindow::batchLastImage, unique);
    link(bridge, &ITmGUIBridge::batchPosition, annotation,
                     &ImageViewerITM::showBatchPosition, unique);
    link(bridge, &ITmGUIBridge::nextImage, annotation, &ImageViewerITM::open, unique);
    link(bridge, &ITmGUIBridge::nextImage, hooks.window, &MainWindow::updateWindowTitle, unique);
    link(bridge, &ITmGUIBridge::nextImage, bridge, &ITmGUIBridge::SlotOpenFile, unique);
    link(hooks.window, &MainWindow::openBatch, bridge, &ITmGUIBridge::slotOpenBatch, unique);
    link(bridge, &ITmGUIBridge::fpPoints, annotation, &ImageViewerITM::setPoints,
                     unique);
    link(bridge, &ITmGUIBridge::sightingWanted, annotation, &ImageViewerITM::chooseSighting,
         unique);
    link(annotation, &ImageViewerITM::sightingChosen, bridge, &ITmGUIBridge::slotSaveSighting,
         unique);
    link(bridge, &ITmGUIBridge::sightingLoaded, annotation, &ImageViewerITM::showSavedSighting,
         unique);
    link(bridge, &ITmGUIBridge::firstInsertDDBB, hooks.window, &MainWindow::slotWindowNewIndividual,
         unique);
    link(bridge, &ITmGUIBridge::replaceOrRenameDDBB, hooks.window,
         &MainWindow::slotFirstIndividualNameInUse, unique);
    link(bridge, &ITmGUIBridge::updateCapturesFolder, annotation,
                     &ImageViewerITM::updateCapturesFolderInfo, unique);
    link(annotation, &ImageViewerITM::clickedDeleteCaptures, bridge,
                     &ITmGUIBridge::slotClearCaptureFolder, unique);
    link(bridge, &ITmGUIBridge::disableSearchBatch, hooks.window,
         &MainWindow::slotDisableSearchBatch, unique);
    link(bridge, &ITmGUIBridge::replaceOrRenameSave, hooks.window,
         &MainWindow::slotReplaceOrRenameSave, unique);
    link(bridge, &ITmGUIBridge::replaceOrRenameSearch, hooks.window,
         &MainWindow::slotReplaceOrRenameSearch, unique);
    link(bridge, &ITmGUIBridge::notEnoughReferences, annotation,
                     &ImageViewerITM::slotNotEnoughReferences, unique);
    link(bridge, &ITmGUIBridge::operationFailed, hooks.window, &MainWindow::slotOperationFailed,
         unique);
}

void TemplateSession::connectResults()
{
    ITmGUIBridge* bridge = bridge_.get();
    // The panel keeps its own copy of the project's paths, and what it shows of a region image
    // is read here, when the bridge names it.
    const FilesManager files = project_->files();
    results->setSampleNames(
        [files](const std::string& region) { return files.sampleOfRegion(region); });
    const ProjectEngine* project = project_.get();
    results->setSampleReader([files, project](const std::string& region) {
        ReviewSample sample = ReviewSample::ofRegion(files, region);
        sample.sighting = project->sightingOf(region);
        return sample;
    });
    link(bridge, &ITmGUIBridge::resultsActual, results,
                     &ResultsViewerITM::getFPResultsActual, unique);
    link(bridge, &ITmGUIBridge::resultsCandidate, results,
                     &ResultsViewerITM::getFPResultsCandidate, unique);
    link(bridge, &ITmGUIBridge::resultsCharged, results,
                     &ResultsViewerITM::updateRightInfo, unique);
    link(results, &ResultsViewerITM::listClickedAt, bridge,
                     &ITmGUIBridge::slotCandidateClicked, unique);
    link(results, &ResultsViewerITM::clickedMatch, bridge,
                     qOverload<>(&ITmGUIBridge::slotMatchSelection), unique);
    link(results, &ResultsViewerITM::clickedNew, bridge,
                     &ITmGUIBridge::slotNewSelection, unique);
    link(bridge, &ITmGUIBridge::replaceOrRenameDDBB, results,
                     &ResultsViewerITM::slotReplaceOrRenameDDBB, unique);
    link(results, &ResultsViewerITM::replaceDDBB, bridge,
                     &ITmGUIBridge::slotReplaceDDBB, unique);
    link(results, &ResultsViewerITM::renameDDBB, bridge, &ITmGUIBridge::slotRenameDDBB,
                     unique);
    link(results, &ResultsViewerITM::getdefaultName, hooks.window, &MainWindow::slotGetDefaultname,
         unique);
    link(bridge, &ITmGUIBridge::resultsFinished, results,
                     &ResultsViewerITM::slotResultsFinished, unique);
    link(bridge, &ITmGUIBridge::resultsFinished, hooks.window, &MainWindow::slotResultsFinished,
         unique);
    link(results, &ResultsViewerITM::clickedDiscard, bridge,
                     &ITmGUIBridge::slotDiscardResultsSample, unique);
    link(bridge, &ITmGUIBridge::operationFailed, hooks.window, &MainWindow::slotOperationFailed,
         unique);
}

void TemplateSession::refreshCaptures()
{
    if (annotation)
        annotation->updateCapturesFolderInfo(bridge_->GetCapturesFiles());
}
