#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include "app/SessionHooks.h"
#include "project/ProjectEngine.h"
#include "storage/FilesManager.h"

class QAction;
class QActionGroup;
class QCloseEvent;
class QLabel;
class QMenu;
class QSpinBox;
class QToolBar;
class QWidget;

class ChangesDialog;
class ExportHistoriesDialog;
class QPushButton;
class TrashDialog;
class GettingStartedDialog;
class IndividualsView;
class MethodSession;
class ProjectWatcher;
class QTimer;
class ProgressDialog;
class ProjectPresence;
class StatisticsWindow;

// The single window of the program: menus, actions, tool bar and zoom box, and the open
// project's bridge and viewers.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // The open project's session, whatever its method; null without a project.
    const MethodSession* methodSession() const { return session.get(); }

signals:
    void openBatch(QString folder);

public slots:
    // What the open project's session connects its bridge and views to, and calls.
    void slotInitSearch();
    void slotInitSearchBatch();
    void showProgressBar(int total);
    void slotFinished();
    void slotSearchV3aFinished(int num);
    void batchLastImage();
    void slotResultsFinished();
    void slotDisableSearchBatch();
    void slotReplaceOrRenameSave(std::string details, bool renameActive);
    void slotReplaceOrRenameSearch(std::string details, bool renameActive);
    void slotGetDefaultname();
    void slotWindowNewIndividual();
    // A first individual's name is taken: the user is told and asked for another one (no
    // results panel is there yet to ask).
    void slotFirstIndividualNameInUse(std::string text, bool replaceOffered);
    void showFinishedUpdateDDBB();
    // Edit → Propose Light Spots, Proposal Margin and Proposal Sensitivity, kept with the other
    // settings.
    void applyProposalSettings();
    void slotMulticharActivated(bool b);
    void updateWindowTitle(QString t);
    void zoomChanged(double zoom);
    // Undo and Redo as the annotation window's history allows.
    void updateEditActions();
    // A bridge refused or failed an operation and changed nothing.
    void slotOperationFailed(QString message);
    // The search that is ending went over the whole repository instead of the samples whose
    // features suit the capture; the user is told once the search has ended.
    void slotFeatureFilterNotApplied(QString message);
    // The window's side of a search that starts on a thread: actions off, the annotation window
    // held, the progress shown.
    void searchStarting();
    // Update database runs on a worker: the window is held as for a search, with a busy bar,
    // until its end (either signal) gives it back as it was.
    void knowledgeBaseUpdateStarting();
    void knowledgeBaseUpdateEnded();
    // A search ended with nothing to review (cancelled before its first capture was done, or
    // failed): the window is as it was before the search.
    void searchEndedWithoutResults();
    // What to do next, in the status bar, for users new to the program.
    void showHint(const QString& text);
    // A click of the review's Match or New (or the answer to its name question): when it filed
    // the capture, the status bar offers to undo that filing for a while.
    void reviewFilingMade();

private slots:
    // Another program changed the project: the captures list and the individuals are read
    // again, and a review whose capture was filed elsewhere moves on.
    void projectChangedElsewhere();
    void newProject();
    void openProject();
    void showExistingProject();
    void open();
    void openDir();
    // Discard Sample of a batch, once the user has said yes.
    void discardBatchPhotograph();
    void about();
    // Help -> Getting started (F1).
    void showGettingStarted();
    // Tools -> Individuals: the repository's individuals, read-only.
    void showIndividuals();
    // Tools -> Statistics: the captures over sampling occasions, charts and estimates.
    void showStatistics();
    void showSearchFilter();
    // File -> Export Capture Histories: the files of mark-recapture programs.
    void exportHistories();
    void fillRecentProjects();
    void askProposalMargin();
    // Edit → Undo Last Filing, and the status bar's offer to undo the filing just made.
    void undoLastFiling();
    void undoOfferedFiling();
    // The Individuals view's corrections, carried out on the project.
    void renameIndividual(const QString& individual, const QString& newName);
    void mergeIndividuals(const QString& from, const QString& into);
    void moveSample(const QString& individual, const QString& sample, const QString& to);
    void moveSampleToNew(const QString& individual, const QString& sample);
    void removeSample(const QString& individual, const QString& sample);
    void restoreSample(const QString& individual, const QString& sample);
    // The trash and the change log (of one individual, or of all when empty).
    void showTrash();
    void showChanges(const QString& individual);
    void zoomNormal();

protected:
    // Asks before a running search or a review is cut short; a search is stopped and waited
    // for, and the capture histories are rebuilt from the repository as it is left.
    void closeEvent(QCloseEvent* event) override;

private:
    // Opens the project file chosen in the dialog or the recent projects.
    void openProjectFile(const QString& fileName);
    void openRecentProject(const QString& fileName);
    // Review keys: the results panel's button of that text, when it can be clicked.
    void clickReviewButton(const QString& text);
    void createActions();
    void createMenus();
    void createToolBar();
    void updateActions(bool idle, bool canOpen, bool captureOpen, bool batchOpen);
    bool confirmCancelAnalysis();
    // The capture's photograph and the different one that has its name, for the name question
    // being asked; both empty when the name is taken by the very same photograph.
    std::pair<QString, QString> namesakePhotographs() const;
    // Closing with points not saved: Save, Discard or Cancel; true when the window may close.
    bool confirmClosingWithUnsavedPoints();
    // The capture histories of the project as its repository stands, for a review cut short.
    void rebuildCaptureHistories();
    // Why the catalogue cannot be corrected now, told in a message box; false when it can. The
    // offer to undo the filing just made is the one correction a review allows.
    bool correctionRefused(bool duringReview = false);
    // Carries out one correction on the project under a busy cursor; its refusal or failure is
    // told in a message box, what it did in the status bar; everything shown follows it.
    bool correctCatalogue(const std::function<ProjectEngine::Outcome(ProjectEngine&)>& step,
                          bool duringReview = false);
    void catalogueCorrected();
    // The newest filing the searches' logs hold, as a mark that changes with every filing.
    std::string lastFilingMark() const;
    void hideUndoFilingOffer();
    // The offer taken during a review, carried out once the review has ended.
    void undoFilingAfterReview();
    void filingUndone();

    // The common start of every operation that replaces the view: false when the user keeps the
    // results being reviewed.
    bool confirmReplacingView();
    // Deletes the open project's bridge, viewers and progress bar.
    void tearDownProject();
    // The progress panel's Cancel.
    void cancelSearch();
    // The window held while a search or rebuild runs: its actions off, the annotation window
    // taking no clicks, hint shown and a new progress panel.
    void holdForJob(const QString& hint);
    // The window as it was before the search or rebuild that has ended: its panel gone, the
    // annotation window and the actions back; false without a project.
    bool restoreAfterJob();
    // Creates the bridge and annotation window of methodIndex for projectName under parent, wires
    // them and shows the captures waiting.
    void setUpProject(const std::string& parent, bool parentIsFinal);
    // What a session of this window connects to.
    SessionHooks sessionHooks();

    void showProjectHint();
    void showAnnotationHint();
    // Tells, in the status bar, which other programs have the project open.
    void showOthersOpen();
    // The line naming them, as the presence records stand now.
    void refreshOthersOpen();
    // How often that line is looked at again without a notice: a program that crashed, or a
    // computer that dropped off the share, leaves its record without changing the folder.
    static constexpr int OthersRefreshMs = 15000;

    QWidget* centralWidget = nullptr;
    QMenu* fileMenu = nullptr;
    QMenu* editMenu = nullptr;
    QMenu* recentMenu = nullptr;
    QMenu* toolsMenu = nullptr;
    QMenu* reviewMenu = nullptr;
    QMenu* helpMenu = nullptr;
    QAction* newProjectAct = nullptr;
    QAction* openProjectAct = nullptr;
    QAction* openAct = nullptr;
    QAction* openBatchAct = nullptr;
    QAction* exitAct = nullptr;
    QAction* zoomInAct = nullptr;
    QAction* zoomOutAct = nullptr;
    QAction* normalSizeAct = nullptr;
    QAction* saveAct = nullptr;
    QAction* saveNextAct = nullptr;
    QAction* searchAct = nullptr;
    QAction* searchBatchAct = nullptr;
    QAction* updateDDBBAct = nullptr;
    QAction* previousAct = nullptr;
    QAction* nextAct = nullptr;
    QAction* discardAct = nullptr;
    QAction* multicharToolAct = nullptr;
    QAction* multicharMenuAct = nullptr;
    QAction* searchFilterAct = nullptr;
    QAction* aboutAct = nullptr;
    QAction* gettingStartedAct = nullptr;
    QAction* individualsAct = nullptr;
    QAction* statisticsAct = nullptr;
    QAction* exportHistoriesAct = nullptr;
    QAction* fitToWindowAct = nullptr;
    QAction* undoAct = nullptr;
    QAction* redoAct = nullptr;
    QAction* deletePointAct = nullptr;
    QAction* proposeAct = nullptr;
    QAction* acceptProposalsAct = nullptr;
    QAction* lightSpotsAct = nullptr;
    QAction* proposalMarginAct = nullptr;
    QAction* outlineFlankAct = nullptr;
    // Edit → Side: the flank the photograph being annotated shows (its data the side).
    QMenu* sideMenu = nullptr;
    QActionGroup* sideGroup = nullptr;
    // Edit → Proposal Sensitivity: one choice of the levels, from fewer and surer to more.
    QMenu* sensitivityMenu = nullptr;
    // Edit → Cores for Searches: all the cores the program may use, or fewer.
    QMenu* coresMenu = nullptr;
    QActionGroup* coresGroup = nullptr;
    QActionGroup* sensitivityGroup = nullptr;
    QAction* matchAct = nullptr;
    QAction* newIndividualAct = nullptr;
    QAction* reviewDiscardAct = nullptr;
    QPointer<GettingStartedDialog> gettingStarted;
    QPointer<IndividualsView> individualsView;
    // Both belong to the open project and go with it.
    QPointer<StatisticsWindow> statisticsWindow;
    QPointer<ExportHistoriesDialog> exportDialog;
    // The catalogue's trash and change log; they belong to the open project too.
    QPointer<TrashDialog> trashDialog;
    QPointer<ChangesDialog> changesDialog;
    QString changesOf;
    QAction* undoFilingAct = nullptr;
    // The status bar's "Filed X into Kibo — Undo", for UndoOfferMs after a filing.
    QWidget* undoFilingOffer = nullptr;
    QLabel* undoFilingText = nullptr;
    QPushButton* undoFilingButton = nullptr;
    QTimer* undoFilingTimer = nullptr;
    std::string offeredCapture;
    std::string undoAfterReview;
    std::string filingSeen;
    static constexpr int UndoOfferMs = 30000;
    QToolBar* toolBar = nullptr;
    QSpinBox* sizeSpinBox = nullptr;
    // The open project's bridge and viewers, whatever its method; null without a project.
    std::unique_ptr<MethodSession> session;
    // Changes other programs make to the open project; null without a project.
    std::unique_ptr<ProjectWatcher> watcher;
    // A look at the project's changes waits for the running job to end.
    bool refreshWaiting = false;
    // This window's record among the programs that have the project open, while it is open.
    std::unique_ptr<ProjectPresence> presence;
    // The status bar's line naming them; empty when nobody else has the project open.
    QLabel* othersOpenLine = nullptr;
    QTimer* othersRefresh = nullptr;
    // idle, canOpen, captureOpen, batchOpen of the last updateActions call.
    std::array<bool, 4> actionFlags{};
    // actionFlags when the running search or knowledge base update started.
    std::array<bool, 4> flagsBeforeSearch{};
    bool batchOnEmptyRepository = false;
    std::string projectName;
    std::int32_t methodIndex = 0;
    QString defaultPath;
    // A child of centralWidget, deleted here as soon as the search ends.
    ProgressDialog* progressDialog = nullptr;
    FilesManager filesManager;
    // What slotFeatureFilterNotApplied was told, shown by slotFinished.
    QString featureFilterNotice;
};
