#include <filesystem>
#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "GuiTestUtils.h"
#include "TestUtils.h"
#include "WorkflowDriver.h"
#include "app/ActionStates.h"
#include "app/AppSettings.h"
#include "app/ExportHistoriesDialog.h"
#include "app/GettingStartedDialog.h"
#include "app/MainWindow.h"
#include "app/MethodSession.h"
#include "app/ProgressDialog.h"
#include "app/SearchFilterDialog.h"
#include "app/SpotSession.h"
#include "app/StatisticsWindow.h"
#include "project/ProjectEngine.h"
#include "storage/FilesManager.h"
#include "spot/V3aGUIBridge.h"
#include "template/ITmGUIBridge.h"

namespace {

// Runs the window with the given folder as working directory, where it looks for icons/.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const QString& path) : saved_(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~WorkingDirectory() { QDir::setCurrent(saved_); }

private:
    QString saved_;
};

using testutils::answerNextModal;
using testutils::buttonWithText;
using testutils::ModalAnswer;

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startState();
    void actionTable_data();
    void actionTable();
    void iconsMissing_data();
    void iconsMissing();
    void menusAndToolBar();
    void updateActions_data();
    void updateActions();
    void windowSetsTheDecidedStates_data();
    void windowSetsTheDecidedStates();
    void actionStatesFromProjectAnswers_data();
    void actionStatesFromProjectAnswers();
    void openNeedsARepositorySample();
    void zoom_data();
    void zoom();
    void zoomNormal();
    void windowTitle_data();
    void windowTitle();
    void multicharActionsInStep_data();
    void multicharActionsInStep();
    void confirmCancelAnalysis_data();
    void confirmCancelAnalysis();
    void aboutBox();
    void everyShortcutIsOneActionsAndInAMenu();
    void recentProjectsAndFolders();
    void gettingStartedShowsTheReadmeSection();
    void statisticsAndExportBelongToTheProject();
    void searchFilterBelongsToTheProject();

private:
    // The settings of the window (recent projects, the dialogs' folders) go to a folder of the
    // test's own.
    testutils::TempFolder settings;

    static QAction* act(MainWindow& w, const char* name) { return w.findChild<QAction*>(name); }
    static QSpinBox* sizeSpinBox(MainWindow& w) { return w.findChild<QSpinBox*>("sizeSpinBox"); }

    // The actions in member order, with their member names.
    static QList<std::pair<QString, QAction*>> actions(MainWindow& w)
    {
        QList<std::pair<QString, QAction*>> list;
        for (const char* name :
             {"newProjectAct",    "openProjectAct",    "openAct",          "openBatchAct",
              "exitAct",          "zoomInAct",         "zoomOutAct",       "normalSizeAct",
              "saveAct",          "saveNextAct",       "searchAct",        "searchBatchAct",
              "updateDDBBAct",    "previousAct",       "nextAct",          "discardAct",
              "multicharToolAct", "multicharMenuAct",  "aboutAct",         "fitToWindowAct",
              "individualsAct",   "matchAct",          "newIndividualAct", "reviewDiscardAct",
              "statisticsAct",    "exportHistoriesAct", "searchFilterAct"})
            list.append({name, act(w, name)});
        return list;
    }

    // Names of the enabled actions (and of the spin box) among those updateActions drives.
    static QStringList enabledDriven(MainWindow& w)
    {
        static const QStringList untouched = {"exitAct", "aboutAct", "previousAct", "nextAct"};
        QStringList names;
        for (const auto& [name, action] : actions(w))
            if (!untouched.contains(name) && action->isEnabled())
                names << name;
        if (sizeSpinBox(w)->isEnabled())
            names << "sizeSpinBox";
        names.sort();
        return names;
    }

    // The same names for the states decided, by the window's actions (and spin box) they set.
    static QStringList enabledDecided(const ActionStates& states)
    {
        const std::pair<bool ActionStates::*, QStringList> fields[] = {
            {&ActionStates::newProject, {"newProjectAct"}},
            {&ActionStates::openProject, {"openProjectAct"}},
            {&ActionStates::updateDatabase, {"updateDDBBAct"}},
            {&ActionStates::open, {"openAct"}},
            {&ActionStates::openBatch, {"openBatchAct"}},
            {&ActionStates::zoom,
             {"zoomInAct", "zoomOutAct", "normalSizeAct", "fitToWindowAct", "sizeSpinBox"}},
            {&ActionStates::individuals, {"individualsAct"}},
            {&ActionStates::statistics, {"statisticsAct"}},
            {&ActionStates::exportHistories, {"exportHistoriesAct"}},
            {&ActionStates::match, {"matchAct"}},
            {&ActionStates::newIndividual, {"newIndividualAct"}},
            {&ActionStates::reviewDiscard, {"reviewDiscardAct"}},
            {&ActionStates::save, {"saveAct"}},
            {&ActionStates::saveNext, {"saveNextAct"}},
            {&ActionStates::searchBatch, {"searchBatchAct"}},
            {&ActionStates::search, {"searchAct"}},
            {&ActionStates::discard, {"discardAct"}},
            {&ActionStates::multichar, {"multicharToolAct", "multicharMenuAct"}},
            {&ActionStates::searchFilter, {"searchFilterAct"}},
        };
        QStringList names;
        for (const auto& [field, set] : fields)
            if (states.*field)
                names << set;
        names.sort();
        return names;
    }

    // A fresh project of the method ("spot" or "template"; "none" opens nothing) named name in
    // folder, which must outlive the window, opened as a user does: its file chosen in Open
    // Project.
    static bool openProject(MainWindow& w, const QString& bridge,
                            const testutils::TempFolder& folder, const std::string& name = "Lagoon")
    {
        if (bridge == "none")
            return true;
        const std::string root = folder.path() + "/" + name;
        const std::string file = root + "/" + name + ".mvk";
        if (!std::filesystem::exists(file)) {
            testutils::StreamCapture quiet;
            std::filesystem::create_directories(root);
            FilesManager().createProjectFile(file, bridge == "spot" ? "V3A" : "ITM");
        }
        workflow::DialogScript script;
        script.then("Open File", workflow::choosePath(QString::fromStdString(file)));
        return workflow::WorkflowDriver(w).run(act(w, "openProjectAct"), script);
    }

    static QStringList sorted(QStringList names)
    {
        names.sort();
        return names;
    }

    static void writeIcons(const QString& folder, const QStringList& files)
    {
        QDir().mkpath(folder + "/icons");
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(Qt::darkGreen);
        for (const QString& file : files)
            QVERIFY(image.save(folder + "/icons/" + file));
    }

    static const QStringList& iconFiles()
    {
        static const QStringList files = {
            "new_project.png", "open_project.png", "open.png",    "open_batch.png",
            "save.png",        "save_next.png",    "search.png",  "searchBatch.png",
            "previous.png",    "next.png",         "discard.png", "search_filter.png"};
        return files;
    }
};

void TestMainWindow::initTestCase()
{
    // Exit closes a window in one test; the application must outlive it.
    QApplication::setQuitOnLastWindowClosed(false);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.path()));
}

void TestMainWindow::startState()
{
    MainWindow w;
    QCOMPARE(w.windowTitle(), QString("TELVO - Automatic Morvane"));
    QVERIFY(w.isVisible());
    QVERIFY(w.isMaximized());
    QWidget* central = static_cast<QMainWindow&>(w).centralWidget();
    QVERIFY(central);
    QCOMPARE(central, w.findChild<QWidget*>("centralWidget"));
    QCOMPARE(central->objectName(), QString("centralWidget"));

    QStringList enabled;
    for (const auto& [name, action] : actions(w))
        if (action->isEnabled())
            enabled << name;
    QCOMPARE(enabled, QStringList({"newProjectAct", "openProjectAct", "exitAct", "aboutAct"}));

    QSpinBox* size = sizeSpinBox(w);
    QVERIFY(size);
    QVERIFY(!size->isEnabled());
    QCOMPARE(size->value(), 100);
    QCOMPARE(size->minimum(), 5);
    QCOMPARE(size->maximum(), 800);
    QCOMPARE(size->singleStep(), 10);
    QCOMPARE(size->suffix(), QString(" %"));

    // No bridge, no viewers.
    workflow::WorkflowDriver ui(w);
    QVERIFY(!w.methodSession());
    QVERIFY(!ui.progressDialog());
    QVERIFY(!ui.batchOnEmptyRepository());
    QVERIFY(ui.projectName().empty());
    // The capture dialogs start in the user's home folder (Open... enabled just to see it).
    ui.openAct()->setEnabled(true);
    QCOMPARE(ui.defaultPath(), QDir::homePath());
    ui.openAct()->setEnabled(false);

    // Ctrl+O reaches a disabled action and does nothing; Ctrl+Q proves the keys arrive.
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QSignalSpy openTriggered(act(w, "openAct"), &QAction::triggered);
    QSignalSpy exitTriggered(act(w, "exitAct"), &QAction::triggered);
    QTest::keyClick(&w, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(openTriggered.count(), 0);
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(exitTriggered.count(), 1);
    QVERIFY(!w.isVisible());
}

void TestMainWindow::actionTable_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<QString>("iconFile");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("checkable");

    struct Row
    {
        const char* member;
        const char* text;
        const char* shortcut;
        const char* icon;
        bool enabled;
        bool checkable;
    };
    const Row rows[] = {
        {"newProjectAct", "&New &Project", "Ctrl+N", "new_project.png", true, false},
        {"openProjectAct", "&Open Project", "Ctrl+A", "open_project.png", true, false},
        {"openAct", "&Open...", "Ctrl+O", "open.png", false, false},
        {"openBatchAct", "&Open &Batch", "Ctrl+B", "open_batch.png", false, false},
        {"exitAct", "&Exit", "Ctrl+Q", "", true, false},
        {"zoomInAct", "Zoom &In", "Ctrl++", "", false, false},
        {"zoomOutAct", "Zoom &Out", "Ctrl+-", "", false, false},
        {"normalSizeAct", "&Normal Size", "Ctrl+1", "", false, false},
        {"saveAct", "&Save", "Ctrl+S", "save.png", false, false},
        {"saveNextAct", "&Save &Next", "Ctrl+K", "save_next.png", false, false},
        {"searchAct", "&Search &Capture", "Ctrl+F", "search.png", false, false},
        {"searchBatchAct", "&Search &Batch", "Ctrl+Y", "searchBatch.png", false, false},
        {"updateDDBBAct", "&Update database", "", "", false, false},
        {"previousAct", "&Previous", "Alt+Left", "previous.png", false, false},
        {"nextAct", "&Next", "Alt+Right", "next.png", false, false},
        {"discardAct", "&Discard Sample", "Ctrl+D", "discard.png", false, false},
        {"multicharToolAct", "&Search with multichar", "Ctrl+M", "search_filter.png", false, true},
        {"multicharMenuAct", "&Search with multichar", "", "", false, true},
        {"aboutAct", "&About", "", "", true, false},
        {"fitToWindowAct", "&Fit to Window", "Ctrl+0", "", false, false},
        {"individualsAct", "&Individuals...", "Ctrl+I", "", false, false},
        {"matchAct", "&Match", "Ctrl+Return", "", false, false},
        {"newIndividualAct", "&New Individual", "Ctrl+Shift+N", "", false, false},
        {"reviewDiscardAct", "&Discard Sample", "Ctrl+Shift+D", "", false, false},
        {"statisticsAct", "S&tatistics...", "", "", false, false},
        {"exportHistoriesAct", "&Export Capture Histories...", "", "", false, false},
        {"searchFilterAct", "Search &Filter...", "", "", false, false},
    };
    int index = 0;
    for (const Row& row : rows)
        QTest::newRow(row.member) << index++ << row.text << row.shortcut << row.icon << row.enabled
                                  << row.checkable;
}

void TestMainWindow::actionTable()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(QString, iconFile);
    QFETCH(bool, enabled);
    QFETCH(bool, checkable);

    testutils::TempFolder folder;
    QVERIFY(folder.isValid());
    const QString path = QString::fromStdString(folder.path());
    writeIcons(path, iconFiles());
    WorkingDirectory cwd(path);
    MainWindow w;

    const auto all = actions(w);
    QCOMPARE(all.size(), 27);
    QCOMPARE(all[index].first, QString(QTest::currentDataTag()));
    QAction* action = all[index].second;
    QCOMPARE(action->text(), text);
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->icon().isNull(), iconFile.isEmpty());
    if (!iconFile.isEmpty())
        QVERIFY(!action->icon().pixmap(16).isNull());
    QCOMPARE(action->isEnabled(), enabled);
    QCOMPARE(action->isCheckable(), checkable);
    QVERIFY(!action->isChecked());
    QCOMPARE(action->parent(), static_cast<QObject*>(&w));
}

void TestMainWindow::iconsMissing_data()
{
    QTest::addColumn<QStringList>("goodFiles");
    QTest::addColumn<QStringList>("brokenFiles");
    QTest::addColumn<QStringList>("withIcon");

    QTest::newRow("no icons folder") << QStringList() << QStringList() << QStringList();
    QTest::newRow("some missing, one unreadable")
        << QStringList{"new_project.png", "save.png"} << QStringList{"open.png"}
        << QStringList{"newProjectAct", "saveAct"};
}

void TestMainWindow::iconsMissing()
{
    QFETCH(QStringList, goodFiles);
    QFETCH(QStringList, brokenFiles);
    QFETCH(QStringList, withIcon);

    testutils::TempFolder folder;
    QVERIFY(folder.isValid());
    const QString path = QString::fromStdString(folder.path());
    if (!goodFiles.isEmpty())
        writeIcons(path, goodFiles);
    for (const QString& file : brokenFiles)
        QVERIFY(testutils::writeFile(folder.file("icons/" + file.toStdString()), "not a PNG"));
    WorkingDirectory cwd(path);
    MainWindow w;

    QStringList names;
    for (const auto& [name, action] : actions(w))
        if (!action->icon().isNull())
            names << name;
    QCOMPARE(names, withIcon);
    // Without an icon the tool-bar button falls back to the action's text.
    auto* toolBar = w.findChild<QToolBar*>();
    QVERIFY(toolBar);
    auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(act(w, "openAct")));
    QVERIFY(button);
    QVERIFY(button->icon().isNull());
}

void TestMainWindow::menusAndToolBar()
{
    MainWindow w;
    auto nameOf = [&](QAction* action) -> QString {
        if (action->isSeparator())
            return "|";
        for (const auto& [name, candidate] : actions(w))
            if (candidate == action)
                return name;
        return action->text();
    };
    auto names = [&](const QList<QAction*>& list) {
        QStringList result;
        for (QAction* action : list)
            result << nameOf(action);
        return result;
    };

    QStringList titles;
    for (QAction* menu : w.menuBar()->actions())
        titles << menu->text();
    QCOMPARE(titles, QStringList({"&File", "&Edit", "&Tools", "&Review", "&Help"}));
    QCOMPARE(w.menuBar()->actions().at(0)->menu(), w.findChild<QMenu*>("fileMenu"));
    QCOMPARE(w.menuBar()->actions().at(1)->menu(), w.findChild<QMenu*>("editMenu"));
    QCOMPARE(w.menuBar()->actions().at(2)->menu(), w.findChild<QMenu*>("toolsMenu"));
    QCOMPARE(w.menuBar()->actions().at(3)->menu(), w.findChild<QMenu*>("reviewMenu"));
    QCOMPARE(w.menuBar()->actions().at(4)->menu(), w.findChild<QMenu*>("helpMenu"));

    QCOMPARE(names(w.findChild<QMenu*>("fileMenu")->actions()),
             QStringList({"newProjectAct", "openProjectAct", "Open &Recent Project", "openAct",
                          "openBatchAct", "|", "exportHistoriesAct", "|", "exitAct"}));
    QCOMPARE(names(w.findChild<QMenu*>("editMenu")->actions()),
             QStringList({"&Undo", "&Redo", "&Delete Point", "|", "Undo Last &Filing", "|",
                          "&Propose Spots",
                          "&Accept Proposed Spots", "Propose &Light Spots", "Proposal &Margin...",
                          "Proposal Se&nsitivity", "&Outline Flank", "|", "&Side", "|",
                          "&Cores for Searches"}));
    QCOMPARE(names(w.findChild<QMenu*>("sideMenu")->actions()),
             QStringList({"&Left Flank", "&Right Flank", "&Unknown Side"}));
    // The windows on the repository come last.
    const QStringList windows = {"individualsAct", "statisticsAct"};
    QCOMPARE(names(w.findChild<QMenu*>("toolsMenu")->actions()),
             QStringList({"zoomInAct", "zoomOutAct", "normalSizeAct", "fitToWindowAct", "|",
                          "saveAct", "saveNextAct", "searchAct", "searchBatchAct", "discardAct",
                          "|", "updateDDBBAct", "|", "previousAct", "nextAct", "|",
                          "multicharMenuAct", "searchFilterAct", "|"}) +
                 windows);
    QCOMPARE(names(w.findChild<QMenu*>("reviewMenu")->actions()),
             QStringList({"matchAct", "newIndividualAct", "reviewDiscardAct", "|", "previousAct",
                          "nextAct"}));
    QCOMPARE(names(w.findChild<QMenu*>("helpMenu")->actions()),
             QStringList({"&Getting started", "aboutAct"}));

    QCOMPARE(w.findChildren<QToolBar*>().size(), 1);
    QToolBar* toolBar = w.findChild<QToolBar*>();
    QCOMPARE(w.toolBarArea(toolBar), Qt::TopToolBarArea);
    QStringList bar;
    for (QAction* action : toolBar->actions()) {
        QWidget* widget = toolBar->widgetForAction(action);
        if (auto* label = qobject_cast<QLabel*>(widget))
            bar << "label:" + label->text();
        else if (widget == sizeSpinBox(w))
            bar << "sizeSpinBox";
        else
            bar << nameOf(action);
    }
    QCOMPARE(bar,
             QStringList({"newProjectAct", "openProjectAct", "openAct", "openBatchAct", "|",
                          "label:Size: ", "sizeSpinBox", "|", "saveAct", "saveNextAct", "searchAct",
                          "searchBatchAct", "discardAct", "|", "multicharToolAct"}));
}

void TestMainWindow::updateActions_data()
{
    QTest::addColumn<QString>("bridge");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<bool>("canOpen");
    QTest::addColumn<bool>("captureOpen");
    QTest::addColumn<bool>("batchOpen");
    QTest::addColumn<bool>("batchOnEmptyRepository");
    QTest::addColumn<QStringList>("enabled");

    const QStringList project = {"newProjectAct", "openProjectAct", "openBatchAct",
                                 "searchFilterAct"};
    const QStringList image = {"zoomInAct", "zoomOutAct", "normalSizeAct", "fitToWindowAct",
                               "sizeSpinBox"};
    const QStringList spot = {"updateDDBBAct", "multicharToolAct", "multicharMenuAct"};

    // Without a bridge both lists count as empty: Open... and Search Batch stay off.
    QTest::newRow("none: project open")
        << "none" << true << true << false << false << false << project;
    QTest::newRow("none: capture open") << "none" << true << true << true << false << false
                                        << project + image + QStringList{"saveAct", "searchAct"};
    QTest::newRow("none: batch open")
        << "none" << true << true << false << true << false
        << project + image + QStringList{"saveAct", "saveNextAct", "discardAct"};
    QTest::newRow("none: batch on empty repository")
        << "none" << true << true << false << true << true
        << project + image + QStringList{"saveNextAct", "discardAct"};
    QTest::newRow("none: capture, batch flag left set")
        << "none" << true << true << true << false << true << project + image;
    QTest::newRow("none: capture and batch")
        << "none" << true << true << true << true << false
        << project + image + QStringList{"saveAct", "saveNextAct", "searchAct", "discardAct"};
    QTest::newRow("none: searching")
        << "none" << false << false << false << false << false << QStringList();

    // Fresh projects: an empty repository and no waiting captures.
    QTest::newRow("spot: project open")
        << "spot" << true << true << false << false << false << project + spot;
    QTest::newRow("spot: capture open")
        << "spot" << true << true << true << false << false
        << project + spot + image + QStringList{"saveAct", "searchAct"};
    QTest::newRow("spot: searching")
        << "spot" << false << false << false << false << false << QStringList();
    QTest::newRow("spot: idle but cannot open")
        << "spot" << true << false << false << false << false
        << QStringList{"newProjectAct", "openProjectAct"};
    QTest::newRow("template: project open")
        << "template" << true << true << false << false << false << project;
    QTest::newRow("template: batch open")
        << "template" << true << true << false << true << false
        << project + image + QStringList{"saveAct", "saveNextAct", "discardAct"};
    QTest::newRow("template: searching")
        << "template" << false << false << false << false << false << QStringList();
}

void TestMainWindow::updateActions()
{
    QFETCH(QString, bridge);
    QFETCH(bool, idle);
    QFETCH(bool, canOpen);
    QFETCH(bool, captureOpen);
    QFETCH(bool, batchOpen);
    QFETCH(bool, batchOnEmptyRepository);
    QFETCH(QStringList, enabled);

    // What a fresh project answers: an empty repository, no captures waiting, no results panel.
    ActionStates::Situation situation;
    situation.idle = idle;
    situation.canOpen = canOpen;
    situation.captureOpen = captureOpen;
    situation.batchOpen = batchOpen;
    situation.batchOnEmptyRepository = batchOnEmptyRepository;
    situation.spotProject = bridge == "spot";
    QCOMPARE(enabledDecided(ActionStates::of(situation)), sorted(enabled));
}

void TestMainWindow::windowSetsTheDecidedStates_data()
{
    QTest::addColumn<QString>("bridge");
    QTest::addColumn<bool>("review");
    QTest::addColumn<QStringList>("enabled");
    const QStringList project = {"newProjectAct", "openProjectAct", "openBatchAct",
                                 "searchFilterAct"};
    const QStringList multichar = {"multicharToolAct", "multicharMenuAct"};
    const QStringList review = {"zoomInAct",        "zoomOutAct",      "normalSizeAct",
                                "fitToWindowAct",   "sizeSpinBox",     "matchAct",
                                "newIndividualAct", "reviewDiscardAct"};
    QTest::newRow("spot-pattern project")
        << "spot" << false << project + multichar + QStringList{"updateDDBBAct"};
    QTest::newRow("template project") << "template" << false << project;
    QTest::newRow("spot-pattern review") << "spot" << true << project + multichar + review;
    QTest::newRow("template review") << "template" << true << project + review;
}

// A fresh project opened as a user does, then a review shown: the window asks the project and
// sets its actions as decided, and each decision reaches its own action.
void TestMainWindow::windowSetsTheDecidedStates()
{
    QFETCH(QString, bridge);
    QFETCH(bool, review);
    QFETCH(QStringList, enabled);

    testutils::TempFolder folder;
    MainWindow w;
    QVERIFY(openProject(w, bridge, folder));
    if (review)
        w.slotSearchV3aFinished(1);
    ActionStates::Situation fresh;
    fresh.idle = true;
    fresh.canOpen = true;
    fresh.spotProject = bridge == "spot";
    fresh.resultsShown = review;
    QCOMPARE(enabledDriven(w), sorted(enabled));
    QCOMPARE(enabledDriven(w), enabledDecided(ActionStates::of(fresh)));
    QVERIFY(act(w, "exitAct")->isEnabled() && act(w, "aboutAct")->isEnabled());
}

void TestMainWindow::actionStatesFromProjectAnswers_data()
{
    QTest::addColumn<QString>("bridge");
    QTest::addColumn<bool>("idle");
    QTest::addColumn<bool>("captureOpen");
    QTest::addColumn<bool>("repositoryEmpty");
    QTest::addColumn<bool>("capturesEmpty");
    QTest::addColumn<bool>("resultsShown");
    QTest::addColumn<QStringList>("enabled");

    const QStringList project = {"newProjectAct", "openProjectAct", "openBatchAct",
                                 "searchFilterAct"};
    const QStringList zoom = {"zoomInAct", "zoomOutAct", "normalSizeAct", "fitToWindowAct",
                              "sizeSpinBox"};
    const QStringList image = zoom + QStringList{"saveAct", "searchAct"};
    const QStringList spot = {"updateDDBBAct", "multicharToolAct", "multicharMenuAct"};
    // A repository with samples has individuals to look at; a results panel, candidates to file.
    const QStringList known = {"individualsAct", "statisticsAct", "exportHistoriesAct"};
    const QStringList review =
        zoom + QStringList{"matchAct", "newIndividualAct", "reviewDiscardAct"};

    QTest::newRow("spot: empty repository")
        << "spot" << true << false << true << true << false << project + spot;
    QTest::newRow("spot: one sample in the repository")
        << "spot" << true << false << false << true << false
        << project + spot + known + QStringList{"openAct"};
    QTest::newRow("spot: captures waiting")
        << "spot" << true << false << false << false << false
        << project + spot + known + QStringList{"openAct", "searchBatchAct"};
    QTest::newRow("spot: captures waiting, results shown")
        << "spot" << true << false << false << false << true
        << project + known + review +
               QStringList{"openAct", "multicharToolAct", "multicharMenuAct"};
    QTest::newRow("spot: captures waiting, not idle")
        << "spot" << false << true << false << false << false
        << QStringList{"openBatchAct", "openAct", "searchFilterAct"} + spot + known + image;
    QTest::newRow("template: captures waiting")
        << "template" << true << false << false << false << false
        << project + known + QStringList{"openAct", "searchBatchAct"};
    QTest::newRow("template: captures waiting, results shown")
        << "template" << true << false << false << false << true
        << project + known + review + QStringList{"openAct"};
    QTest::newRow("template: capture open") << "template" << true << true << false << true << false
                                            << project + image + known + QStringList{"openAct"};
}

// The repository and captures answers and the presence of a results panel, which fresh projects
// cannot vary, fed straight into the decision.
void TestMainWindow::actionStatesFromProjectAnswers()
{
    QFETCH(QString, bridge);
    QFETCH(bool, idle);
    QFETCH(bool, captureOpen);
    QFETCH(bool, repositoryEmpty);
    QFETCH(bool, capturesEmpty);
    QFETCH(bool, resultsShown);
    QFETCH(QStringList, enabled);

    ActionStates::Situation situation;
    situation.idle = idle;
    situation.canOpen = true;
    situation.captureOpen = captureOpen;
    situation.spotProject = bridge == "spot";
    situation.repositoryEmpty = repositoryEmpty;
    situation.capturesEmpty = capturesEmpty;
    situation.resultsShown = resultsShown;
    QCOMPARE(enabledDecided(ActionStates::of(situation)), sorted(enabled));
}

void TestMainWindow::openNeedsARepositorySample()
{
    testutils::TempFolder folder;
    MainWindow w;
    QVERIFY(openProject(w, "spot", folder));
    QVERIFY(!act(w, "openAct")->isEnabled());
    QVERIFY(act(w, "openBatchAct")->isEnabled());

    // One sample filed into the repository.
    const std::string individual = folder.path() + "/Lagoon/repositorio/Ind1/";
    QVERIFY(QDir().mkpath(QString::fromStdString(individual)));
    FingerPrint sample;
    sample.setName("Ind1_1");
    sample.setRef1(100, 200);
    sample.setRef2(700, 200);
    sample.setRef3(400, 650);
    for (int k = 0; k < 12; ++k)
        sample.insertPoint(300 + 20 * k, 400);
    QCOMPARE(sample.SaveToFile(individual), 1);
    // The project opened again reads its repository anew.
    QVERIFY(openProject(w, "spot", folder));
    QVERIFY(act(w, "openAct")->isEnabled());
    QVERIFY(act(w, "openBatchAct")->isEnabled());
}

void TestMainWindow::zoom_data()
{
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("value");

    QTest::newRow("1.259 truncates") << 1.259 << 125;
    QTest::newRow("1.0") << 1.0 << 100;
    QTest::newRow("0.5") << 0.5 << 50;
    QTest::newRow("4.0") << 4.0 << 400;
    QTest::newRow("9.0 clamps") << 9.0 << 800;
    QTest::newRow("0.01 clamps") << 0.01 << 5;
}

void TestMainWindow::zoom()
{
    QFETCH(double, zoom);
    QFETCH(int, value);

    MainWindow w;
    QSpinBox* size = sizeSpinBox(w);
    size->setValue(200);
    QSignalSpy changed(size, &QSpinBox::valueChanged);
    w.zoomChanged(zoom);
    QCOMPARE(size->value(), value);
    // The open annotation window follows the spin box through valueChanged.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), value);
}

void TestMainWindow::zoomNormal()
{
    MainWindow w;
    QAction* normal = act(w, "normalSizeAct");
    normal->setEnabled(true);
    w.zoomChanged(2.5);
    normal->trigger();
    QCOMPARE(sizeSpinBox(w)->value(), 100);

    // Ctrl+1 as well.
    w.zoomChanged(0.75);
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTest::keyClick(&w, Qt::Key_1, Qt::ControlModifier);
    QCOMPARE(sizeSpinBox(w)->value(), 100);
}

void TestMainWindow::windowTitle_data()
{
    QTest::addColumn<QByteArray>("project");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("image shown")
        << QByteArray("Lagoon") << "/data/img/a.jpg"
        << "TELVO - Automatic Morvane   | Project: Lagoon  /data/img/a.jpg";
    QTest::newRow("results shown, no image") << QByteArray("Lagoon") << ""
                                             << "TELVO - Automatic Morvane   | Project: Lagoon  ";
    QTest::newRow("non-ASCII names")
        << QByteArray("L\xc3\xa9opard") << QString::fromUtf8("/data/gu\xc3\xa9pard/b.jpg")
        << QString::fromUtf8(
               "TELVO - Automatic Morvane   | Project: L\xc3\xa9opard  /data/gu\xc3\xa9pard/b.jpg");
}

void TestMainWindow::windowTitle()
{
    QFETCH(QByteArray, project);
    QFETCH(QString, path);
    QFETCH(QString, title);

    testutils::TempFolder folder;
    MainWindow w;
    QVERIFY(openProject(w, "spot", folder, project.toStdString()));
    w.updateWindowTitle(path);
    QCOMPARE(w.windowTitle(), title);
}

void TestMainWindow::multicharActionsInStep_data()
{
    QTest::addColumn<QString>("bridge");
    QTest::newRow("no project") << "none";
    QTest::newRow("spot-pattern project") << "spot";
    QTest::newRow("template project") << "template";
}

void TestMainWindow::multicharActionsInStep()
{
    QFETCH(QString, bridge);

    testutils::TempFolder folder;
    MainWindow w;
    QVERIFY(openProject(w, bridge, folder));
    for (bool b : {true, false, true, true, false}) {
        w.slotMulticharActivated(b);
        QCOMPARE(act(w, "multicharToolAct")->isChecked(), b);
        QCOMPARE(act(w, "multicharMenuAct")->isChecked(), b);
    }
}

void TestMainWindow::confirmCancelAnalysis_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("result");

    QTest::newRow("Yes") << "yes" << true;
    QTest::newRow("No") << "no" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("closed") << "close" << false;
}

void TestMainWindow::confirmCancelAnalysis()
{
    QFETCH(QString, answer);
    QFETCH(bool, result);

    // The question comes when a review would be cut short: here by closing the window.
    testutils::TempFolder folder;
    MainWindow w;
    QVERIFY(openProject(w, "spot", folder));
    w.slotSearchV3aFinished(1);
    QVERIFY(w.methodSession()->resultsShown());
    // Read while the box is alive, from inside its event loop, before it is answered.
    QString title, text;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    Qt::TextFormat format = Qt::AutoText;
    QWidget* parent = nullptr;
    bool isMessageBox = false;
    auto outcome = std::make_shared<ModalAnswer>();
    answerNextModal(
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            isMessageBox = box != nullptr;
            if (!box)
                return;
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            format = box->textFormat();
            parent = box->parentWidget();
            for (QAbstractButton* button : box->buttons())
                buttons << button->text();
            if (answer == "yes")
                QTest::mouseClick(buttonWithText(box, "&Yes"), Qt::LeftButton);
            else if (answer == "no")
                QTest::mouseClick(buttonWithText(box, "&No"), Qt::LeftButton);
            else if (answer == "escape")
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->close();
        },
        outcome);

    const bool confirmed = w.close();
    QVERIFY2(outcome->seen, "no modal box appeared");
    QVERIFY(isMessageBox);
    QVERIFY2(!outcome->leftOpen, "the answer did not close the box");
    QCOMPARE(confirmed, result);
    QCOMPARE(title, QString("Warning"));
    QCOMPARE(
        text,
        QString("<p>This action will cancel the current analysis. <p>Do you want to continue?"));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(format, Qt::RichText);
    QCOMPARE(parent, static_cast<QWidget*>(&w));
    QCOMPARE(buttons, QStringList({"&Yes", "&No"}));
}

void TestMainWindow::aboutBox()
{
    MainWindow w;
    QString title;
    QWidget* parent = nullptr;
    auto outcome = std::make_shared<ModalAnswer>();
    answerNextModal(
        [&](QWidget* modal) {
            title = modal->windowTitle();
            parent = modal->parentWidget();
            QTest::keyClick(modal, Qt::Key_Escape);
        },
        outcome);
    act(w, "aboutAct")->trigger();
    QVERIFY2(outcome->seen, "no About box appeared");
    QVERIFY2(!outcome->leftOpen, "the About box did not close");
    QCOMPARE(title, QString("About Image Viewer"));
    QCOMPARE(parent, static_cast<QWidget*>(&w));
}

// A key shared by two enabled actions does nothing at all in Qt; and a key nobody can find in a
// menu is as good as none.
void TestMainWindow::everyShortcutIsOneActionsAndInAMenu()
{
    MainWindow w;
    QSet<QAction*> inMenus;
    std::function<void(QMenu*)> collect = [&](QMenu* menu) {
        for (QAction* action : menu->actions()) {
            inMenus.insert(action);
            if (action->menu())
                collect(action->menu());
        }
    };
    for (QAction* top : w.menuBar()->actions())
        collect(top->menu());

    QMap<QString, QAction*> owner;
    for (QAction* action : w.findChildren<QAction*>()) {
        for (const QKeySequence& key : action->shortcuts()) {
            const QString text = key.toString();
            if (owner.contains(text) && owner.value(text) != action)
                QFAIL(
                    qPrintable(text + ": " + owner.value(text)->text() + " and " + action->text()));
            owner.insert(text, action);
            // The tool bar's multichar button has the menu's twin, which names the same command.
            QVERIFY2(inMenus.contains(action) || action == act(w, "multicharToolAct"),
                     qPrintable(action->text() + " (" + text + ") is in no menu"));
        }
    }
    for (const char* key :
         {"Ctrl+F", "Ctrl+Y", "Ctrl+Return", "Ctrl+Shift+N", "Ctrl+Shift+D", "Alt+Left",
          "Alt+Right", "Ctrl+Z", "Ctrl+Shift+Z", "Del", "Ctrl+0", "F1", "Alt+Shift+L",
          "Alt+Shift+R", "Alt+Shift+U"})
        QVERIFY2(owner.contains(QKeySequence(key).toString()), key);
}

// The projects opened come back under File, newest first, without duplicates or vanished files;
// the project dialog starts where the last project was chosen.
void TestMainWindow::recentProjectsAndFolders()
{
    testutils::TempFolder folder;
    const QString root = QString::fromStdString(folder.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, root + "/settings");
    QSettings().clear();
    QStringList files;
    for (const char* name : {"A", "B", "C"}) {
        QDir(root).mkpath(QString("P/%1").arg(name));
        files << root + QString("/P/%1/%1.mvk").arg(name);
        QVERIFY(testutils::writeFile(files.last().toStdString(), "V3A\n"));
    }
    AppSettings::addRecentProject(files[0]);
    AppSettings::addRecentProject(files[1]);
    AppSettings::addRecentProject(files[2]);
    AppSettings::addRecentProject(files[0]);
    QCOMPARE(AppSettings::recentProjects(), (QStringList{files[0], files[2], files[1]}));
    QFile::remove(files[2]);
    QCOMPARE(AppSettings::recentProjects(), (QStringList{files[0], files[1]}));

    MainWindow w;
    auto* recent = w.findChild<QMenu*>("recentMenu");
    QVERIFY(recent);
    emit recent->aboutToShow();
    QStringList shown;
    for (QAction* action : recent->actions())
        shown << action->text();
    QCOMPARE(shown, (QStringList{"&1 A", "&2 B"}));

    QCOMPARE(AppSettings::lastFolder("projects", "/fallback"), QString("/fallback"));
    AppSettings::setLastFolder("projects", root + "/P");
    QCOMPARE(AppSettings::lastFolder("projects", "/fallback"), root + "/P");
    QDir(root + "/P").removeRecursively();
    QCOMPARE(AppSettings::lastFolder("projects", "/fallback"), QString("/fallback"));
}

void TestMainWindow::gettingStartedShowsTheReadmeSection()
{
    const QString readme = "# Title\n\n## Set-up\nx\n\n## Getting started\n\n1. **New Project**\n"
                           "   ![shot](docs/a.jpg)\n2. Batches\n\n## Command line\ny\n";
    QCOMPARE(GettingStartedDialog::section(readme),
             QString("# Getting started\n\n1. **New Project**\n2. Batches"));
    QCOMPARE(GettingStartedDialog::section("# Nothing here\n"), QString());

    // The program's own copy, built in.
    MainWindow w;
    act(w, "gettingStartedAct")->trigger();
    QPointer<GettingStartedDialog> shown;
    QTRY_VERIFY((shown = w.findChild<GettingStartedDialog*>()) && shown->isVisible());
    QVERIFY(shown->browser()->toPlainText().contains("New Project"));
    QVERIFY(shown->browser()->toPlainText().contains("Search Batch"));
    shown->close();
}

// One window of each, raised again when asked again, closed with the project it shows.
void TestMainWindow::statisticsAndExportBelongToTheProject()
{
    testutils::TempFolder folder;
    MainWindow w;
    QAction* statistics = act(w, "statisticsAct");
    QAction* exportHistories = act(w, "exportHistoriesAct");
    const auto statisticsWindow = [&w] { return w.findChild<StatisticsWindow*>(); };
    const auto exportDialog = [&w] { return w.findChild<ExportHistoriesDialog*>(); };
    // Without a project nothing opens, even when asked.
    statistics->setEnabled(true);
    exportHistories->setEnabled(true);
    statistics->trigger();
    exportHistories->trigger();
    QVERIFY(!statisticsWindow() && !exportDialog());

    QVERIFY(openProject(w, "spot", folder));
    // An empty repository leaves both off.
    statistics->trigger();
    exportHistories->trigger();
    QVERIFY(!statisticsWindow());
    statistics->setEnabled(true);
    exportHistories->setEnabled(true);
    statistics->trigger();
    exportHistories->trigger();
    QVERIFY(statisticsWindow() && statisticsWindow()->isVisible());
    QVERIFY(exportDialog() && exportDialog()->isVisible());
    QVERIFY(statisticsWindow()->windowTitle().endsWith("Lagoon"));
    QCOMPARE(exportDialog()->outputEdit()->text(),
             QString::fromStdString(w.methodSession()->files().root));
    const QPointer<StatisticsWindow> first = statisticsWindow();
    const QPointer<ExportHistoriesDialog> dialog = exportDialog();
    statistics->trigger();
    QCOMPARE(statisticsWindow(), first.data());
    first->waitForRepository();
    dialog->waitForRepository();

    // The project opened again replaces the one they show.
    QVERIFY(openProject(w, "spot", folder));
    QVERIFY(!first);
    QVERIFY(!dialog);
}

void TestMainWindow::searchFilterBelongsToTheProject()
{
    testutils::TempFolder folder;
    {
        // One sample, of the Ridge.
        testutils::StreamCapture quiet;
        const std::string photo = folder.file("kibo.jpg");
        QVERIFY(testutils::writeFile(photo, testutils::readFile(PHOTOS_DIR "/cheetah.jpg")));
        const auto project =
            ProjectEngine::create(folder.file("Lagoon"), ProjectEngine::Method::Spot);
        QVERIFY(project);
        SightingFile::Sighting ridge;
        ridge.site = "Ridge";
        ProjectEngine::Annotation points{{{320, 285}, {690, 270}, {475, 420}}, {}};
        for (int k = 0; k < 12; ++k)
            points.spots.push_back({360.0 + 25 * k, 300.0 + (k % 3) * 15});
        QVERIFY(project->annotate(photo, points, "kibo", ridge).ok());
        QVERIFY(project->fileFirst("kibo", "Kibo").ok());
    }
    MainWindow w;
    QAction* filterAct = act(w, "searchFilterAct");
    QVERIFY(!filterAct->isEnabled());
    QVERIFY(openProject(w, "spot", folder));
    QVERIFY(filterAct->isEnabled());
    QVERIFY(w.findChild<QMenu*>(QStringLiteral("toolsMenu"))->actions().contains(filterAct));

    const auto fill = [](const QString& site) {
        return [site](QWidget* dialog) {
            dialog->findChild<QLineEdit*>(QStringLiteral("site"))->setText(site);
            static_cast<QDialog*>(dialog)->accept();
        };
    };
    // A filter that leaves nothing is refused: every capture would look new.
    workflow::DialogScript nothing;
    nothing.then("Search Filter", fill("Camp")).then("Search Filter", [](QWidget* box) {
        QVERIFY(qobject_cast<QMessageBox*>(box)->text().contains("none of the 1 repository"));
        static_cast<QDialog*>(box)->accept();
    });
    QVERIFY(workflow::WorkflowDriver(w).run(filterAct, nothing));
    QVERIFY(!w.methodSession()->searchFilter().active());

    workflow::DialogScript ridge;
    ridge.then("Search Filter", fill("Ridge"));
    QVERIFY(workflow::WorkflowDriver(w).run(filterAct, ridge));
    QCOMPARE(w.methodSession()->searchFilter().criteria().site, std::string("Ridge"));
    QCOMPARE(w.statusBar()->currentMessage(),
             QStringLiteral("Search filter: 1 of 1 repository samples compared."));
    // The dialog shows the filter in force.
    workflow::DialogScript shown;
    shown.then("Search Filter", [](QWidget* dialog) {
        QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("site"))->text(),
                 QStringLiteral("Ridge"));
        static_cast<QDialog*>(dialog)->reject();
    });
    QVERIFY(workflow::WorkflowDriver(w).run(filterAct, shown));
    QCOMPARE(w.methodSession()->searchFilter().criteria().site, std::string("Ridge"));

    // The project opened again starts without one.
    QVERIFY(openProject(w, "spot", folder));
    QVERIFY(!w.methodSession()->searchFilter().active());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
