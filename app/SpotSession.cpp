#include "app/SpotSession.h"

#include <QAction>
#include <QSpinBox>

#include "app/MainWindow.h"
#include "app/ProgressDialog.h"
#include "common/ByteString.h"
#include "project/ReviewSample.h"
#include "spot/V3aGUIBridge.h"
#include "viewers/ImageViewer.h"
#include "viewers/ResultsViewer.h"
#include "viewers/SubQGraphicsView.h"

using bytestring::fromBytes;

namespace {

constexpr Qt::ConnectionType unique = Qt::UniqueConnection;

} // namespace

SpotSession::SpotSession(const SessionHooks& windowHooks, const std::string& parent,
                         const std::string& projectName, bool parentIsFinal)
    : SessionBase(windowHooks, std::make_unique<V3aGUIBridge>(parent, projectName, parentIsFinal),
                  projectName)
{
    showAnnotation();
    annotation->updateCapturesFolderInfo(bridge_->getCapturesFiles());
}

bool SpotSession::isRepositoryEmpty()
{
    return bridge_->isRepositoryEmpty();
}

bool SpotSession::isCapturesEmpty()
{
    return bridge_->isCapturesEmpty();
}

bool SpotSession::hasKnowledgeBase() const
{
    return true;
}

QString SpotSession::annotationHint() const
{
    return MainWindow::tr("Click the left, right and bottom references, then at least 12 spots; a "
                          "right click removes the nearest point.");
}

void SpotSession::openCapture(const QString& fileName)
{
    showAnnotation();
    bridge_->reopenProject();
    annotation->open(fileName, fromBytes(bridge_->getProjectPath()));
    bridge_->SlotOpenFile(fileName);
}

void SpotSession::beginBatch()
{
    showAnnotation();
    bridge_->reopenProject();
}

void SpotSession::batchEnded(bool captureLeft)
{
    if (!captureLeft && annotation)
        annotation->photographView()->clearImage();
}

void SpotSession::disableDeleteCaptures()
{
    if (annotation)
        annotation->disableDeleteCaptures();
}

void SpotSession::search(bool batch)
{
    // One job at a time uses the engine.
    if (bridge_->searchRunning() || bridge_->updatingKnowledgeBase())
        return;
    if (!batch) {
        bridge_->slotSave("", false);
        // A capture whose saving was refused, or whose name question was cancelled, has no
        // sample to search for: the user goes on annotating it.
        if (!project_->captureSaved())
            return;
    }
    hooks.window->searchStarting();
    disableDeleteCaptures();
    bridge_->startSearch(batch);
}

void SpotSession::followProgress(ProgressDialog* dialog)
{
    link(bridge_.get(), &V3aGUIBridge::searchImageFinished, dialog,
                     &ProgressDialog::setImageNuber, unique);
}

bool SpotSession::searchRunning()
{
    return bridge_->searchRunning();
}

bool SpotSession::updatingKnowledgeBase()
{
    return bridge_->updatingKnowledgeBase();
}

void SpotSession::finishKnowledgeBaseUpdate()
{
    if (bridge_->updatingKnowledgeBase())
        bridge_->waitForJob();
}

void SpotSession::stopSearch()
{
    // Its end must not bring up a results panel in a window that is going.
    disconnectBridge(bridge_.get());
    bridge_->endJob();
}

int SpotSession::pendingResults()
{
    return bridge_->pendingResults();
}

void SpotSession::reviewNext()
{
    bridge_->AnalyzeCapture();
}

void SpotSession::setMultichar(bool on)
{
    bridge_->setMulticharActivated(on);
}

void SpotSession::setSearchFilter(const SearchFilter& filter)
{
    bridge_->setSearchFilter(filter);
}

SearchFilter SpotSession::searchFilter() const
{
    return bridge_->searchFilter();
}

int SpotSession::samplesPassing(const SearchFilter& filter, int& total)
{
    return bridge_->samplesPassing(filter, total);
}

void SpotSession::setProposalSettings(bool lightSpots, double margin, double sensitivity)
{
    if (annotation)
        annotation->setProposalSettings(lightSpots, margin, sensitivity);
}

int SpotSession::proposalsShown() const
{
    return annotation ? static_cast<int>(annotation->proposals().size()) : 0;
}

void SpotSession::connectAnnotation()
{
    V3aGUIBridge* bridge = bridge_.get();
    link(hooks.propose, &QAction::triggered, annotation, &ImageViewer::proposeSpots, unique);
    link(hooks.acceptProposals, &QAction::triggered, annotation, &ImageViewer::acceptProposals,
         unique);
    link(hooks.outlineFlank, &QAction::toggled, annotation, &ImageViewer::setOutliningFlank,
         unique);
    // Esc, another photograph or a refusal end the outline in the window: the action follows.
    link(annotation, &ImageViewer::outliningFlankChanged, hooks.outlineFlank, &QAction::setChecked,
         unique);
    link(annotation, &ImageViewer::deletePointAt, bridge,
                     &V3aGUIBridge::slotDeletePoint, unique);
    link(annotation, &ImageViewer::insertPointAt, bridge,
                     &V3aGUIBridge::slotInsertPoint, unique);
    link(annotation, &ImageViewer::restorePoints, bridge,
                     &V3aGUIBridge::slotRestorePoints, unique);
    link(annotation, &ImageViewer::spotsWanted, bridge, &V3aGUIBridge::slotProposeSpots, unique);
    link(bridge, &V3aGUIBridge::spotsProposed, annotation, &ImageViewer::showFoundSpots, unique);
    link(hooks.save, &QAction::triggered, bridge, qOverload<>(&V3aGUIBridge::slotSave), unique);
    link(hooks.saveNext, &QAction::triggered, bridge, qOverload<>(&V3aGUIBridge::slotSaveAndNext),
         unique);
    link(hooks.searchBatch, &QAction::triggered, hooks.window, &MainWindow::slotInitSearchBatch,
         unique);
    link(hooks.search, &QAction::triggered, hooks.window, &MainWindow::slotInitSearch, unique);
    link(hooks.updateDatabase, &QAction::triggered, bridge, &V3aGUIBridge::slotUpdateDBB, unique);
    link(bridge, &V3aGUIBridge::updateDDBBStarted, hooks.window,
         &MainWindow::knowledgeBaseUpdateStarting, unique);
    // The window is itself again before it tells how the rebuild went.
    link(bridge, &V3aGUIBridge::updateDDBBFinished, hooks.window,
         &MainWindow::knowledgeBaseUpdateEnded, unique);
    link(bridge, &V3aGUIBridge::updateDDBBFailed, hooks.window,
         &MainWindow::knowledgeBaseUpdateEnded, unique);
    link(bridge, &QThread::finished, hooks.window, &MainWindow::slotFinished, unique);
    link(bridge, &V3aGUIBridge::totalSearchComparison, hooks.window, &MainWindow::showProgressBar,
         unique);
    link(bridge, &V3aGUIBridge::lastImageBatch, hooks.window, &MainWindow::batchLastImage, unique);
    link(bridge, &V3aGUIBridge::saveMetaInfo, annotation, &ImageViewer::createMetaInfo, unique);
    link(annotation, &ImageViewer::featuresChosen, bridge, &V3aGUIBridge::slotSaveFeatures,
         unique);
    link(bridge, &V3aGUIBridge::sightingWanted, annotation, &ImageViewer::chooseSighting, unique);
    link(annotation, &ImageViewer::sightingChosen, bridge, &V3aGUIBridge::slotSaveSighting,
         unique);
    link(bridge, &V3aGUIBridge::sightingLoaded, annotation, &ImageViewer::showSavedSighting,
         unique);
    link(bridge, &V3aGUIBridge::updateDDBBFinished, hooks.window,
         &MainWindow::showFinishedUpdateDDBB, unique);
    link(bridge, &V3aGUIBridge::batchPosition, annotation,
                     &ImageViewer::showBatchPosition, unique);
    link(bridge, &V3aGUIBridge::nextImage, annotation, &ImageViewer::open, unique);
    link(bridge, &V3aGUIBridge::nextImage, hooks.window, &MainWindow::updateWindowTitle, unique);
    link(bridge, &V3aGUIBridge::nextImage, bridge, &V3aGUIBridge::SlotOpenFile, unique);
    link(hooks.window, &MainWindow::openBatch, bridge, &V3aGUIBridge::slotOpenBatch, unique);
    link(bridge, &V3aGUIBridge::fpPoints, annotation, &ImageViewer::getFPPoints,
                     unique);
    link(bridge, &V3aGUIBridge::annotationLoaded, annotation, &ImageViewer::showLoadedAnnotation,
         unique);
    link(bridge, &V3aGUIBridge::keptInCapturesOnly, hooks.window, &MainWindow::showHint, unique);
    link(hooks.multicharTool, &QAction::toggled, hooks.window, &MainWindow::slotMulticharActivated,
         unique);
    link(hooks.multicharMenu, &QAction::toggled, hooks.window, &MainWindow::slotMulticharActivated,
         unique);
    link(bridge, &V3aGUIBridge::firstInsertDDBB, hooks.window, &MainWindow::slotWindowNewIndividual,
         unique);
    link(bridge, &V3aGUIBridge::replaceOrRenameDDBB, hooks.window,
         &MainWindow::slotFirstIndividualNameInUse, unique);
    link(bridge, &V3aGUIBridge::updateCapturesFolder, annotation,
                     &ImageViewer::updateCapturesFolderInfo, unique);
    link(annotation, &ImageViewer::clickedDeleteCaptures, bridge,
                     &V3aGUIBridge::slotClearCaptureFolder, unique);
    link(bridge, &V3aGUIBridge::disableSearchBatch, hooks.window,
         &MainWindow::slotDisableSearchBatch, unique);
    link(bridge, &V3aGUIBridge::replaceOrRenameSave, hooks.window,
         &MainWindow::slotReplaceOrRenameSave, unique);
    link(bridge, &V3aGUIBridge::replaceOrRenameSearch, hooks.window,
         &MainWindow::slotReplaceOrRenameSearch, unique);
    link(bridge, &V3aGUIBridge::notEnoughPoints, annotation,
                     &ImageViewer::slotNotEnoughPoints, unique);
    link(bridge, &V3aGUIBridge::notEnoughReferences, annotation,
                     &ImageViewer::slotNotEnoughReferences, unique);
    // Refusals and failures that have no dialog of their own reach the user here.
    link(bridge, &V3aGUIBridge::operationFailed, hooks.window, &MainWindow::slotOperationFailed,
         unique);
    link(bridge, &V3aGUIBridge::updateDDBBFailed, hooks.window, &MainWindow::slotOperationFailed,
         unique);
    link(bridge, &V3aGUIBridge::featureFilterNotApplied, hooks.window,
         &MainWindow::slotFeatureFilterNotApplied, unique);
}

void SpotSession::connectResults()
{
    V3aGUIBridge* bridge = bridge_.get();
    // What the panel shows of a photograph the bridge names is read here, when it names it.
    const ProjectEngine* project = project_.get();
    results->setSampleReader([project](const std::string& photograph) {
        ReviewSample sample = ReviewSample::ofPhotograph(photograph);
        sample.sighting = project->sightingOf(photograph);
        return sample;
    });
    link(bridge, &V3aGUIBridge::noMatch, results, &ResultsViewer::slotNoMatch, unique);
    link(bridge, &V3aGUIBridge::resultsActual, results,
                     &ResultsViewer::getFPResultsActual, unique);
    link(bridge, &V3aGUIBridge::resultsCandidate, results,
                     &ResultsViewer::getFPResultsCandidate, unique);
    link(bridge, &V3aGUIBridge::resultsCharged, results,
                     &ResultsViewer::updateRightInfo, unique);
    link(results, &ResultsViewer::listClickedAt, bridge,
                     &V3aGUIBridge::slotCandidateClicked, unique);
    link(results, &ResultsViewer::clickedMatch, bridge,
                     qOverload<>(&V3aGUIBridge::slotMatchSelection), unique);
    link(results, &ResultsViewer::clickedNew, bridge,
                     qOverload<std::string>(&V3aGUIBridge::slotNewSelection), unique);
    link(bridge, &V3aGUIBridge::replaceOrRenameDDBB, results,
                     &ResultsViewer::slotReplaceOrRenameDDBB, unique);
    link(results, &ResultsViewer::replaceDDBB, bridge, &V3aGUIBridge::slotReplaceDDBB,
                     unique);
    link(results, &ResultsViewer::renameDDBB, bridge, &V3aGUIBridge::slotRenameDDBB,
                     unique);
    link(bridge, &V3aGUIBridge::fingerPrintCandidate, results,
                     &ResultsViewer::slotResizeCandidate, unique);
    link(bridge, &V3aGUIBridge::fingerPrintActual, results,
                     &ResultsViewer::slotResizeActual, unique);
    link(results, &ResultsViewer::getdefaultName, hooks.window, &MainWindow::slotGetDefaultname,
         unique);
    // The panel's notice comes first; the window then removes the panel.
    link(bridge, &V3aGUIBridge::resultsFinished, results,
                     &ResultsViewer::slotResultsFinished, unique);
    link(bridge, &V3aGUIBridge::resultsFinished, hooks.window, &MainWindow::slotResultsFinished,
         unique);
    link(results, &ResultsViewer::clickedDiscard, bridge,
                     &V3aGUIBridge::slotDiscardResultsSample, unique);
    link(bridge, &V3aGUIBridge::operationFailed, hooks.window, &MainWindow::slotOperationFailed,
         unique);
}

void SpotSession::refreshCaptures()
{
    if (annotation)
        annotation->updateCapturesFolderInfo(bridge_->getCapturesFiles());
}
