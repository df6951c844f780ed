// The side of the animal and the sighting details given in the annotation window, for both
// methods: Edit → Side (Alt+Shift+L, R, U) and the Sighting form, kept beside the sample when the
// window saves it, carried on through a batch, shown again with a capture opened again, and
// shown for the capture and the candidate in the review. The repositories are made with
// morvane-cli; the rest is done through the window.

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QtTest>

#include "TestUtils.h"
#include "WorkflowDriver.h"
#include "storage/SightingFile.h"
#include "viewers/CaptureInfoPanel.h"
#include "viewers/SightingForm.h"

using namespace workflow;

namespace {

using Side = SightingFile::Side;

// The cheetah of the test data with the GPS position of GpsJpegOptions (2° 30' 15.3" N,
// 34° 49' E) in its EXIF header.
bool writeLocatedPhoto(const std::string& target)
{
    const std::string photo = testutils::readFile(PHOTOS_DIR "/cheetah.jpg");
    return testutils::writeFile(
        target,
        photo.substr(0, 2) +
            testutils::jpegSegment(0xE1, std::string("Exif\0\0", 6) + testutils::gpsTiff({})) +
            photo.substr(2));
}

} // namespace

class TestWorkflowSightings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void methods_data();
    void sideKeySavedAndShownInTheReview_data() { methods_data(); }
    void sideKeySavedAndShownInTheReview();
    void detailsCarryOnThroughABatchAndComeBack_data() { methods_data(); }
    void detailsCarryOnThroughABatchAndComeBack();
    void firstIndividualFiledWithItsDetails_data() { methods_data(); }
    void firstIndividualFiledWithItsDetails();

private:
    std::unique_ptr<testutils::TempFolder> temp;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WorkflowDriver> ui;

    std::string work() const { return temp->path() + "/"; }
    std::string root() const { return work() + "Lagoon"; }
    std::string field() const { return work() + "field/"; }
    static QString q(const std::string& s) { return QString::fromStdString(s); }

    // The project Lagoon, with Individual1 filed from the cheetah, of a side not known, seen at
    // Ridge by Luis when withIndividual, opened in the window.
    void openProject(int method, bool withIndividual);
    // The points of the cheetah clicked on the photograph shown: the method's references (and
    // the spots for spot patterns).
    void annotate(int method);
    SightingForm* form() const;
    std::optional<SightingFile::Sighting> kept(const std::string& folder,
                                               const std::string& sample) const;
    QString labelText(const char* name) const;
};

void TestWorkflowSightings::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestWorkflowSightings::init()
{
    temp = std::make_unique<testutils::TempFolder>();
    cwd = std::make_unique<WorkingDirectory>(q(temp->path()));
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<WorkflowDriver>(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    std::filesystem::create_directories(field());
}

void TestWorkflowSightings::cleanup()
{
    ui.reset();
    window.reset();
    cwd.reset();
    temp.reset();
}

void TestWorkflowSightings::methods_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("spot pattern") << 0;
    QTest::newRow("template") << 1;
}

void TestWorkflowSightings::openProject(int method, bool withIndividual)
{
    QCOMPARE(runCli({"new", root(), "--method", method == 0 ? "spot" : "template"}), 0);
    if (withIndividual) {
        const std::string photo = field() + "cheetah.jpg";
        QVERIFY(writeDatedPhoto(PHOTOS_DIR "/cheetah.jpg", photo, "2011:06:05 10:22:31"));
        std::string csv;
        const char* const references[] = {"left", "right", "bottom"};
        const std::size_t referenceCount = method == 0 ? 3 : 2;
        for (std::size_t k = 0; k < cheetahPoints().size() && (method == 0 || k < referenceCount);
             ++k)
            csv += std::string(k < referenceCount ? references[k] : "spot") + "," +
                   std::to_string(cheetahPoints()[k].x()) + "," +
                   std::to_string(cheetahPoints()[k].y()) + "\n";
        QVERIFY(testutils::writeFile(work() + "points.csv", csv));
        QCOMPARE(runCli({"annotate", root(), photo, "--points", work() + "points.csv", "--side",
                         "unknown", "--site", "Ridge", "--observer", "Luis"}),
                 0);
        QCOMPARE(runCli({"file", root(), "cheetah", "--new", "Individual1"}), 0);
    }
    DialogScript open;
    open.then("Open File", choosePath(q(root() + "/Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), open));
    QCOMPARE(ui->methodIndex(), method);
}

void TestWorkflowSightings::annotate(int method)
{
    const std::vector<QPoint>& points = cheetahPoints();
    QVERIFY(ui->clickAll(method == 0 ? points
                                     : std::vector<QPoint>(points.begin(), points.begin() + 2)));
}

SightingForm* TestWorkflowSightings::form() const
{
    return ui->centralWidget()->findChild<SightingForm*>(QStringLiteral("sightingForm"));
}

std::optional<SightingFile::Sighting> TestWorkflowSightings::kept(const std::string& folder,
                                                                  const std::string& sample) const
{
    return SightingFile::read(SightingFile::pathFor(folder, sample));
}

QString TestWorkflowSightings::labelText(const char* name) const
{
    const auto* label = ui->centralWidget()->findChild<QLabel*>(QLatin1String(name));
    if (!label)
        return QStringLiteral("(no label %1)").arg(QLatin1String(name));
    return label->isVisibleTo(ui->centralWidget()) ? label->text() : QStringLiteral("(hidden)");
}

// The key sets the side, the form the rest; saving the capture (here by Search Capture) keeps
// them beside the sample with the photograph's GPS position, and the review shows the
// capture's details and the candidate's (of a side not known: a left flank is compared with
// left flanks and samples of no side only).
void TestWorkflowSightings::sideKeySavedAndShownInTheReview()
{
    QFETCH(int, method);
    openProject(method, true);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(writeLocatedPhoto(field() + "cheetah2.jpg"));
    DialogScript open;
    open.then("Open File", choosePath(q(field() + "cheetah2.jpg")));
    QVERIFY(ui->run(ui->openAct(), open));
    annotate(method);
    SightingForm* sighting = form();
    QVERIFY(sighting);
    QCOMPARE(sighting->positionLabel->text(), QString("GPS: 2.50425, 34.81667"));
    QCOMPARE(sighting->side(), Side::Unknown);

    // As a user's key goes: to the widget with the keyboard focus, in the window in front.
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : window.get(), Qt::Key_L, Qt::AltModifier | Qt::ShiftModifier);
    QCOMPARE(sighting->side(), Side::Left);
    QCOMPARE(sighting->sideBox->currentText(), QString("Left flank"));
    QTest::keyClicks(sighting->siteEdit, "Camp-2");
    QTest::keyClicks(sighting->observerEdit, "Ana");
    sighting->qualityBox->setCurrentIndex(3);
    QTest::keyClicks(sighting->notesEdit, "Scar on the shoulder");

    // Search Capture saves the capture first, as Save does.
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchAct(), none));
    const std::string captures = window->methodSession()->files().capturesPath;
    const auto saved = kept(captures, "cheetah2");
    QVERIFY(saved);
    QCOMPARE(saved->side, Side::Left);
    QCOMPARE(q(saved->site), QString("Camp-2"));
    QCOMPARE(q(saved->observer), QString("Ana"));
    QCOMPARE(saved->quality, 3);
    QCOMPARE(q(saved->notes), QString("Scar on the shoulder"));
    QVERIFY(saved->position);
    QVERIFY(std::fabs(saved->position->latitude - 2.50425) < 1e-6);
    QVERIFY(std::fabs(saved->position->longitude - 34.8166667) < 1e-6);

    QVERIFY(ui->resultsViewer() || ui->resultsViewerITM());
    QCOMPARE(labelText("captureSighting"),
             QString("Capture: Left flank \u00b7 Camp-2 \u00b7 quality 3 \u00b7 by Ana"));
    const QString candidate = labelText("candidateSighting");
    QVERIFY2(candidate.startsWith("Candidate: Side unknown \u00b7 Ridge \u00b7 by Luis"),
             qPrintable(candidate));
    QVERIFY2(!candidate.contains("The other flank than the capture's"), qPrintable(candidate));
}

// Side, site and observer carry on to the next photograph of a batch; the quality and the notes
// are each photograph's own. A capture opened again shows what was saved with it.
void TestWorkflowSightings::detailsCarryOnThroughABatchAndComeBack()
{
    QFETCH(int, method);
    openProject(method, true);
    if (QTest::currentTestFailed())
        return;
    const std::string batch = work() + "batch/";
    std::filesystem::create_directories(batch);
    QVERIFY(writeDatedPhoto(PHOTOS_DIR "/cheetah.jpg", batch + "a.jpg", "2012:06:05 10:22:31"));
    QVERIFY(writeDatedPhoto(PHOTOS_DIR "/cheetah.jpg", batch + "b.jpg", "2012:06:06 10:22:31"));
    DialogScript open;
    open.then("Open Directory", choosePath(q(work() + "batch")));
    QVERIFY(ui->run(ui->openBatchAct(), open));

    annotate(method);
    SightingForm* sighting = form();
    QVERIFY(sighting);
    QVERIFY(ui->action("sideRightAct")->isEnabled());
    ui->action("sideRightAct")->trigger();
    QTest::keyClicks(sighting->siteEdit, "Ridge");
    QTest::keyClicks(sighting->observerEdit, "Ana");
    sighting->qualityBox->setCurrentIndex(2);
    QTest::keyClicks(sighting->notesEdit, "Scar");
    DialogScript none;
    QVERIFY(ui->run(ui->saveNextAct(), none));

    QCOMPARE(sighting, form());
    QCOMPARE(sighting->side(), Side::Right);
    QCOMPARE(sighting->siteEdit->text(), QString("Ridge"));
    QCOMPARE(sighting->observerEdit->text(), QString("Ana"));
    QCOMPARE(sighting->qualityBox->currentIndex(), 0);
    QCOMPARE(sighting->notesEdit->toPlainText(), QString());
    QCOMPARE(sighting->positionLabel->text(), QString("GPS: none in the photograph"));
    annotate(method);
    DialogScript last;
    last.then("Batch finished", acknowledge());
    QVERIFY(ui->run(ui->saveNextAct(), last));

    const std::string captures = window->methodSession()->files().capturesPath;
    const auto first = kept(captures, "a");
    const auto second = kept(captures, "b");
    QVERIFY(first && second);
    QCOMPARE(first->quality, 2);
    QCOMPARE(q(first->notes), QString("Scar"));
    QCOMPARE(second->side, Side::Right);
    QCOMPARE(q(second->site), QString("Ridge"));
    QCOMPARE(q(second->observer), QString("Ana"));
    QCOMPARE(second->quality, 0);
    QCOMPARE(q(second->notes), QString());

    // The first photograph opened again, from its folder.
    DialogScript again;
    again.then("Open File", choosePath(q(batch + "a.jpg")));
    QVERIFY(ui->run(ui->openAct(), again));
    QVERIFY(form());
    QCOMPARE(form()->side(), Side::Right);
    QCOMPARE(form()->qualityBox->currentIndex(), 2);
    QCOMPARE(form()->notesEdit->toPlainText(), QString("Scar"));
}

// Into an empty repository the first save files the capture at once: its details go with it.
void TestWorkflowSightings::firstIndividualFiledWithItsDetails()
{
    QFETCH(int, method);
    openProject(method, false);
    if (QTest::currentTestFailed())
        return;
    const std::string batch = work() + "batch/";
    std::filesystem::create_directories(batch);
    QVERIFY(
        writeDatedPhoto(PHOTOS_DIR "/cheetah.jpg", batch + "cheetah.jpg", "2012:06:05 10:22:31"));
    DialogScript open;
    open.then("Open Directory", choosePath(q(work() + "batch")));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    QVERIFY(ui->batchOnEmptyRepository());
    annotate(method);
    ui->action("sideLeftAct")->trigger();
    QTest::keyClicks(form()->siteEdit, "Camp-2");

    DialogScript save;
    save.then("New Individual", typeText("Individual1"));
    save.then("Batch finished", acknowledge());
    QVERIFY(ui->run(ui->saveNextAct(), save));
    const FilesManager& files = window->methodSession()->files();
    QVERIFY(!kept(files.capturesPath, "cheetah"));
    const auto filed = kept(files.repositoryPath + "Individual1/", "cheetah");
    QVERIFY(filed);
    QCOMPARE(filed->side, Side::Left);
    QCOMPARE(q(filed->site), QString("Camp-2"));
}

QTEST_MAIN(TestWorkflowSightings)
#include "tst_workflow_sightings.moc"
