// The window on a project that was made to harm, or that cannot be written: a hostile project of
// each method is opened, searched, filed into and cleared without a file outside it changing or
// the window freezing; a read-only project is shown with nothing offered that would write.

#include <filesystem>
#include <memory>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMetaObject>
#include <QtTest>

#include "TestUtils.h"
#include "WorkflowDriver.h"
#include "viewers/IndividualsView.h"

using namespace workflow;
namespace fs = std::filesystem;

namespace {

const char* const flankCsv = "left,320,285\nright,690,270\nbottom,475,420\n"
                             "spot,365,292\nspot,380,281\nspot,417,284\nspot,448,307\n"
                             "spot,495,307\nspot,525,305\nspot,550,290\nspot,590,318\n"
                             "spot,632,310\nspot,643,337\nspot,610,345\nspot,533,346\n"
                             "spot,494,340\nspot,479,328\n";
const char* const regionCsv = "left,330,420\nright,720,420\n";

} // namespace

class TestWorkflowSafety : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void hostileProject_data();
    void hostileProject();
    void readOnlyProject();

private:
    std::string work() const { return temp->path() + "/"; }
    // A project made by the command line: Kibo in the repository, capture b waiting.
    std::string makeProject(const std::string& method);
    // Open Project with the file dialog answered; script then answers what opening shows.
    bool openProject(const std::string& mvk, DialogScript& script);

    std::unique_ptr<testutils::TempFolder> temp;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WorkflowDriver> ui;
};

void TestWorkflowSafety::init()
{
    temp = std::make_unique<testutils::TempFolder>();
    cwd = std::make_unique<WorkingDirectory>(QString::fromStdString(temp->path()));
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<WorkflowDriver>(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWorkflowSafety::cleanup()
{
    ui.reset();
    window.reset();
    cwd.reset();
    temp.reset();
}

std::string TestWorkflowSafety::makeProject(const std::string& method)
{
    const std::string photo = testutils::readFile(PHOTOS_DIR "/cheetah.jpg");
    const std::string photos = work() + "field/";
    fs::create_directories(photos);
    testutils::writeFile(photos + "a.jpg", photo);
    testutils::writeFile(photos + "b.jpg", photo);
    const std::string points = work() + "points.csv";
    testutils::writeFile(points, method == "spot" ? flankCsv : regionCsv);
    const std::string root = work() + "Lagoon";
    if (runCli({"new", root, "--method", method}) != 0 ||
        runCli({"annotate", root, photos + "a.jpg", "--points", points}) != 0 ||
        runCli({"file", root, "a", "--new", "Kibo"}) != 0 ||
        runCli({"annotate", root, photos + "b.jpg", "--points", points, "--allow-duplicate"}) != 0)
        return {};
    return root;
}

bool TestWorkflowSafety::openProject(const std::string& mvk, DialogScript& script)
{
    script.then("Open File", choosePath(QString::fromStdString(mvk)));
    return ui->run(ui->openProjectAct(), script);
}

void TestWorkflowSafety::hostileProject_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("spot pattern") << "spot";
    QTest::newRow("template") << "template";
}

// A journal that names a file outside, links out of capturas/, results/ and repositorio/, two
// link loops and a FIFO under a photograph's name: the window says what it refused, searches,
// files the capture and clears the captures folder, and nothing outside changes.
void TestWorkflowSafety::hostileProject()
{
    QFETCH(QString, method);
    const std::string root = makeProject(method.toStdString());
    QVERIFY(!root.empty());
    const std::string outside = work() + "outside/";
    fs::create_directories(outside + "photos");
    fs::create_directories(outside + "lists");
    testutils::writeFile(outside + "photos/x.jpg", testutils::tinyJpeg());
    testutils::writeFile(outside + "photos/x_pr.jpg", testutils::tinyJpeg());
    testutils::writeFile(outside + "photos/x.bin", "not a record");
    testutils::writeFile(outside + "lists/a.scl", std::string(12, '\1'));
    testutils::writeFile(outside + "victim.txt", "the user's own file");
    const std::string repository = root + "/repositorio/";
    fs::create_directory_symlink(outside + "photos", root + "/capturas/linked");
    fs::create_directory_symlink(outside + "lists", root + "/results/linked");
    fs::create_directory_symlink(outside + "photos", repository + "Outsider");
    fs::create_directory_symlink("..", repository + "Kibo/up");
    fs::create_symlink("LoopB", repository + "LoopA");
    fs::create_symlink("LoopA", repository + "LoopB");
    QCOMPARE(::mkfifo((repository + "Kibo/x.jpg").c_str(), 0644), 0);
    const std::string journal = root + "/.filing-journal";
    testutils::writeFile(journal, "morvane-filing 1\nstate complete\ndrop " + outside +
                                      "victim.txt\n");
    const auto before = testutils::contentsUnder(outside);

    QString refused;
    DialogScript opening;
    opening.then("Open File", choosePath(QString::fromStdString(root + "/Lagoon.mvk")));
    opening.then("Interrupted filing", [&](QWidget* box) {
        refused = static_cast<QMessageBox*>(box)->text();
        acknowledge()(box);
    });
    QVERIFY(ui->run(ui->openProjectAct(), opening));
    QVERIFY2(refused.contains("nothing was done"), qPrintable(refused));
    QVERIFY(fs::exists(journal));
    fs::remove(journal); // as the user would, having checked it

    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchBatchAct(), none));
    QTRY_VERIFY_WITH_TIMEOUT(ui->resultsViewer() || ui->resultsViewerITM(), 30000);
    DialogScript match;
    match.then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(match));
    QVERIFY(fs::exists(repository + "Kibo/b.jpg"));
    QVERIFY(testutils::contentsUnder(outside) == before);

    // The captures folder cleared from the annotation window, as its button does.
    QVERIFY(runCli({"annotate", root, work() + "field/b.jpg", "--points", work() + "points.csv",
                    "--name", "c", "--allow-duplicate"}) == 0);
    DialogScript reopened;
    QVERIFY(openProject(root + "/Lagoon.mvk", reopened));
    QObject* annotation = ui->imageViewer() ? static_cast<QObject*>(ui->imageViewer())
                                            : static_cast<QObject*>(ui->imageViewerITM());
    QVERIFY(annotation);
    DialogScript sure;
    sure.then("Delete captures folder", clickButton("&Yes"));
    QTimer::singleShot(0, annotation, [annotation] {
        QMetaObject::invokeMethod(annotation, "slotClickedDeleteCap");
    });
    QVERIFY(completed(sure));
    QVERIFY(!fs::exists(root + "/capturas/c.jpg"));
    QVERIFY(testutils::contentsUnder(outside) == before);
    QVERIFY(fs::is_fifo(repository + "Kibo/x.jpg"));
}

// A read-only copy (a backup, a read-only share): the window says so once, shows the individuals
// and the statistics, and offers no action that would write into it.
void TestWorkflowSafety::readOnlyProject()
{
    const std::string root = makeProject("spot");
    QVERIFY(!root.empty());
    const std::string copy = work() + "backup/Lagoon";
    fs::create_directories(copy);
    bool mounted = false;
    if (::geteuid() == 0) {
        mounted = ::mount(root.c_str(), copy.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                  ::mount(nullptr, copy.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                          nullptr) == 0;
        if (!mounted)
            QSKIP("no right to make a read-only mount here");
    } else {
        fs::remove(copy);
        fs::copy(root, copy, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(copy))
            fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::remove);
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::remove);
    }
    const auto before = testutils::contentsUnder(copy);

    QString told;
    DialogScript opening;
    opening.then("Open File", choosePath(QString::fromStdString(copy + "/Lagoon.mvk")));
    opening.then("Read-only project", [&](QWidget* box) {
        told = static_cast<QMessageBox*>(box)->text();
        acknowledge()(box);
    });
    const bool opened = ui->run(ui->openProjectAct(), opening);
    if (mounted)
        ::umount2(copy.c_str(), MNT_DETACH);
    QVERIFY(opened);
    QVERIFY2(told.contains("is read-only"), qPrintable(told));
    QVERIFY(ui->individualsAct()->isEnabled());
    QVERIFY(!ui->searchBatchAct()->isEnabled());
    QVERIFY(ui->openBatchAct()->isEnabled());
    // The catalogue is only viewed: Edit → Undo Last Filing and the Individuals view's
    // corrections are off.
    QVERIFY(!ui->action("undoFilingAct")->isEnabled());
    ui->individualsAct()->trigger();
    auto* individuals = window->findChild<IndividualsView*>();
    QVERIFY(individuals);
    QVERIFY(!individuals->correctionsEnabled());
    QVERIFY(!individuals->trashButton()->isEnabled());
    QVERIFY(!mounted || testutils::contentsUnder(root) == before);
}

QTEST_MAIN(TestWorkflowSafety)
#include "tst_workflow_safety.moc"
