#include "app/MainWindow.h"

#include <cmath>
#include <tuple>
#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QToolBar>

#include "app/AppSettings.h"
#include "common/CpuBudget.h"
#include "storage/SightingFile.h"

// The window's actions, menus and tool bar: what the user can ask for, made once.

namespace {

// An empty icon file name, or a file that is missing or unreadable, leaves the action without
// an icon.
QAction* makeAction(QObject* parent, const QString& text, const QString& shortcut,
                    const QString& iconFile, bool enabled, bool checkable)
{
    auto* action = new QAction(text, parent);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut));
    if (!iconFile.isEmpty()) {
        QIcon icon;
        icon.addFile(iconFile, QSize(), QIcon::Normal, QIcon::Off);
        // Qt keeps a non-null icon without any image for a missing or unreadable file, which
        // would turn the tool-bar button blank instead of showing its text.
        if (!icon.availableSizes().isEmpty())
            action->setIcon(icon);
    }
    action->setEnabled(enabled);
    action->setCheckable(checkable);
    return action;
}

} // namespace

void MainWindow::createActions()
{
    newProjectAct = makeAction(this, tr("&New &Project"), tr("Ctrl+N"),
                               QStringLiteral("icons/new_project.png"), true, false);
    openProjectAct = makeAction(this, tr("&Open Project"), tr("Ctrl+A"),
                                QStringLiteral("icons/open_project.png"), true, false);
    openAct = makeAction(this, tr("&Open..."), tr("Ctrl+O"), QStringLiteral("icons/open.png"),
                         false, false);
    openBatchAct = makeAction(this, tr("&Open &Batch"), tr("Ctrl+B"),
                              QStringLiteral("icons/open_batch.png"), false, false);
    exitAct = makeAction(this, tr("&Exit"), tr("Ctrl+Q"), QString(), true, false);
    zoomInAct = makeAction(this, tr("Zoom &In"), tr("Ctrl++"), QString(), false, false);
    zoomOutAct = makeAction(this, tr("Zoom &Out"), tr("Ctrl+-"), QString(), false, false);
    normalSizeAct = makeAction(this, tr("&Normal Size"), tr("Ctrl+1"), QString(), false, false);
    fitToWindowAct = makeAction(this, tr("&Fit to Window"), tr("Ctrl+0"), QString(), false, false);
    saveAct =
        makeAction(this, tr("&Save"), tr("Ctrl+S"), QStringLiteral("icons/save.png"), false, false);
    saveNextAct = makeAction(this, tr("&Save &Next"), tr("Ctrl+K"),
                             QStringLiteral("icons/save_next.png"), false, false);
    searchAct = makeAction(this, tr("&Search &Capture"), tr("Ctrl+F"),
                           QStringLiteral("icons/search.png"), false, false);
    searchBatchAct = makeAction(this, tr("&Search &Batch"), tr("Ctrl+Y"),
                                QStringLiteral("icons/searchBatch.png"), false, false);
    updateDDBBAct = makeAction(this, tr("&Update database"), QString(), QString(), false, false);
    previousAct = makeAction(this, tr("&Previous"), tr("Alt+Left"),
                             QStringLiteral("icons/previous.png"), false, false);
    nextAct = makeAction(this, tr("&Next"), tr("Alt+Right"), QStringLiteral("icons/next.png"),
                         false, false);
    discardAct = makeAction(this, tr("&Discard Sample"), tr("Ctrl+D"),
                            QStringLiteral("icons/discard.png"), false, false);
    // Ctrl+A is Open Project's: a key shared by two enabled actions does nothing in Qt.
    multicharToolAct = makeAction(this, tr("&Search with multichar"), tr("Ctrl+M"),
                                  QStringLiteral("icons/search_filter.png"), false, true);
    multicharMenuAct =
        makeAction(this, tr("&Search with multichar"), QString(), QString(), false, true);
    searchFilterAct =
        makeAction(this, tr("Search &Filter..."), QString(), QString(), false, false);
    aboutAct = makeAction(this, tr("&About"), QString(), QString(), true, false);
    gettingStartedAct = makeAction(this, tr("&Getting started"), tr("F1"), QString(), true, false);
    individualsAct = makeAction(this, tr("&Individuals..."), tr("Ctrl+I"), QString(), false, false);
    statisticsAct = makeAction(this, tr("S&tatistics..."), QString(), QString(), false, false);
    exportHistoriesAct =
        makeAction(this, tr("&Export Capture Histories..."), QString(), QString(), false, false);

    undoAct = makeAction(this, tr("&Undo"), tr("Ctrl+Z"), QString(), false, false);
    redoAct = makeAction(this, tr("&Redo"), tr("Ctrl+Shift+Z"), QString(), false, false);
    deletePointAct = makeAction(this, tr("&Delete Point"), tr("Del"), QString(), false, false);
    undoFilingAct =
        makeAction(this, tr("Undo Last &Filing"), QString(), QString(), false, false);
    deletePointAct->setShortcuts({QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_Backspace)});
    proposeAct = makeAction(this, tr("&Propose Spots"), tr("Ctrl+P"), QString(), false, false);
    acceptProposalsAct =
        makeAction(this, tr("&Accept Proposed Spots"), tr("Return"), QString(), false, false);
    lightSpotsAct = makeAction(this, tr("Propose &Light Spots"), QString(), QString(), true, true);
    lightSpotsAct->setChecked(AppSettings::proposeLightSpots());
    proposalMarginAct =
        makeAction(this, tr("Proposal &Margin..."), QString(), QString(), true, false);
    // The levels of the detector's sensitivity; the one nearest the remembered value is checked.
    sensitivityGroup = new QActionGroup(this);
    sensitivityGroup->setObjectName(QStringLiteral("sensitivityGroup"));
    const std::pair<QString, double> levels[] = {
        {tr("&Fewest, Surest Spots"), 0.0},
        {tr("F&ewer Spots"), 0.25},
        {tr("&Middle"), 0.5},
        {tr("M&ore Spots"), 0.75},
        {tr("Mo&st, Fainter Spots Too"), 1.0},
    };
    const double remembered = AppSettings::proposalSensitivity();
    QAction* nearest = nullptr;
    for (const auto& [text, level] : levels) {
        QAction* action = makeAction(sensitivityGroup, text, QString(), QString(), true, true);
        action->setData(level);
        if (!nearest ||
            std::abs(level - remembered) < std::abs(nearest->data().toDouble() - remembered))
            nearest = action;
    }
    nearest->setChecked(true);
    // Every core this program may use, or fewer, so that the machine stays usable for other
    // work during a long search.
    coresGroup = new QActionGroup(this);
    coresGroup->setObjectName(QStringLiteral("coresGroup"));
    const int cores = CpuBudget::cores();
    const int rememberedCores = AppSettings::searchThreads();
    for (int n = 0; n <= cores; ++n) {
        const QString text = n == 0 ? tr("&All %1 Cores").arg(cores)
                             : n == 1 ? tr("1 Core")
                                      : tr("%1 Cores").arg(n);
        QAction* action = makeAction(coresGroup, text, QString(), QString(), true, true);
        action->setData(n);
        action->setChecked(n == (rememberedCores > cores ? 0 : rememberedCores));
    }
    outlineFlankAct = makeAction(this, tr("&Outline Flank"), tr("Ctrl+L"), QString(), false, true);
    // Alt with a letter alone would meet the menu bar's own (Alt+R opens Review).
    sideGroup = new QActionGroup(this);
    sideGroup->setObjectName(QStringLiteral("sideGroup"));
    const std::tuple<QString, QString, SightingFile::Side, const char*> sides[] = {
        {tr("&Left Flank"), tr("Alt+Shift+L"), SightingFile::Side::Left, "sideLeftAct"},
        {tr("&Right Flank"), tr("Alt+Shift+R"), SightingFile::Side::Right, "sideRightAct"},
        {tr("&Unknown Side"), tr("Alt+Shift+U"), SightingFile::Side::Unknown, "sideUnknownAct"},
    };
    for (const auto& [text, shortcut, side, name] : sides) {
        QAction* action = makeAction(sideGroup, text, shortcut, QString(), false, false);
        action->setData(static_cast<int>(side));
        action->setObjectName(QLatin1String(name));
    }
    // Commands, not a choice kept here: the annotation window shows the side.
    sideGroup->setExclusive(false);

    matchAct = makeAction(this, tr("&Match"), tr("Ctrl+Return"), QString(), false, false);
    newIndividualAct =
        makeAction(this, tr("&New Individual"), tr("Ctrl+Shift+N"), QString(), false, false);
    reviewDiscardAct =
        makeAction(this, tr("&Discard Sample"), tr("Ctrl+Shift+D"), QString(), false, false);

    // Each action is named after its member, so that it can be found in the window by name.
    const std::pair<QAction*, const char*> names[] = {
        {newProjectAct, "newProjectAct"},
        {openProjectAct, "openProjectAct"},
        {openAct, "openAct"},
        {openBatchAct, "openBatchAct"},
        {exitAct, "exitAct"},
        {zoomInAct, "zoomInAct"},
        {zoomOutAct, "zoomOutAct"},
        {normalSizeAct, "normalSizeAct"},
        {fitToWindowAct, "fitToWindowAct"},
        {saveAct, "saveAct"},
        {saveNextAct, "saveNextAct"},
        {searchAct, "searchAct"},
        {searchBatchAct, "searchBatchAct"},
        {updateDDBBAct, "updateDDBBAct"},
        {previousAct, "previousAct"},
        {nextAct, "nextAct"},
        {discardAct, "discardAct"},
        {multicharToolAct, "multicharToolAct"},
        {multicharMenuAct, "multicharMenuAct"},
        {searchFilterAct, "searchFilterAct"},
        {aboutAct, "aboutAct"},
        {gettingStartedAct, "gettingStartedAct"},
        {individualsAct, "individualsAct"},
        {statisticsAct, "statisticsAct"},
        {exportHistoriesAct, "exportHistoriesAct"},
        {undoAct, "undoAct"},
        {redoAct, "redoAct"},
        {deletePointAct, "deletePointAct"},
        {undoFilingAct, "undoFilingAct"},
        {proposeAct, "proposeAct"},
        {acceptProposalsAct, "acceptProposalsAct"},
        {lightSpotsAct, "lightSpotsAct"},
        {proposalMarginAct, "proposalMarginAct"},
        {outlineFlankAct, "outlineFlankAct"},
        {matchAct, "matchAct"},
        {newIndividualAct, "newIndividualAct"},
        {reviewDiscardAct, "reviewDiscardAct"},
    };
    for (const auto& [action, name] : names)
        action->setObjectName(QLatin1String(name));
}

void MainWindow::createMenus()
{
    fileMenu = new QMenu(tr("&File"), this);
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    fileMenu->addAction(newProjectAct);
    fileMenu->addAction(openProjectAct);
    recentMenu = fileMenu->addMenu(tr("Open &Recent Project"));
    recentMenu->setObjectName(QStringLiteral("recentMenu"));
    fileMenu->addAction(openAct);
    fileMenu->addAction(openBatchAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exportHistoriesAct);
    fileMenu->addSeparator();
    fileMenu->addAction(exitAct);

    editMenu = new QMenu(tr("&Edit"), this);
    editMenu->setObjectName(QStringLiteral("editMenu"));
    editMenu->addAction(undoAct);
    editMenu->addAction(redoAct);
    editMenu->addAction(deletePointAct);
    editMenu->addSeparator();
    editMenu->addAction(undoFilingAct);
    editMenu->addSeparator();
    editMenu->addAction(proposeAct);
    editMenu->addAction(acceptProposalsAct);
    editMenu->addAction(lightSpotsAct);
    editMenu->addAction(proposalMarginAct);
    sensitivityMenu = editMenu->addMenu(tr("Proposal Se&nsitivity"));
    sensitivityMenu->setObjectName(QStringLiteral("sensitivityMenu"));
    sensitivityMenu->addActions(sensitivityGroup->actions());
    editMenu->addAction(outlineFlankAct);
    editMenu->addSeparator();
    sideMenu = editMenu->addMenu(tr("&Side"));
    sideMenu->setObjectName(QStringLiteral("sideMenu"));
    sideMenu->addActions(sideGroup->actions());
    editMenu->addSeparator();
    coresMenu = editMenu->addMenu(tr("&Cores for Searches"));
    coresMenu->setObjectName(QStringLiteral("coresMenu"));
    coresMenu->addActions(coresGroup->actions());

    toolsMenu = new QMenu(tr("&Tools"), this);
    toolsMenu->setObjectName(QStringLiteral("toolsMenu"));
    toolsMenu->addAction(zoomInAct);
    toolsMenu->addAction(zoomOutAct);
    toolsMenu->addAction(normalSizeAct);
    toolsMenu->addAction(fitToWindowAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(saveAct);
    toolsMenu->addAction(saveNextAct);
    toolsMenu->addAction(searchAct);
    toolsMenu->addAction(searchBatchAct);
    toolsMenu->addAction(discardAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(updateDDBBAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(previousAct);
    toolsMenu->addAction(nextAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(multicharMenuAct);
    toolsMenu->addAction(searchFilterAct);
    toolsMenu->addSeparator();
    toolsMenu->addAction(individualsAct);
    toolsMenu->addAction(statisticsAct);

    reviewMenu = new QMenu(tr("&Review"), this);
    reviewMenu->setObjectName(QStringLiteral("reviewMenu"));
    reviewMenu->addAction(matchAct);
    reviewMenu->addAction(newIndividualAct);
    reviewMenu->addAction(reviewDiscardAct);
    reviewMenu->addSeparator();
    reviewMenu->addAction(previousAct);
    reviewMenu->addAction(nextAct);

    helpMenu = new QMenu(tr("&Help"), this);
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    helpMenu->addAction(gettingStartedAct);
    helpMenu->addAction(aboutAct);

    menuBar()->addMenu(fileMenu);
    menuBar()->addMenu(editMenu);
    menuBar()->addMenu(toolsMenu);
    menuBar()->addMenu(reviewMenu);
    menuBar()->addMenu(helpMenu);
}

void MainWindow::createToolBar()
{
    toolBar = new QToolBar(this);
    toolBar->addAction(newProjectAct);
    toolBar->addAction(openProjectAct);
    toolBar->addAction(openAct);
    toolBar->addAction(openBatchAct);
    toolBar->addSeparator();
    toolBar->addWidget(new QLabel(tr("Size: ")));

    sizeSpinBox = new QSpinBox;
    sizeSpinBox->setObjectName(QStringLiteral("sizeSpinBox"));
    sizeSpinBox->setSuffix(tr(" %"));
    sizeSpinBox->setRange(5, 800);
    sizeSpinBox->setSingleStep(10);
    sizeSpinBox->setValue(100);
    sizeSpinBox->setEnabled(false);
    toolBar->addWidget(sizeSpinBox);

    toolBar->addSeparator();
    toolBar->addAction(saveAct);
    toolBar->addAction(saveNextAct);
    toolBar->addAction(searchAct);
    toolBar->addAction(searchBatchAct);
    toolBar->addAction(discardAct);
    toolBar->addSeparator();
    toolBar->addAction(multicharToolAct);
    addToolBar(toolBar);
}
