// The signal-slot tables between the main window, the bridge and the viewers of each method, in
// the annotation phase and in the results phase. Every connection is unique, so a table can be
// made again without doubling anything.

#include <QAction>
#include <QSpinBox>

#include "app/MainWindow.h"
#include "spot/V3aGUIBridge.h"
#include "template/ITmGUIBridge.h"
#include "viewers/ImageViewer.h"
#include "viewers/ImageViewerITM.h"
#include "viewers/ResultsViewer.h"
#include "viewers/ResultsViewerITM.h"

namespace {

constexpr Qt::ConnectionType unique = Qt::UniqueConnection;

} // namespace

void MainWindow::connectV3aAnnotation()
{
    V3aGUIBridge* bridge = v3aBridge.get();
    ImageViewer* viewer = imageViewer;
    if (!bridge || !viewer)
        return;

    connect(zoomInAct, &QAction::triggered, viewer, &ImageViewer::zoomIn, unique);
    connect(zoomOutAct, &QAction::triggered, viewer, &ImageViewer::zoomOut, unique);
    connect(viewer, &ImageViewer::scaleFactorChanged, this, &MainWindow::zoomChanged, unique);
    connect(sizeSpinBox, &QSpinBox::valueChanged, viewer, &ImageViewer::setScaleFactor, unique);
    connect(viewer, &ImageViewer::deletePointAt, bridge, &V3aGUIBridge::slotDeletePoint, unique);
    connect(viewer, &ImageViewer::insertPointAt, bridge, &V3aGUIBridge::slotInsertPoint, unique);
    connect(saveAct, &QAction::triggered, bridge, qOverload<>(&V3aGUIBridge::slotSave), unique);
    connect(saveNextAct, &QAction::triggered, bridge, qOverload<>(&V3aGUIBridge::slotSaveAndNext),
            unique);
    connect(searchBatchAct, &QAction::triggered, this, &MainWindow::slotInitSearchBatch, unique);
    connect(searchAct, &QAction::triggered, this, &MainWindow::slotInitSearch, unique);
    connect(updateDDBBAct, &QAction::triggered, bridge, &V3aGUIBridge::slotUpdateDBB, unique);
    connect(bridge, &QThread::finished, this, &MainWindow::slotFinished, unique);
    connect(bridge, &V3aGUIBridge::totalSearchComparison, this, &MainWindow::showProgressBar,
            unique);
    connect(bridge, &V3aGUIBridge::lastImageBatch, this, &MainWindow::batchLastImage, unique);
    connect(bridge, &V3aGUIBridge::saveMetaInfo, viewer, &ImageViewer::createMetaInfo, unique);
    connect(bridge, &V3aGUIBridge::updateDDBBFinished, this, &MainWindow::showFinishedUpdateDDBB,
            unique);
    connect(bridge, &V3aGUIBridge::nextImage, viewer, &ImageViewer::open, unique);
    connect(bridge, &V3aGUIBridge::nextImage, this, &MainWindow::updateWindowTitle, unique);
    connect(bridge, &V3aGUIBridge::nextImage, bridge, &V3aGUIBridge::SlotOpenFile, unique);
    connect(this, &MainWindow::openBatch, bridge, &V3aGUIBridge::slotOpenBatch, unique);
    connect(bridge, &V3aGUIBridge::fpPoints, viewer, &ImageViewer::getFPPoints, unique);
    connect(multicharToolAct, &QAction::toggled, this, &MainWindow::slotMulticharActivated, unique);
    connect(multicharMenuAct, &QAction::toggled, this, &MainWindow::slotMulticharActivated, unique);
    connect(bridge, &V3aGUIBridge::firstInsertDDBB, this, &MainWindow::slotWindowNewIndividual,
            unique);
    connect(bridge, &V3aGUIBridge::replaceOrRenameDDBB, this,
            &MainWindow::slotFirstIndividualNameInUse, unique);
    connect(discardAct, &QAction::triggered, bridge, &V3aGUIBridge::slotDiscardEditSample, unique);
    connect(bridge, &V3aGUIBridge::updateCapturesFolder, viewer,
            &ImageViewer::updateCapturesFolderInfo, unique);
    connect(viewer, &ImageViewer::clickedDeleteCaptures, bridge,
            &V3aGUIBridge::slotClearCaptureFolder, unique);
    connect(bridge, &V3aGUIBridge::disableSearchBatch, this, &MainWindow::slotDisableSearchBatch,
            unique);
    connect(bridge, &V3aGUIBridge::replaceOrRenameSave, this, &MainWindow::slotReplaceOrRenameSave,
            unique);
    connect(bridge, &V3aGUIBridge::replaceOrRenameSearch, this,
            &MainWindow::slotReplaceOrRenameSearch, unique);
    connect(bridge, &V3aGUIBridge::notEnoughPoints, viewer, &ImageViewer::slotNotEnoughPoints,
            unique);
    connect(bridge, &V3aGUIBridge::notEnoughReferences, viewer,
            &ImageViewer::slotNotEnoughReferences, unique);
    // Refusals and failures that have no dialog of their own reach the user here.
    connect(bridge, &V3aGUIBridge::operationFailed, this, &MainWindow::slotOperationFailed, unique);
    connect(bridge, &V3aGUIBridge::updateDDBBFailed, this, &MainWindow::slotOperationFailed,
            unique);
    connect(bridge, &V3aGUIBridge::featureFilterNotApplied, this,
            &MainWindow::slotFeatureFilterNotApplied, unique);
}

void MainWindow::connectItmAnnotation()
{
    ITmGUIBridge* bridge = itmBridge.get();
    ImageViewerITM* viewer = imageViewerITM;
    if (!bridge || !viewer)
        return;

    connect(zoomInAct, &QAction::triggered, viewer, &ImageViewerITM::zoomIn, unique);
    connect(zoomOutAct, &QAction::triggered, viewer, &ImageViewerITM::zoomOut, unique);
    connect(viewer, &ImageViewerITM::scaleFactorChanged, this, &MainWindow::zoomChanged, unique);
    connect(sizeSpinBox, &QSpinBox::valueChanged, viewer, &ImageViewerITM::setScaleFactor, unique);
    connect(viewer, &ImageViewerITM::deletePointAt, bridge, &ITmGUIBridge::slotDeletePoint, unique);
    connect(viewer, &ImageViewerITM::insertPointAt, bridge, &ITmGUIBridge::slotInsertPoint, unique);
    connect(saveAct, &QAction::triggered, bridge, qOverload<>(&ITmGUIBridge::slotSave), unique);
    connect(saveNextAct, &QAction::triggered, bridge, qOverload<>(&ITmGUIBridge::slotSaveAndNext),
            unique);
    connect(searchBatchAct, &QAction::triggered, bridge, &ITmGUIBridge::slotSearchBatch, unique);
    connect(searchAct, &QAction::triggered, bridge, qOverload<>(&ITmGUIBridge::slotSearch), unique);
    connect(bridge, &ITmGUIBridge::searchFinished, this, &MainWindow::slotSearchV3aFinished,
            unique);
    connect(bridge, &ITmGUIBridge::lastImageBatch, this, &MainWindow::batchLastImage, unique);
    connect(bridge, &ITmGUIBridge::nextImage, viewer, &ImageViewerITM::open, unique);
    connect(bridge, &ITmGUIBridge::nextImage, this, &MainWindow::updateWindowTitle, unique);
    connect(bridge, &ITmGUIBridge::nextImage, bridge, &ITmGUIBridge::SlotOpenFile, unique);
    connect(this, &MainWindow::openBatch, bridge, &ITmGUIBridge::slotOpenBatch, unique);
    connect(bridge, &ITmGUIBridge::fpPoints, viewer, &ImageViewerITM::setPoints, unique);
    connect(bridge, &ITmGUIBridge::firstInsertDDBB, this, &MainWindow::slotWindowNewIndividual,
            unique);
    connect(bridge, &ITmGUIBridge::replaceOrRenameDDBB, this,
            &MainWindow::slotFirstIndividualNameInUse, unique);
    connect(discardAct, &QAction::triggered, bridge, &ITmGUIBridge::slotDiscardEditSample, unique);
    connect(bridge, &ITmGUIBridge::updateCapturesFolder, viewer,
            &ImageViewerITM::updateCapturesFolderInfo, unique);
    connect(viewer, &ImageViewerITM::clickedDeleteCaptures, bridge,
            &ITmGUIBridge::slotClearCaptureFolder, unique);
    connect(bridge, &ITmGUIBridge::disableSearchBatch, this, &MainWindow::slotDisableSearchBatch,
            unique);
    connect(bridge, &ITmGUIBridge::replaceOrRenameSave, this, &MainWindow::slotReplaceOrRenameSave,
            unique);
    connect(bridge, &ITmGUIBridge::replaceOrRenameSearch, this,
            &MainWindow::slotReplaceOrRenameSearch, unique);
    connect(bridge, &ITmGUIBridge::notEnoughReferences, viewer,
            &ImageViewerITM::slotNotEnoughReferences, unique);
    connect(bridge, &ITmGUIBridge::operationFailed, this, &MainWindow::slotOperationFailed, unique);
}

void MainWindow::connectV3aResults()
{
    V3aGUIBridge* bridge = v3aBridge.get();
    ResultsViewer* viewer = resultsViewer;
    if (!bridge || !viewer)
        return;

    connect(bridge, &V3aGUIBridge::noMatch, viewer, &ResultsViewer::slotNoMatch, unique);
    connect(bridge, &V3aGUIBridge::resultsActual, viewer, &ResultsViewer::getFPResultsActual,
            unique);
    connect(bridge, &V3aGUIBridge::resultsCandidate, viewer, &ResultsViewer::getFPResultsCandidate,
            unique);
    connect(bridge, &V3aGUIBridge::resultsCharged, viewer, &ResultsViewer::updateRightInfo, unique);
    connect(viewer, &ResultsViewer::listClickedAt, bridge, &V3aGUIBridge::slotCandidateClicked,
            unique);
    connect(viewer, &ResultsViewer::clickedMatch, bridge,
            qOverload<>(&V3aGUIBridge::slotMatchSelection), unique);
    connect(viewer, &ResultsViewer::clickedNew, bridge,
            qOverload<std::string>(&V3aGUIBridge::slotNewSelection), unique);
    connect(bridge, &V3aGUIBridge::replaceOrRenameDDBB, viewer,
            &ResultsViewer::slotReplaceOrRenameDDBB, unique);
    connect(viewer, &ResultsViewer::replaceDDBB, bridge, &V3aGUIBridge::slotReplaceDDBB, unique);
    connect(viewer, &ResultsViewer::renameDDBB, bridge, &V3aGUIBridge::slotRenameDDBB, unique);
    connect(bridge, &V3aGUIBridge::fingerPrintCandidate, viewer,
            &ResultsViewer::slotResizeCandidate, unique);
    connect(bridge, &V3aGUIBridge::fingerPrintActual, viewer, &ResultsViewer::slotResizeActual,
            unique);
    connect(viewer, &ResultsViewer::getdefaultName, this, &MainWindow::slotGetDefaultname, unique);
    // The panel's notice comes first; the window then removes the panel.
    connect(bridge, &V3aGUIBridge::resultsFinished, viewer, &ResultsViewer::slotResultsFinished,
            unique);
    connect(bridge, &V3aGUIBridge::resultsFinished, this, &MainWindow::slotResultsFinished, unique);
    connect(viewer, &ResultsViewer::clickedDiscard, bridge, &V3aGUIBridge::slotDiscardResultsSample,
            unique);
    connect(bridge, &V3aGUIBridge::operationFailed, this, &MainWindow::slotOperationFailed, unique);
}

void MainWindow::connectItmResults()
{
    ITmGUIBridge* bridge = itmBridge.get();
    ResultsViewerITM* viewer = resultsViewerITM;
    if (!bridge || !viewer)
        return;

    connect(bridge, &ITmGUIBridge::resultsActual, viewer, &ResultsViewerITM::getFPResultsActual,
            unique);
    connect(bridge, &ITmGUIBridge::resultsCandidate, viewer,
            &ResultsViewerITM::getFPResultsCandidate, unique);
    connect(bridge, &ITmGUIBridge::resultsCharged, viewer, &ResultsViewerITM::updateRightInfo,
            unique);
    connect(viewer, &ResultsViewerITM::listClickedAt, bridge, &ITmGUIBridge::slotCandidateClicked,
            unique);
    connect(viewer, &ResultsViewerITM::clickedMatch, bridge,
            qOverload<>(&ITmGUIBridge::slotMatchSelection), unique);
    connect(viewer, &ResultsViewerITM::clickedNew, bridge, &ITmGUIBridge::slotNewSelection, unique);
    connect(bridge, &ITmGUIBridge::replaceOrRenameDDBB, viewer,
            &ResultsViewerITM::slotReplaceOrRenameDDBB, unique);
    connect(viewer, &ResultsViewerITM::replaceDDBB, bridge, &ITmGUIBridge::slotReplaceDDBB, unique);
    connect(viewer, &ResultsViewerITM::renameDDBB, bridge, &ITmGUIBridge::slotRenameDDBB, unique);
    connect(viewer, &ResultsViewerITM::getdefaultName, this, &MainWindow::slotGetDefaultname,
            unique);
    connect(bridge, &ITmGUIBridge::resultsFinished, viewer, &ResultsViewerITM::slotResultsFinished,
            unique);
    connect(bridge, &ITmGUIBridge::resultsFinished, this, &MainWindow::slotResultsFinished, unique);
    connect(viewer, &ResultsViewerITM::clickedDiscard, bridge,
            &ITmGUIBridge::slotDiscardResultsSample, unique);
    connect(bridge, &ITmGUIBridge::operationFailed, this, &MainWindow::slotOperationFailed, unique);
}

void MainWindow::disconnectBridge(QObject* bridge)
{
    if (!bridge)
        return;
    QObject::disconnect(bridge, nullptr, nullptr, nullptr);
    QObject::disconnect(this, nullptr, bridge, nullptr);
}
