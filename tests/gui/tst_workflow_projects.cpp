// Projects from the main window: the New Project dialog and the names it refuses, existing and
// broken projects, switching methods, and the window's own notices and progress bar.

#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "TestUtils.h"
#include "WorkflowDriver.h"
#include "app/StatisticsWindow.h"
#include "app/ProgressDialog.h"
#include "kb/StoreLock.h"
#include "storage/ProjectPresence.h"
#include "storage/ProjectWatcher.h"
#include "spot/FingerPrint.h"
#include "spot/V3a.h"
#include "template/ITM.h"
#include "spot/V3aGUIBridge.h"
#include "viewers/CaptureInfoPanel.h"
#include "viewers/IndividualsView.h"
#include "viewers/SubQGraphicsScene.h"

using namespace workflow;

namespace {

// Another process holding a knowledge-base store's lock, as a tool does while it writes the
// store: until release() or for at most boundMs.
class StoreHolder : public testutils::HeldByChild
{
public:
    StoreHolder(const std::string& storeFolder, int boundMs)
        : HeldByChild(
              [path = prepared(storeFolder)] {
                  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
                  struct flock whole = {};
                  whole.l_type = F_WRLCK;
                  whole.l_whence = SEEK_SET;
                  return fd >= 0 && ::fcntl(fd, F_SETLK, &whole) == 0;
              },
              boundMs)
    {
    }

private:
    static std::string prepared(const std::string& storeFolder)
    {
        std::filesystem::create_directories(storeFolder);
        return storeFolder + "/" + StoreLock::FILE_NAME;
    }
};

// Another program that has a project open, as morvane-cli does during a command: its record in
// the project, locked by a process of its own until release(), after which the record stays
// behind unlocked, as a crashed program's does.
class PresenceHolder : public testutils::HeldByChild
{
public:
    PresenceHolder(const std::string& root, const ProjectPresence::Record& record)
        : HeldByChild(
              [paths = prepared(root, record.pid), text = ProjectPresence::format(record)] {
                  const auto& [writing, final] = paths;
                  const int fd = ::open(writing.c_str(), O_RDWR | O_CREAT | O_EXCL, 0644);
                  struct flock whole = {};
                  whole.l_type = F_WRLCK;
                  whole.l_whence = SEEK_SET;
                  return fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &whole) == 0 &&
                         ::write(fd, text.constData(), text.size()) == text.size() &&
                         ::rename(writing.c_str(), final.c_str()) == 0;
              },
              60000)
    {
    }

private:
    // The record's name while it is written and once it is whole, made before the fork.
    static std::pair<std::string, std::string> prepared(const std::string& root, long long pid)
    {
        const std::string folder = root + "/" + ProjectPresence::FOLDER;
        std::filesystem::create_directories(folder);
        return {folder + "/.elsewhere.tmp", folder + "/elsewhere-" + std::to_string(pid) + ".json"};
    }
};

} // namespace

class TestWorkflowProjects : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newProjectDialogLayout();
    void newProjectCreatesTheProject_data();
    void newProjectCreatesTheProject();
    void refusedProjectNames_data();
    void refusedProjectNames();
    void existingProjectIsOpened();
    void openProjectFile_data();
    void openProjectFile();
    void anotherProgramOpenIsNamedAndItsSearchesStay_data();
    void anotherProgramOpenIsNamedAndItsSearchesStay();
    void brokenProjectFileKeepsTheCurrentProject();
    void switchingMethodsLeavesNothingOfTheFirst_data();
    void switchingMethodsLeavesNothingOfTheFirst();
    void switchingProjectsRunsEachSearchOnce_data();
    void switchingProjectsRunsEachSearchOnce();
    void openRefusesWhatIsNotAnImage();
    void anotherProgramsWorkShowsInTheWindow();
    void pollingAloneSeesAnotherProgramsWork();
    void alsoOpenFollowsTheOtherPrograms_data();
    void alsoOpenFollowsTheOtherPrograms();
    void progressBar_data();
    void progressBar();
    void progressBarPlacement();
    void updateDatabaseFinished();
    void updateDatabaseLeavesTheWindowResponsive();
    void closingDuringUpdateDatabaseWaitsForIt();
    void failuresReachTheUser_data();
    void failuresReachTheUser();
    void unfilteredSearchToldAtItsEnd();
    void batchTakesEveryPhotographOrSaysWhy_data();
    void hundredMegapixelPhotographOpens_data();
    void hundredMegapixelPhotographOpens();
    void batchTakesEveryPhotographOrSaysWhy();

private:
    std::unique_ptr<testutils::TempFolder> temp;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WorkflowDriver> ui;

    std::string work() const { return temp->path() + "/"; }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    void createProject(const QString& name, int method);
    // A sample straight into the repository of the spot-pattern project at root.
    static void fileSample(const std::string& root, const std::string& individual);
    // A folder holding one dated copy of the cheetah photograph.
    std::string photoFolder();
    // A project made by the command line at work() + name, with the individual Individual1 and
    // the capture cheetah2 waiting to be searched; the path of its project file.
    std::string cliProject(const std::string& name, int method);
};

void TestWorkflowProjects::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestWorkflowProjects::init()
{
    temp = std::make_unique<testutils::TempFolder>();
    cwd = std::make_unique<WorkingDirectory>(q(temp->path()));
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<WorkflowDriver>(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWorkflowProjects::cleanup()
{
    ui.reset();
    window.reset();
    cwd.reset();
    temp.reset();
}

void TestWorkflowProjects::createProject(const QString& name, int method)
{
    DialogScript script;
    script.then("New Project", fillNewProject(name, method));
    QVERIFY(ui->run(ui->newProjectAct(), script));
}

void TestWorkflowProjects::fileSample(const std::string& root, const std::string& individual)
{
    const std::string folder = root + "repositorio/" + individual + "/";
    std::filesystem::create_directories(folder);
    FingerPrint sample;
    sample.setName(individual + "_1");
    sample.setRef1(100, 200);
    sample.setRef2(700, 200);
    sample.setRef3(400, 650);
    for (int k = 0; k < 12; ++k)
        sample.insertPoint(300 + 20 * k, 400);
    testutils::StreamCapture quiet;
    QCOMPARE(sample.SaveToFile(folder), 1);
    QVERIFY(testutils::writeFile(folder + individual + "_1.jpg", testutils::tinyJpeg()));
}

std::string TestWorkflowProjects::photoFolder()
{
    const std::string folder = work() + "field/";
    std::filesystem::create_directories(folder);
    writeDatedPhoto(PHOTOS_DIR "/cheetah.jpg", folder + "cheetah.jpg", "2011:06:05 10:22:31");
    return folder;
}

std::string TestWorkflowProjects::cliProject(const std::string& name, int method)
{
    const std::string root = work() + name;
    const std::string photos = photoFolder();
    std::filesystem::copy_file(photos + "cheetah.jpg", photos + "cheetah2.jpg",
                               std::filesystem::copy_options::skip_existing);
    if (runCli({"new", root, "--method", method == 0 ? "spot" : "template"}) != 0 ||
        !annotateWithCli(root, method, photos + "cheetah.jpg", cheetahPoints()) ||
        runCli({"file", root, "cheetah", "--new", "Individual1"}) != 0 ||
        !annotateWithCli(root, method, photos + "cheetah2.jpg", cheetahPoints()))
        return {};
    return root + "/" + name + ".mvk";
}

void TestWorkflowProjects::newProjectDialogLayout()
{
    NewProjectDialog dialog;
    QCOMPARE(dialog.windowTitle(), QString("New Project"));
    auto* combo = dialog.findChild<QComboBox*>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QString("V3A"));
    QCOMPARE(combo->itemText(1), QString("Image matching"));
    QStringList labels;
    for (auto* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    QCOMPARE(labels, QStringList({"Project Name:", "Analyze with:"}));
    QCOMPARE(dialog.method(), 0);
    combo->setCurrentIndex(1);
    QCOMPARE(dialog.method(), 1);
    QStringList defaults;
    for (auto* button : dialog.findChildren<QPushButton*>())
        if (button->isDefault())
            defaults << button->text();
    // Return in the name field saves.
    QCOMPARE(defaults, QStringList{"Save"});
}

void TestWorkflowProjects::newProjectCreatesTheProject_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("projects");
    QTest::addColumn<QString>("tag");
    QTest::newRow("spot pattern") << 0 << "ProyectosV3a"
                                  << "V3A";
    QTest::newRow("template") << 1 << "ProyectosGRELIX"
                              << "ITM";
}

void TestWorkflowProjects::newProjectCreatesTheProject()
{
    QFETCH(int, method);
    QFETCH(QString, projects);
    QFETCH(QString, tag);

    createProject(QString::fromUtf8("L\xc3\xa9opard"), method);
    const std::string root = work() + projects.toStdString() + "/L\xc3\xa9opard/";
    QCOMPARE(q(FilesManager::getMethod(root + "L\xc3\xa9opard.mvk")), tag);
    QCOMPARE(ui->methodIndex(), method);
    QCOMPARE(ui->projectName(), std::string("L\xc3\xa9opard"));
    QCOMPARE(bool(ui->v3aBridge()), method == 0);
    QCOMPARE(bool(ui->imageViewer()), method == 0);
    QCOMPARE(bool(ui->itmBridge()), method == 1);
    QCOMPARE(bool(ui->imageViewerITM()), method == 1);
    QCOMPARE(window->windowTitle(),
             QString::fromUtf8("TELVO - Automatic Morvane   | Project: L\xc3\xa9opard  "));
    // The project is open: a batch may be opened, not yet a single capture.
    QVERIFY(ui->openBatchAct()->isEnabled() && !ui->openAct()->isEnabled());
    QVERIFY(ui->newProjectAct()->isEnabled() && ui->openProjectAct()->isEnabled());
}

void TestWorkflowProjects::refusedProjectNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("why");
    QTest::newRow("empty") << ""
                           << "The project has no name. Please enter a name for it.";
    QTest::newRow("blanks") << "   "
                            << "The project has no name. Please enter a name for it.";
    QTest::newRow("slash") << "a/b"
                           << "cannot contain \"/\" or \"\\\"";
    QTest::newRow("backslash") << "a\\b"
                               << "cannot contain \"/\" or \"\\\"";
    QTest::newRow("parent") << ".."
                            << "cannot contain \"..\"";
    QTest::newRow("dots inside") << "x..y"
                                 << "cannot contain \"..\"";
    QTest::newRow("hidden") << ".Lagoon"
                            << "cannot start with \".\"";
}

// A refused name is explained and the dialog stays open with the name to correct; cancelling
// it then creates nothing.
void TestWorkflowProjects::refusedProjectNames()
{
    QFETCH(QString, name);
    QFETCH(QString, why);

    Shown warning;
    DialogScript script;
    script.then("New Project", fillNewProject(name, 0))
        .then("Invalid project name", record(warning, acknowledge()))
        .then("New Project", clickButton("Cancel"), true);
    QVERIFY(ui->run(ui->newProjectAct(), script));
    QVERIFY2(warning.text.contains(why), qPrintable(warning.text));
    QVERIFY(!ui->v3aBridge() && !ui->itmBridge() && !ui->imageViewer());
    QVERIFY(!std::filesystem::exists(work() + "ProyectosV3a"));
    QCOMPARE(window->windowTitle(), QString("TELVO - Automatic Morvane"));

    // Corrected in the dialog, the name is taken.
    DialogScript corrected;
    corrected.then("New Project", fillNewProject(name, 0))
        .then("Invalid project name", acknowledge())
        .then("New Project", fillNewProject("Lagoon", 0), true);
    QVERIFY(ui->run(ui->newProjectAct(), corrected));
    QVERIFY(std::filesystem::is_regular_file(work() + "ProyectosV3a/Lagoon/Lagoon.mvk"));
}

void TestWorkflowProjects::existingProjectIsOpened()
{
    createProject("Lagoon", 0);
    const std::string root = work() + "ProyectosV3a/Lagoon/";
    fileSample(root, "Individual1");
    QVERIFY(testutils::writeFile(root + "capturas/K7.fgp", "waiting"));
    QVERIFY(testutils::writeFile(root + "capturas/K7.jpg", "waiting"));
    const std::string projectFile = testutils::readFile(root + "Lagoon.mvk");

    Shown notice;
    DialogScript again;
    again.then("New Project", fillNewProject("Lagoon", 0))
        .then("The project exists", record(notice, acknowledge()));
    QVERIFY(ui->run(ui->newProjectAct(), again));
    QCOMPARE(notice.text, QString("The project exists, so it has been opened"));
    QCOMPARE(testutils::readFile(root + "Lagoon.mvk"), projectFile);
    QVERIFY(!ui->v3aBridge()->isRepositoryEmpty());
    QCOMPARE(ui->v3aBridge()->getCapturesFiles().cnt, 1);
    // The samples there are usable at once.
    QVERIFY(ui->openAct()->isEnabled() && ui->searchBatchAct()->isEnabled());
    auto* captures = ui->centralWidget()->findChild<QListWidget*>();
    QVERIFY(captures);
    QCOMPARE(captures->count(), 1);
}

void TestWorkflowProjects::openProjectFile_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("opened");
    QTest::newRow("spot pattern") << 0 << "D/Lagoon/Lagoon.mvk"
                                  << "D/Lagoon/";
    QTest::newRow("template") << 1 << "D/Lagoon/Lagoon.mvk"
                              << "D/Lagoon/";
    // The name comes from the file, the parent from the folder that holds its folder.
    QTest::newRow("file of another name") << 0 << "D/Lagoon/Other.mvk"
                                          << "D/Other/";
}

void TestWorkflowProjects::openProjectFile()
{
    QFETCH(int, method);
    QFETCH(QString, file);
    QFETCH(QString, opened);

    {
        testutils::StreamCapture quiet;
        FilesManager files;
        std::filesystem::create_directories(work() + "D/Lagoon");
        files.createProjectFile(work() + file.toStdString(), method == 0 ? "V3A" : "ITM");
    }
    DialogScript script;
    script.then("Open File", choosePath(q(work()) + file));
    QVERIFY(ui->run(ui->openProjectAct(), script));
    const QString name = QFileInfo(file).completeBaseName();
    QCOMPARE(q(ui->projectName()), name);
    QCOMPARE(ui->methodIndex(), method);
    QCOMPARE(window->windowTitle(),
             "TELVO - Automatic Morvane   | Project: " + QFileInfo(file).fileName());
    const std::string root = work() + opened.toStdString();
    QVERIFY(std::filesystem::is_directory(root + "repositorio"));
    QVERIFY(std::filesystem::is_regular_file(root + name.toStdString() + ".mvk"));
    if (method == 0)
        QCOMPARE(q(ui->v3aBridge()->getProjectPath()), q(root));
    else
        QVERIFY(ui->itmBridge() && ui->imageViewerITM());
    QVERIFY(ui->openBatchAct()->isEnabled());
}

void TestWorkflowProjects::anotherProgramOpenIsNamedAndItsSearchesStay_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("spot pattern") << 0;
    QTest::newRow("template") << 1;
}

// morvane-cli searched cheetah2 and another program still has the project open: the window
// opening it names that program in the status bar, keeps its own record while the project is
// open, and leaves the search's list alone without starting a review of it. Once the other
// program is gone the line goes; once the window closes the project its record goes too.
void TestWorkflowProjects::anotherProgramOpenIsNamedAndItsSearchesStay()
{
    QFETCH(int, method);
    const std::string file = cliProject("Lagoon", method);
    QVERIFY(!file.empty());
    const std::string root = work() + "Lagoon";
    QCOMPARE(runCli({"search", root, "cheetah2"}), 0);
    std::string list;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/results"))
        if (std::filesystem::is_regular_file(entry.path() / "logs" / "cheetah2.scl"))
            list = (entry.path() / "logs" / "cheetah2.scl").string();
    QVERIFY(!list.empty());

    ProjectPresence::Record other;
    other.user = "ana";
    other.host = "field-laptop";
    other.program = "morvane-cli search";
    other.pid = 4242;
    other.since = QDateTime::currentDateTimeUtc();
    PresenceHolder cli(root, other);
    QVERIFY(cli.held());

    DialogScript open;
    open.then("Open File", choosePath(q(file)));
    QVERIFY(ui->run(ui->openProjectAct(), open));
    const QString told = "Also open: " + q(ProjectPresence::describe(other));
    QVERIFY2(window->statusBar()->currentMessage().startsWith(told),
             qPrintable(window->statusBar()->currentMessage()));
    auto* line = window->findChild<QLabel*>("othersOpenLine");
    QVERIFY(line);
    QCOMPARE(line->text(), told);
    QVERIFY(line->isVisible());
    QVERIFY(std::filesystem::exists(list));
    QVERIFY(!ui->resultsViewer() && !ui->resultsViewerITM());
    QVERIFY(ui->annotationView());
    int own = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(root + "/" + ProjectPresence::FOLDER)) {
        const auto record = ProjectPresence::parse(
            QByteArray::fromStdString(testutils::readFile(entry.path().string())));
        own += record && record->pid == ::getpid() && record->program == "morvane" ? 1 : 0;
    }
    QCOMPARE(own, 1);

    cli.release();
    DialogScript reopen;
    reopen.then("Open File", choosePath(q(file)));
    QVERIFY(ui->run(ui->openProjectAct(), reopen));
    QVERIFY(!line->isVisible());
    QVERIFY(!window->statusBar()->currentMessage().contains("Also open"));
    QVERIFY(std::filesystem::exists(list));
    ui.reset();
    window.reset();
    QVERIFY(!std::filesystem::exists(root + "/" + ProjectPresence::FOLDER));
}

void TestWorkflowProjects::brokenProjectFileKeepsTheCurrentProject()
{
    createProject("Lagoon", 0);
    const std::string root = work() + "ProyectosV3a/Lagoon/";
    std::string bytes = testutils::readFile(root + "Lagoon.mvk");
    QCOMPARE(bytes.size(), std::size_t(25));
    bytes.replace(22, 3, "XYZ");
    std::filesystem::create_directories(work() + "Broken");
    QVERIFY(testutils::writeFile(work() + "Broken/Broken.mvk", bytes));
    V3aGUIBridge* bridge = ui->v3aBridge();
    ImageViewer* viewer = ui->imageViewer();
    const QString title = window->windowTitle();

    Shown warning;
    DialogScript script;
    script.then("Open File", choosePath(q(work() + "Broken/Broken.mvk")))
        .then("Open Project", record(warning, acknowledge()));
    testutils::StreamCapture out;
    const bool answered = ui->run(ui->openProjectAct(), script);
    const std::string printed = out.text();
    QVERIFY(answered);
    QVERIFY(
        printed.find("Error: The file is broken. Unknown method. Can not open the project.\n") !=
        std::string::npos);
    QVERIFY(warning.text.contains("Broken.mvk"));
    QCOMPARE(ui->v3aBridge(), bridge);
    QCOMPARE(ui->imageViewer(), viewer);
    QCOMPARE(ui->projectName(), std::string("Lagoon"));
    QCOMPARE(window->windowTitle(), title);
    QVERIFY(!std::filesystem::exists(work() + "Broken/repositorio"));

    // The project still works: a batch opens in it.
    DialogScript open;
    open.then("Open Directory", choosePath(q(photoFolder())));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    QCOMPARE(q(ui->v3aBridge()->getEngine()->imagePath), q(work() + "field/cheetah.jpg"));
    QVERIFY(window->windowTitle().startsWith("TELVO - Automatic Morvane   | Project: Lagoon  "));
}

void TestWorkflowProjects::switchingMethodsLeavesNothingOfTheFirst_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<bool>("withResults");
    QTest::newRow("template, then spot pattern") << 1 << false;
    QTest::newRow("template with results shown, then spot pattern") << 1 << true;
    QTest::newRow("spot pattern with results shown, then template") << 0 << true;
}

void TestWorkflowProjects::switchingMethodsLeavesNothingOfTheFirst()
{
    QFETCH(int, first);
    QFETCH(bool, withResults);

    createProject("First", first);
    DialogScript open;
    open.then("Open Directory", choosePath(q(photoFolder())));
    QVERIFY(ui->run(ui->openBatchAct(), open));

    QList<QPointer<QObject>> parts = {
        first == 0 ? static_cast<QObject*>(ui->v3aBridge()) : ui->itmBridge(),
        first == 0 ? static_cast<QObject*>(ui->imageViewer()) : ui->imageViewerITM()};
    for (QWidget* widget : ui->centralWidget()->findChildren<QWidget*>())
        parts << widget;
    if (withResults) {
        ui->searchEnded(1);
        parts << (first == 0 ? static_cast<QObject*>(ui->resultsViewer()) : ui->resultsViewerITM());
        for (QWidget* widget : ui->centralWidget()->findChildren<QWidget*>())
            parts << widget;
        QVERIFY(parts.last());
    }
    QPointer<QLayout> layoutBefore = ui->centralWidget()->layout();

    DialogScript create;
    if (withResults)
        create.then("Warning", clickButton("&Yes"));
    create.then("New Project", fillNewProject("Second", 1 - first));
    QVERIFY(ui->run(ui->newProjectAct(), create));

    for (const auto& part : parts)
        QVERIFY2(!part, part ? part->metaObject()->className() : "");
    QCOMPARE(bool(ui->v3aBridge()), first == 1);
    QCOMPARE(bool(ui->itmBridge()), first == 0);
    QVERIFY(!ui->resultsViewer() && !ui->resultsViewerITM());
    QVERIFY(ui->centralWidget()->layout() && !layoutBefore);
    QCOMPARE(ui->centralWidget()->findChildren<SubQGraphicsView*>().size(), 1);
    // The actions follow the new project.
    QCOMPARE(ui->updateDDBBAct()->isEnabled(), first == 1);
    QCOMPARE(ui->multicharToolAct()->isEnabled(), first == 1);
    QVERIFY(!ui->saveNextAct()->isEnabled());
    QVERIFY(!ui->multicharToolAct()->isChecked());
    // Previous and Next left with the review.
    QVERIFY(!ui->nextAct()->isEnabled() && !ui->previousAct()->isEnabled());
}

void TestWorkflowProjects::switchingProjectsRunsEachSearchOnce_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("spot pattern, then template") << 0 << 1;
    QTest::newRow("template, then spot pattern") << 1 << 0;
    QTest::newRow("spot pattern twice") << 0 << 0;
    QTest::newRow("template twice") << 1 << 1;
}

// A project opened after another in the same window answers each action once: a refused save
// is told once, and Search Batch runs one search whose review files the capture once.
void TestWorkflowProjects::switchingProjectsRunsEachSearchOnce()
{
    QFETCH(int, first);
    QFETCH(int, second);
    const std::string firstFile = cliProject("First", first);
    const std::string secondFile = cliProject("Second", second);
    QVERIFY(!firstFile.empty() && !secondFile.empty());
    for (const std::string& file : {firstFile, secondFile}) {
        DialogScript open;
        open.then("Open File", choosePath(q(file)));
        QVERIFY(ui->run(ui->openProjectAct(), open));
    }
    QCOMPARE(q(ui->projectName()), QString("Second"));
    const std::string results = work() + "Second/results/";
    // The dated folders of the searches, beside the logs folder.
    const qsizetype before = QDir(q(results)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    const auto searches = [&] {
        return QDir(q(results)).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size() - before;
    };

    const QStringList rowsBefore = resultsRows(results);

    // One point only: Search Capture refuses to save, and says so once.
    const std::string fresh = work() + "fresh/";
    std::filesystem::create_directories(fresh);
    std::filesystem::copy_file(work() + "field/cheetah.jpg", fresh + "cheetah3.jpg");
    DialogScript open;
    open.then("Open File", choosePath(q(fresh + "cheetah3.jpg")));
    QVERIFY(ui->run(ui->openAct(), open));
    QVERIFY(ui->clickAll({cheetahPoints().front()}));
    DialogScript refused;
    refused.then(second == 0 ? "Not enough points" : "Not enough references", acknowledge());
    QVERIFY(ui->run(ui->searchAct(), refused));
    QTest::qWait(100);
    QCOMPARE(searches(), 0);

    QObject* bridge = second == 0 ? static_cast<QObject*>(ui->v3aBridge()) : ui->itmBridge();
    QSignalSpy started(bridge, second == 0 ? SIGNAL(started()) : SIGNAL(searchStarted()));
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchBatchAct(), none));
    QVERIFY(ui->resultsViewer() || ui->resultsViewerITM());
    QCOMPARE(started.count(), 1);
    QCOMPARE(searches(), 1);
    QTest::qWait(100);
    QVERIFY(ui->resultsViewer() || ui->resultsViewerITM());

    DialogScript match;
    match.then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(match));
    const std::string repository = work() + "Second/repositorio/Individual1/";
    QVERIFY(std::filesystem::is_regular_file(repository + "cheetah2.jpg"));
    const QStringList rows = resultsRows(results).mid(rowsBefore.size());
    QCOMPARE(rows.size(), 1);
    QVERIFY2(rows.front().startsWith("cheetah2,Individual1,"), qPrintable(rows.front()));
}

// The command line works on the project the window has open, as another program (or another
// computer on the shared drive) would: the window's captures list, its individuals and its
// review follow what it does.
void TestWorkflowProjects::anotherProgramsWorkShowsInTheWindow()
{
    const std::string root = work() + "Shared/";
    const std::string photo = photoFolder() + "cheetah.jpg";
    std::string csv = "kind,x,y\n";
    const char* const kinds[] = {"left", "right", "bottom"};
    for (std::size_t k = 0; k < cheetahPoints().size(); ++k)
        csv += std::string(k < 3 ? kinds[k] : "spot") + "," +
               std::to_string(cheetahPoints()[k].x()) + "," +
               std::to_string(cheetahPoints()[k].y()) + "\n";
    QVERIFY(testutils::writeFile(work() + "points.csv", csv));
    const auto annotate = [&](const std::string& name) {
        return runCliProcess({"annotate", root, photo, "--points", work() + "points.csv", "--name",
                              name, "--allow-duplicate"});
    };
    QCOMPARE(runCliProcess({"new", root, "--method", "spot"}), 0);
    QCOMPARE(annotate("a"), 0);
    QCOMPARE(runCliProcess({"file", root, "a", "--new", "Kibo"}), 0);
    QCOMPARE(annotate("b"), 0);

    DialogScript open;
    open.then("Open File", choosePath(q(root + "Shared.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), open));
    QVERIFY(ui->imageViewer());
    const auto waiting = [this] {
        return ui->imageViewer()->informationPanel().capturesLabel->text();
    };
    QCOMPARE(waiting(), QString("1 images in Capture Folder"));
    ui->individualsAct()->trigger();
    auto* individuals = window->findChild<IndividualsView*>();
    QVERIFY(individuals);
    individuals->waitForCatalogue();
    QCOMPARE(individuals->individuals().size(), std::size_t(1));
    ui->action("statisticsAct")->trigger();
    auto* statistics = window->findChild<StatisticsWindow*>();
    QVERIFY(statistics);
    statistics->waitForRepository();
    const auto photographed = [statistics] {
        const SamplingOccasions::Histories& h = statistics->histories();
        return h.placed.size() + h.undated.size() + h.outside.size();
    };
    QCOMPARE(photographed(), std::size_t(1));

    // A capture annotated, another filed elsewhere.
    QCOMPARE(annotate("c"), 0);
    QTRY_COMPARE_WITH_TIMEOUT(waiting(), QString("2 images in Capture Folder"), 10000);
    QCOMPARE(runCliProcess({"search", root, "--all"}), 0);
    QCOMPARE(runCliProcess({"file", root, "b", "--match", "Kibo", "--allow-duplicate"}), 0);
    QTRY_COMPARE_WITH_TIMEOUT(waiting(), QString("1 images in Capture Folder"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(individuals->individuals().size() == 1 &&
                                 individuals->individuals().front().photographs.size() == 2,
                             10000);
    QTRY_COMPARE_WITH_TIMEOUT(photographed(), std::size_t(2), 10000);

    // The capture under review filed elsewhere: the review does not go on with it.
    DialogScript search;
    QVERIFY(ui->runSearch(ui->searchBatchAct(), search));
    QTRY_VERIFY_WITH_TIMEOUT(ui->resultsViewer() != nullptr, 10000);
    QCOMPARE(runCliProcess({"file", root, "c", "--new", "Luna", "--allow-duplicate"}), 0);
    QTRY_VERIFY_WITH_TIMEOUT(ui->resultsViewer() == nullptr, 10000);
    QVERIFY2(window->statusBar()->currentMessage().contains("filed by another program"),
             qPrintable(window->statusBar()->currentMessage()));
}

// On a share whose changes the system does not report, the watcher only looks at the folders'
// times: another program's capture and its coming and going are seen all the same.
void TestWorkflowProjects::pollingAloneSeesAnotherProgramsWork()
{
    const std::string root = work() + "Share";
    QCOMPARE(runCliProcess({"new", root, "--method", "spot"}), 0);
    FilesManager files;
    files.setMethod("v3a");
    files.setProjectRoot(root);
    ProjectWatcher watcher(files, ProjectWatcher::Watching::PollingOnly);
    QVERIFY(watcher.noticedFolders().isEmpty());
    QSignalSpy changed(&watcher, &ProjectWatcher::changed);
    QSignalSpy others(&watcher, &ProjectWatcher::othersChanged);
    QTest::qWait(50);
    QVERIFY(annotateWithCli(root, 0, photoFolder() + "cheetah.jpg", cheetahPoints()));
    QTRY_VERIFY_WITH_TIMEOUT(changed.count() == 1, 3 * ProjectWatcher::PollMs);
    QTRY_VERIFY_WITH_TIMEOUT(others.count() >= 1, 3 * ProjectWatcher::PollMs);
    // Nothing more happens: nothing more is told.
    QTest::qWait(ProjectWatcher::PollMs + ProjectWatcher::SettleMs);
    QCOMPARE(changed.count(), 1);
}

void TestWorkflowProjects::alsoOpenFollowsTheOtherPrograms_data()
{
    QTest::addColumn<bool>("pollingOnly");
    QTest::newRow("notices") << false;
    QTest::newRow("polling only") << true;
}

// The window has the project open alone; another program opens it: the "Also open" line comes;
// the program closes (its record goes): the line goes. Both without reopening the project.
void TestWorkflowProjects::alsoOpenFollowsTheOtherPrograms()
{
    QFETCH(bool, pollingOnly);
    const std::string file = cliProject("Lagoon", 0);
    QVERIFY(!file.empty());
    const std::string root = work() + "Lagoon";
    if (pollingOnly)
        qputenv("MORVANE_WATCH", "poll");
    DialogScript open;
    open.then("Open File", choosePath(q(file)));
    const bool opened = ui->run(ui->openProjectAct(), open);
    qunsetenv("MORVANE_WATCH");
    QVERIFY(opened);
    auto* line = window->findChild<QLabel*>("othersOpenLine");
    QVERIFY(line);
    QVERIFY(!line->isVisible());

    ProjectPresence::Record other;
    other.user = "ana";
    other.host = "field-laptop";
    other.program = "morvane";
    other.pid = 4343;
    other.since = QDateTime::currentDateTimeUtc();
    PresenceHolder elsewhere(root, other);
    QVERIFY(elsewhere.held());
    const QString told = "Also open: " + q(ProjectPresence::describe(other));
    const int within = 3 * ProjectWatcher::PollMs;
    QTRY_VERIFY_WITH_TIMEOUT(line->isVisible(), within);
    QCOMPARE(line->text(), told);

    // Closing, a program takes its record away.
    elsewhere.release();
    const std::string record = root + "/" + ProjectPresence::FOLDER + "/elsewhere-4343.json";
    QVERIFY(std::filesystem::remove(record));
    QTRY_VERIFY_WITH_TIMEOUT(!line->isVisible(), within);
    QVERIFY(line->text().isEmpty());
}

void TestWorkflowProjects::openRefusesWhatIsNotAnImage()
{
    const std::string root = work() + "ProyectosV3a/Lagoon/";
    createProject("Lagoon", 0);
    fileSample(root, "Individual1");
    DialogScript reopen;
    reopen.then("Open File", choosePath(q(root + "Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), reopen));

    const std::string folder = photoFolder();
    DialogScript open;
    open.then("Open File", choosePath(q(folder + "cheetah.jpg")));
    QVERIFY(ui->run(ui->openAct(), open));
    QVERIFY(testutils::writeFile(folder + "notes.txt", "not a photograph"));

    Shown box;
    DialogScript refused;
    refused.then("Open File", choosePath(q(folder + "notes.txt")))
        .then("Image Viewer", record(box, acknowledge()));
    QVERIFY(ui->run(ui->openAct(), refused));
    QCOMPARE(box.text, q("Cannot load " + folder + "notes.txt."));
    QCOMPARE(box.informative, QStringLiteral("The photograph was refused: it is not a photograph "
                                             "the program can read."));
    QCOMPARE(q(ui->v3aBridge()->getEngine()->imagePath), q(folder + "cheetah.jpg"));

    // A photograph cut short is refused, naming the file and why.
    QVERIFY(testutils::writeFile(folder + "cut.jpg",
                                 testutils::readFile(folder + "cheetah.jpg").substr(0, 5000)));
    Shown cut;
    DialogScript truncated;
    truncated.then("Open File", choosePath(q(folder + "cut.jpg")))
        .then("Image Viewer", record(cut, acknowledge()));
    QVERIFY(ui->run(ui->openAct(), truncated));
    QCOMPARE(cut.text, q("Cannot load " + folder + "cut.jpg."));
    QVERIFY(cut.informative.contains(QStringLiteral("truncated")));
    QCOMPARE(q(ui->v3aBridge()->getEngine()->imagePath), q(folder + "cheetah.jpg"));
    QVERIFY(window->windowTitle().endsWith(q(folder + "cheetah.jpg")));
    QCOMPARE(ui->defaultPath(), q(folder.substr(0, folder.size() - 1)));
}

void TestWorkflowProjects::progressBar_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<QList<int>>("values");
    QTest::newRow("8 comparisons") << 8 << QList<int>{0, 12, 25, 37, 50, 62, 75, 87, 100};
    QTest::newRow("3 comparisons") << 3 << QList<int>{0, 33, 66, 100};
    QTest::newRow("no comparison") << 0 << QList<int>{0};
}

// The bar follows the bridge's counts from the start of a batch search to its end.
void TestWorkflowProjects::progressBar()
{
    QFETCH(int, total);
    QFETCH(QList<int>, values);

    createProject("Lagoon", 0);
    V3aGUIBridge* bridge = ui->v3aBridge();
    emit bridge->totalSearchComparison(total);
    ProgressDialog* dialog = ui->progressDialog();
    QVERIFY(dialog);
    QPointer<QProgressBar> bar = dialog->progressBar();
    QVERIFY(bar && bar->isVisible() && !dialog->isVisible());
    QCOMPARE(bar->parentWidget(), ui->centralWidget());
    QCOMPARE(bar->size(), QSize(400, 30));
    QList<int> seen{bar->value()};
    for (int done = 1; done <= total; ++done) {
        emit bridge->searchImageFinished(done);
        seen << bar->value();
    }
    QCOMPARE(seen, values);
    // More than reported stays at the end of the bar.
    emit bridge->searchImageFinished(total + 5);
    QCOMPARE(bar->value(), total ? 100 : 0);
    // The end of the search takes the bar away with the dialog.
    ui->searchEnded(total);
    QVERIFY(!ui->progressDialog());
    QVERIFY(!bar);
}

void TestWorkflowProjects::progressBarPlacement()
{
    QCOMPARE(ProgressDialog::barPosition(QRect(0, 0, 1920, 1040), QSize(400, 30)),
             QPoint(660, 430));
    QCOMPARE(ProgressDialog::barPosition(QRect(1920, 0, 1280, 1024), QSize(400, 30)),
             QPoint(2260, 422));

    QWidget parent;
    ProgressDialog dialog(&parent, 4);
    const QRect available = dialog.progressBar()->screen()->availableGeometry();
    QCOMPARE(dialog.progressBar()->pos(), ProgressDialog::barPosition(available, QSize(400, 30)));
}

void TestWorkflowProjects::updateDatabaseFinished()
{
    createProject("Lagoon", 0);
    Shown notice;
    DialogScript script;
    script.then("Update finished", record(notice, acknowledge()));
    QVERIFY(ui->run(ui->updateDDBBAct(), script));
    QCOMPARE(notice.text, QString("The repository is now up to date."));
}

// While Update database waits for a store another process holds, the window goes on: its timers
// fire, a busy bar shows and nothing that writes is offered; once the store is free the rebuild
// ends with its notice and the window is as it was.
void TestWorkflowProjects::updateDatabaseLeavesTheWindowResponsive()
{
    createProject("Lagoon", 0);
    V3aGUIBridge* bridge = ui->v3aBridge();
    QVERIFY(bridge);
    StoreHolder holder(bridge->getEngine()->files.root + "/KnowledgeBase", 5000);
    QVERIFY(holder.held());

    int ticksWhileUpdating = 0;
    QStringList offered;
    QTimer timer;
    timer.setInterval(20);
    connect(&timer, &QTimer::timeout, this, [&] {
        if (!bridge->updatingKnowledgeBase())
            return;
        ++ticksWhileUpdating;
        const ProgressDialog* dialog = ui->progressDialog();
        if (!dialog || !dialog->progressBar() || dialog->progressBar()->maximum() != 0)
            offered << "no busy bar";
        for (QAction* action :
             {ui->updateDDBBAct(), ui->openBatchAct(), ui->newProjectAct(), ui->openProjectAct()})
            if (action->isEnabled())
                offered << action->text();
        if (ticksWhileUpdating == 5)
            holder.release();
    });
    timer.start();
    Shown notice;
    DialogScript script;
    script.then("Update finished", record(notice, acknowledge()));
    QVERIFY(ui->run(ui->updateDDBBAct(), script));
    timer.stop();
    QCOMPARE(notice.text, QString("The repository is now up to date."));
    QVERIFY2(ticksWhileUpdating >= 5, qPrintable(QString::number(ticksWhileUpdating)));
    QCOMPARE(offered, QStringList());
    QVERIFY(!bridge->updatingKnowledgeBase() && !ui->progressDialog());
    QVERIFY(ui->updateDDBBAct()->isEnabled() && ui->openBatchAct()->isEnabled() &&
            ui->newProjectAct()->isEnabled());
}

// Closing the window during Update database does not cut the rebuild short (the store would lack
// the samples still to add): the window waits for it, tells how it went, then goes.
void TestWorkflowProjects::closingDuringUpdateDatabaseWaitsForIt()
{
    createProject("Lagoon", 0);
    V3aGUIBridge* bridge = ui->v3aBridge();
    QVERIFY(bridge);
    StoreHolder holder(bridge->getEngine()->files.root + "/KnowledgeBase", 1000);
    QVERIFY(holder.held());
    DialogScript none;
    QVERIFY(ui->run(ui->updateDDBBAct(), none));
    QVERIFY(bridge->updatingKnowledgeBase());

    Shown notice;
    DialogScript closing;
    closing.then("Update finished", record(notice, acknowledge()));
    window->close();
    QVERIFY(completed(closing));
    QCOMPARE(notice.text, QString("The repository is now up to date."));
    QVERIFY(!window->isVisible());
    QVERIFY(!bridge->updatingKnowledgeBase());
}

void TestWorkflowProjects::failuresReachTheUser_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("resultsShown");
    QTest::newRow("spot pattern, annotating") << 0 << false;
    QTest::newRow("spot pattern, reviewing") << 0 << true;
    QTest::newRow("template, annotating") << 1 << false;
    QTest::newRow("template, reviewing") << 1 << true;
}

// What a bridge refuses or fails without a dialog of its own is told in a warning box, in both
// phases.
void TestWorkflowProjects::failuresReachTheUser()
{
    QFETCH(int, method);
    QFETCH(bool, resultsShown);

    createProject("Lagoon", method);
    DialogScript open;
    open.then("Open Directory", choosePath(q(photoFolder())));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    if (resultsShown)
        ui->searchEnded(1);

    Shown box;
    DialogScript script;
    script.then("Warning", record(box, acknowledge()));
    if (method == 0)
        emit ui->v3aBridge()->operationFailed("The photograph could not be moved.");
    else
        emit ui->itmBridge()->operationFailed("The photograph could not be moved.");
    QVERIFY(completed(script));
    QCOMPARE(box.text, QString("The photograph could not be moved."));
}

// A search that could not be restricted by the knowledge base says so once it has ended, before
// its results.
void TestWorkflowProjects::unfilteredSearchToldAtItsEnd()
{
    createProject("Lagoon", 0);
    DialogScript none;
    emit ui->v3aBridge()->featureFilterNotApplied("The knowledge base gave no answer.");
    QVERIFY(completed(none));

    Shown notice;
    DialogScript end;
    end.then("Search with multichar", record(notice, acknowledge()))
        .then("Comparison Finished", acknowledge());
    ui->searchThreadEnded();
    QVERIFY(completed(end));
    QCOMPARE(notice.text, QString("The knowledge base gave no answer."));

    // Told once only.
    createProject("Other", 0);
    DialogScript again;
    again.then("Comparison Finished", acknowledge());
    ui->searchThreadEnded();
    QVERIFY(completed(again));
}

void TestWorkflowProjects::batchTakesEveryPhotographOrSaysWhy_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("spot patterns") << 0;
    QTest::newRow("templates") << 1;
}

// A field folder as it comes: extensions in any case, PNG and TIFF beside JPEG, a photograph cut
// short and a note. Every photograph comes up with where the batch stands; what is not taken is
// named, with the reason, when the batch ends.
void TestWorkflowProjects::batchTakesEveryPhotographOrSaysWhy()
{
    QFETCH(int, method);
    createProject("Lagoon", method);
    const std::string folder = work() + "mixed/";
    std::filesystem::create_directories(folder);
    const std::string cheetah = testutils::readFile(PHOTOS_DIR "/cheetah.jpg");
    QVERIFY(testutils::writeFile(folder + "a.JPEG", cheetah));
    QVERIFY(testutils::writeFile(folder + "b.jpeg", cheetah));
    const QImage image(QString::fromUtf8(PHOTOS_DIR "/cheetah.jpg"));
    QVERIFY(image.save(q(folder + "c.png")));
    QVERIFY(image.save(q(folder + "d.tif")));
    QVERIFY(testutils::writeFile(folder + "e.jpg", cheetah.substr(0, 5000)));
    QVERIFY(testutils::writeFile(folder + "notes.txt", "field notes"));

    const auto position = [this]() {
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisibleTo(window.get()) && label->text().startsWith("Photograph "))
                return label->text();
        return QString();
    };
    DialogScript open;
    open.then("Open Directory", choosePath(q(work() + "mixed")));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    const QStringList shown = {"a.JPEG", "b.jpeg", "c.png", "d.tif"};
    Shown finished;
    for (int k = 0; k < shown.size(); ++k) {
        QCOMPARE(position(), QString("Photograph %1 of 5: %2").arg(k + 1).arg(shown[k]));
        QVERIFY(window->windowTitle().endsWith(q(folder) + shown[k]));
        QVERIFY(ui->annotationView());
        QVERIFY(!ui->annotationView()->getScene()->sceneRect().isEmpty());
        DialogScript discard;
        discard.then("Discard Sample", clickButton("&Yes"));
        if (k + 1 == shown.size())
            discard.then("Batch finished", record(finished, acknowledge()));
        QVERIFY(ui->run(ui->discardAct(), discard));
    }
    QCOMPARE(finished.text, QString("The batch process is finished"));
    QCOMPARE(finished.informative,
             QString("These files of the folder were not taken:\n"
                     "e.jpg: it cannot be fully decoded (it is truncated or damaged)\n"
                     "notes.txt: not a JPEG, PNG or TIFF photograph"));
}

void TestWorkflowProjects::hundredMegapixelPhotographOpens_data()
{
    batchTakesEveryPhotographOrSaysWhy_data();
}

// A 100 MP photograph (generated here, 12000 x 8400) opens in either method's annotation window
// at its full size in scene pixels, whatever copy the view shows.
void TestWorkflowProjects::hundredMegapixelPhotographOpens()
{
    QFETCH(int, method);
    createProject("Lagoon", method);
    const std::string folder = work() + "large/";
    std::filesystem::create_directories(folder);
    {
        cv::Mat image(8400, 12000, CV_8UC3, cv::Scalar(60, 110, 150));
        cv::circle(image, cv::Point(6000, 4200), 2500, cv::Scalar(240, 240, 240), -1);
        QVERIFY(cv::imwrite(folder + "large.jpg", image));
    }
    DialogScript open;
    open.then("Open Directory", choosePath(q(work() + "large")));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    QVERIFY(ui->annotationView());
    QCOMPARE(ui->annotationView()->getScene()->sceneRect(), QRectF(0, 0, 12000, 8400));
    if (method == 0)
        QCOMPARE(q(ui->v3aBridge()->getEngine()->imagePath), q(folder + "large.jpg"));
    else
        QCOMPARE(ui->itmBridge()->getEngine()->photograph().size(), cv::Size(12000, 8400));

    DialogScript discard;
    discard.then("Discard Sample", clickButton("&Yes")).then("Batch finished", acknowledge());
    QVERIFY(ui->run(ui->discardAct(), discard));
}

QTEST_MAIN(TestWorkflowProjects)
#include "tst_workflow_projects.moc"
