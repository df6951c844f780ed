// The questions the window asks before work or photographs are lost: closing with points not
// saved, discarding a capture in a batch or a review, and two different photographs that would
// carry one name. Every project is made with morvane-cli and worked on through the window's own
// actions and keys.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QMessageBox>
#include <QPixmap>
#include <QtTest>

#include "TestUtils.h"
#include "WorkflowDriver.h"
#include "spot/V3a.h"
#include "template/ITM.h"

using namespace workflow;

namespace {

// What a message box showed, read from inside its event loop.
struct Box
{
    QString text;
    QString informative;
    QString defaultButton;
    QStringList enabledButtons;
    QMessageBox::StandardButtons standardButtons;
    QSize pixmap;
};

// Records box into shown, then answers it with then.
Answer readBox(Box& shown, Answer then)
{
    return [&shown, then](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            shown.text = box->text();
            shown.informative = box->informativeText();
            shown.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            for (QAbstractButton* button : box->buttons())
                if (button->isEnabled() && !button->text().endsWith("Details..."))
                    shown.enabledButtons << button->text();
            shown.standardButtons = box->standardButtons();
            shown.pixmap = box->iconPixmap().size();
        }
        then(dialog);
    };
}

// One of a message box's standard buttons.
Answer press(QMessageBox::StandardButton which)
{
    return [which](QWidget* dialog) {
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            if (QAbstractButton* button = box->button(which))
                button->click();
    };
}

// Return, as a user confirms a box with its default answer.
Answer pressReturn()
{
    return [](QWidget* dialog) { QTest::keyClick(dialog, Qt::Key_Return); };
}

} // namespace

class TestWorkflowQuestions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void closingWithPointsNotSavedAsks_data();
    void closingWithPointsNotSavedAsks();
    void discardInABatchAsksFirst_data();
    void discardInABatchAsksFirst();
    void discardInAReviewAsksFirst_data();
    void discardInAReviewAsksFirst();
    void namesakePhotographsAreShownAndKept_data();
    void namesakePhotographsAreShownAndKept();
    void samePhotographKeepsTheQuestion_data();
    void samePhotographKeepsTheQuestion();
    void photographInTheProjectAlreadyAsks_data();
    void photographInTheProjectAlreadyAsks();

private:
    std::unique_ptr<testutils::TempFolder> temp;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WorkflowDriver> ui;

    std::string work() const { return temp->path() + "/"; }
    std::string root() const { return work() + "Lagoon/"; }
    std::string captures() const { return root() + "capturas/"; }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    // The project Lagoon made by the command line, with Individual1 filed from the photograph
    // founder (field/<founder>.jpg, the cheetah), then opened in the window.
    void openProject(int method, const std::string& founder = "cheetah");
    // A dated copy of the cheetah photograph at path.
    static void cheetahAt(const std::string& path);
    // The photograph the engine has open, and whether the capture has a point placed.
    std::string shownPhotograph() const;
    bool pointPlaced() const;
    // Files of the captures folder whose name starts with sample.
    QStringList captureFiles(const std::string& sample) const;
    const FilesManager& files() const;
    void pressKeys(Qt::KeyboardModifiers modifiers, Qt::Key key, DialogScript& script);
};

void TestWorkflowQuestions::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestWorkflowQuestions::init()
{
    temp = std::make_unique<testutils::TempFolder>();
    cwd = std::make_unique<WorkingDirectory>(q(temp->path()));
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<WorkflowDriver>(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWorkflowQuestions::cleanup()
{
    ui.reset();
    window.reset();
    cwd.reset();
    temp.reset();
}

void TestWorkflowQuestions::cheetahAt(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QVERIFY(writeDatedPhoto(PHOTOS_DIR "/cheetah.jpg", path, "2011:06:05 10:22:31"));
}

void TestWorkflowQuestions::openProject(int method, const std::string& founder)
{
    const std::string photo = work() + "field/" + founder + ".jpg";
    cheetahAt(photo);
    QCOMPARE(runCli({"new", work() + "Lagoon", "--method", method == 0 ? "spot" : "template"}), 0);
    QVERIFY(annotateWithCli(work() + "Lagoon", method, photo, cheetahPoints()));
    QCOMPARE(runCli({"file", work() + "Lagoon", founder, "--new", "Individual1"}), 0);
}

std::string TestWorkflowQuestions::shownPhotograph() const
{
    return ui->v3aBridge() ? ui->v3aBridge()->getEngine()->imagePath
                           : ui->itmBridge()->getEngine()->imagePath;
}

bool TestWorkflowQuestions::pointPlaced() const
{
    if (ui->v3aBridge())
        return !ui->v3aBridge()->getEngine()->fp->isRef1Unset();
    return ui->itmBridge()->getEngine()->ref1Set;
}

QStringList TestWorkflowQuestions::captureFiles(const std::string& sample) const
{
    QStringList found;
    for (const QString& file : filesUnder(captures()))
        if (QFileInfo(file).fileName().startsWith(q(sample)))
            found << file;
    return found;
}

const FilesManager& TestWorkflowQuestions::files() const
{
    return ui->v3aBridge() ? ui->v3aBridge()->getEngine()->files
                           : ui->itmBridge()->getEngine()->files;
}

void TestWorkflowQuestions::pressKeys(Qt::KeyboardModifiers modifiers, Qt::Key key,
                                      DialogScript& script)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), key, modifiers);
    QVERIFY(completed(script));
}

void TestWorkflowQuestions::closingWithPointsNotSavedAsks_data()
{
    QTest::addColumn<int>("method");
    // How many of the photograph's points are clicked; saved: Save pressed before closing.
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("savedFirst");
    // The answer to the question, none when no question is expected.
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("stays");
    QTest::addColumn<bool>("saved");

    for (const int method : {0, 1}) {
        const int all = method == 0 ? 15 : 2;
        const char* kind = method == 0 ? "spot pattern" : "template";
        const int none = QMessageBox::NoButton;
        QTest::addRow("%s: nothing placed, no question", kind)
            << method << 0 << false << none << false << false;
        QTest::addRow("%s: saved before, no question", kind)
            << method << all << true << none << false << true;
        QTest::addRow("%s: cancelled, the window stays", kind)
            << method << all << false << int(QMessageBox::Cancel) << true << false;
        QTest::addRow("%s: discarded", kind)
            << method << all << false << int(QMessageBox::Discard) << false << false;
        QTest::addRow("%s: saved, then closed", kind)
            << method << all << false << int(QMessageBox::Save) << false << true;
        QTest::addRow("%s: save refused, the window stays", kind)
            << method << 1 << false << int(QMessageBox::Save) << true << false;
    }
}

// Closing the window with points placed and not saved asks Save, Discard or Cancel, as a desktop
// program does.
void TestWorkflowQuestions::closingWithPointsNotSavedAsks()
{
    QFETCH(int, method);
    QFETCH(int, points);
    QFETCH(bool, savedFirst);
    QFETCH(int, answer);
    QFETCH(bool, stays);
    QFETCH(bool, saved);

    openProject(method);
    DialogScript open;
    open.then("Open File", choosePath(q(root() + "Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), open));
    const std::string photo = work() + "fresh/cheetah3.jpg";
    cheetahAt(photo);
    DialogScript capture;
    capture.then("Open File", choosePath(q(photo)));
    QVERIFY(ui->run(ui->openAct(), capture));
    const std::vector<QPoint> clicked(cheetahPoints().begin(), cheetahPoints().begin() + points);
    QVERIFY(ui->clickAll(clicked));
    if (savedFirst) {
        DialogScript none;
        QVERIFY(ui->run(ui->saveAct(), none));
    }

    Box asked;
    DialogScript quit;
    if (answer != QMessageBox::NoButton)
        quit.then("Unsaved Points",
                  readBox(asked, press(static_cast<QMessageBox::StandardButton>(answer))));
    if (points == 1)
        quit.then(method == 0 ? "Not enough points" : "Not enough references", acknowledge());
    const bool closed = window->close();
    QVERIFY(completed(quit));
    QCOMPARE(closed, !stays);
    QCOMPARE(window->isVisible(), stays);
    if (answer != QMessageBox::NoButton) {
        QVERIFY2(asked.text.contains("cheetah3.jpg"), qPrintable(asked.text));
        QCOMPARE(asked.standardButtons,
                 QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    }
    // The photograph itself is never touched; the capture is saved only when asked.
    QVERIFY(std::filesystem::is_regular_file(photo));
    QCOMPARE(captureFiles("cheetah3").contains("cheetah3.jpg"), saved);
}

void TestWorkflowQuestions::discardInABatchAsksFirst_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("spot pattern") << 0;
    QTest::newRow("template") << 1;
}

// Ctrl+D in a batch asks before the photograph on screen is left with its points; No keeps it.
void TestWorkflowQuestions::discardInABatchAsksFirst()
{
    QFETCH(int, method);
    openProject(method);
    DialogScript open;
    open.then("Open File", choosePath(q(root() + "Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), open));
    const std::string batch = work() + "batch/";
    cheetahAt(batch + "a.jpg");
    cheetahAt(batch + "b.jpg");
    DialogScript folder;
    folder.then("Open Directory", choosePath(q(batch)));
    QVERIFY(ui->run(ui->openBatchAct(), folder));
    QCOMPARE(q(shownPhotograph()), q(batch + "a.jpg"));
    QVERIFY(ui->clickAll({cheetahPoints()[0], cheetahPoints()[1]}));

    Box kept;
    DialogScript no;
    no.then("Discard Sample", readBox(kept, press(QMessageBox::No)));
    pressKeys(Qt::ControlModifier, Qt::Key_D, no);
    QVERIFY2(kept.text.contains("a.jpg"), qPrintable(kept.text));
    QCOMPARE(kept.defaultButton, QString("&No"));
    QCOMPARE(q(shownPhotograph()), q(batch + "a.jpg"));
    QVERIFY(pointPlaced());

    DialogScript yes;
    yes.then("Discard Sample", press(QMessageBox::Yes));
    pressKeys(Qt::ControlModifier, Qt::Key_D, yes);
    QCOMPARE(q(shownPhotograph()), q(batch + "b.jpg"));
    QVERIFY(std::filesystem::is_regular_file(batch + "a.jpg"));
    QVERIFY(captureFiles("a").isEmpty());
}

void TestWorkflowQuestions::discardInAReviewAsksFirst_data()
{
    discardInABatchAsksFirst_data();
}

// Ctrl+Shift+D in a review deletes the capture's files only once the user has said yes.
void TestWorkflowQuestions::discardInAReviewAsksFirst()
{
    QFETCH(int, method);
    openProject(method);
    const std::string waiting = work() + "field/cheetah2.jpg";
    cheetahAt(waiting);
    QVERIFY(annotateWithCli(work() + "Lagoon", method, waiting, cheetahPoints()));
    DialogScript open;
    open.then("Open File", choosePath(q(root() + "Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), open));
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchBatchAct(), none));
    QVERIFY(ui->resultsViewer() || ui->resultsViewerITM());
    const QStringList before = captureFiles("cheetah2");
    QVERIFY(before.contains("cheetah2.jpg"));

    Box kept;
    DialogScript no;
    no.then("Discard Sample", readBox(kept, press(QMessageBox::No)));
    pressKeys(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_D, no);
    QVERIFY2(kept.text.contains("cheetah2"), qPrintable(kept.text));
    QCOMPARE(kept.defaultButton, QString("&No"));
    QCOMPARE(captureFiles("cheetah2"), before);
    QVERIFY(ui->resultsViewer() || ui->resultsViewerITM());

    DialogScript yes;
    yes.then("Discard Sample", press(QMessageBox::Yes)).then("Comparison Finished", acknowledge());
    pressKeys(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_D, yes);
    QCOMPARE(captureFiles("cheetah2"), QStringList());
    QVERIFY(std::filesystem::is_regular_file(waiting));
}

void TestWorkflowQuestions::namesakePhotographsAreShownAndKept_data()
{
    discardInABatchAsksFirst_data();
}

// Two cameras both name a photograph IMG_0002: the individual's first photograph and a later
// capture of it. Matching the capture shows both photographs and offers a new name by default;
// renamed to the name of a capture filed earlier in the same search and then replacing it, the
// search still has one row per sample, and the first photograph is still there.
void TestWorkflowQuestions::namesakePhotographsAreShownAndKept()
{
    QFETCH(int, method);
    openProject(method, "IMG_0002");
    const std::string first = work() + "field/IMG_0002.jpg";
    const std::string cameraA = work() + "cameraA/IMG_0001.jpg";
    const std::string cameraB = work() + "cameraB/IMG_0002.jpg";
    std::vector<QPoint> pointsA, pointsB;
    std::filesystem::create_directories(work() + "cameraA");
    std::filesystem::create_directories(work() + "cameraB");
    QVERIFY(writeSecondCapture(PHOTOS_DIR "/cheetah.jpg", cameraA, "2012:06:05 10:22:31", 8, 0.9,
                               QRect(60, 80, 900, 700), cheetahPoints(), pointsA));
    QVERIFY(writeSecondCapture(PHOTOS_DIR "/cheetah.jpg", cameraB, "2012:07:05 09:00:00", -5, 1.05,
                               QRect(100, 60, 900, 700), cheetahPoints(), pointsB));
    QVERIFY(annotateWithCli(work() + "Lagoon", method, cameraA, pointsA));
    QVERIFY(annotateWithCli(work() + "Lagoon", method, cameraB, pointsB));
    const std::string firstBytes = testutils::readFile(first);
    const std::string bBytes = testutils::readFile(cameraB);
    QVERIFY(firstBytes != bBytes);

    DialogScript open;
    open.then("Open File", choosePath(q(root() + "Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), open));
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchBatchAct(), none));
    const auto shown = [this] {
        for (auto* label : ui->centralWidget()->findChildren<QLabel*>())
            if (label->text().startsWith("Sample: "))
                return label->text().mid(8);
        return QString();
    };
    QCOMPARE(shown(), QString("IMG_0001.jpg"));
    DialogScript matchA;
    ui->panelButton("Match")->click();
    QVERIFY(completed(matchA));
    const std::string individual = root() + "repositorio/Individual1/";
    QVERIFY(std::filesystem::is_regular_file(individual + "IMG_0001.jpg"));
    QCOMPARE(shown().left(8), QString("IMG_0002"));

    Box clash, again;
    DialogScript matchB;
    matchB.then("Warning: Rename Sample", readBox(clash, pressReturn()))
        .then("New name", typeText("IMG_0001"))
        .then("Warning: Rename Sample", readBox(again, clickButton("Replace")))
        .then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(matchB));

    // The question says the photographs differ and shows both; a new name is the default.
    QVERIFY2(clash.informative.contains("different photographs"), qPrintable(clash.informative));
    QVERIFY2(clash.informative.contains(q(individual + "IMG_0002.jpg")),
             qPrintable(clash.informative));
    QCOMPARE(clash.defaultButton, QString("Rename"));
    QCOMPARE(clash.enabledButtons, QStringList({"Replace", "Rename", "Cancel"}));
    QVERIFY(clash.pixmap.width() > clash.pixmap.height() && clash.pixmap.height() > 0);
    QVERIFY2(again.informative.contains(q(individual + "IMG_0001.jpg")),
             qPrintable(again.informative));

    // The first photograph of the individual is untouched; the capture of camera B replaced
    // the one of camera A, which the user was shown.
    QCOMPARE(testutils::readFile(individual + "IMG_0002.jpg"), firstBytes);
    QCOMPARE(testutils::readFile(individual + "IMG_0001.jpg"), bBytes);
    for (const QString& file : filesUnder(root() + "repositorio/"))
        QVERIFY2(!file.endsWith(".replaced"), qPrintable(file));
    const QStringList rows = QString::fromStdString(testutils::readFile(files().resultsCsv))
                                 .split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0), QString("CAPTURE IMG,DDBB IMG"));
    QVERIFY2(rows.at(1).startsWith("IMG_0001,Individual1,"), qPrintable(rows.join(" | ")));
}

void TestWorkflowQuestions::samePhotographKeepsTheQuestion_data()
{
    discardInABatchAsksFirst_data();
}

// The very photograph already filed, searched again: the question is the usual one, and
// Replace leaves one photograph and one row.
void TestWorkflowQuestions::samePhotographKeepsTheQuestion()
{
    QFETCH(int, method);
    openProject(method, "IMG_0002");
    const std::string first = work() + "field/IMG_0002.jpg";
    QVERIFY(annotateWithCli(work() + "Lagoon", method, first, cheetahPoints()));
    DialogScript open;
    open.then("Open File", choosePath(q(root() + "Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), open));
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchBatchAct(), none));

    Box asked;
    DialogScript match;
    match.then("Warning: Rename Sample", readBox(asked, clickButton("Replace")))
        .then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(match));
    QCOMPARE(asked.text, QString("This sample already exists in the project.\nYo can remane the "
                                 "sample or replace it."));
    QCOMPARE(asked.informative, QString());
    QVERIFY(asked.pixmap.isEmpty() || asked.pixmap.width() <= 64);
    QCOMPARE(asked.enabledButtons, QStringList({"Replace", "Rename", "Cancel"}));

    const std::string individual = root() + "repositorio/Individual1/";
    QCOMPARE(testutils::readFile(individual + "IMG_0002.jpg"), testutils::readFile(first));
    const QStringList rows = QString::fromStdString(testutils::readFile(files().resultsCsv))
                                 .split('\n', Qt::SkipEmptyParts);
    QCOMPARE(rows.size(), 2);
    QVERIFY2(rows.at(1).startsWith("IMG_0002,Individual1,"), qPrintable(rows.join(" | ")));
}

void TestWorkflowQuestions::photographInTheProjectAlreadyAsks_data()
{
    discardInABatchAsksFirst_data();
}

// The cheetah's photograph again, with another date (the same pixels in other bytes): Save asks
// whether to save it although the repository holds it, and saves only on Yes; matching it in a
// later session asks again before it is filed.
void TestWorkflowQuestions::photographInTheProjectAlreadyAsks()
{
    QFETCH(int, method);
    openProject(method);
    const std::string photo = work() + "again/copy.jpg";
    std::filesystem::create_directories(work() + "again");
    QVERIFY(writeDatedPhoto(PHOTOS_DIR "/cheetah.jpg", photo, "2013:01:02 08:00:00"));
    QVERIFY(testutils::readFile(photo) != testutils::readFile(work() + "field/cheetah.jpg"));
    DialogScript open;
    open.then("Open File", choosePath(q(root() + "Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), open));
    DialogScript capture;
    capture.then("Open File", choosePath(q(photo)));
    QVERIFY(ui->run(ui->openAct(), capture));
    const std::size_t points = method == 0 ? cheetahPoints().size() : 2;
    QVERIFY(ui->clickAll({cheetahPoints().begin(), cheetahPoints().begin() + points}));

    Box asked;
    DialogScript no;
    no.then("Duplicate photograph", readBox(asked, press(QMessageBox::No)));
    QVERIFY(ui->run(ui->saveAct(), no));
    QCOMPARE(asked.text, QString("This photograph is already in the repository as "
                                 "Individual1/cheetah.jpg.\nSave it all the same?"));
    QCOMPARE(asked.defaultButton, QString("&No"));
    QCOMPARE(captureFiles("copy"), QStringList());

    DialogScript yes;
    yes.then("Duplicate photograph", press(QMessageBox::Yes));
    QVERIFY(ui->run(ui->saveAct(), yes));
    QVERIFY(captureFiles("copy").contains("copy.jpg"));

    // Another session of the window: the capture waits, and filing it asks.
    DialogScript reopen;
    reopen.then("Open File", choosePath(q(root() + "Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), reopen));
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchBatchAct(), none));
    QVERIFY(ui->resultsViewer() || ui->resultsViewerITM());
    Box filing;
    DialogScript keep;
    keep.then("Duplicate photograph", readBox(filing, press(QMessageBox::No)));
    ui->panelButton("Match")->click();
    QVERIFY(completed(keep));
    QVERIFY2(filing.text.endsWith("Individual1/cheetah.jpg.\nFile it all the same?"),
             qPrintable(filing.text));
    QVERIFY(captureFiles("copy").contains("copy.jpg"));
    QVERIFY(ui->resultsViewer() || ui->resultsViewerITM());
    const std::string individual = root() + "repositorio/Individual1/";
    QVERIFY(!std::filesystem::exists(individual + "copy.jpg"));

    DialogScript file;
    file.then("Duplicate photograph", press(QMessageBox::Yes))
        .then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(file));
    QVERIFY(std::filesystem::is_regular_file(individual + "copy.jpg"));
    QVERIFY(!captureFiles("copy").contains("copy.jpg"));
}

QTEST_MAIN(TestWorkflowQuestions)
#include "tst_workflow_questions.moc"
