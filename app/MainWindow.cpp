#include "app/MainWindow.h"

#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>

#include "app/ActionStates.h"
#include "app/AppSettings.h"
#include "app/ExportHistoriesDialog.h"
#include "app/GettingStartedDialog.h"
#include "app/MethodSession.h"
#include "app/NewProjectDialog.h"
#include "app/ProgressDialog.h"
#include "app/SearchFilterDialog.h"
#include "app/StatisticsWindow.h"
#include "common/ByteString.h"
#include "common/Diagnostics.h"
#include "storage/PhotoReader.h"
#include "storage/ProjectWatcher.h"
#include "storage/ThumbnailCache.h"
#include "storage/ProjectPresence.h"
#include "viewers/ChangesDialog.h"
#include "viewers/IndividualsView.h"
#include "viewers/NamesakePhotographs.h"
#include "viewers/TrashDialog.h"

using bytestring::fromBytes;
using bytestring::toBytes;

namespace {

// Qt's own file dialogs look the same on every desktop and can be answered from the tests.
constexpr QFileDialog::Option dialogOptions = QFileDialog::DontUseNativeDialog;

} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr),
      // The capture dialogs start in the folder of the last capture chosen, in this run or an
      // earlier one, or else in the user's home folder.
      defaultPath(AppSettings::lastFolder(QStringLiteral("photographs"), QDir::homePath()))
{
    centralWidget = new QWidget(this);
    centralWidget->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(centralWidget);

    createActions();
    createMenus();
    createToolBar();

    connect(newProjectAct, &QAction::triggered, this, &MainWindow::newProject,
            Qt::UniqueConnection);
    connect(openProjectAct, &QAction::triggered, this, &MainWindow::openProject,
            Qt::UniqueConnection);
    connect(exitAct, &QAction::triggered, this, &QWidget::close, Qt::UniqueConnection);
    connect(aboutAct, &QAction::triggered, this, &MainWindow::about, Qt::UniqueConnection);
    connect(gettingStartedAct, &QAction::triggered, this, &MainWindow::showGettingStarted,
            Qt::UniqueConnection);
    connect(individualsAct, &QAction::triggered, this, &MainWindow::showIndividuals,
            Qt::UniqueConnection);
    connect(statisticsAct, &QAction::triggered, this, &MainWindow::showStatistics,
            Qt::UniqueConnection);
    connect(searchFilterAct, &QAction::triggered, this, &MainWindow::showSearchFilter,
            Qt::UniqueConnection);
    connect(exportHistoriesAct, &QAction::triggered, this, &MainWindow::exportHistories,
            Qt::UniqueConnection);
    connect(undoFilingAct, &QAction::triggered, this, &MainWindow::undoLastFiling,
            Qt::UniqueConnection);
    connect(matchAct, &QAction::triggered, this,
            [this] { clickReviewButton(QStringLiteral("Match")); });
    connect(newIndividualAct, &QAction::triggered, this,
            [this] { clickReviewButton(QStringLiteral("New")); });
    connect(reviewDiscardAct, &QAction::triggered, this,
            [this] { clickReviewButton(QStringLiteral("&Discard &Sample")); });
    connect(recentMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentProjects);
    connect(lightSpotsAct, &QAction::toggled, this, [this](bool light) {
        AppSettings::setProposeLightSpots(light);
        applyProposalSettings();
    });
    connect(proposalMarginAct, &QAction::triggered, this, &MainWindow::askProposalMargin);
    connect(coresGroup, &QActionGroup::triggered, this, [this](QAction* cores) {
        AppSettings::setSearchThreads(cores->data().toInt());
        if (session)
            session->setSearchThreads(AppSettings::searchThreads());
    });
    connect(sensitivityGroup, &QActionGroup::triggered, this, [this](QAction* level) {
        AppSettings::setProposalSensitivity(level->data().toDouble());
        applyProposalSettings();
    });
    connect(sideGroup, &QActionGroup::triggered, this, [this](QAction* side) {
        if (session)
            session->setSide(static_cast<SightingFile::Side>(side->data().toInt()));
    });
    connect(discardAct, &QAction::triggered, this, &MainWindow::discardBatchPhotograph,
            Qt::UniqueConnection);
    connect(openAct, &QAction::triggered, this, &MainWindow::open, Qt::UniqueConnection);
    connect(openBatchAct, &QAction::triggered, this, &MainWindow::openDir, Qt::UniqueConnection);
    connect(normalSizeAct, &QAction::triggered, this, &MainWindow::zoomNormal,
            Qt::UniqueConnection);

    othersOpenLine = new QLabel(this);
    othersOpenLine->setObjectName(QStringLiteral("othersOpenLine"));
    othersOpenLine->hide();
    statusBar()->addPermanentWidget(othersOpenLine);
    othersRefresh = new QTimer(this);
    othersRefresh->setInterval(OthersRefreshMs);
    connect(othersRefresh, &QTimer::timeout, this, &MainWindow::refreshOthersOpen);

    setWindowTitle(tr("TELVO - Automatic Morvane"));
    showHint(tr("Start with New Project, or open an existing project with Open Project."));
    showMaximized();
}

MainWindow::~MainWindow()
{
    // The viewers go before the bridges that feed them; a running search is waited for.
    tearDownProject();
}

void MainWindow::updateActions(bool idle, bool canOpen, bool captureOpen, bool batchOpen)
{
    ActionStates::Situation situation;
    situation.idle = idle;
    situation.canOpen = canOpen;
    situation.captureOpen = captureOpen;
    situation.batchOpen = batchOpen;
    situation.batchOnEmptyRepository = batchOnEmptyRepository;
    if (session) {
        situation.repositoryEmpty = session->isRepositoryEmpty();
        situation.capturesEmpty = session->isCapturesEmpty();
        situation.resultsShown = session->resultsShown();
        situation.spotProject = session->hasKnowledgeBase();
        situation.readOnly = session->readOnly();
    }
    actionFlags = {idle, canOpen, captureOpen, batchOpen};

    const ActionStates states = ActionStates::of(situation);
    newProjectAct->setEnabled(states.newProject);
    openProjectAct->setEnabled(states.openProject);
    updateDDBBAct->setEnabled(states.updateDatabase);
    openAct->setEnabled(states.open);
    openBatchAct->setEnabled(states.openBatch);
    zoomOutAct->setEnabled(states.zoom);
    zoomInAct->setEnabled(states.zoom);
    sizeSpinBox->setEnabled(states.zoom);
    normalSizeAct->setEnabled(states.zoom);
    fitToWindowAct->setEnabled(states.zoom);
    individualsAct->setEnabled(states.individuals);
    statisticsAct->setEnabled(states.statistics);
    exportHistoriesAct->setEnabled(states.exportHistories);
    matchAct->setEnabled(states.match);
    newIndividualAct->setEnabled(states.newIndividual);
    reviewDiscardAct->setEnabled(states.reviewDiscard);
    saveAct->setEnabled(states.save);
    saveNextAct->setEnabled(states.saveNext);
    searchBatchAct->setEnabled(states.searchBatch);
    searchAct->setEnabled(states.search);
    discardAct->setEnabled(states.discard);
    multicharToolAct->setEnabled(states.multichar);
    multicharMenuAct->setEnabled(states.multichar);
    searchFilterAct->setEnabled(states.searchFilter);
    // Refused with a word while a review is under way; a search holds the engine.
    undoFilingAct->setEnabled(idle && session && !session->readOnly());
    if (individualsView)
        individualsView->setCorrectionsEnabled(session && !session->readOnly());
    updateEditActions();
}

bool MainWindow::confirmCancelAnalysis()
{
    QMessageBox box(QMessageBox::Warning, tr("Warning"),
                    tr("<p>This action will cancel the current analysis. <p>Do you want to "
                       "continue?"),
                    QMessageBox::NoButton, this);
    box.setTextFormat(Qt::RichText);
    QPushButton* yes = box.addButton(tr("&Yes"), QMessageBox::AcceptRole);
    box.addButton(tr("&No"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == yes;
}

void MainWindow::slotMulticharActivated(bool b)
{
    multicharToolAct->setChecked(b);
    multicharMenuAct->setChecked(b);
    if (session)
        session->setMultichar(b);
}

void MainWindow::showSearchFilter()
{
    if (!session)
        return;
    SearchFilterDialog dialog(session->searchFilter().criteria(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const SearchFilter filter(dialog.criteria());
    int total = 0;
    const int passing = session->samplesPassing(filter, total);
    // A search against nothing would offer every capture as a new individual.
    if (filter.active() && passing == 0) {
        QMessageBox::warning(this, tr("Search Filter"),
                             tr("The filter leaves none of the %1 repository samples, so it was "
                                "not applied.")
                                 .arg(total));
        return;
    }
    session->setSearchFilter(filter);
    statusBar()->showMessage(
        filter.active()
            ? tr("Search filter: %1 of %2 repository samples compared.").arg(passing).arg(total)
            : tr("Search filter cleared."));
}

void MainWindow::updateWindowTitle(QString t)
{
    setWindowTitle(tr("TELVO - Automatic Morvane   | Project: ") + fromBytes(projectName) +
                   QStringLiteral("  ") + t);
}

void MainWindow::zoomChanged(double zoom)
{
    sizeSpinBox->setValue(static_cast<int>(zoom * 100));
}

void MainWindow::zoomNormal()
{
    sizeSpinBox->setValue(100);
}

void MainWindow::updateEditActions()
{
    const bool editing = actionFlags[2] || actionFlags[3];
    undoAct->setEnabled(editing && session && session->canUndo());
    redoAct->setEnabled(editing && session && session->canRedo());
    deletePointAct->setEnabled(editing && session && !session->resultsShown());
    proposeAct->setEnabled(editing && session && session->proposesSpots() &&
                           !session->resultsShown());
    acceptProposalsAct->setEnabled(editing && session && session->proposalsShown() > 0);
    const bool canOutline =
        editing && session && session->proposesSpots() && !session->resultsShown();
    outlineFlankAct->setEnabled(canOutline);
    for (QAction* side : sideGroup->actions())
        side->setEnabled(editing && session && !session->resultsShown());
    // The annotation window that was outlining may be gone with its project or review.
    if (!canOutline)
        outlineFlankAct->setChecked(false);
}

bool MainWindow::confirmReplacingView()
{
    if (!session || !session->resultsShown())
        return true;
    if (!confirmCancelAnalysis())
        return false;
    rebuildCaptureHistories();
    slotMulticharActivated(false);
    return true;
}

void MainWindow::rebuildCaptureHistories()
{
    if (session)
        session->rebuildCaptureHistories();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (session && session->updatingKnowledgeBase()) {
        // Stopped halfway the store would lack the samples still to add: the update ends first
        // and says how it went, and the window is itself again for what closing asks.
        showHint(tr("Finishing the knowledge base update before closing..."));
        session->finishKnowledgeBaseUpdate();
    }
    if (session && session->searchRunning()) {
        const auto answer = QMessageBox::question(
            this, tr("Quit"),
            tr("A search is running. Stop it and quit? Its captures stay in the captures folder "
               "and can be searched again."),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) {
            event->ignore();
            return;
        }
        session->stopSearch();
    } else if (session && session->resultsShown()) {
        if (!confirmCancelAnalysis()) {
            event->ignore();
            return;
        }
        rebuildCaptureHistories();
    } else if (session && session->hasUnsavedPoints() && !confirmClosingWithUnsavedPoints()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool MainWindow::confirmClosingWithUnsavedPoints()
{
    QMessageBox box(QMessageBox::Warning, tr("Unsaved Points"),
                    tr("The points placed on %1 are not saved.")
                        .arg(QFileInfo(session->shownPhotograph()).fileName()),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText(tr("Save the capture before quitting?"));
    box.setDefaultButton(QMessageBox::Save);
    switch (box.exec()) {
    case QMessageBox::Save:
        session->saveCapture();
        // A save refused (too few points, a name question cancelled) keeps the window open.
        return !session->hasUnsavedPoints();
    case QMessageBox::Discard:
        return true;
    default:
        return false;
    }
}

void MainWindow::tearDownProject()
{
    // A job still at work on the project ends before the project goes, unreported.
    if (session && (session->searchRunning() || session->updatingKnowledgeBase()))
        session->stopSearch();
    delete statisticsWindow;
    delete exportDialog;
    delete trashDialog;
    delete changesDialog;
    undoAfterReview.clear();
    hideUndoFilingOffer();
    delete progressDialog;
    progressDialog = nullptr;
    watcher.reset();
    session.reset();
    presence.reset();
    othersRefresh->stop();
    othersOpenLine->clear();
    othersOpenLine->hide();
    // Previous and Next belong to a review; none is shown now.
    nextAct->setEnabled(false);
    previousAct->setEnabled(false);
}

void MainWindow::setUpProject(const std::string& parent, bool parentIsFinal)
{
    session =
        MethodSession::create(methodIndex, sessionHooks(), parent, projectName, parentIsFinal);
    if (session && FilesManager::fileExists(session->files().projectFile))
        AppSettings::addRecentProject(fromBytes(session->files().projectFile));
    if (session) {
        session->setSearchThreads(AppSettings::searchThreads());
        watcher = std::make_unique<ProjectWatcher>(session->files());
        connect(watcher.get(), &ProjectWatcher::changed, this,
                &MainWindow::projectChangedElsewhere);
        connect(watcher.get(), &ProjectWatcher::othersChanged, this,
                &MainWindow::refreshOthersOpen);
        othersRefresh->start();
    }
    // A read-only project gets nothing written into it, this window's record neither.
    if (session && !session->readOnly())
        presence = std::make_unique<ProjectPresence>(session->files().root, "morvane");
    filingSeen = lastFilingMark();
    updateActions(true, true, false, false);
    showProjectHint();
    showOthersOpen();
    const std::string recovered = session ? session->takeRecoveryNote() : std::string();
    if (!recovered.empty())
        QMessageBox::information(this, tr("Interrupted filing"), fromBytes(recovered),
                                 QMessageBox::Ok);
    if (session && session->readOnly()) {
        const QString text = fromBytes(session->files().readOnlyText());
        QMessageBox::information(this, tr("Read-only project"), text, QMessageBox::Ok);
        showHint(tr("Read-only project: it can be viewed, its statistics shown and its capture "
                    "histories exported; saving, searching and filing are off."));
    }
}

SessionHooks MainWindow::sessionHooks()
{
    SessionHooks hooks;
    hooks.window = this;
    hooks.viewArea = centralWidget;
    hooks.zoomBox = sizeSpinBox;
    hooks.save = saveAct;
    hooks.saveNext = saveNextAct;
    hooks.search = searchAct;
    hooks.searchBatch = searchBatchAct;
    hooks.updateDatabase = updateDDBBAct;
    hooks.multicharTool = multicharToolAct;
    hooks.multicharMenu = multicharMenuAct;
    hooks.undo = undoAct;
    hooks.redo = redoAct;
    hooks.deletePoint = deletePointAct;
    hooks.propose = proposeAct;
    hooks.acceptProposals = acceptProposalsAct;
    hooks.outlineFlank = outlineFlankAct;
    hooks.zoomIn = zoomInAct;
    hooks.zoomOut = zoomOutAct;
    hooks.fitToWindow = fitToWindowAct;
    hooks.previous = previousAct;
    hooks.next = nextAct;
    return hooks;
}

void MainWindow::projectChangedElsewhere()
{
    if (!session)
        return;
    // The engine is the job's while a search or a rebuild runs: look again once it is free.
    if (session->searchRunning() || session->updatingKnowledgeBase()) {
        if (!refreshWaiting) {
            refreshWaiting = true;
            QTimer::singleShot(ProjectWatcher::SettleMs, this, [this] {
                refreshWaiting = false;
                projectChangedElsewhere();
            });
        }
        return;
    }
    if (session->resultsShown() && session->reviewedCaptureGone()) {
        const QString capture = QFileInfo(session->shownPhotograph()).completeBaseName();
        if (session->pendingResults() > 0) {
            session->reviewNext();
            showHint(tr("The capture %1 was filed by another program: the review goes on with "
                        "the next capture.")
                         .arg(capture));
        } else {
            slotResultsFinished();
            showHint(tr("The capture %1 was filed by another program: the review has ended.")
                         .arg(capture));
        }
        updateActions(true, true, false, false);
    }
    session->refreshCaptures();
    // Another program's filing is not this window's to offer undoing.
    filingSeen = lastFilingMark();
    if (individualsView)
        individualsView->reload();
    if (statisticsWindow)
        statisticsWindow->reload();
    if (exportDialog)
        exportDialog->reload();
}

void MainWindow::newProject()
{
    if (!confirmReplacingView())
        return;
    NewProjectDialog dialog;
    if (dialog.exec() != QDialog::Accepted)
        return;
    projectName = toBytes(dialog.projectName());
    methodIndex = dialog.method();

    tearDownProject();
    filesManager = FilesManager();
    const std::string workingFolder = toBytes(QDir::currentPath());
    const char* projectsFolder = methodIndex == 0 ? "ProyectosV3a" : "ProyectosGRELIX";
    if ((methodIndex == 0 || methodIndex == 1) &&
        FilesManager::fileExists(workingFolder + "/" + projectsFolder + "/" + projectName))
        showExistingProject();
    setUpProject(workingFolder, false);
    // The title would otherwise still name the project that was open before.
    updateWindowTitle(QString());
}

void MainWindow::showExistingProject()
{
    QMessageBox::information(this, tr("The project exists"),
                             tr("The project exists, so it has been opened"), QMessageBox::Ok);
}

void MainWindow::openProject()
{
    if (!confirmReplacingView())
        return;
    const QString fileName = QFileDialog::getOpenFileName(
        this, tr("Open File"),
        AppSettings::lastFolder(QStringLiteral("projects"), QDir::currentPath()),
        tr("Morvane (*.mvk)"), nullptr, dialogOptions);
    if (fileName.isEmpty())
        return;
    // The folder that holds the project's folder: where its neighbours are.
    QDir parent = QFileInfo(fileName).dir();
    parent.cdUp();
    AppSettings::setLastFolder(QStringLiteral("projects"), parent.absolutePath());
    openProjectFile(fileName);
}

void MainWindow::openRecentProject(const QString& fileName)
{
    if (!confirmReplacingView())
        return;
    if (!QFileInfo::exists(fileName)) {
        AppSettings::forgetRecentProject(fileName);
        QMessageBox::warning(this, tr("Open Project"),
                             tr("The project file %1 is no longer there.").arg(fileName));
        return;
    }
    openProjectFile(fileName);
}

void MainWindow::fillRecentProjects()
{
    recentMenu->clear();
    const QStringList files = AppSettings::recentProjects();
    for (int k = 0; k < files.size(); ++k) {
        const QString file = files.at(k);
        QAction* action = recentMenu->addAction(
            QStringLiteral("&%1 %2").arg(k + 1).arg(QFileInfo(file).completeBaseName()));
        action->setToolTip(file);
        action->setStatusTip(file);
        action->setEnabled(newProjectAct->isEnabled());
        connect(action, &QAction::triggered, this, [this, file] { openRecentProject(file); });
    }
    if (files.isEmpty())
        recentMenu->addAction(tr("No recent projects"))->setEnabled(false);
}

void MainWindow::openProjectFile(const QString& fileName)
{
    const std::string path = toBytes(fileName);
    const std::string tag = FilesManager::getMethod(path);
    const QString previousTitle = windowTitle();
    const std::string file = FilesManager::getFileName(path);
    setWindowTitle(tr("TELVO - Automatic Morvane   | Project: ") + fromBytes(file));

    const std::string name = file.substr(0, file.rfind('.'));
    const std::string folder = path.substr(0, path.rfind('/'));
    const std::string parent = folder.substr(0, folder.rfind('/') + 1);

    if (tag == "V3A") {
        methodIndex = 0;
    } else if (tag == "ITM") {
        methodIndex = 1;
    } else {
        Diagnostics::out() << "Error: The file is broken. Unknown method. Can not open the project."
                           << std::endl;
        // The project that stays open keeps its name and title; the user is told why nothing
        // else happened.
        setWindowTitle(previousTitle);
        QMessageBox::warning(this, tr("Open Project"),
                             tr("The file %1 is broken: its method is unknown. The project "
                                "cannot be opened.")
                                 .arg(fileName));
        return;
    }
    projectName = name;

    tearDownProject();
    setUpProject(parent, true);
}

void MainWindow::open()
{
    if (!confirmReplacingView())
        return;
    // The folders of photographs also hold the samples' own files: the photographs come first.
    const QString fileName = QFileDialog::getOpenFileName(
        this, tr("Open File"), defaultPath,
        tr("Photographs (*.jpg *.jpeg *.png *.tif *.tiff *.JPG *.JPEG *.PNG *.TIF *.TIFF);;"
           "All files (*)"),
        nullptr, dialogOptions);
    if (fileName.isEmpty())
        return;
    defaultPath = fileName.left(fileName.lastIndexOf(QLatin1Char('/')));
    AppSettings::setLastFolder(QStringLiteral("photographs"), defaultPath);

    // Headers only (and a JPEG's end): the viewer decodes the photograph once, for display.
    if (const PhotoReader::Status status = PhotoReader::inspect(fileName);
        status != PhotoReader::Status::Ok) {
        QMessageBox box(QMessageBox::Information, tr("Image Viewer"),
                        tr("Cannot load %1.").arg(fileName), QMessageBox::Ok, this);
        box.setInformativeText(
            tr("The photograph was refused: %1.").arg(PhotoReader::describe(status)));
        box.exec();
        return;
    }
    if (!session)
        return;
    session->deleteResults();
    nextAct->setEnabled(false);
    previousAct->setEnabled(false);
    session->openCapture(fileName);
    batchOnEmptyRepository = false;
    updateActions(true, true, true, false);
    updateWindowTitle(fileName);
    showAnnotationHint();
}

void MainWindow::openDir()
{
    if (!confirmReplacingView())
        return;
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Open Directory"), defaultPath,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks | dialogOptions);
    if (folder.isEmpty())
        return;
    defaultPath = folder;
    AppSettings::setLastFolder(QStringLiteral("photographs"), defaultPath);
    if (!session)
        return;
    session->deleteResults();
    nextAct->setEnabled(false);
    previousAct->setEnabled(false);
    session->beginBatch();
    batchOnEmptyRepository = session->isRepositoryEmpty();
    // Set before the batch starts: a folder without photographs ends it at once, and the states
    // of its end must be the ones that stay.
    updateActions(true, true, false, true);
    showAnnotationHint();
    emit openBatch(folder);
}

void MainWindow::slotInitSearch()
{
    if (session)
        session->search(false);
}

void MainWindow::slotInitSearchBatch()
{
    if (session)
        session->search(true);
}

void MainWindow::holdForJob(const QString& hint)
{
    flagsBeforeSearch = actionFlags;
    updateActions(false, false, false, false);
    showHint(hint);
    delete progressDialog;
    progressDialog = new ProgressDialog(centralWidget, 0);
    if (session)
        session->setAnnotationEditable(false);
}

void MainWindow::searchStarting()
{
    filingSeen = lastFilingMark();
    holdForJob(tr("Searching the repository..."));
    progressDialog->setImageNuber(0);
    connect(progressDialog, &ProgressDialog::cancelRequested, this, &MainWindow::cancelSearch);
    if (session)
        progressDialog->follow(session->searchProgress());
}

void MainWindow::knowledgeBaseUpdateStarting()
{
    holdForJob(tr("Updating the knowledge base..."));
    progressDialog->showBusy(tr("Updating the knowledge base with the repository's samples..."));
}

bool MainWindow::restoreAfterJob()
{
    delete progressDialog;
    progressDialog = nullptr;
    if (!session)
        return false;
    session->setAnnotationEditable(true);
    const auto& f = flagsBeforeSearch;
    updateActions(f[0], f[1], f[2], f[3]);
    return true;
}

void MainWindow::knowledgeBaseUpdateEnded()
{
    if (!restoreAfterJob())
        return;
    const auto& f = flagsBeforeSearch;
    if (f[2] || f[3])
        showAnnotationHint();
    else
        showProjectHint();
}

void MainWindow::cancelSearch()
{
    if (!session)
        return;
    session->cancelSearch();
    showHint(tr("Stopping the search..."));
}

void MainWindow::showProgressBar(int total)
{
    // The dialog of the search that is starting, when there is one, learns its total.
    if (progressDialog) {
        progressDialog->setTotal(total);
    } else {
        progressDialog = new ProgressDialog(centralWidget, total);
        connect(progressDialog, &ProgressDialog::cancelRequested, this, &MainWindow::cancelSearch);
    }
    if (session)
        session->followProgress(progressDialog);
    progressDialog->setImageNuber(0);
}

void MainWindow::searchEndedWithoutResults()
{
    if (!restoreAfterJob())
        return;
    if (session->searchStopped())
        showHint(tr("Search cancelled. Nothing was filed: the captures wait in the captures "
                    "folder for Search Batch."));
    else
        showAnnotationHint();
}

void MainWindow::slotFinished()
{
    if (!session)
        return;
    Diagnostics::out() << "Ha finalizado el proceso de BÚSQUEDA" << std::endl;
    if (!featureFilterNotice.isEmpty()) {
        const QString notice = std::exchange(featureFilterNotice, QString());
        QMessageBox::warning(this, tr("Search with multichar"), notice, QMessageBox::Ok);
    }
    if (session->searchStopped() && session->pendingResults() == 0) {
        searchEndedWithoutResults();
        return;
    }
    slotSearchV3aFinished(session->pendingResults());
    session->reviewNext();
}

void MainWindow::slotSearchV3aFinished(int num)
{
    delete progressDialog;
    progressDialog = nullptr;
    updateWindowTitle(QString());

    if (session)
        session->showResults(num);
    updateActions(true, true, false, false);
    nextAct->setEnabled(true);
    previousAct->setEnabled(true);
    if (session && session->searchStopped())
        showHint(tr("Search cancelled: the captures searched before are shown here; the others "
                    "wait in the captures folder. Choose Match, New or Discard Sample."));
    else
        showHint(tr("Compare the capture (left) with the candidates, then choose Match, New or "
                    "Discard Sample."));
    // A sample the search could not read is missing from the candidates: said with the review.
    if (const QString unread = session ? session->unreadableSamplesNote() : QString();
        !unread.isEmpty())
        showHint(unread + QLatin1Char(' ') + statusBar()->currentMessage());
}

void MainWindow::batchLastImage()
{
    if (!session)
        return;
    // A batch that ends with a discarded photograph leaves nothing to save or search.
    const bool captureLeft = session->isCaptureOpen();
    session->batchEnded(captureLeft);
    updateActions(true, true, captureLeft && !session->isRepositoryEmpty(), false);
    if (!session->isCapturesEmpty())
        showHint(tr("The batch is over: search its saved captures with Search Batch."));
    else
        showProjectHint();
    session->showBatchFinished();
}

void MainWindow::slotResultsFinished()
{
    // The review ends inside a click on one of the panel's own buttons: the panel goes once that
    // click has been handled.
    if (session)
        session->finishResults();
    nextAct->setEnabled(false);
    previousAct->setEnabled(false);
    slotMulticharActivated(false);
    showHint(tr("Review finished. Open a photograph with Open... or a folder of photographs with "
                "Open Batch to go on."));
    // Once the click that ended the review has been handled.
    if (!undoAfterReview.empty())
        QTimer::singleShot(0, this, &MainWindow::undoFilingAfterReview);
}

void MainWindow::slotDisableSearchBatch()
{
    searchBatchAct->setEnabled(false);
}

void MainWindow::discardBatchPhotograph()
{
    if (!session)
        return;
    QMessageBox box(QMessageBox::Question, tr("Discard Sample"),
                    tr("Discard the capture %1 and go on to the next photograph?")
                        .arg(QFileInfo(session->shownPhotograph()).fileName()),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setInformativeText(session->hasUnsavedPoints()
                               ? tr("The points placed on it are not saved and will be lost. The "
                                    "photograph itself stays in its folder.")
                               : tr("The photograph itself stays in its folder."));
    box.setDefaultButton(QMessageBox::No);
    if (box.exec() == QMessageBox::Yes)
        session->discardBatchPhotograph();
}

void MainWindow::slotGetDefaultname()
{
    if (session)
        session->giveDefaultName(session->newDefaultName());
}

namespace {

enum class NameAnswer
{
    Replace,
    Rename,
    Other
};

// With two photographs (capture, other) the box says they differ and shows them.
NameAnswer askReplaceOrRename(const QString& text, const std::string& details, bool renameActive,
                              const QString& capture = {}, const QString& other = {})
{
    QMessageBox box(QMessageBox::Question, MainWindow::tr("Warning: Rename Sample"), text,
                    QMessageBox::NoButton, nullptr);
    box.setDetailedText(fromBytes(details));
    QPushButton* replace = box.addButton(MainWindow::tr("Replace"), QMessageBox::ActionRole);
    replace->setEnabled(renameActive);
    QPushButton* rename = box.addButton(MainWindow::tr("Rename"), QMessageBox::ActionRole);
    box.addButton(MainWindow::tr("Cancel"), QMessageBox::ActionRole);
    if (!capture.isEmpty())
        NamesakePhotographs::describe(box, capture, other, rename);
    box.exec();
    if (box.clickedButton() == replace)
        return NameAnswer::Replace;
    if (box.clickedButton() == rename)
        return NameAnswer::Rename;
    return NameAnswer::Other;
}

// The text typed, as 8-bit text; false when the dialog was cancelled or left empty.
bool askText(QWidget* parent, const QString& title, const QString& label, const QString& initial,
             std::string& text)
{
    bool ok = false;
    const QString typed =
        QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &ok);
    if (!ok || typed.isEmpty())
        return false;
    text = toBytes(typed);
    return true;
}

} // namespace

void MainWindow::slotReplaceOrRenameSave(std::string details, bool renameActive)
{
    std::string name;
    const auto [capture, other] = namesakePhotographs();
    switch (askReplaceOrRename(tr("This sample already exists in the project.\nYo can remane the "
                                  "sample or replace it."),
                               details, renameActive, capture, other)) {
    case NameAnswer::Replace:
        if (session)
            session->replaceSave();
        break;
    case NameAnswer::Rename:
        if (!askText(this, tr("Rename image"), tr("Enter new name:"), QString(), name))
            break;
        if (session)
            session->renameSave(name);
        break;
    case NameAnswer::Other:
        break;
    }
}

void MainWindow::slotReplaceOrRenameSearch(std::string details, bool renameActive)
{
    std::string name;
    const auto [capture, other] = namesakePhotographs();
    switch (askReplaceOrRename(tr("This sample already exists inthe project.\nYo can remane the "
                                  "sample or replace it."),
                               details, renameActive, capture, other)) {
    case NameAnswer::Replace:
        if (session)
            session->replaceSearch();
        break;
    case NameAnswer::Rename:
        if (!askText(this, tr("Rename image:"), tr("Enter new name:"), QString(), name))
            break;
        if (session)
            session->renameSearch(name);
        break;
    case NameAnswer::Other:
        break;
    }
}

std::pair<QString, QString> MainWindow::namesakePhotographs() const
{
    if (!session)
        return {};
    const auto [capture, other] = session->namesakePhotographs();
    return {fromBytes(capture), fromBytes(other)};
}

void MainWindow::slotWindowNewIndividual()
{
    std::string defaultName;
    if (session)
        defaultName = session->newDefaultName();

    std::string name;
    if (!askText(this, tr("New Individual"),
                 tr("You are going to insert a new individual in the repository. \n Name:"),
                 fromBytes(defaultName), name))
        return;
    if (session)
        session->newIndividual(name);
}

void MainWindow::slotFirstIndividualNameInUse(std::string text, bool)
{
    std::string name;
    if (!askText(this, tr("New Individual"), fromBytes(text) + tr("\n Name:"), QString(), name))
        return;
    if (session)
        session->renameInRepository(name);
}

void MainWindow::showFinishedUpdateDDBB()
{
    QMessageBox::information(this, tr("Update finished"), tr("The repository is now up to date."),
                             QMessageBox::Ok);
}

void MainWindow::slotFeatureFilterNotApplied(QString message)
{
    // It arrives just before the end of the search; a box opened here would let that end be
    // handled behind it.
    featureFilterNotice = message;
}

void MainWindow::showHint(const QString& text)
{
    statusBar()->showMessage(text);
}

void MainWindow::showProjectHint()
{
    const bool empty = session && session->isRepositoryEmpty();
    if (empty)
        showHint(tr("The repository is empty: open a folder of photographs with Open Batch; each "
                    "photograph saved with Save Next becomes a new individual."));
    else
        showHint(tr("Open a photograph with Open... or a folder of photographs with Open "
                    "Batch."));
}

void MainWindow::showOthersOpen()
{
    refreshOthersOpen();
    // Said once more where the eye is when the project opens; the line stays after the hint
    // has gone.
    if (!othersOpenLine->text().isEmpty())
        showHint(othersOpenLine->text().replace(QLatin1Char('\n'), QStringLiteral("; ")) +
                 QStringLiteral(". ") + statusBar()->currentMessage());
}

void MainWindow::refreshOthersOpen()
{
    QStringList lines;
    if (session)
        for (const std::string& line : ProjectPresence::alsoOpenLines(session->files().root))
            lines << fromBytes(line);
    othersOpenLine->setText(lines.join(QLatin1Char('\n')));
    othersOpenLine->setVisible(!lines.isEmpty());
}

void MainWindow::showAnnotationHint()
{
    if (session)
        showHint(session->annotationHint());
}

void MainWindow::slotOperationFailed(QString message)
{
    QMessageBox::warning(this, tr("Warning"), message, QMessageBox::Ok);
}

void MainWindow::about()
{
    QMessageBox::about(
        this, tr("About Image Viewer"),
        tr("<p><b>Morvane</b> &mdash; <i>Marked Organisms Recognised by Visual ANalysis of "
           "their Exterior</i>.</p>"
           "<p>Identifies individual animals from their natural marks: spot patterns or "
           "templates, searched against a repository of known individuals, with capture "
           "histories for mark-recapture studies.</p>"
           "<p>Developed by the Morvane team in collaboration with the field biologists "
           "who use it.</p>"
           "<p>Version 1.0 developers:</p><ul><li>The Morvane team</li></ul>"
           "<p>Beta testers:</p><ul><li>Field biologists of the first projects</li></ul>"));
}

void MainWindow::showGettingStarted()
{
    // One window, raised again when asked again.
    if (!gettingStarted) {
        gettingStarted = new GettingStartedDialog(this);
        gettingStarted->setAttribute(Qt::WA_DeleteOnClose);
    }
    gettingStarted->show();
    gettingStarted->raise();
    gettingStarted->activateWindow();
}

void MainWindow::showIndividuals()
{
    if (!session)
        return;
    delete individualsView;
    individualsView =
        new IndividualsView(session->files().repositoryPath, this,
                            ThumbnailCache::ofProject(session->files(), !session->readOnly()));
    individualsView->setAttribute(Qt::WA_DeleteOnClose);
    individualsView->setCorrectionsEnabled(!session->readOnly());
    connect(individualsView, &IndividualsView::renameRequested, this,
            &MainWindow::renameIndividual);
    connect(individualsView, &IndividualsView::mergeRequested, this, &MainWindow::mergeIndividuals);
    connect(individualsView, &IndividualsView::moveRequested, this, &MainWindow::moveSample);
    connect(individualsView, &IndividualsView::moveToNewRequested, this,
            &MainWindow::moveSampleToNew);
    connect(individualsView, &IndividualsView::removeRequested, this, &MainWindow::removeSample);
    connect(individualsView, &IndividualsView::changesRequested, this, &MainWindow::showChanges);
    connect(individualsView, &IndividualsView::trashRequested, this, &MainWindow::showTrash);
    individualsView->show();
}

void MainWindow::showStatistics()
{
    if (!session)
        return;
    // One window, raised again when asked again; a new one reads the repository as it is now.
    if (!statisticsWindow) {
        const FilesManager& files = session->files();
        statisticsWindow = new StatisticsWindow(QDir(fromBytes(files.root)).dirName(), files, this);
        statisticsWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    statisticsWindow->show();
    statisticsWindow->raise();
    statisticsWindow->activateWindow();
}

void MainWindow::exportHistories()
{
    if (!session)
        return;
    if (!exportDialog) {
        const FilesManager& files = session->files();
        // The files are named after the project's folder, as morvane-cli export names them.
        exportDialog =
            new ExportHistoriesDialog(QDir(fromBytes(files.root)).dirName(), files, this);
        exportDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    exportDialog->show();
    exportDialog->raise();
    exportDialog->activateWindow();
}

void MainWindow::clickReviewButton(const QString& text)
{
    // The results panel's own buttons, so that a key does exactly what a click does.
    for (QPushButton* button : centralWidget->findChildren<QPushButton*>()) {
        if (button->text() == text && button->isVisible() && button->isEnabled()) {
            button->click();
            return;
        }
    }
}

void MainWindow::applyProposalSettings()
{
    if (session)
        session->setProposalSettings(AppSettings::proposeLightSpots(),
                                     AppSettings::proposalMargin(),
                                     AppSettings::proposalSensitivity());
}

void MainWindow::askProposalMargin()
{
    bool ok = false;
    const double percent = QInputDialog::getDouble(
        this, tr("Proposal Margin"),
        tr("Spots are proposed inside the triangle of the references, grown by this share of its "
           "size (%):"),
        AppSettings::proposalMargin() * 100.0, 0.0, 100.0, 0, &ok);
    if (!ok)
        return;
    AppSettings::setProposalMargin(percent / 100.0);
    applyProposalSettings();
}
