// A template-method project from start to finish, through the main window's actions and
// dialogs: the first individuals filed from a batch, a capture searched, reviewed and matched, a
// batch searched and reviewed capture by capture.

#include <filesystem>
#include <optional>
#include <sstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QDir>
#include <QLabel>
#include <QStatusBar>
#include <QProgressBar>
#include <QtTest>

#include "TestUtils.h"
#include "WorkflowDriver.h"
#include "app/cli/CommandLine.h"
#include "storage/ResultsListFile.h"
#include "template/ITM.h"

using namespace workflow;

namespace {

// Each photograph with its clicks: the left and right references.
const std::map<std::string, Photo>& photos()
{
    static const std::map<std::string, Photo> all = {
        {"cheetah", {PHOTOS_DIR "/cheetah.jpg", "2011:06:05 10:22:31", {{330, 420}, {720, 420}}}},
        {"tiger", {PHOTOS_DIR "/tiger.jpg", "2010:01:02 08:15:00", {{620, 450}, {900, 450}}}},
        {"tabby-cat",
         {PHOTOS_DIR "/tabby-cat.jpg", "2009:03:04 17:45:10", {{300, 400}, {700, 400}}}},
    };
    return all;
}

} // namespace

class TestWorkflowTemplate : public QObject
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
    void batchSearchedAndReviewed();
    void takenFirstNameAskedAgainAndDiscardedLastPhotograph();
    void closingDuringAReviewAsksAndRebuildsTheHistories();
    void cancelledBatchSearch_data();
    void cancelledBatchSearch();
    void commandLineWritesWhatTheWindowWrites();
    void unreadableRegionNamedWithTheReview();

private:
    std::unique_ptr<testutils::TempFolder> temp;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WorkflowDriver> ui;
    std::map<std::string, std::vector<QPoint>> secondPoints;
    // The references of each photograph annotated, as the engine took them from the clicks.
    std::map<std::string, std::pair<CvPoint, CvPoint>> referencesOf;

    std::string root() const { return temp->path() + "/ProyectosGRELIX/Lagoon/"; }
    std::string repository() const { return root() + "repositorio/"; }
    std::string logs() const { return root() + "results/logs/"; }
    std::string firstBatch() const { return temp->path() + "/field/first"; }
    std::string secondBatch() const { return temp->path() + "/field/second"; }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    ITM* engine() const { return ui->itmBridge()->getEngine(); }
    std::string shownImage() const { return baseName(engine()->imagePath); }

    void fileFirstIndividuals();
    void annotateShownImage(const std::vector<QPoint>& points);
    void reviewMatching(const std::vector<std::string>& order, int total);
    void saveSecondBatch(const std::vector<std::string>& order);
    void searchSecondBatch(const std::vector<std::string>& order);
};

void TestWorkflowTemplate::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestWorkflowTemplate::init()
{
    temp = std::make_unique<testutils::TempFolder>();
    QVERIFY(writeFieldPhotos(photos(), firstBatch(), secondBatch(), secondPoints));
    cwd = std::make_unique<WorkingDirectory>(q(temp->path()));
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<WorkflowDriver>(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWorkflowTemplate::cleanup()
{
    referencesOf.clear();
    ui.reset();
    window.reset();
    cwd.reset();
    temp.reset();
}

void TestWorkflowTemplate::annotateShownImage(const std::vector<QPoint>& points)
{
    QVERIFY(ui->clickAll(points));
    QVERIFY(engine()->ref1Set && engine()->ref2Set);
    QVERIFY(std::abs(engine()->ref1.x - points[0].x()) <= 1);
    QVERIFY(std::abs(engine()->ref2.y - points[1].y()) <= 1);
    referencesOf[shownImage()] = {engine()->ref1, engine()->ref2};
}

void TestWorkflowTemplate::fileFirstIndividuals()
{
    DialogScript create;
    create.then("New Project", fillNewProject("Lagoon", 1));
    QVERIFY(ui->run(ui->newProjectAct(), create));
    QVERIFY(ui->itmBridge() && ui->imageViewerITM());
    QVERIFY(!ui->v3aBridge() && !ui->imageViewer());

    DialogScript open;
    open.then("Open Directory", choosePath(q(firstBatch())));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    QVERIFY(ui->batchOnEmptyRepository());
    QVERIFY(!ui->saveAct()->isEnabled() && ui->saveNextAct()->isEnabled());

    int k = 0;
    for (const std::string name : {"cheetah", "tabby-cat", "tiger"}) {
        QCOMPARE(q(shownImage()), q(name));
        annotateShownImage(photos().at(name).points);
        if (QTest::currentTestFailed())
            return;
        Shown offered;
        DialogScript save;
        save.then("New Individual", record(offered, typeText(q(individualOf.at(name)))));
        if (++k == 3)
            save.then("Batch finished", acknowledge());
        QVERIFY(ui->run(ui->saveNextAct(), save));
        QCOMPARE(offered.initial, q("Individual" + std::to_string(k)));
        const std::string folder = repository() + individualOf.at(name) + "/";
        QVERIFY(std::filesystem::is_regular_file(folder + name + ".jpg"));
        QVERIFY(std::filesystem::is_regular_file(folder + name + "_pr.jpg"));
    }
    QVERIFY(ui->itmBridge()->IsCapturesEmpty());
    QVERIFY(ui->openAct()->isEnabled());
}

void TestWorkflowTemplate::newProjectAndFirstIndividuals()
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(q(FilesManager::getMethod(root() + "Lagoon.mvk")), QString("ITM"));
    // Neither the knowledge base nor multichar belong to this method.
    QVERIFY(!ui->updateDDBBAct()->isEnabled() && !ui->multicharToolAct()->isEnabled());
    Rows chains;
    for (const auto& [name, individual] : individualOf)
        chains[individual] = {name};
    QCOMPARE(historyRows(logs() + "Chains.csv", "INDIVIDUAL NAME,SAMPLES,", 1), chains);
    QCOMPARE(resultsRows(root() + "results/"),
             QStringList({"cheetah,Individual1, ,NO", "tabby-cat,Individual2, ,NO",
                          "tiger,Individual3, ,NO"}));
}

void TestWorkflowTemplate::singleCaptureSearchedReviewedAndMatched()
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    const std::string capture = secondBatch() + "/cheetah2.jpg";
    DialogScript open;
    open.then("Open File", choosePath(q(capture)));
    QVERIFY(ui->run(ui->openAct(), open));
    QCOMPARE(window->windowTitle(), q("TELVO - Automatic Morvane   | Project: Lagoon  " + capture));
    annotateShownImage(secondPoints.at("cheetah"));

    // The template bridge saves and searches at once.
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchAct(), none));
    QVERIFY(ui->resultsViewerITM());
    QVERIFY(!ui->imageViewerITM());
    QVERIFY(ui->nextAct()->isEnabled() && ui->previousAct()->isEnabled());
    const QStringList lines = ui->candidateLines();
    QCOMPARE(lines.size(), 3);
    QVERIFY2(lines.front().startsWith("1 - ") && lines.front().endsWith("\tIndividual1"),
             qPrintable(lines.join(" | ")));
    // The table names the sample, not its region image.
    QCOMPARE(ui->resultsViewerITM()->candidateRows().front().at(3), QString("cheetah"));

    // Review → Match (Ctrl+Return) clicks the panel's own Match.
    DialogScript match;
    match.then("Comparison Finished", acknowledge());
    QVERIFY(ui->matchAct()->isEnabled());
    ui->matchAct()->trigger();
    QVERIFY(completed(match));
    QVERIFY(!ui->resultsViewerITM());
    QTRY_VERIFY(ui->centralWidget()->findChildren<SubQGraphicsView*>().isEmpty());
    QVERIFY(!ui->centralWidget()->layout());
    QVERIFY(!ui->nextAct()->isEnabled());

    QVERIFY(std::filesystem::is_regular_file(repository() + "Individual1/cheetah2.jpg"));
    QVERIFY(std::filesystem::is_regular_file(repository() + "Individual1/cheetah2_pr.jpg"));
    QVERIFY(ui->itmBridge()->IsCapturesEmpty());
    QCOMPARE(q(testutils::readFile(engine()->files.resultsCsv)),
             QString("CAPTURE IMG,DDBB IMG\ncheetah2,Individual1,cheetah_pr.jpg,SI\n"));
    QCOMPARE(historyRows(logs() + "Chains.csv", "INDIVIDUAL NAME,SAMPLES,", 1),
             (Rows{{"Individual1", {"cheetah", "cheetah2"}},
                   {"Individual2", {"tabby-cat"}},
                   {"Individual3", {"tiger"}}}));
    QCOMPARE(historyRows(logs() + "Dates.csv", "INDIVIDUAL NAME,DATES,", 1),
             (Rows{{"Individual1", {"05/06/2011", "05/06/2012"}},
                   {"Individual2", {"04/03/2009"}},
                   {"Individual3", {"02/01/2010"}}}));
    QCOMPARE(historyRows(logs() + "DatesAndChains.csv", "INDIVIDUAL NAME,DATE,NAME,", 2),
             (Rows{{"Individual1", {"05/06/2011,cheetah", "05/06/2012,cheetah2"}},
                   {"Individual2", {"04/03/2009,tabby-cat"}},
                   {"Individual3", {"02/01/2010,tiger"}}}));
}

void TestWorkflowTemplate::conflictingNameAnsweredBeforeTheSearch_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("sample"); // empty: nothing saved, no search
    QTest::newRow("renamed") << "Rename"
                             << "Lagoon2";
    QTest::newRow("replaced") << "Replace"
                              << "cheetah2";
    QTest::newRow("cancelled") << "Cancel"
                               << "";
}

// The template bridge saves inside Search Capture and asks its own question about a name taken
// in the captures folder.
void TestWorkflowTemplate::conflictingNameAnsweredBeforeTheSearch()
{
    QFETCH(QString, answer);
    QFETCH(QString, sample);

    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(testutils::writeFile(root() + "capturas/cheetah2.jpg", testutils::tinyJpeg()));
    DialogScript open;
    open.then("Open File", choosePath(q(secondBatch() + "/cheetah2.jpg")));
    QVERIFY(ui->run(ui->openAct(), open));
    annotateShownImage(secondPoints.at("cheetah"));
    if (QTest::currentTestFailed())
        return;

    Shown conflict, asked;
    DialogScript search;
    search.then("Warning: Rename Sample", record(conflict, clickButton(answer)));
    if (answer == "Rename")
        search.then("Rename image:", record(asked, typeText("Lagoon2")));
    QVERIFY(ui->runSearch(ui->searchAct(), search));
    QCOMPARE(conflict.text, QString("This sample already exists inthe project.\nYo can remane "
                                    "the sample or replace it."));
    QCOMPARE(conflict.enabledButtons, QStringList({"Replace", "Rename", "Cancel"}));
    // The photograph waiting under that name is another one: both are shown, Rename first.
    QVERIFY2(conflict.informative.contains("different photographs"),
             qPrintable(conflict.informative));
    QCOMPARE(conflict.defaultButton, QString("Rename"));
    if (sample.isEmpty()) {
        QVERIFY(ui->imageViewerITM() && !ui->resultsViewerITM());
        QVERIFY(ui->searchAct()->isEnabled());
        return;
    }
    QCOMPARE(asked.label, answer == "Rename" ? QString("Enter new name:") : QString());
    QVERIFY(ui->resultsViewerITM());
    QVERIFY(ui->candidateLines().front().endsWith("\tIndividual1"));
    DialogScript match;
    match.then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(match));
    QVERIFY(std::filesystem::is_regular_file(repository() + "Individual1/" + sample.toStdString() +
                                             "_pr.jpg"));
}

void TestWorkflowTemplate::reviewMatching(const std::vector<std::string>& order, int total)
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
        QCOMPARE(counter->text(), QString("Comparison %1 of %2").arg(k + 1).arg(total));
        const std::string name = baseName(sample->text().mid(8).toStdString());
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

void TestWorkflowTemplate::saveSecondBatch(const std::vector<std::string>& order)
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    DialogScript open;
    open.then("Open Directory", choosePath(q(secondBatch())));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    QVERIFY(!ui->batchOnEmptyRepository());

    for (const std::string& name : order) {
        QCOMPARE(q(shownImage()), q(name));
        annotateShownImage(secondPoints.at(name.substr(0, name.size() - 1)));
        if (QTest::currentTestFailed())
            return;
        DialogScript save;
        if (name == order.back())
            save.then("Batch finished", acknowledge());
        QVERIFY(ui->run(ui->saveNextAct(), save));
    }
    QCOMPARE(ui->itmBridge()->GetCapturesFiles().cnt, 3);
}

void TestWorkflowTemplate::searchSecondBatch(const std::vector<std::string>& order)
{
    saveSecondBatch(order);
    if (QTest::currentTestFailed())
        return;
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchBatchAct(), none));
    QVERIFY(ui->resultsViewerITM());
}

void TestWorkflowTemplate::batchSearchedAndReviewed()
{
    const std::vector<std::string> order = {"cheetah2", "tabby-cat2", "tiger2"};
    searchSecondBatch(order);
    if (QTest::currentTestFailed())
        return;
    // The progress went with the end of the search.
    QVERIFY(ui->centralWidget()->findChildren<QProgressBar*>().isEmpty());
    reviewMatching(order, 3);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!ui->resultsViewerITM());
    QVERIFY(ui->itmBridge()->IsCapturesEmpty());
    QCOMPARE(q(testutils::readFile(engine()->files.resultsCsv)),
             QString("CAPTURE IMG,DDBB IMG\ncheetah2,Individual1,cheetah_pr.jpg,SI\n"
                     "tabby-cat2,Individual2,tabby-cat_pr.jpg,SI\n"
                     "tiger2,Individual3,tiger_pr.jpg,SI\n"));
    QCOMPARE(historyRows(logs() + "Chains.csv", "INDIVIDUAL NAME,SAMPLES,", 1),
             (Rows{{"Individual1", {"cheetah", "cheetah2"}},
                   {"Individual2", {"tabby-cat", "tabby-cat2"}},
                   {"Individual3", {"tiger", "tiger2"}}}));
}

// A first individual's name that is taken is refused with a question for another one, and the
// batch goes on; a batch whose last photograph is discarded leaves nothing to save or search.
void TestWorkflowTemplate::takenFirstNameAskedAgainAndDiscardedLastPhotograph()
{
    DialogScript create;
    create.then("New Project", fillNewProject("Lagoon", 1));
    QVERIFY(ui->run(ui->newProjectAct(), create));
    DialogScript open;
    open.then("Open Directory", choosePath(q(firstBatch())));
    QVERIFY(ui->run(ui->openBatchAct(), open));

    QCOMPARE(q(shownImage()), q("cheetah"));
    annotateShownImage(photos().at("cheetah").points);
    DialogScript first;
    first.then("New Individual", typeText("Kibo"));
    QVERIFY(ui->run(ui->saveNextAct(), first));

    QCOMPARE(q(shownImage()), q("tabby-cat"));
    annotateShownImage(photos().at("tabby-cat").points);
    Shown asked;
    DialogScript taken;
    taken.then("New Individual", typeText("Kibo"));
    taken.then("New Individual", record(asked, typeText("Tama")));
    QVERIFY(ui->run(ui->saveNextAct(), taken));
    QVERIFY(asked.label.contains("Ya existen en DDBB una carpeta"));
    QVERIFY(std::filesystem::is_regular_file(repository() + "Tama/tabby-cat.jpg"));
    QVERIFY(!std::filesystem::exists(repository() + "Kibo/tabby-cat.jpg"));

    QCOMPARE(q(shownImage()), q("tiger"));
    annotateShownImage(photos().at("tiger").points);
    DialogScript discard;
    discard.then("Discard Sample", clickButton("&Yes")).then("Batch finished", acknowledge());
    QVERIFY(ui->run(ui->discardAct(), discard));
    QVERIFY(!ui->saveAct()->isEnabled());
    QVERIFY(!ui->searchAct()->isEnabled());
    QVERIFY(static_cast<QGraphicsView*>(ui->annotationView())->scene()->items().isEmpty());
    QVERIFY(ui->itmBridge()->IsCapturesEmpty());
    QVERIFY(!std::filesystem::exists(root() + "capturas/tiger.jpg"));
}

// Closing the window in the middle of a review asks first; quitting leaves the capture
// histories as the repository stands, the capture already matched included.
void TestWorkflowTemplate::closingDuringAReviewAsksAndRebuildsTheHistories()
{
    searchSecondBatch({"cheetah2", "tabby-cat2", "tiger2"});
    if (QTest::currentTestFailed())
        return;
    DialogScript match;
    ui->panelButton("Match")->click();
    QVERIFY(completed(match));
    QVERIFY(std::filesystem::is_regular_file(repository() + "Individual1/cheetah2.jpg"));

    DialogScript stay;
    stay.then("Warning", clickButton("&No"));
    window->close();
    QVERIFY(completed(stay));
    QVERIFY(window->isVisible());
    QVERIFY(ui->resultsViewerITM());

    DialogScript quit;
    quit.then("Warning", clickButton("&Yes"));
    window->close();
    QVERIFY(completed(quit));
    QVERIFY(!window->isVisible());
    QCOMPARE(historyRows(logs() + "Chains.csv", "INDIVIDUAL NAME,SAMPLES,", 1),
             (Rows{{"Individual1", {"cheetah", "cheetah2"}},
                   {"Individual2", {"tabby-cat"}},
                   {"Individual3", {"tiger"}}}));
}

void TestWorkflowTemplate::cancelledBatchSearch_data()
{
    QTest::addColumn<int>("cancelAt");
    QTest::newRow("during the first capture") << 1;
    QTest::newRow("during the second capture") << 2;
}

// Cancel during a batch search: the captures searched before keep their results lists and are
// reviewed, the capture under way leaves none, and nothing is filed. Cancelled during the first
// capture, the window is back as it was, every capture still waiting.
void TestWorkflowTemplate::cancelledBatchSearch()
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
    QCOMPARE(ui->itmBridge()->GetCapturesFiles().cnt, 3);
    QCOMPARE(filesUnder(repository()), filed);
    QVERIFY(QDir(q(engine()->files.datedLogsPath)).entryList({"*.bin"}, QDir::Files).isEmpty());
    if (cancelAt == 1) {
        QVERIFY(lists.isEmpty());
        QVERIFY(!ui->resultsViewerITM());
        QVERIFY(ui->annotationView() && ui->annotationView()->isEnabled());
        QVERIFY(ui->searchBatchAct()->isEnabled() && ui->openBatchAct()->isEnabled());
        return;
    }
    QCOMPARE(lists, QStringList({"cheetah2.scl"}));
    QVERIFY(ui->resultsViewerITM());
    QCOMPARE(q(shownImage()), QString("cheetah2"));
}

// The same steps through morvane-cli in a second project: the first three photographs filed as
// new individuals, then cheetah2 searched and matched. Region images, features, results list
// and capture histories must be the window's, byte for byte.
void TestWorkflowTemplate::commandLineWritesWhatTheWindowWrites()
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    DialogScript open;
    open.then("Open File", choosePath(q(secondBatch() + "/cheetah2.jpg")));
    QVERIFY(ui->run(ui->openAct(), open));
    annotateShownImage(secondPoints.at("cheetah"));
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchAct(), none));
    QVERIFY(ui->resultsViewerITM());
    // Kept aside: filing takes the capture's list away.
    const std::string windowList = temp->path() + "/window.scl";
    QVERIFY(std::filesystem::copy_file(engine()->files.datedLogsPath + "cheetah2.scl", windowList));
    DialogScript match;
    match.then("Comparison Finished", acknowledge());
    ui->panelButton("Match")->click();
    QVERIFY(completed(match));

    const std::string cliRoot = temp->path() + "/cli/Lagoon";
    const auto cli = runCli;
    const auto annotate = [&](const std::string& photo, const std::string& name) {
        const auto& [left, right] = referencesOf.at(name);
        const std::string file = temp->path() + "/points.csv";
        return testutils::writeFile(file, "left," + std::to_string(int(left.x)) + "," +
                                              std::to_string(int(left.y)) + "\nright," +
                                              std::to_string(int(right.x)) + "," +
                                              std::to_string(int(right.y)) + "\n") &&
               cli({"annotate", cliRoot, photo, "--points", file}) == 0;
    };
    QCOMPARE(cli({"new", cliRoot, "--method", "template"}), 0);
    // Into an empty repository the first capture goes unsearched; the others, which the window
    // files unsearched in the batch begun on the empty repository, are searched first.
    for (const std::string name : {"cheetah", "tabby-cat", "tiger"}) {
        QVERIFY(annotate(firstBatch() + "/" + name + ".jpg", name));
        if (name != "cheetah")
            QCOMPARE(cli({"search", cliRoot, name}), 0);
        QCOMPARE(cli({"file", cliRoot, name, "--new", individualOf.at(name)}), 0);
    }
    QVERIFY(annotate(secondBatch() + "/cheetah2.jpg", "cheetah2"));
    QCOMPARE(cli({"search", cliRoot, "cheetah2"}), 0);
    const std::string cliList = temp->path() + "/cli.scl";
    QVERIFY(keepResultsList(cliRoot + "/results/", "cheetah2", cliList));
    QCOMPARE(cli({"file", cliRoot, "cheetah2", "--match", "Individual1"}), 0);

    QCOMPARE(filesUnder(cliRoot + "/repositorio/"), filesUnder(repository()));
    for (const QString& file : filesUnder(repository()))
        QVERIFY2(testutils::readFile(cliRoot + "/repositorio/" + file.toStdString()) ==
                     testutils::readFile(repository() + file.toStdString()),
                 qPrintable(file));
    for (const char* history : {"Chains.csv", "Dates.csv", "DatesAndChains.csv"})
        QCOMPARE(q(testutils::readFile(cliRoot + "/results/logs/" + history)),
                 q(testutils::readFile(logs() + history)));
    const auto entries = resultsListLines;
    QCOMPARE(entries(cliList, cliRoot + "/"), entries(windowList, root()));
    QCOMPARE(entries(windowList, root()).size(), 4);
}

// A repository region image cut short cannot be matched; the review says which one, so that the
// user knows its individual is not truly among the candidates.
void TestWorkflowTemplate::unreadableRegionNamedWithTheReview()
{
    fileFirstIndividuals();
    if (QTest::currentTestFailed())
        return;
    const std::string damaged = repository() + "Individual2/tabby-cat_pr.jpg";
    const std::string bytes = testutils::readFile(damaged);
    QVERIFY(testutils::writeFile(damaged, bytes.substr(0, bytes.size() / 2)));
    DialogScript open;
    open.then("Open File", choosePath(q(secondBatch() + "/cheetah2.jpg")));
    QVERIFY(ui->run(ui->openAct(), open));
    annotateShownImage(secondPoints.at("cheetah"));
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchAct(), none));
    QVERIFY(ui->resultsViewerITM());
    const QString message = window->statusBar()->currentMessage();
    QVERIFY2(message.startsWith(
                 "1 sample of the repository could not be read: Individual2/tabby-cat_pr.jpg."),
             qPrintable(message));
}

QTEST_MAIN(TestWorkflowTemplate)
#include "tst_workflow_template.moc"
