// A spot-pattern project from start to finish, through the main window's actions and dialogs:
// the first individuals filed from a batch, a capture searched, reviewed and matched, a batch
// searched with its progress bar and reviewed capture by capture, and a search restricted by the
// samples' features through the knowledge base.

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QSemaphore>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QElapsedTimer>
#include <QThread>
#include <QDir>
#include <sstream>

#include "app/cli/CommandLine.h"
#include "storage/ResultsListFile.h"
#include <QtTest>

#include "SyntheticSpots.h"
#include "TestUtils.h"
#include "WorkflowDriver.h"
#include "kb/Multichar.h"
#include "spot/V3a.h"
#include "viewers/TreeViewer.h"

using namespace workflow;

namespace {

// Each photograph with its clicks: left, right and bottom references, then twelve spots.
const std::map<std::string, Photo>& photos()
{
    static const std::map<std::string, Photo> all = {
        {"cheetah",
         {PHOTOS_DIR "/cheetah.jpg",
          "2011:06:05 10:22:31",
          {{330, 300},
           {720, 300},
           {520, 420},
           {380, 320},
           {420, 280},
           {460, 330},
           {500, 270},
           {540, 310},
           {580, 260},
           {620, 300},
           {660, 250},
           {700, 330},
           {450, 380},
           {560, 360},
           {640, 400}}}},
        {"tiger",
         {PHOTOS_DIR "/tiger.jpg",
          "2010:01:02 08:15:00",
          {{650, 250},
           {900, 330},
           {760, 470},
           {680, 280},
           {700, 330},
           {720, 380},
           {742, 262},
           {770, 300},
           {790, 350},
           {810, 400},
           {830, 290},
           {850, 340},
           {870, 390},
           {690, 420},
           {820, 440}}}},
        {"tabby-cat",
         {PHOTOS_DIR "/tabby-cat.jpg",
          "2009:03:04 17:45:10",
          {{300, 250},
           {700, 250},
           {500, 450},
           {350, 300},
           {400, 282},
           {452, 322},
           {500, 290},
           {550, 330},
           {600, 300},
           {650, 340},
           {380, 380},
           {430, 400},
           {560, 400},
           {610, 420},
           {480, 360}}}},
    };
    return all;
}

} // namespace

class TestWorkflowSpot : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void newProjectAndFirstIndividuals();
    void singleCaptureSearchedReviewedAndMatched();
    void conflictingNameAnsweredBeforeTheSearch_data();
    void conflictingNameAnsweredBeforeTheSearch();
    void firstIndividualNotNamed_data();
    void firstIndividualNotNamed();
    void batchSearchedWithProgressAndReviewed();
    void searchWithMulticharAfterUpdatingTheDatabase();
    void searchWithMulticharWithoutTheTools();
    void closingDuringASearchAsksAndStopsIt();
    void cancelledBatchSearch_data();
    void cancelledBatchSearch();
    void commandLineWritesWhatTheWindowWrites();
    void unreadableSampleNamedWithTheReview();
    void filesBesideThePhotograph();
    void proposedSpotsAcceptedFromTheMenu();

private:
    std::unique_ptr<testutils::TempFolder> temp;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WorkflowDriver> ui;
    void saveSecondBatch(const std::vector<std::string>& order);
    // Where each second capture's points land in it.
    std::map<std::string, std::vector<QPoint>> secondPoints;
    // The sex ticked in the Features tab before each first photograph is saved (none: the
    // schema's default, Unknown).
    std::map<std::string, QString> sexOf;

    std::string root() const { return temp->path() + "/ProyectosV3a/Lagoon/"; }
    std::string repository() const { return root() + "repositorio/"; }
    std::string captures() const { return root() + "capturas/"; }
    std::string logs() const { return root() + "results/logs/"; }
    std::string firstBatch() const { return temp->path() + "/field/first/"; }
    std::string secondBatch() const { return temp->path() + "/field/second/"; }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    V3a* engine() const { return ui->v3aBridge()->getEngine(); }
    std::string shownImage() const { return baseName(engine()->imagePath); }

    void createProject();
    void fileFirstIndividuals();
    void annotateShownImage(const std::vector<QPoint>& points);
    void tickFeature(const QString& feature, const QString& value);
    void openSecondCheetah();
    // The second captures' names: cheetah2, tabby-cat2, tiger2.
    static std::string secondOf(const std::string& name) { return name + "2"; }
    void reviewMatching(const std::vector<std::string>& order, int total);
};

void TestWorkflowSpot::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestWorkflowSpot::init()
{
    temp = std::make_unique<testutils::TempFolder>();
    QVERIFY(writeFieldPhotos(photos(), firstBatch(), secondBatch(), secondPoints));
    cwd = std::make_unique<WorkingDirectory>(q(temp->path()));
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<WorkflowDriver>(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWorkflowSpot::cleanup()
{
    sexOf.clear();
    ui.reset();
    window.reset();
    cwd.reset();
    temp.reset();
}

void TestWorkflowSpot::createProject()
{
    DialogScript script;
    script.then("New Project", fillNewProject("Lagoon", 0));
    QVERIFY(ui->run(ui->newProjectAct(), script));
    QVERIFY(ui->v3aBridge() && ui->imageViewer());
    QVERIFY(!ui->itmBridge());
}

void TestWorkflowSpot::annotateShownImage(const std::vector<QPoint>& points)
{
    QTest::qWait(1);
    QVERIFY(ui->clickAll(points));
    const FingerPrint* fp = engine()->fp.get();
    QVERIFY(fp);
    QCOMPARE(fp->npoints, 12);
    QVERIFY(!fp->isRef1Unset() && !fp->isRef2Unset() && !fp->isRef3Unset());
    QVERIFY(std::abs(fp->ref1.x - points[0].x()) <= 1 && std::abs(fp->ref1.y - points[0].y()) <= 1);
    QVERIFY(std::abs(fp->ref3.x - points[2].x()) <= 1 && std::abs(fp->ref3.y - points[2].y()) <= 1);
}

// Ticks value in the Features tab of the photograph shown, as a click on its check box does.
void TestWorkflowSpot::tickFeature(const QString& feature, const QString& value)
{
    auto* tree = ui->centralWidget()->findChild<TreeViewer*>();
    QVERIFY(tree && tree->getModel());
    const auto features = tree->getModel()->findItems(feature);
    QCOMPARE(features.size(), 1);
    for (int row = 0; row < features.front()->rowCount(); ++row)
        if (features.front()->child(row)->text() == value) {
            features.front()->child(row)->setCheckState(Qt::Checked);
            return;
        }
    QFAIL(qPrintable("no value " + value + " for " + feature));
}

// New project, then a batch of three photographs on the empty repository: each one saved with
// Save and Next is filed as a new individual through the first-individual dialog.
void TestWorkflowSpot::fileFirstIndividuals()
{
    if (!ui->v3aBridge())
        createProject();
    DialogScript open;
    open.then("Open Directory", choosePath(q(firstBatch().substr(0, firstBatch().size() - 1))));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    QVERIFY(ui->batchOnEmptyRepository());
    QVERIFY(!ui->saveAct()->isEnabled());
    QVERIFY(ui->saveNextAct()->isEnabled() && ui->discardAct()->isEnabled());

    int k = 0;
    for (const std::string name : {"cheetah", "tabby-cat", "tiger"}) {
        QCOMPARE(q(shownImage()), q(name));
        QVERIFY(window->windowTitle().endsWith(q(firstBatch() + name + ".jpg")));
        annotateShownImage(photos().at(name).points);
        if (sexOf.count(name))
            tickFeature("Sex", sexOf.at(name));
        if (QTest::currentTestFailed())
            return;
        Shown offered;
        DialogScript save;
        save.then("New Individual", record(offered, typeText(q(individualOf.at(name)))));
        if (++k == 3)
            save.then("Batch finished", acknowledge());
        QVERIFY(ui->run(ui->saveNextAct(), save));
        QCOMPARE(offered.initial, q("Individual" + std::to_string(k)));
        QCOMPARE(offered.label,
                 QString("You are going to insert a new individual in the repository. \n Name:"));
        const std::string folder = repository() + individualOf.at(name) + "/";
        QVERIFY(std::filesystem::is_regular_file(folder + name + ".fgp"));
        QVERIFY(std::filesystem::is_regular_file(folder + name + ".jpg"));
        QVERIFY(std::filesystem::is_regular_file(folder + name + ".xml"));
        // Filing hands the sample to the knowledge base in the background; the tests go on
        // once the store holds it.
        if (engine()->multichar)
            testutils::waitUntilEnded(engine()->multichar->addPid);
    }
    QVERIFY(ui->v3aBridge()->isCapturesEmpty());
    // The batch is over and the repository has samples: single captures may be opened.
    QVERIFY(ui->openAct()->isEnabled());
}

void TestWorkflowSpot::newProjectAndFirstIndividuals()
{
    createProject();
    QVERIFY(std::filesystem::is_regular_file(root() + "Lagoon.mvk"));
    QCOMPARE(window->windowTitle(), QString("TELVO - Automatic Morvane   | Project: Lagoon  "));
    QVERIFY(!ui->openAct()->isEnabled());
    QVERIFY(ui->openBatchAct()->isEnabled());
    QVERIFY(ui->updateDDBBAct()->isEnabled());
    QVERIFY(ui->annotationView());
    // A new user is told where to start.
    QVERIFY(window->statusBar()->currentMessage().contains("Open Batch"));

    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    // The histories list the three new individuals with their photographs' dates.
    Rows chains, dates, both;
    for (const auto& [name, individual] : individualOf) {
        chains[individual] = {name};
        dates[individual] = {dayOf(photos().at(name).date)};
        both[individual] = {dayOf(photos().at(name).date) + "," + name};
    }
    QCOMPARE(historyRows(logs() + "Chains.csv", "INDIVIDUAL NAME,SAMPLES,", 1), chains);
    QCOMPARE(historyRows(logs() + "Dates.csv", "INDIVIDUAL NAME,DATES,", 1), dates);
    QCOMPARE(historyRows(logs() + "DatesAndChains.csv", "INDIVIDUAL NAME,DATE,NAME,", 2), both);
    QCOMPARE(resultsRows(root() + "results/"),
             QStringList({"cheetah,Individual1, ,NO", "tabby-cat,Individual2, ,NO",
                          "tiger,Individual3, ,NO"}));
}

void TestWorkflowSpot::openSecondCheetah()
{
    DialogScript open;
    open.then("Open File", choosePath(q(secondBatch() + "cheetah2.jpg")));
    QVERIFY(ui->run(ui->openAct(), open));
}

void TestWorkflowSpot::singleCaptureSearchedReviewedAndMatched()
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    const std::string capture = secondBatch() + "cheetah2.jpg";
    openSecondCheetah();
    QCOMPARE(ui->defaultPath(), q(secondBatch().substr(0, secondBatch().size() - 1)));
    QCOMPARE(window->windowTitle(), q("TELVO - Automatic Morvane   | Project: Lagoon  " + capture));
    QVERIFY(ui->saveAct()->isEnabled() && ui->searchAct()->isEnabled());
    annotateShownImage(secondPoints.at("cheetah"));

    // The window's Edit menu reaches the sample through the bridge: a stray spot, undone and
    // redone and deleted, leaves the twelve spots clicked. The zoom box shows the fitted size.
    QVERIFY(!ui->redoAct()->isEnabled() && ui->undoAct()->isEnabled());
    const QPoint stray = secondPoints.at("cheetah").back() + QPoint(25, 25);
    QVERIFY(ui->clickAll({stray}));
    QCOMPARE(engine()->fp->npoints, 13);
    ui->undoAct()->trigger();
    QCOMPARE(engine()->fp->npoints, 12);
    QVERIFY(ui->redoAct()->isEnabled());
    ui->redoAct()->trigger();
    QCOMPARE(engine()->fp->npoints, 13);
    ui->deletePointAct()->trigger();
    QCOMPARE(engine()->fp->npoints, 12);
    ui->fitToWindowAct()->trigger();
    auto* view = ui->centralWidget()->findChild<SubQGraphicsView*>();
    QVERIFY(view);
    QCOMPARE(ui->sizeSpinBox()->value(), static_cast<int>(view->getFactor() * 100));

    // Search Capture saves the capture, then searches on the bridge's thread.
    DialogScript none;
    QVERIFY(ui->run(ui->searchAct(), none));
    QVERIFY(std::filesystem::is_regular_file(captures() + "cheetah2.fgp"));
    QTRY_VERIFY_WITH_TIMEOUT(ui->resultsViewer(), 30000);
    QVERIFY(!ui->imageViewer());
    QCOMPARE(window->windowTitle(), QString("TELVO - Automatic Morvane   | Project: Lagoon  "));
    // The zoom commands and the zoom box work on the two photographs of the review.
    QVERIFY(ui->zoomInAct()->isEnabled() && ui->sizeSpinBox()->isEnabled());
    QVERIFY(ui->matchAct()->isEnabled() && !ui->undoAct()->isEnabled());
    const int framed = ui->sizeSpinBox()->value();
    ui->zoomInAct()->trigger();
    QVERIFY(ui->sizeSpinBox()->value() > framed);
    ui->fitToWindowAct()->trigger();
    QCOMPARE(ui->sizeSpinBox()->value(), framed);
    QVERIFY(ui->nextAct()->isEnabled() && ui->previousAct()->isEnabled());
    QVERIFY(!ui->searchBatchAct()->isEnabled() && !ui->updateDDBBAct()->isEnabled());

    const QStringList lines = ui->candidateLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.front().startsWith("1 - ") && lines.front().endsWith("\tIndividual1"),
             qPrintable(lines.join(" | ")));

    // Opening another capture now would abandon the review: "No" keeps it.
    DialogScript keep;
    keep.then("Warning", clickButton("&No"));
    QVERIFY(ui->run(ui->openAct(), keep));
    QVERIFY(ui->resultsViewer());

    DialogScript match;
    match.then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(match));
    QVERIFY(!ui->resultsViewer());
    QTRY_VERIFY(ui->centralWidget()->findChildren<SubQGraphicsView*>().isEmpty());
    QVERIFY(!ui->centralWidget()->layout());
    QVERIFY(!ui->nextAct()->isEnabled() && !ui->previousAct()->isEnabled());
    QVERIFY(!ui->multicharToolAct()->isChecked());
    QVERIFY(window->statusBar()->currentMessage().startsWith("Review finished."));

    QVERIFY(std::filesystem::is_regular_file(repository() + "Individual1/cheetah2.fgp"));
    QVERIFY(std::filesystem::is_regular_file(repository() + "Individual1/cheetah2.jpg"));
    QVERIFY(std::filesystem::is_empty(captures()));
    QCOMPARE(q(testutils::readFile(engine()->files.resultsCsv)),
             QString("CAPTURE IMG,DDBB IMG\ncheetah2,Individual1,Individual1,SI\n"));
    const std::string cheetahDay = dayOf(photos().at("cheetah").date);
    const std::string secondDay = "05/06/2012";
    QCOMPARE(historyRows(logs() + "Chains.csv", "INDIVIDUAL NAME,SAMPLES,", 1),
             (Rows{{"Individual1", {"cheetah", "cheetah2"}},
                   {"Individual2", {"tabby-cat"}},
                   {"Individual3", {"tiger"}}}));
    QCOMPARE(historyRows(logs() + "Dates.csv", "INDIVIDUAL NAME,DATES,", 1),
             (Rows{{"Individual1", {cheetahDay, secondDay}},
                   {"Individual2", {"04/03/2009"}},
                   {"Individual3", {"02/01/2010"}}}));
    QCOMPARE(historyRows(logs() + "DatesAndChains.csv", "INDIVIDUAL NAME,DATE,NAME,", 2),
             (Rows{{"Individual1", {cheetahDay + ",cheetah", secondDay + ",cheetah2"}},
                   {"Individual2", {"04/03/2009,tabby-cat"}},
                   {"Individual3", {"02/01/2010,tiger"}}}));
}

void TestWorkflowSpot::conflictingNameAnsweredBeforeTheSearch_data()
{
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QString>("sample"); // empty: nothing saved, no search

    const QString waiting = "cheetah2";
    const QString longName = "cheetah-seen-again-near-the-river-crossing";
    QTest::newRow("name taken, renamed: the search runs")
        << waiting << "Rename" << QStringList{"Replace", "Rename", "Cancel"} << "Lagoon2";
    QTest::newRow("name taken, replaced: the search runs")
        << waiting << "Replace" << QStringList{"Replace", "Rename", "Cancel"} << "cheetah2";
    QTest::newRow("name taken, cancelled: no search")
        << waiting << "Cancel" << QStringList{"Replace", "Rename", "Cancel"} << "";
    // Replace is offered only where there is something to replace.
    QTest::newRow("name too long, renamed")
        << longName << "Rename" << QStringList{"Rename", "Cancel"} << "Lagoon2";
}

// Search Capture saves first: a name that cannot be used is asked about, and the search runs
// only once the capture is saved.
void TestWorkflowSpot::conflictingNameAnsweredBeforeTheSearch()
{
    QFETCH(QString, photo);
    QFETCH(QString, answer);
    QFETCH(QStringList, enabled);
    QFETCH(QString, sample);

    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    // An earlier photograph of the same name waits in the captures folder.
    QVERIFY(testutils::writeFile(captures() + "cheetah2.jpg", testutils::tinyJpeg()));
    const std::string path = secondBatch() + photo.toStdString() + ".jpg";
    if (photo != "cheetah2")
        std::filesystem::copy_file(secondBatch() + "cheetah2.jpg", path);
    DialogScript open;
    open.then("Open File", choosePath(q(path)));
    QVERIFY(ui->run(ui->openAct(), open));
    annotateShownImage(secondPoints.at("cheetah"));
    if (QTest::currentTestFailed())
        return;

    Shown conflict, asked;
    DialogScript search;
    search.then("Warning: Rename Sample", record(conflict, clickButton(answer)));
    if (answer == "Rename")
        search.then("Rename image", record(asked, typeText("Lagoon2")));
    QVERIFY(ui->run(ui->searchAct(), search));
    QCOMPARE(conflict.text, QString("This sample already exists in the project.\nYo can remane "
                                    "the sample or replace it."));
    QCOMPARE(conflict.enabledButtons, enabled);
    // The photograph waiting under that name is another one: both are shown, Rename first.
    if (photo == "cheetah2") {
        QVERIFY2(conflict.informative.contains("different photographs"),
                 qPrintable(conflict.informative));
        QCOMPARE(conflict.defaultButton, QString("Rename"));
    }

    if (sample.isEmpty()) {
        // Nothing was saved or searched: the user goes on with the capture.
        QTest::qWait(50);
        QVERIFY(!ui->v3aBridge()->searchRunning());
        QVERIFY(ui->imageViewer() && !ui->resultsViewer());
        QVERIFY(ui->saveAct()->isEnabled() && ui->searchAct()->isEnabled());
        QVERIFY(!std::filesystem::exists(captures() + "cheetah2.fgp"));
        return;
    }
    if (answer == "Rename") {
        QCOMPARE(asked.label, QString("Enter new name:"));
        QCOMPARE(asked.initial, QString());
    }
    QTRY_VERIFY_WITH_TIMEOUT(ui->resultsViewer(), 30000);
    QVERIFY(ui->candidateLines().front().endsWith("\tIndividual1"));
    DialogScript match;
    match.then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(match));
    const std::string name = sample.toStdString();
    QVERIFY(std::filesystem::is_regular_file(repository() + "Individual1/" + name + ".fgp"));
    QCOMPARE(q(testutils::readFile(engine()->files.resultsCsv)),
             "CAPTURE IMG,DDBB IMG\n" + sample + ",Individual1,Individual1,SI\n");
    if (answer == "Rename")
        QVERIFY(testutils::readFile(engine()->files.renameCsv)
                    .find(photo.toStdString() + ",Lagoon2\n") != std::string::npos);
}

void TestWorkflowSpot::firstIndividualNotNamed_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("text");
    QTest::newRow("cancelled") << "Cancel"
                               << "Orca";
    QTest::newRow("left empty") << "OK"
                                << "";
}

// Without a name nothing is filed: the capture waits in the captures folder and the batch stays
// on its photograph.
void TestWorkflowSpot::firstIndividualNotNamed()
{
    QFETCH(QString, button);
    QFETCH(QString, text);

    createProject();
    DialogScript open;
    open.then("Open Directory", choosePath(q(firstBatch())));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    annotateShownImage(photos().at("cheetah").points);
    DialogScript save;
    save.then("New Individual", [button, text](QWidget* dialog) {
        qobject_cast<QInputDialog*>(dialog)->setTextValue(text);
        clickButton(button)(dialog);
    });
    QVERIFY(ui->run(ui->saveNextAct(), save));
    QVERIFY(ui->v3aBridge()->isRepositoryEmpty());
    QVERIFY(std::filesystem::is_regular_file(captures() + "cheetah.fgp"));
    QCOMPARE(q(shownImage()), QString("cheetah"));
}

// Matches the capture shown with its first candidate, which must be its own individual, for
// each capture of the review in turn.
void TestWorkflowSpot::reviewMatching(const std::vector<std::string>& order, int total)
{
    for (std::size_t k = 0; k < order.size(); ++k) {
        QLabel* sample = nullptr;
        QLabel* counter = nullptr;
        for (auto* label : ui->centralWidget()->findChildren<QLabel*>()) {
            if (label->text().startsWith("Sample: "))
                sample = label;
            if (label->text().startsWith("Comparison "))
                counter = label;
        }
        QVERIFY(sample && counter);
        const QString shown = sample->text().mid(8);
        QCOMPARE(counter->text(), QString("Comparison %1 of %2").arg(k + 1).arg(total));
        const std::string name = baseName(shown.toStdString());
        QCOMPARE(q(name), q(order[k]));
        const std::string animal = name.substr(0, name.size() - 1);
        const QStringList lines = ui->candidateLines();
        QVERIFY2(lines.front().endsWith(q("\t" + individualOf.at(animal))),
                 qPrintable(lines.join(" | ")));

        DialogScript match;
        if (k + 1 == order.size())
            match.then("Comparison Finished", acknowledge());
        ui->panelButton("Match")->click();
        QVERIFY(completed(match));
    }
}

void TestWorkflowSpot::saveSecondBatch(const std::vector<std::string>& order)
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    DialogScript open;
    open.then("Open Directory", choosePath(q(secondBatch().substr(0, secondBatch().size() - 1))));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    QVERIFY(!ui->batchOnEmptyRepository());
    QVERIFY(ui->saveAct()->isEnabled() && ui->saveNextAct()->isEnabled());
    QVERIFY(!ui->searchAct()->isEnabled());

    for (const std::string& name : order) {
        QCOMPARE(q(shownImage()), q(name));
        annotateShownImage(secondPoints.at(name.substr(0, name.size() - 1)));
        DialogScript save;
        if (name == order.back())
            save.then("Batch finished", acknowledge());
        QVERIFY(ui->run(ui->saveNextAct(), save));
    }
    QCOMPARE(ui->v3aBridge()->getCapturesFiles().cnt, 3);
    QVERIFY(ui->searchBatchAct()->isEnabled());
}

void TestWorkflowSpot::batchSearchedWithProgressAndReviewed()
{
    const std::vector<std::string> order = {"cheetah2", "tabby-cat2", "tiger2"};
    saveSecondBatch(order);
    if (QTest::currentTestFailed())
        return;

    // The search thread waits at its start until the window has shown the bar, as a responsive
    // window does, so that every step of the bar is seen.
    QList<int> values;
    bool disabledWhileSearching = false;
    QSemaphore barShown;
    V3aGUIBridge* bridge = ui->v3aBridge();
    connect(bridge, &V3aGUIBridge::totalSearchComparison, this, [&](int total) {
        QCOMPARE(total, 3);
        // Read while the search thread is held at its start: once it runs on, the end of the
        // search may already have enabled the actions again.
        disabledWhileSearching =
            !ui->newProjectAct()->isEnabled() && !ui->openBatchAct()->isEnabled();
        QProgressBar* bar = ui->progressDialog() ? ui->progressDialog()->progressBar() : nullptr;
        if (bar) {
            values << bar->value();
            connect(bar, &QProgressBar::valueChanged, this, [&](int v) { values << v; });
            QCOMPARE(bar->parentWidget(), ui->centralWidget());
            QVERIFY(bar->isVisible());
        }
        barShown.release();
    });
    connect(
        bridge, &V3aGUIBridge::totalSearchComparison, this,
        [&](int) { barShown.tryAcquire(1, 10000); }, Qt::DirectConnection);

    DialogScript none;
    QVERIFY(ui->run(ui->searchBatchAct(), none));
    QTRY_VERIFY_WITH_TIMEOUT(ui->resultsViewer(), 30000);
    QVERIFY(disabledWhileSearching);
    QCOMPARE(values, QList<int>({0, 33, 66, 100}));
    QVERIFY(!ui->progressDialog());
    QVERIFY(ui->centralWidget()->findChildren<QProgressBar*>().isEmpty());

    reviewMatching(order, 3);
    QVERIFY(!ui->resultsViewer());
    QVERIFY(std::filesystem::is_empty(captures()));
    QCOMPARE(q(testutils::readFile(engine()->files.resultsCsv)),
             QString("CAPTURE IMG,DDBB IMG\ncheetah2,Individual1,Individual1,SI\n"
                     "tabby-cat2,Individual2,Individual2,SI\ntiger2,Individual3,Individual3,SI\n"));
    QCOMPARE(historyRows(logs() + "Chains.csv", "INDIVIDUAL NAME,SAMPLES,", 1),
             (Rows{{"Individual1", {"cheetah", "cheetah2"}},
                   {"Individual2", {"tabby-cat", "tabby-cat2"}},
                   {"Individual3", {"tiger", "tiger2"}}}));
}

// Male, Female and Unknown individuals; Update database rebuilds the store (writing the features
// file the Unknown one lost), then a Male capture searched with multichar is compared with the
// Male and the Unknown individuals only.
void TestWorkflowSpot::searchWithMulticharAfterUpdatingTheDatabase()
{
    const std::string why = testutils::installKbTools(temp->path() + "/");
    if (!why.empty())
        QSKIP(why.c_str());
    sexOf = {{"cheetah", "Male"}, {"tabby-cat", "Female"}};
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(testutils::readFile(repository() + "Individual1/cheetah.xml").find("<Sex>Male</Sex>") !=
            std::string::npos);

    const std::string lost = repository() + "Individual3/tiger.xml";
    QVERIFY(std::filesystem::remove(lost));
    Shown finished;
    DialogScript update;
    update.then("Update finished", record(finished, acknowledge()));
    QVERIFY(ui->run(ui->updateDDBBAct(), update));
    QCOMPARE(finished.text, QString("The repository is now up to date."));
    QVERIFY(testutils::readFile(lost).find("<Sex>Unknown</Sex>") != std::string::npos);

    openSecondCheetah();
    annotateShownImage(secondPoints.at("cheetah"));
    tickFeature("Sex", "Male");
    QVERIFY(ui->multicharToolAct()->isEnabled());
    ui->multicharToolAct()->trigger();
    QVERIFY(ui->multicharToolAct()->isChecked() && engine()->multicharActivated);

    DialogScript none;
    QVERIFY(ui->run(ui->searchAct(), none));
    QTRY_VERIFY_WITH_TIMEOUT(ui->resultsViewer(), 60000);
    const QStringList lines = ui->candidateLines();
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("1 - ") && lines[0].endsWith("\tIndividual1"),
             qPrintable(lines.join(" | ")));
    QVERIFY2(lines[1].endsWith("\tIndividual3"), qPrintable(lines.join(" | ")));

    DialogScript match;
    match.then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(match));
    QVERIFY(std::filesystem::is_regular_file(repository() + "Individual1/cheetah2.xml"));
    // A review switches the filter off again.
    QVERIFY(!ui->multicharToolAct()->isChecked() && !engine()->multicharActivated);
}

// Without the tools the knowledge base cannot answer: the user is told so, and the capture is
// compared with the whole repository rather than with nothing.
void TestWorkflowSpot::searchWithMulticharWithoutTheTools()
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    openSecondCheetah();
    annotateShownImage(secondPoints.at("cheetah"));
    tickFeature("Sex", "Male");
    ui->multicharToolAct()->trigger();

    Shown notice;
    DialogScript search;
    search.then("Search with multichar", record(notice, acknowledge()));
    ui->searchAct()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(ui->resultsViewer(), 60000);
    QVERIFY(completed(search));
    QVERIFY2(notice.text.startsWith("The knowledge base gave no answer") &&
                 notice.text.contains("AskToRepository.jar"),
             qPrintable(notice.text));
    QCOMPARE(ui->candidateLines().size(), 3);
}

// Closing the window during a search asks first; quitting stops the search before it ends,
// leaves every capture waiting and no results list behind.
void TestWorkflowSpot::closingDuringASearchAsksAndStopsIt()
{
    saveSecondBatch({"cheetah2", "tabby-cat2", "tiger2"});
    if (QTest::currentTestFailed())
        return;
    V3aGUIBridge* bridge = ui->v3aBridge();
    // The search thread stays at its start until the window has asked it to stop.
    connect(
        bridge, &V3aGUIBridge::totalSearchComparison, this,
        [bridge](int) {
            QElapsedTimer waited;
            waited.start();
            while (!bridge->getEngine()->progress.stopRequested() && waited.elapsed() < 10000)
                QThread::msleep(5);
        },
        Qt::DirectConnection);
    DialogScript none;
    QVERIFY(ui->run(ui->searchBatchAct(), none));
    QVERIFY(bridge->searchRunning());

    DialogScript quit;
    quit.then("Quit", clickButton("&Yes"));
    window->close();
    QVERIFY(completed(quit));
    QVERIFY(!bridge->searchRunning());
    QVERIFY(!window->isVisible());
    QVERIFY(!ui->resultsViewer());
    QCOMPARE(bridge->getCapturesFiles().cnt, 3);
    QVERIFY(QDir(q(engine()->files.datedLogsPath)).entryList({"*.scl"}, QDir::Files).isEmpty());
}

void TestWorkflowSpot::cancelledBatchSearch_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("during the first capture") << 1;
    QTest::newRow("during the second capture") << 2;
}

// Cancel during a batch search: the captures searched before keep their results lists and are
// reviewed, the capture under way leaves none, and nothing is filed. Cancelled during the first
// capture, the window is back as it was, every capture still waiting.
void TestWorkflowSpot::cancelledBatchSearch()
{
    QFETCH(int, cancelAt);
    saveSecondBatch({"cheetah2", "tabby-cat2", "tiger2"});
    if (QTest::currentTestFailed())
        return;
    const QStringList filed = filesUnder(repository());

    const QString why = ui->cancelBatchSearchAt(cancelAt, 3);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    const QStringList lists =
        QDir(q(engine()->files.datedLogsPath)).entryList({"*.scl"}, QDir::Files, QDir::Name);
    QCOMPARE(ui->v3aBridge()->getCapturesFiles().cnt, 3);
    QCOMPARE(filesUnder(repository()), filed);
    if (cancelAt == 1) {
        QVERIFY(lists.isEmpty());
        QVERIFY(!ui->resultsViewer());
        QVERIFY(ui->annotationView() && ui->annotationView()->isEnabled());
        QVERIFY(ui->searchBatchAct()->isEnabled() && ui->openBatchAct()->isEnabled());
        return;
    }
    QCOMPARE(lists, QStringList({"cheetah2.scl"}));
    QVERIFY(ui->resultsViewer());
    QCOMPARE(q(shownImage()), QString("cheetah2"));
}

// The same work done in the window and with morvane-cli in a second project: the first
// individuals filed, a recapture annotated, searched and matched. Both write the same samples,
// features files, results list (but for the project's own folder in its paths) and capture
// histories.
void TestWorkflowSpot::commandLineWritesWhatTheWindowWrites()
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    openSecondCheetah();
    annotateShownImage(secondPoints.at("cheetah"));
    DialogScript none;
    QVERIFY(ui->run(ui->searchAct(), none));
    QTRY_VERIFY_WITH_TIMEOUT(ui->resultsViewer(), 30000);
    // Kept aside: filing takes the capture's list away.
    const std::string windowList = temp->path() + "/window.scl";
    QVERIFY(std::filesystem::copy_file(engine()->files.datedLogsPath + "cheetah2.scl", windowList));
    DialogScript match;
    match.then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(match));

    const std::string cliRoot = temp->path() + "/cli/Lagoon";
    const auto cli = runCli;
    // The points as the window stored them in the sample filed as individual/name.
    const auto annotate = [&](const std::string& photo, const std::string& individual,
                              const std::string& name) {
        FingerPrint sample;
        testutils::StreamCapture quiet;
        if (!sample.ReadFromFile(repository() + individual + "/" + name + ".fgp", -1))
            return false;
        const auto line = [](const char* kind, const Point2D& p) {
            return std::string(kind) + "," + std::to_string(int(p.x)) + "," +
                   std::to_string(int(p.y)) + "\n";
        };
        std::string csv =
            line("left", sample.ref1) + line("right", sample.ref2) + line("bottom", sample.ref3);
        for (const Point2D& spot : sample.orig)
            csv += line("spot", spot);
        const std::string file = temp->path() + "/points.csv";
        return testutils::writeFile(file, csv) &&
               cli({"annotate", cliRoot, photo, "--points", file}) == 0;
    };
    QCOMPARE(cli({"new", cliRoot, "--method", "spot"}), 0);
    // Into an empty repository the first capture goes unsearched; the others, which the window
    // files unsearched in the batch begun on the empty repository, are searched first.
    for (const std::string name : {"cheetah", "tabby-cat", "tiger"}) {
        QVERIFY(annotate(firstBatch() + name + ".jpg", individualOf.at(name), name));
        if (name != "cheetah")
            QCOMPARE(cli({"search", cliRoot, name}), 0);
        QCOMPARE(cli({"file", cliRoot, name, "--new", individualOf.at(name)}), 0);
    }
    QVERIFY(annotate(secondBatch() + "cheetah2.jpg", "Individual1", "cheetah2"));
    QCOMPARE(cli({"search", cliRoot, "cheetah2"}), 0);
    // Kept aside as the window's: filing takes the capture's list away.
    const std::string cliList = temp->path() + "/cli.scl";
    QVERIFY(keepResultsList(cliRoot + "/results/", "cheetah2", cliList));
    QCOMPARE(cli({"file", cliRoot, "cheetah2", "--match", "Individual1"}), 0);

    QCOMPARE(filesUnder(cliRoot + "/repositorio/"), filesUnder(repository()));
    for (const QString& file : filesUnder(repository())) {
        if (file.endsWith(".jpg"))
            continue;
        QCOMPARE(q(testutils::readFile(cliRoot + "/repositorio/" + file.toStdString())),
                 q(testutils::readFile(repository() + file.toStdString())));
    }
    for (const char* history : {"Chains.csv", "Dates.csv", "DatesAndChains.csv"})
        QCOMPARE(q(testutils::readFile(cliRoot + "/results/logs/" + history)),
                 q(testutils::readFile(logs() + history)));
    // The same candidates, scores to the last bit, in the same order; the paths differ only by
    // the project's own folder.
    const auto entries = resultsListLines;
    QCOMPARE(entries(cliList, cliRoot + "/"), entries(windowList, root()));
    QCOMPARE(entries(windowList, root()).size(), 4);
}

// A repository sample cut short drops out of the search; the review says which one, so that the
// user knows its individual cannot be among the candidates.
void TestWorkflowSpot::unreadableSampleNamedWithTheReview()
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    const std::string damaged = repository() + "Individual2/tabby-cat.fgp";
    QVERIFY(testutils::writeFile(damaged, testutils::readFile(damaged).substr(0, 40)));
    openSecondCheetah();
    annotateShownImage(secondPoints.at("cheetah"));
    DialogScript none;
    QVERIFY(ui->run(ui->searchAct(), none));
    QTRY_VERIFY_WITH_TIMEOUT(ui->resultsViewer(), 30000);
    QCOMPARE(ui->candidateLines().size(), 2);
    const QString message = window->statusBar()->currentMessage();
    QVERIFY2(message.startsWith(
                 "1 sample of the repository could not be read: Individual2/tabby-cat.fgp."),
             qPrintable(message));
    QVERIFY2(message.contains("choose Match, New or Discard Sample"), qPrintable(message));
}

// Files beside a photograph: the sample that an earlier save left there is loaded when the
// photograph is opened again, and the annotation window says so and from when; a camera's
// sidecar named like the features file is never read or overwritten, the features going to the
// captures folder only; the program's own features file there is brought up to date.
void TestWorkflowSpot::filesBesideThePhotograph()
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    const auto note = [this]() -> QLabel* {
        return ui->centralWidget()->findChild<QLabel*>("annotationNote");
    };
    QFile saved(q(firstBatch() + "cheetah.fgp"));
    QVERIFY(saved.open(QIODevice::ReadWrite));
    QVERIFY(saved.setFileTime(QDateTime(QDate(2026, 5, 3), QTime(14, 2)),
                              QFileDevice::FileModificationTime));
    saved.close();
    DialogScript open;
    open.then("Open File", choosePath(q(firstBatch() + "cheetah.jpg")));
    QVERIFY(ui->run(ui->openAct(), open));
    QCOMPARE(engine()->fp->npoints, 12);
    QVERIFY(note());
    QCOMPARE(note()->text(),
             QString("Loaded the annotation saved beside the photograph on 3 May 2026 14:02 "
                     "(cheetah.fgp)"));
    QVERIFY(note()->isVisibleTo(ui->centralWidget()));

    const std::string sidecar = secondBatch() + "cheetah2.xml";
    const std::string sidecarText = "<?xml version=\"1.0\"?>\n"
                                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><Sex>Male</Sex>"
                                    "<observer>R. Ortega</observer></x:xmpmeta>\n";
    QVERIFY(testutils::writeFile(sidecar, sidecarText));
    openSecondCheetah();
    QVERIFY(note() && !note()->isVisibleTo(ui->centralWidget()));
    annotateShownImage(secondPoints.at("cheetah"));
    DialogScript none;
    QVERIFY(ui->run(ui->saveAct(), none));
    QCOMPARE(testutils::readFile(sidecar), sidecarText);
    QVERIFY(testutils::readFile(captures() + "cheetah2.xml").find("<Features_cheetah2>") !=
            std::string::npos);
    QVERIFY(std::filesystem::is_regular_file(secondBatch() + "cheetah2.fgp"));
    QCOMPARE(window->statusBar()->currentMessage(),
             QString("cheetah2.xml beside the photograph is not a features file of this program; "
                     "the features are kept in the captures folder only."));

    const std::string own = secondBatch() + "tiger2.xml";
    QVERIFY(testutils::writeFile(own, "<?xml version='1.0' encoding='utf-8'?>\n"
                                      "<Features_tiger2>\n <Sex>Male</Sex>\n</Features_tiger2>\n"));
    DialogScript openTiger;
    openTiger.then("Open File", choosePath(q(secondBatch() + "tiger2.jpg")));
    QVERIFY(ui->run(ui->openAct(), openTiger));
    annotateShownImage(secondPoints.at("tiger"));
    tickFeature("Sex", "Female");
    QVERIFY(ui->run(ui->saveAct(), none));
    QVERIFY(testutils::readFile(own).find("<Sex>Female</Sex>") != std::string::npos);
    QVERIFY(!window->statusBar()->currentMessage().contains("beside the photograph is not"));
}

// The Propose Spots command asks the bridge for the marks on the photograph once the three
// references are clicked, and accepting them makes them the sample's spots.
void TestWorkflowSpot::proposedSpotsAcceptedFromTheMenu()
{
    // Open... takes a single photograph once the repository has individuals.
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    syntheticspots::SceneSettings settings;
    settings.noise = 5.0;
    const syntheticspots::Scene scene = syntheticspots::makeScene(settings);
    const std::string photo = temp->file("scene.jpg");
    QVERIFY(cv::imwrite(photo, scene.image, {cv::IMWRITE_JPEG_QUALITY, 95}));
    DialogScript open;
    open.then("Open File", choosePath(q(photo)));
    QVERIFY(ui->run(ui->openAct(), open));
    QVERIFY(ui->clickAll({QPoint(int(scene.left.x), int(scene.left.y)),
                          QPoint(int(scene.right.x), int(scene.right.y)),
                          QPoint(int(scene.bottom.x), int(scene.bottom.y))}));

    QVERIFY(ui->proposeAct()->isEnabled());
    ui->proposeAct()->trigger();
    const int proposed = ui->spot()->proposalsShown();
    QVERIFY2(proposed >= int(scene.spots.size() * 9 / 10) && proposed < int(scene.spots.size()) + 3,
             qPrintable(QString::number(proposed)));
    QVERIFY(ui->acceptProposalsAct()->isEnabled());
    ui->acceptProposalsAct()->trigger();
    QCOMPARE(engine()->fp->npoints, proposed);
    QCOMPARE(ui->spot()->proposalsShown(), 0);
}

QTEST_MAIN(TestWorkflowSpot)
#include "tst_workflow_spot.moc"
