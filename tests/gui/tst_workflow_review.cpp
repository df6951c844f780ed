// Stepping through a review's candidates from the keyboard: Review → Previous and Next (Alt+Left,
// Alt+Right) do what a click on the row above or below does, in both methods. Every project is
// made with morvane-cli and reviewed through the window.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <QGraphicsPixmapItem>
#include <QGroupBox>
#include <QImage>
#include <QtTest>

#include "TestUtils.h"
#include "WorkflowDriver.h"
#include "spot/V3a.h"
#include "template/ITM.h"
#include "viewers/CandidateTable.h"
#include "viewers/SubQGraphicsScene.h"

using namespace workflow;

namespace {

// The individuals of the repository and the photograph each was filed from.
const std::map<QString, std::string> photographOf = {
    {"Individual1", "cheetah"}, {"Individual2", "tabby-cat"}, {"Individual3", "tiger"}};

QImage pixels(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

// The photograph a view shows, as it was decoded.
QImage shownImage(const SubQGraphicsView* view)
{
    if (view && view->getScene())
        for (QGraphicsItem* item : view->getScene()->items())
            if (auto* photo = dynamic_cast<QGraphicsPixmapItem*>(item))
                return pixels(photo->pixmap().toImage());
    return {};
}

} // namespace

class TestWorkflowReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keysStepThroughTheCandidates_data();
    void keysStepThroughTheCandidates();

private:
    std::unique_ptr<testutils::TempFolder> temp;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WorkflowDriver> ui;

    std::string work() const { return temp->path() + "/"; }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    // The project Lagoon with three individuals, one of each photograph, and a capture of the
    // cheetah waiting; opened in the window and searched, so that its review is shown.
    void reviewThreeCandidates(int method);
    // What the review shows: the table's current row, and whether the candidate's photograph,
    // the score box and the engine all follow that row.
    int currentRow() const;
    QString followsCurrentRow(int method) const;
    CandidateTable* table() const;
    SubQGraphicsView* candidatePhotograph(int method) const;
    int engineCandidate(int method) const;
    void press(Qt::Key key);
};

void TestWorkflowReview::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestWorkflowReview::init()
{
    temp = std::make_unique<testutils::TempFolder>();
    cwd = std::make_unique<WorkingDirectory>(q(temp->path()));
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<WorkflowDriver>(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWorkflowReview::cleanup()
{
    ui.reset();
    window.reset();
    cwd.reset();
    temp.reset();
}

void TestWorkflowReview::reviewThreeCandidates(int method)
{
    const std::string root = work() + "Lagoon";
    const std::string field = work() + "field/";
    std::filesystem::create_directories(field);
    QCOMPARE(runCli({"new", root, "--method", method == 0 ? "spot" : "template"}), 0);
    for (const auto& [individual, photo] : photographOf) {
        QVERIFY(writeDatedPhoto(PHOTOS_DIR "/" + photo + ".jpg", field + photo + ".jpg",
                                "2011:06:05 10:22:31"));
        QVERIFY(annotateWithCli(root, method, field + photo + ".jpg", cheetahPoints()));
        // A capture is filed once it was searched against the individuals known before it.
        if (individual != "Individual1")
            QCOMPARE(runCli({"search", root, photo}), 0);
        QCOMPARE(runCli({"file", root, photo, "--new", individual.toStdString()}), 0);
    }
    QVERIFY(
        writeDatedPhoto(PHOTOS_DIR "/cheetah.jpg", field + "cheetah2.jpg", "2012:06:05 10:22:31"));
    QVERIFY(annotateWithCli(root, method, field + "cheetah2.jpg", cheetahPoints()));

    DialogScript open;
    open.then("Open File", choosePath(q(root + "/Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), open));
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchBatchAct(), none));
    QVERIFY(ui->resultsViewer() || ui->resultsViewerITM());
    QCOMPARE(ui->candidateLines().size(), 3);
}

CandidateTable* TestWorkflowReview::table() const
{
    return ui->centralWidget()->findChild<CandidateTable*>(QStringLiteral("candidates"));
}

int TestWorkflowReview::currentRow() const
{
    CandidateTable* candidates = table();
    return candidates && candidates->currentItem()
               ? candidates->indexOfTopLevelItem(candidates->currentItem())
               : -1;
}

SubQGraphicsView* TestWorkflowReview::candidatePhotograph(int method) const
{
    // The template panel shows each region over its photograph; the spot-pattern panel shows
    // the capture, then the candidate.
    if (method == 1)
        return ui->centralWidget()->findChild<SubQGraphicsView*>(
            QStringLiteral("candidatePhotograph"));
    const auto views = ui->centralWidget()->findChildren<SubQGraphicsView*>();
    return views.size() == 2 ? views.at(1) : nullptr;
}

int TestWorkflowReview::engineCandidate(int method) const
{
    return method == 0 ? ui->v3aBridge()->getEngine()->currentCandidate
                       : ui->itmBridge()->getEngine()->currentCandidate;
}

QString TestWorkflowReview::followsCurrentRow(int method) const
{
    CandidateTable* candidates = table();
    const QTreeWidgetItem* row = candidates ? candidates->currentItem() : nullptr;
    if (!row)
        return "no row is current";
    const QString individual = row->text(CandidateTable::IndividualColumn);
    if (!photographOf.count(individual))
        return "the row names " + individual;
    const QImage expected =
        pixels(QImage(q(PHOTOS_DIR "/" + photographOf.at(individual) + ".jpg")));
    if (shownImage(candidatePhotograph(method)) != expected)
        return "the candidate shown is not the photograph of " + individual;
    const auto* score = ui->centralWidget()->findChild<QGroupBox*>();
    const QLabel* scoreLabel = score ? score->findChild<QLabel*>() : nullptr;
    if (!scoreLabel || scoreLabel->text() != row->text(CandidateTable::ScoreColumn))
        return "the score box reads " + (scoreLabel ? scoreLabel->text() : QString("nothing"));
    if (engineCandidate(method) != CandidateTable::candidateIndexOf(row).value_or(-2))
        return QString("the engine shows candidate %1").arg(engineCandidate(method));
    return {};
}

void TestWorkflowReview::press(Qt::Key key)
{
    // To the widget with the keyboard focus, as a user's key goes.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.get(), key, Qt::AltModifier);
    QTest::qWait(20);
}

void TestWorkflowReview::keysStepThroughTheCandidates_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("spot pattern") << 0;
    QTest::newRow("template") << 1;
}

// Alt+Right and Alt+Left move the review to the candidate below and above, with its photograph,
// score and the engine's choice; at either end they leave the review where it is.
void TestWorkflowReview::keysStepThroughTheCandidates()
{
    QFETCH(int, method);
    reviewThreeCandidates(method);
    if (QTest::currentTestFailed())
        return;
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QVERIFY(ui->nextAct()->isEnabled() && ui->previousAct()->isEnabled());
    QCOMPARE(currentRow(), 0);
    QCOMPARE(followsCurrentRow(method), QString());

    // Each key, then the row it leads to.
    const std::pair<Qt::Key, int> steps[] = {
        {Qt::Key_Left, 0}, {Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2},
        {Qt::Key_Left, 1}, {Qt::Key_Left, 0},  {Qt::Key_Left, 0}};
    int step = 0;
    for (const auto& [key, row] : steps) {
        press(key);
        QVERIFY2(
            currentRow() == row,
            qPrintable(QString("step %1: row %2, not %3").arg(step).arg(currentRow()).arg(row)));
        const QString wrong = followsCurrentRow(method);
        QVERIFY2(wrong.isEmpty(), qPrintable(QString("step %1: %2").arg(step).arg(wrong)));
        ++step;
    }
    QVERIFY(ui->resultsViewer() || ui->resultsViewerITM());

    // The table keeps its own arrow keys; with the keyboard in it the window's keys still step.
    table()->setFocus();
    QVERIFY(QTest::qWaitFor([this] { return table()->hasFocus(); }));
    press(Qt::Key_Right);
    QCOMPARE(currentRow(), 1);
    QCOMPARE(followsCurrentRow(method), QString());

    // Leaving the review for another photograph takes the keys away with it.
    const std::string photo = work() + "fresh/cheetah3.jpg";
    std::filesystem::create_directories(work() + "fresh");
    QVERIFY(writeDatedPhoto(PHOTOS_DIR "/cheetah.jpg", photo, "2013:06:05 10:22:31"));
    DialogScript leave;
    leave.then("Warning", clickButton("&Yes")).then("Open File", choosePath(q(photo)));
    QVERIFY(ui->run(ui->openAct(), leave));
    QVERIFY(!ui->resultsViewer() && !ui->resultsViewerITM());
    QVERIFY(!ui->nextAct()->isEnabled() && !ui->previousAct()->isEnabled());
}

QTEST_MAIN(TestWorkflowReview)
#include "tst_workflow_review.moc"
