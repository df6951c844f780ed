#include <memory>
#include <string>
#include <vector>

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QCheckBox>
#include <QHeaderView>
#include <QImageReader>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

#include "GuiTestUtils.h"
#include "TestUtils.h"
#include "common/StringList.h"
#include "project/ReviewSample.h"
#include "storage/FilesManager.h"
#include "spot/FingerPrint.h"
#include "template/ITM.h"
#include "template/Lista.h"
#include "template/RegionReferences.h"
#include "viewers/CandidateTable.h"
#include "viewers/FingerPrintPainter.h"
#include "viewers/LinkedViews.h"
#include "viewers/PointsPainter.h"
#include "viewers/ResultsSidePanel.h"
#include "viewers/ResultsViewer.h"
#include "viewers/ResultsViewerITM.h"
#include "viewers/SubQGraphicsScene.h"
#include "viewers/SubQGraphicsView.h"

using testutils::answerNextModal;
using testutils::ModalAnswer;

namespace {

const std::string cheetah = PHOTOS_DIR "/cheetah.jpg";
const std::string tiger = PHOTOS_DIR "/tiger.jpg";

// What an input dialog offered, and the text to answer it with (empty optional: cancel).
struct InputSeen
{
    QString title, label, initial;
    QWidget* parent = nullptr;
    QLineEdit::EchoMode echo = QLineEdit::Password;
    bool seen = false;
};

void answerInput(InputSeen& seen, std::shared_ptr<ModalAnswer> outcome, bool accept,
                 const QString& text)
{
    answerNextModal(
        [&seen, accept, text](QWidget* modal) {
            auto* dialog = qobject_cast<QInputDialog*>(modal);
            if (!dialog)
                return;
            seen.seen = true;
            seen.title = dialog->windowTitle();
            seen.label = dialog->labelText();
            seen.initial = dialog->textValue();
            seen.parent = dialog->parentWidget();
            seen.echo = dialog->textEchoMode();
            dialog->setTextValue(text);
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        },
        outcome);
}

struct BoxSeen
{
    QString title, text, details;
    QStringList buttons;
    QList<bool> enabled;
    QList<int> roles;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
};

void readBox(QMessageBox* box, BoxSeen& seen)
{
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.details = box->detailedText();
    seen.icon = box->icon();
    seen.parent = box->parentWidget();
    for (QAbstractButton* button : box->buttons()) {
        if (button->text().startsWith("Show Details"))
            continue;
        seen.buttons << button->text();
        seen.enabled << button->isEnabled();
        seen.roles << int(box->buttonRole(button));
    }
}

// Answers an information box with its only button.
std::shared_ptr<ModalAnswer> answerInformation(BoxSeen& seen)
{
    auto outcome = std::make_shared<ModalAnswer>();
    answerNextModal(
        [&seen](QWidget* modal) {
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                readBox(box, seen);
                box->button(QMessageBox::Ok)->click();
            }
        },
        outcome);
    return outcome;
}

// Candidates as the spot-pattern engine lays them out: one after another, with their files.
struct Candidates
{
    std::vector<FingerPrint> fps;
    StringList files;
    void add(double score, const std::string& file)
    {
        FingerPrint fp;
        fp.score = score;
        fps.push_back(fp);
        files.append(file);
    }
};

FingerPrint triangle(QPoint left, QPoint right, QPoint bottom)
{
    FingerPrint fp;
    fp.setRef1(left.x(), left.y());
    fp.setRef2(right.x(), right.y());
    fp.setRef3(bottom.x(), bottom.y());
    return fp;
}

// Rows "<rank> - <score>\t<individual>" in the order the table shows them.
QStringList linesOf(const QList<QStringList>& rows)
{
    QStringList lines;
    for (const QStringList& cells : rows)
        lines << cells[0] + " - " + cells[1] + "\t" + cells[2];
    return lines;
}

// Every point inside the view's viewport, or the first that is not.
QString pointOutside(const SubQGraphicsView* view, const QList<QPointF>& points)
{
    const QRectF viewport(QPointF(0, 0), QSizeF(view->viewport()->size()));
    for (const QPointF& p : points) {
        const QPointF shown = view->viewportTransform().map(p);
        if (!viewport.contains(shown))
            return QString("(%1, %2) shown at (%3, %4) outside %5 x %6")
                .arg(p.x())
                .arg(p.y())
                .arg(shown.x())
                .arg(shown.y())
                .arg(viewport.width())
                .arg(viewport.height());
    }
    return QString();
}

void wheel(SubQGraphicsView* view, int delta)
{
    const QPointF at(view->viewport()->width() / 3.0, view->viewport()->height() / 3.0);
    QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &event);
}

// A panel's view by its name in the container: "capture" or "candidate" (the region's, for the
// template panel), "capturePhotograph" or "candidatePhotograph" (the template panel's photographs).
SubQGraphicsView* view(QWidget* container, const QString& name)
{
    if (auto* found = container->findChild<SubQGraphicsView*>(name))
        return found;
    return container->findChild<SubQGraphicsView*>(name + QStringLiteral("Region"));
}

} // namespace

class TestResults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void spotConstruction();
    void templateConstruction();
    // The photograph each region image was cut from, the region outlined on it.
    void templatePhotographs();
    void destructionFreesContainer();
    void scoreText_data();
    void scoreText();
    void spotListLines();
    void templateListLines();
    void emptyLists();
    void selectingARow_data();
    void selectingARow();
    void navigation_data();
    void navigation();
    void comparisonCounter_data();
    void comparisonCounter();
    void undecodableCapture_data();
    void undecodableCapture();
    void firstFrame_data();
    void firstFrame();
    void framingWithoutExtent();
    void reviewOutlivesTheEnginesStep();
    void linkedViews_data();
    void linkedViews();
    void zoomCommands_data();
    void zoomCommands();
    void candidateTable_data();
    void candidateTable();
    void decisions_data();
    void decisions();
    void newIndividual_data();
    void newIndividual();
    void replaceOrRename_data();
    void replaceOrRename();
    void noMatch();
    void resultsFinished_data();
    void resultsFinished();

private:
    struct Panels
    {
        std::unique_ptr<ResultsViewer> spot;
        std::unique_ptr<ResultsViewerITM> templ;
        QObject* object() const
        {
            return spot ? static_cast<QObject*>(spot.get()) : static_cast<QObject*>(templ.get());
        }
        ResultsSidePanel* panel() const { return spot ? &spot->sidePanel() : &templ->sidePanel(); }
        SubQGraphicsView* actual() const
        {
            return view(panel()->sidePanel->parentWidget(), "capture");
        }
        SubQGraphicsView* candidate() const
        {
            return view(panel()->sidePanel->parentWidget(), "candidate");
        }
        void showActual(const std::string& path)
        {
            std::string copy = path;
            testutils::StreamCapture out;
            spot ? spot->getFPResultsActual(&copy) : templ->getFPResultsActual(&copy);
        }
        void showCandidate(const std::string& path, int i)
        {
            std::string copy = path;
            spot ? spot->getFPResultsCandidate(&copy, i) : templ->getFPResultsCandidate(&copy, i);
        }
        QStringList rows() const
        {
            return linesOf(spot ? spot->candidateRows() : templ->candidateRows());
        }
        LinkedViews* link() const { return object()->findChild<LinkedViews*>(); }
        // As the bridge shows a capture or a candidate with its annotation: the spot-pattern
        // bridge follows the image with the sample, the template panel frames its region alone.
        void frame(bool capture, const std::string& path, FingerPrint* fp)
        {
            if (capture) {
                showActual(path);
                if (spot)
                    spot->slotResizeActual(fp);
            } else {
                showCandidate(path, 0);
                if (spot)
                    spot->slotResizeCandidate(fp);
            }
        }
    };
    Panels make(const QString& kind, int n = 1)
    {
        Panels p;
        // As the sessions give them; the template panels here show photographs for regions,
        // with no photograph behind them.
        if (kind == "spot") {
            p.spot = std::make_unique<ResultsViewer>(container.get(), n);
            p.spot->setSampleReader(&ReviewSample::ofPhotograph);
        } else {
            p.templ = std::make_unique<ResultsViewerITM>(container.get(), n);
            p.templ->setSampleReader(&ReviewSample::ofPhotograph);
        }
        return p;
    }
    // Candidates ranked as given, without going through the engine types.
    static void fillRows(Panels& p, const std::vector<CandidateTable::Candidate>& ranked)
    {
        p.panel()->showCandidates(ranked);
    }
    // A shown panel of the given kind, laid out as in the main window.
    Panels makeShown(const QString& kind)
    {
        container->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(container.get())); }();
        return make(kind);
    }

    std::unique_ptr<QWidget> container;
};

void TestResults::init()
{
    container = std::make_unique<QWidget>();
    container->resize(1200, 800);
}

void TestResults::cleanup()
{
    container.reset();
}

void TestResults::spotConstruction()
{
    ResultsViewer viewer(container.get(), 3);
    QVERIFY(!viewer.parent());
    // The total counted shows (below); the count starts from nothing (comparisonCounter) and
    // without a default name (replaceOrRename).

    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QString("horizontalLayout"));
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->count(), 3);
    ResultsSidePanel* panel = &viewer.sidePanel();
    QCOMPARE(layout->itemAt(0)->widget(), static_cast<QWidget*>(view(container.get(), "capture")));
    QCOMPARE(layout->itemAt(1)->widget(),
             static_cast<QWidget*>(view(container.get(), "candidate")));
    QCOMPARE(layout->itemAt(2)->widget(), panel->sidePanel);

    // The views share the width the side panel leaves; the panel widens for long names.
    for (SubQGraphicsView* view :
         {view(container.get(), "capture"), view(container.get(), "candidate")})
        QVERIFY(view->minimumWidth() != view->maximumWidth());

    QCOMPARE(panel->sidePanel->parentWidget(), container.get());
    QCOMPARE(panel->sidePanel->minimumWidth(), 200);
    QCOMPARE(panel->sidePanel->maximumWidth(), 200);
    QLayout* column = panel->sidePanel->layout();
    QCOMPARE(column->objectName(), QString("verticalLayout"));
    QCOMPARE(column->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(panel->headerLabel->text(), QString("Score\tCandidate"));
    QCOMPARE(panel->headerLabel->margin(), 3);
    QVERIFY(panel->headerLabel->isHidden());
    QCOMPARE(column->itemAt(1)->widget(), static_cast<QWidget*>(panel->candidatesList));
    QCOMPARE(panel->candidatesList->objectName(), QString("candidates"));
    QCOMPARE(panel->candidatesList->minimumHeight(), 300);
    QCOMPARE(column->itemAt(2)->widget(), static_cast<QWidget*>(panel->legendLabel));
    QCOMPARE(panel->legendLabel->text(),
             QString("Lower scores are better (distance between patterns)"));
    QLayout* scoreRow = column->itemAt(3)->layout();
    QVERIFY(scoreRow);
    QCOMPARE(scoreRow->objectName(), QString("layoutScore"));
    QCOMPARE(scoreRow->itemAt(0)->widget(), static_cast<QWidget*>(panel->previousButton));
    QCOMPARE(scoreRow->itemAt(1)->widget(), static_cast<QWidget*>(panel->scoreBox));
    QCOMPARE(scoreRow->itemAt(2)->widget(), static_cast<QWidget*>(panel->nextButton));
    QVERIFY(panel->previousButton->isFlat() && panel->previousButton->text().isEmpty());
    QVERIFY(panel->nextButton->isFlat() && panel->nextButton->text().isEmpty());
    QCOMPARE(panel->scoreBox->title(), QString("SCORE:"));
    QCOMPARE(panel->scoreLabel->text(), QString("4.3"));
    QCOMPARE(panel->includeLabel->text(), QString("Include in database as:"));
    QCOMPARE(panel->includeLabel->margin(), 3);

    QCOMPARE(column->itemAt(5)->widget(), static_cast<QWidget*>(panel->matchButton));
    QCOMPARE(column->itemAt(6)->widget(), static_cast<QWidget*>(panel->newButton));
    QCOMPARE(column->itemAt(7)->widget(), static_cast<QWidget*>(panel->discardButton));
    QCOMPARE(panel->matchButton->text(), QString("Match"));
    QCOMPARE(panel->matchButton->styleSheet(),
             QString("background-color: rgb(50, 200, 50); color: rgb(0, 0, 0)"));
    QCOMPARE(panel->newButton->text(), QString("New"));
    QCOMPARE(panel->newButton->styleSheet(),
             QString("background-color: rgb(50, 100, 255); color: rgb(0, 0, 0)"));
    QCOMPARE(panel->discardButton->text(), QString("&Discard &Sample"));
    QCOMPARE(panel->discardButton->styleSheet(),
             QString("background-color: rgb(255, 100, 100); color: rgb(0, 0, 0)"));
    for (QPushButton* button : {panel->matchButton, panel->newButton, panel->discardButton})
        QCOMPARE(button->maximumWidth(), 195);

    QCOMPARE(panel->comparisonLabel->text(), QString("Comparison 1 of3"));
    QCOMPARE(panel->comparisonLabel->margin(), 3);
    QVERIFY(panel->sampleLabel->text().isEmpty());
    QCOMPARE(panel->sampleLabel->margin(), 3);
    QCOMPARE(column->itemAt(10)->widget(), static_cast<QWidget*>(panel->linkViewsBox));
    QCOMPARE(panel->linkViewsBox->objectName(), QString("linkViews"));
    QCOMPARE(panel->linkViewsBox->text(), QString("Link views"));
    QVERIFY(panel->linkViewsBox->isChecked() && viewer.viewsLinked());
    QVERIFY(column->itemAt(column->count() - 1)->spacerItem());
}

void TestResults::templateConstruction()
{
    ResultsViewerITM viewer(container.get(), 1);
    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), 3);
    ResultsSidePanel* panel = &viewer.sidePanel();
    QCOMPARE(layout->itemAt(2)->widget(), panel->sidePanel);
    // Each region over its photograph, the columns sharing the width the side panel leaves.
    for (SubQGraphicsView* view :
         {view(container.get(), "capture"), view(container.get(), "capturePhotograph")})
        QCOMPARE(view->parentWidget(), layout->itemAt(0)->widget());
    for (SubQGraphicsView* view :
         {view(container.get(), "candidate"), view(container.get(), "candidatePhotograph")})
        QCOMPARE(view->parentWidget(), layout->itemAt(1)->widget());
    for (SubQGraphicsView* view :
         {view(container.get(), "capture"), view(container.get(), "candidate")})
        QVERIFY(view->minimumWidth() != view->maximumWidth());

    QLayout* column = panel->sidePanel->layout();
    QCOMPARE(panel->legendLabel->text(), QString("Higher scores are better (correlation)"));
    QVERIFY(panel->linkViewsBox->isChecked() && viewer.viewsLinked());
    QLayout* decisionRow = column->itemAt(5)->layout();
    QVERIFY(decisionRow);
    QCOMPARE(decisionRow->objectName(), QString("layoutMatchNew"));
    QCOMPARE(decisionRow->itemAt(0)->widget(), static_cast<QWidget*>(panel->matchButton));
    QCOMPARE(decisionRow->itemAt(1)->widget(), static_cast<QWidget*>(panel->newButton));
    QCOMPARE(panel->matchButton->maximumWidth(), QWIDGETSIZE_MAX);
    QCOMPARE(panel->newButton->maximumWidth(), QWIDGETSIZE_MAX);
    QCOMPARE(column->itemAt(6)->widget(), static_cast<QWidget*>(panel->discardButton));
    QCOMPARE(panel->discardButton->maximumWidth(), 100);
    QCOMPARE(panel->comparisonLabel->text(), QString("Comparison 1 of1"));
    QCOMPARE(panel->scoreLabel->text(), QString("4.3"));
}

void TestResults::templatePhotographs()
{
    // A repository's sample: the photograph, its region image, and (for samples saved since they
    // are kept) the references the region was cut between.
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/Kibo/";
    QVERIFY(QDir().mkpath(QString::fromStdString(folder)));
    for (const char* sample : {"a", "b"}) {
        QVERIFY(QFile::copy(QString::fromStdString(cheetah),
                            QString::fromStdString(folder + sample + ".jpg")));
        QVERIFY(QFile::copy(QString::fromStdString(tiger),
                            QString::fromStdString(folder + sample + "_pr.jpg")));
    }
    const CvPoint left{300, 420}, right{700, 380};
    QVERIFY(RegionReferences::write(folder + "a_pr.jpg", left, right));

    Panels p = makeShown("template");
    FilesManager files;
    files.patternSuffix = "_pr";
    p.templ->setSampleReader(
        [files](const std::string& region) { return ReviewSample::ofRegion(files, region); });
    SubQGraphicsView* photo = view(container.get(), "candidatePhotograph");
    const QSize cheetahSize = QImageReader(QString::fromStdString(cheetah)).size();

    // The whole photograph, fitted, the region outlined where the engine cuts it.
    p.showCandidate(folder + "a_pr.jpg", 0);
    QTest::qWait(50);
    QCOMPARE(photo->sceneRect().size().toSize(), cheetahSize);
    QVERIFY(photo->isFitted());
    std::array<cv::Point2f, 4> corners;
    QVERIFY(ITM::RegionCorners(left, right, corners));
    const QPolygonF outline = photo->getPointsPainter()->regionOutline();
    QCOMPARE(outline.size(), 4);
    for (int k = 0; k < 4; ++k)
        QCOMPARE(outline[k], QPointF(corners[k].x, corners[k].y));
    QVERIFY(pointOutside(
                photo, {QPointF(0, 0), QPointF(cheetahSize.width() - 1, cheetahSize.height() - 1)})
                .isEmpty());

    // An older sample without references: the photograph alone, no stale outline.
    p.showCandidate(folder + "b_pr.jpg", 0);
    QCOMPARE(photo->sceneRect().size().toSize(), cheetahSize);
    QVERIFY(photo->getPointsPainter()->regionOutline().isEmpty());

    // No photograph beside the region: the view is emptied, not left on the last candidate's.
    QVERIFY(QFile::remove(QString::fromStdString(folder + "b.jpg")));
    p.showCandidate(folder + "b_pr.jpg", 0);
    QVERIFY(photo->getScene()->items().isEmpty());
    QVERIFY(!p.candidate()->getScene()->items().isEmpty());
}

void TestResults::destructionFreesContainer()
{
    for (const QString kind : {"spot", "template", "spot"}) {
        Panels p = make(kind);
        p = Panels();
        QVERIFY(!container->layout());
        QVERIFY(container->findChildren<QWidget*>().isEmpty());
    }
    auto spot = std::make_unique<ResultsViewer>(container.get(), 2);
    container.reset();
    spot.reset();
}

void TestResults::scoreText_data()
{
    QTest::addColumn<double>("score");
    QTest::addColumn<QString>("text");

    QTest::newRow("12.34567") << 12.34567 << "12.3457";
    QTest::newRow("15.0") << 15.0 << "15";
    QTest::newRow("0.00001") << 0.00001 << "1e-05";
    QTest::newRow("0.0001") << 0.0001 << "0.0001";
    QTest::newRow("123456") << 123456.0 << "123456";
    QTest::newRow("1234567") << 1234567.0 << "1.23457e+06";
    QTest::newRow("no match") << 1e6 << "1e+06";
    QTest::newRow("unset") << -1e9 << "-1e+09";
    QTest::newRow("3.5") << 3.5 << "3.5";
}

void TestResults::scoreText()
{
    QFETCH(double, score);
    QFETCH(QString, text);

    // The decimal point stays a point whatever the process locale says.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German));
    Candidates candidates;
    candidates.add(score, "/r/Ind/s.fgp");
    ResultsViewer viewer(container.get(), 1);
    viewer.updateRightInfo(candidates.fps.data(), candidates.files, 1);
    QLocale::setDefault(saved);
    QCOMPARE(viewer.candidateRows(), QList<QStringList>({{"1", text, "Ind", "s"}}));
}

void TestResults::spotListLines()
{
    Candidates candidates;
    candidates.add(12.34567, "D:/p/repositorio/Tortuga05/s1.fgp");
    candidates.add(15.0, "D:/p/repositorio/T12/s2.fgp");
    candidates.add(0.00001, "X/s3.fgp");

    Panels p = make("spot");
    fillRows(p, {{1.0, "old/row.fgp"}});
    QSignalSpy clicked(p.object(), SIGNAL(listClickedAt(int)));
    testutils::ModalGuard guard;
    p.spot->updateRightInfo(candidates.fps.data(), candidates.files, 3);
    QCOMPARE(p.rows(), QStringList({"1 - 12.3457\tTortuga05", "2 - 15\tT12", "3 - 1e-05\tX"}));
    QCOMPARE(p.panel()->candidatesList->currentItem(), p.panel()->candidatesList->topLevelItem(0));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 0);
    QVERIFY(guard.titles().isEmpty());
}

void TestResults::templateListLines()
{
    Lista list;
    list.InsertOrdered("D:/p/GRELIX/A1/a1_roi.jpg", 0.75f);
    list.InsertOrdered("D:/p/GRELIX/B2/b2_roi.jpg", 0.5f);

    Panels p = make("template");
    QSignalSpy clicked(p.object(), SIGNAL(listClickedAt(int)));
    p.templ->updateRightInfo(&list, 2);
    QCOMPARE(p.rows(), QStringList({"1 - 0.75\tA1", "2 - 0.5\tB2"}));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 0);
}

void TestResults::emptyLists()
{
    // Spot-pattern: nothing to match, so the user is asked for a new individual at once.
    {
        Panels p = make("spot");
        fillRows(p, {{2.0, "A/a.fgp"}});
        int defaultAsked = 0;
        connect(p.spot.get(), &ResultsViewer::getdefaultName, [&] {
            ++defaultAsked;
            p.spot->slotGetDefaultName("Individual4");
        });
        InputSeen seen;
        auto outcome = std::make_shared<ModalAnswer>();
        answerInput(seen, outcome, false, QString());
        Candidates none;
        testutils::StreamCapture out;
        p.spot->updateRightInfo(none.fps.data(), none.files, 0);
        out.text();
        QVERIFY2(outcome->seen, "no New Individual dialog");
        QCOMPARE(defaultAsked, 1);
        QCOMPARE(seen.title, QString("New Individual"));
        QCOMPARE(seen.initial, QString("Individual4"));
        QVERIFY(p.rows().isEmpty());
    }
    // Template: the list stays empty and no dialog opens.
    {
        Panels p = make("template");
        fillRows(p, {{2.0, "A/a.fgp"}});
        Lista list;
        testutils::ModalGuard guard;
        QSignalSpy clicked(p.object(), SIGNAL(listClickedAt(int)));
        p.templ->updateRightInfo(&list, 0);
        QVERIFY(p.rows().isEmpty());
        QCOMPARE(clicked.count(), 0);
        QVERIFY(guard.titles().isEmpty());
    }
}

void TestResults::selectingARow_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("spot") << "spot";
    QTest::newRow("template") << "template";
}

void TestResults::selectingARow()
{
    QFETCH(QString, kind);
    Panels p = make(kind);
    std::vector<CandidateTable::Candidate> ranked;
    for (int i = 1; i <= 12; ++i)
        ranked.push_back(
            {i == 10 ? 3.5 : i * 0.5, QString("r/Ind%1/s%1.fgp").arg(i).toStdString()});
    fillRows(p, ranked);
    CandidateTable* table = p.panel()->candidatesList;
    QSignalSpy clicked(p.object(), SIGNAL(listClickedAt(int)));

    table->setCurrentItem(table->topLevelItem(9));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 9);

    // The bridge then shows that candidate; the row is already current, so nothing follows.
    p.showCandidate(tiger, 9);
    QCOMPARE(p.panel()->scoreLabel->text(), QString("3.5"));
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(p.candidate()->getScene()->sceneRect().isEmpty(), false);
    QCOMPARE(p.candidate()->getPainterKind(), kind == "spot" ? 0 : 1);

    // The bridge moving to another candidate moves the row, which reports it back.
    p.showCandidate(cheetah, 2);
    QCOMPARE(table->currentItem(), table->topLevelItem(2));
    QCOMPARE(p.panel()->scoreLabel->text(), QString("1.5"));
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(1).at(0).toInt(), 2);

    // An empty path or an index the table does not have changes nothing.
    p.showCandidate("", 5);
    p.showCandidate(cheetah, 40);
    QCOMPARE(table->currentItem(), table->topLevelItem(2));
    QCOMPARE(clicked.count(), 2);
}

void TestResults::navigation_data()
{
    selectingARow_data();
}

// Next and previous go through the rows as they are seen: past an individual's other samples
// while it is closed, through them once it is open.
void TestResults::navigation()
{
    QFETCH(QString, kind);
    Panels p = make(kind);
    fillRows(p, {{2.5, "r/A/a1.fgp"}, {3, "r/B/b1.fgp"}, {3.5, "r/A/a2.fgp"}, {4, "r/C/c1.fgp"}});
    CandidateTable* table = p.panel()->candidatesList;
    QSignalSpy clicked(p.object(), SIGNAL(listClickedAt(int)));

    // With no row current, next starts at the top; previous stops there.
    p.panel()->nextButton->click();
    p.panel()->previousButton->click();
    for (int i = 0; i < 3; ++i)
        p.panel()->nextButton->click();
    p.panel()->previousButton->click();
    // Individual A open: its second sample comes before B.
    table->topLevelItem(0)->setExpanded(true);
    p.panel()->previousButton->click();
    p.panel()->nextButton->click();
    p.panel()->nextButton->click();
    QList<int> reported;
    for (const QList<QVariant>& args : clicked)
        reported << args.at(0).toInt();
    QCOMPARE(reported, QList<int>({0, 1, 3, 1, 2, 1, 3}));
}

void TestResults::comparisonCounter_data()
{
    selectingARow_data();
}

void TestResults::comparisonCounter()
{
    QFETCH(QString, kind);
    Panels p = make(kind, 3);
    QLabel* label = p.panel()->comparisonLabel;
    QCOMPARE(label->text(), QString("Comparison 1 of3"));
    p.showActual(cheetah);
    QCOMPARE(label->text(), QString("Comparison 1 of 3"));
    QCOMPARE(p.panel()->sampleLabel->text(), QString("Sample: cheetah.jpg"));
    QCOMPARE(p.actual()->getScene()->sceneRect(), QRectF(0, 0, 1024, 768));
    QCOMPARE(p.actual()->getPainterKind(), kind == "spot" ? 0 : 1);
    p.showActual(tiger);
    QCOMPARE(label->text(), QString("Comparison 2 of 3"));
    QCOMPARE(p.panel()->sampleLabel->text(), QString("Sample: tiger.jpg"));
    // An empty path shows nothing and counts nothing.
    p.showActual("");
    QCOMPARE(label->text(), QString("Comparison 2 of 3"));
}

void TestResults::undecodableCapture_data()
{
    selectingARow_data();
}

void TestResults::undecodableCapture()
{
    QFETCH(QString, kind);
    testutils::TempFolder folder;
    const std::string broken = folder.file("broken.jpg");
    QVERIFY(testutils::writeFile(broken, "no image"));

    Panels p = make(kind, 2);
    p.showActual(cheetah);
    p.panel()->matchButton->setEnabled(false);
    SubQGraphicsScene* scene = p.actual()->getScene();
    std::string path = broken;
    testutils::StreamCapture out;
    p.spot ? p.spot->getFPResultsActual(&path) : p.templ->getFPResultsActual(&path);
    QCOMPARE(out.text(), std::string("ERROR al abrir el fichero\n"));
    QCOMPARE(p.actual()->getScene(), scene);
    QCOMPARE(p.panel()->comparisonLabel->text(), QString("Comparison 1 of 2"));
    QCOMPARE(p.panel()->sampleLabel->text(), QString("Sample: cheetah.jpg"));
    QVERIFY(!p.panel()->matchButton->isEnabled());
}

void TestResults::firstFrame_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("capture");
    QTest::addColumn<QList<QPointF>>("references");
    QTest::addColumn<QList<QPointF>>("spots");

    // Far from the photograph's centre, the pattern must be sought out; wider than the view, it
    // must be zoomed out of.
    const QList<QPointF> corner{{900, 650}, {1000, 660}, {950, 740}};
    const QList<QPointF> cornerSpots{{930, 680}, {960, 700}, {990, 720}, {1010, 750}};
    const QList<QPointF> wide{{20, 300}, {1000, 320}, {500, 700}};
    const QList<QPointF> wideSpots{{5, 10}, {1015, 760}, {400, 500}};
    for (const bool capture : {true, false}) {
        const char* side = capture ? "capture" : "candidate";
        QTest::addRow("spot %s: corner", side) << "spot" << capture << corner << cornerSpots;
        QTest::addRow("spot %s: wide", side) << "spot" << capture << wide << wideSpots;
        // A region image is the annotated part whole: its corners and the references on its
        // edges must show.
        QTest::addRow("template %s", side)
            << "template" << capture << QList<QPointF>{{0, 500}, {1024, 500}}
            << QList<QPointF>{{0, 0}, {1024, 0}, {0, 768}, {1024, 768}};
    }
}

// As in the program: the main window shows the panel it has just built and the bridge fills it
// before the layout has run; the first frame must hold once the views are shown.
void TestResults::firstFrame()
{
    QFETCH(QString, kind);
    QFETCH(bool, capture);
    QFETCH(QList<QPointF>, references);
    QFETCH(QList<QPointF>, spots);

    Panels p = makeShown(kind);
    FingerPrint fp;
    if (references.size() == 3) {
        fp = triangle(references[0].toPoint(), references[1].toPoint(), references[2].toPoint());
        for (const QPointF& spot : spots)
            fp.insertPoint(int(spot.x()), int(spot.y()));
        QCOMPARE(fp.npoints, int(spots.size()));
    }
    p.frame(capture, cheetah, &fp);
    QTest::qWait(100);

    SubQGraphicsView* view = capture ? p.actual() : p.candidate();
    const QString outside = pointOutside(view, references + spots);
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
    // Framed, not merely shown whole: the pattern fills the view along one side at least.
    const QRectF shown =
        view->viewportTransform().mapRect(QPolygonF(references + spots).boundingRect());
    const QSize viewport = view->viewport()->size();
    QVERIFY2(shown.width() > viewport.width() / 2 || shown.height() > viewport.height() / 2,
             qPrintable(QString("%1 x %2").arg(shown.width()).arg(shown.height())));
    if (p.spot)
        QCOMPARE(testutils::pointsOf(view->getFingerPrintPainter()->fingerPrint()),
                 testutils::pointsOf(&fp));
}

void TestResults::framingWithoutExtent()
{
    Panels p = makeShown("spot");
    SubQGraphicsView* view = p.candidate();
    p.showCandidate(cheetah, 0);
    view->setFactor(1.25f);

    // Coincident references: nothing to fit, so the zoom stays, but the point is sought out.
    FingerPrint fp = triangle({900, 700}, {900, 700}, {900, 700});
    p.spot->slotResizeCandidate(&fp);
    QCOMPARE(view->getFactor(), 1.25f);
    QCOMPARE(testutils::pointsOf(view->getFingerPrintPainter()->fingerPrint()),
             testutils::pointsOf(&fp));
    QVERIFY(pointOutside(view, {{900, 700}}).isEmpty());

    // No point at all: the photograph stays as it is.
    const QPointF before = view->viewportTransform().map(QPointF(0, 0));
    FingerPrint none;
    p.spot->slotResizeCandidate(&none);
    QCOMPARE(view->getFactor(), 1.25f);
    QVERIFY(view->getFingerPrintPainter()->fingerPrint());
    QVERIFY(testutils::pointsOf(view->getFingerPrintPainter()->fingerPrint()).isEmpty());
    QCOMPARE(view->viewportTransform().map(QPointF(0, 0)), before);
}

namespace {

// The two views are in step as LinkedViews defines it, to rounding.
QString outOfStep(const LinkedViews* link, const SubQGraphicsView* a, const SubQGraphicsView* b)
{
    const double za = link->relativeZoom(a), zb = link->relativeZoom(b);
    const QPointF ca = link->frameCentreInViewport(a), cb = link->frameCentreInViewport(b);
    // Where a photograph is smaller than its view, or a scroll bar is at its end, the view
    // cannot follow: those axes are not compared.
    const auto free = [](const QScrollBar* x, const QScrollBar* y) {
        return x->minimum() < x->value() && x->value() < x->maximum() &&
               y->minimum() < y->value() && y->value() < y->maximum();
    };
    const bool horizontal = free(a->horizontalScrollBar(), b->horizontalScrollBar());
    const bool vertical = free(a->verticalScrollBar(), b->verticalScrollBar());
    if (std::abs(za - zb) > 1e-3 * za || (horizontal && std::abs(ca.x() - cb.x()) > 2) ||
        (vertical && std::abs(ca.y() - cb.y()) > 2))
        return QString("zoom %1 / %2, frame centre (%3, %4) / (%5, %6)")
            .arg(za)
            .arg(zb)
            .arg(ca.x())
            .arg(ca.y())
            .arg(cb.x())
            .arg(cb.y());
    return QString();
}

} // namespace

// What the bridge hands over points into the engine and is valid only while it is delivered: the
// engine reads the next capture's list into the same storage, reuses its paths and replaces its
// sample, without a word to the panel, which goes on showing the capture and candidate it was
// given.
void TestResults::reviewOutlivesTheEnginesStep()
{
    Panels p = makeShown("spot");
    Candidates engine;
    engine.add(3.5, "/r/repositorio/Kibo/k1.fgp");
    engine.add(7.25, "/r/repositorio/Zuri/z1.fgp");
    engine.fps[0] = triangle({300, 200}, {700, 220}, {480, 600});
    engine.fps[0].score = 3.5;
    engine.fps[0].insertPoint(450, 400);
    FingerPrint capture = triangle({200, 150}, {650, 160}, {420, 560});
    capture.insertPoint(400, 300);
    std::string capturePath = cheetah;
    std::string candidatePath = tiger;
    {
        testutils::StreamCapture out;
        p.spot->updateRightInfo(engine.fps.data(), engine.files, 2);
        p.spot->getFPResultsActual(&capturePath);
        p.spot->slotResizeActual(&capture);
        p.spot->getFPResultsCandidate(&candidatePath, 0);
        p.spot->slotResizeCandidate(&engine.fps[0]);
    }
    QTest::qWait(100);
    const QList<QPointF> captureShown = testutils::pointsOf(&capture);
    const QList<QPointF> candidateShown = testutils::pointsOf(&engine.fps[0]);
    const QImage captureSeen = p.actual()->viewport()->grab().toImage();
    const QImage candidateSeen = p.candidate()->viewport()->grab().toImage();
    const QStringList rows = p.rows();

    engine.fps[0] = triangle({10, 10}, {60, 12}, {30, 70});
    engine.fps[0].score = 99.0;
    engine.fps[1] = FingerPrint();
    engine.files = StringList();
    capture = FingerPrint();
    capturePath = "/elsewhere/next.jpg";
    candidatePath = "/elsewhere/other.jpg";
    p.actual()->viewport()->repaint();
    p.candidate()->viewport()->repaint();

    QCOMPARE(testutils::pointsOf(p.actual()->getFingerPrintPainter()->fingerPrint()), captureShown);
    QCOMPARE(testutils::pointsOf(p.candidate()->getFingerPrintPainter()->fingerPrint()),
             candidateShown);
    QVERIFY(p.actual()->viewport()->grab().toImage() == captureSeen);
    QVERIFY(p.candidate()->viewport()->grab().toImage() == candidateSeen);
    QCOMPARE(p.rows(), rows);
    QCOMPARE(p.panel()->scoreLabel->text(), QString("3.5"));
    QCOMPARE(p.panel()->sampleLabel->text(), QString("Sample: cheetah.jpg"));
}

void TestResults::linkedViews_data()
{
    selectingARow_data();
}

void TestResults::linkedViews()
{
    QFETCH(QString, kind);
    Panels p = makeShown(kind);
    // Two patterns of different sizes at different places, so that in step is not the same as
    // equal.
    FingerPrint capture = triangle({300, 300}, {500, 310}, {400, 450});
    FingerPrint candidate = triangle({600, 400}, {700, 400}, {650, 480});
    p.frame(true, cheetah, &capture);
    p.frame(false, kind == "spot" ? cheetah : tiger, &candidate);
    SubQGraphicsView* a = p.actual();
    SubQGraphicsView* b = p.candidate();
    LinkedViews* link = p.link();
    QVERIFY2(outOfStep(link, a, b).isEmpty(), qPrintable(outOfStep(link, a, b)));
    QVERIFY(std::abs(link->relativeZoom(a) - 1.0) < 1e-4);

    // Zooming either view with the wheel, then panning either, keeps them in step.
    wheel(a, 120);
    wheel(a, 120);
    QVERIFY(link->relativeZoom(b) > 1.0);
    QVERIFY2(outOfStep(link, a, b).isEmpty(), qPrintable(outOfStep(link, a, b)));
    b->horizontalScrollBar()->setValue(b->horizontalScrollBar()->value() + 40);
    b->verticalScrollBar()->setValue(b->verticalScrollBar()->value() - 30);
    QVERIFY2(outOfStep(link, a, b).isEmpty(), qPrintable(outOfStep(link, a, b)));
    wheel(b, -120);
    a->horizontalScrollBar()->setValue(a->horizontalScrollBar()->value() - 25);
    QVERIFY2(outOfStep(link, a, b).isEmpty(), qPrintable(outOfStep(link, a, b)));

    // Unlinked through the panel's box, each view goes its own way.
    p.panel()->linkViewsBox->click();
    QVERIFY(!(p.spot ? p.spot->viewsLinked() : p.templ->viewsLinked()));
    const float factor = b->getFactor();
    const QPointF centre = link->frameCentreInViewport(b);
    wheel(a, 120);
    a->horizontalScrollBar()->setValue(a->horizontalScrollBar()->value() + 50);
    QCOMPARE(b->getFactor(), factor);
    QCOMPARE(link->frameCentreInViewport(b), centre);
    QVERIFY(!outOfStep(link, a, b).isEmpty());

    // Linked again, the candidate comes back in step with the capture.
    QVERIFY(QMetaObject::invokeMethod(p.object(), "setViewsLinked", Q_ARG(bool, true)));
    QVERIFY(p.panel()->linkViewsBox->isChecked());
    QVERIFY2(outOfStep(link, a, b).isEmpty(), qPrintable(outOfStep(link, a, b)));

    // A new candidate starts at its first frame, and the capture goes back to its own.
    FingerPrint next = triangle({100, 100}, {260, 90}, {180, 200});
    p.frame(false, cheetah, &next);
    QVERIFY(std::abs(link->relativeZoom(a) - 1.0) < 1e-4);
    QVERIFY(std::abs(link->relativeZoom(b) - 1.0) < 1e-4);
    QVERIFY2(outOfStep(link, a, b).isEmpty(), qPrintable(outOfStep(link, a, b)));
}

void TestResults::zoomCommands_data()
{
    selectingARow_data();
}

void TestResults::zoomCommands()
{
    QFETCH(QString, kind);
    Panels p = makeShown(kind);
    FingerPrint capture = triangle({300, 300}, {500, 310}, {400, 450});
    FingerPrint candidate = triangle({600, 400}, {700, 400}, {650, 480});
    p.frame(true, cheetah, &capture);
    p.frame(false, tiger, &candidate);
    SubQGraphicsView* a = p.actual();
    SubQGraphicsView* b = p.candidate();
    QSignalSpy scaled(p.object(), SIGNAL(scaleFactorChanged(double)));
    const float framed = a->getFactor();
    // The commands step through the view's own zoom levels.
    const float up = *a->zoomedInFactor();
    QVERIFY(up > framed);

    QVERIFY(QMetaObject::invokeMethod(p.object(), "zoomIn"));
    QVERIFY(qFuzzyCompare(a->getFactor(), up));
    QVERIFY(!scaled.isEmpty());
    QVERIFY(qFuzzyCompare(float(scaled.last().at(0).toDouble()), up));
    QVERIFY2(outOfStep(p.link(), a, b).isEmpty(), qPrintable(outOfStep(p.link(), a, b)));
    QVERIFY(QMetaObject::invokeMethod(p.object(), "zoomOut"));
    const float down = *a->zoomedOutFactor();
    QVERIFY(QMetaObject::invokeMethod(p.object(), "zoomOut"));
    QVERIFY(qFuzzyCompare(a->getFactor(), down));

    // The zoom box answers with the factor to the percent: nothing moves. Another value zooms
    // both views.
    const int emitted = scaled.count();
    QVERIFY(QMetaObject::invokeMethod(p.object(), "setScaleFactor",
                                      Q_ARG(int, qRound(a->getFactor() * 100))));
    QVERIFY(qFuzzyCompare(a->getFactor(), down));
    QCOMPARE(scaled.count(), emitted);
    QVERIFY(QMetaObject::invokeMethod(p.object(), "setScaleFactor", Q_ARG(int, 200)));
    QVERIFY(qFuzzyCompare(a->getFactor(), 2.0f));
    QVERIFY2(outOfStep(p.link(), a, b).isEmpty(), qPrintable(outOfStep(p.link(), a, b)));

    // Fit to window: both back to their first frame, even unlinked.
    QVERIFY(QMetaObject::invokeMethod(p.object(), "setViewsLinked", Q_ARG(bool, false)));
    wheel(b, 120);
    QVERIFY(QMetaObject::invokeMethod(p.object(), "fitToWindow"));
    QVERIFY(std::abs(p.link()->relativeZoom(a) - 1.0) < 1e-4);
    QVERIFY(std::abs(p.link()->relativeZoom(b) - 1.0) < 1e-4);
    QCOMPARE(scaled.last().at(0).toDouble(), double(framed));
}

void TestResults::candidateTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QStringList>("individuals");

    // Ranked A1, B2, A1, C3, B2: each individual once, on the row of its best sample, its other
    // samples below it.
    const QList<QStringList> spot{{"1", "2.5", "A1", "A1_k1"},
                                  {"3", "4", "A1", "A1_k7"},
                                  {"2", "3", "B2", "B2_x"},
                                  {"5", "9.25", "B2", "B2_y"},
                                  {"4", "6", "C3", "C3_k2"}};
    QTest::newRow("spot") << "spot" << spot << QStringList{"A1", "B2", "C3"};
    const QList<QStringList> templ{{"1", "0.9", "A1", "A1_k1"},
                                   {"3", "0.7", "A1", "A1_k7"},
                                   {"2", "0.8", "B2", "B2_x"},
                                   {"5", "0.5", "B2", "B2_y"},
                                   {"4", "0.6", "C3", "C3_k2"}};
    QTest::newRow("template") << "template" << templ << QStringList{"A1", "B2", "C3"};
}

void TestResults::candidateTable()
{
    QFETCH(QString, kind);
    QFETCH(QList<QStringList>, rows);
    QFETCH(QStringList, individuals);

    Panels p = makeShown(kind);
    const std::string repository = "D:/p/repositorio/";
    const char* order[][2] = {
        {"A1", "A1_k1"}, {"B2", "B2_x"}, {"A1", "A1_k7"}, {"C3", "C3_k2"}, {"B2", "B2_y"}};
    QSignalSpy clicked(p.object(), SIGNAL(listClickedAt(int)));
    Candidates spotCandidates;
    Lista list;
    const double spotScores[] = {2.5, 3, 4, 6, 9.25};
    const float templateScores[] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
    for (int i = 0; i < 5; ++i) {
        const std::string folder = repository + order[i][0] + "/" + order[i][1];
        if (p.spot)
            spotCandidates.add(spotScores[i], folder + ".fgp");
        else
            list.InsertOrdered(folder + "_roi.jpg", templateScores[i]);
    }
    if (p.spot) {
        p.spot->updateRightInfo(spotCandidates.fps.data(), spotCandidates.files, 5);
    } else {
        p.templ->updateRightInfo(&list, 5);
        for (QStringList& cells : rows)
            cells[3] += "_roi";
    }
    CandidateTable* table = p.panel()->candidatesList;
    QCOMPARE(p.spot ? p.spot->candidateRows() : p.templ->candidateRows(), rows);
    QCOMPARE(table->objectName(), QString("candidates"));
    QStringList header;
    for (int c = 0; c < table->columnCount(); ++c)
        header << table->headerItem()->text(c);
    QCOMPARE(header, QStringList({"Rank", "Score", "Individual", "Sample"}));
    QStringList top;
    for (int i = 0; i < table->topLevelItemCount(); ++i)
        top << table->topLevelItem(i)->text(CandidateTable::IndividualColumn);
    QCOMPARE(top, individuals);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toInt(), 0);
    QCOMPARE(table->topLevelItem(0)->child(0)->toolTip(CandidateTable::SampleColumn),
             QString::fromStdString(repository + "A1/A1_k7" + (p.spot ? ".fgp" : "_roi.jpg")));

    // Choosing another sample of an individual shows that sample.
    table->setCurrentItem(table->topLevelItem(1)->child(0));
    QCOMPARE(clicked.last().at(0).toInt(), 4);
    // The bridge going to a sample of a closed individual opens it and keeps the selection in
    // step.
    QVERIFY(!table->topLevelItem(0)->isExpanded());
    p.showCandidate(tiger, 2);
    QVERIFY(table->topLevelItem(0)->isExpanded());
    QCOMPARE(table->currentItem(), table->topLevelItem(0)->child(0));
    QCOMPARE(p.panel()->scoreLabel->text(), rows[1][1]);

    // A long name widens the panel: every column whole, nothing to scroll sideways.
    const std::string longName = "Tortuga_del_lago_grande_numero_0005_hembra";
    p.panel()->showCandidates({{0.25, repository + longName + "/" + longName + "_12.fgp"}});
    QTest::qWait(50);
    QVERIFY(p.panel()->sidePanel->width() > 200);
    QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    QTreeWidgetItem* row = table->topLevelItem(0);
    for (int c = 0; c < CandidateTable::ColumnCount; ++c)
        QVERIFY2(table->header()->sectionSize(c) >=
                     table->fontMetrics().horizontalAdvance(row->text(c)),
                 qPrintable(QString("column %1 cut").arg(c)));
}

void TestResults::decisions_data()
{
    selectingARow_data();
}

void TestResults::decisions()
{
    QFETCH(QString, kind);
    Panels p = make(kind);
    QSignalSpy matched(p.object(), SIGNAL(clickedMatch()));
    QSignalSpy discarded(p.object(), SIGNAL(clickedDiscard()));
    {
        testutils::ModalGuard guard;
        p.panel()->matchButton->click();
        QCOMPARE(matched.count(), 1);
        QVERIFY(guard.titles().isEmpty());
        // Discard deletes the capture's files: a question closed without a yes keeps them.
        p.panel()->discardButton->click();
        QCOMPARE(guard.titles(), QStringList{"Discard Sample"});
        QCOMPARE(discarded.count(), 0);
    }
    for (int k = 0; k < 2; ++k) {
        auto outcome = std::make_shared<testutils::ModalAnswer>();
        testutils::answerNextModal(
            [](QWidget* box) { testutils::buttonWithText(box, "&Yes")->click(); }, outcome);
        p.panel()->discardButton->click();
        QVERIFY(outcome->seen && !outcome->leftOpen);
    }
    QCOMPARE(matched.count(), 1);
    QCOMPARE(discarded.count(), 2);
}

void TestResults::newIndividual_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("diagnostics");

    for (const QString kind : {"spot", "template"}) {
        const bool spot = kind == "spot";
        QTest::addRow("%s: accepted", qPrintable(kind))
            << kind << true << QString::fromUtf8("Lagoon\xc3\xa9 2")
            << QStringList{"Lagoon\xc3\xa9 2"}
            << (spot ? QString::fromUtf8("Ya ha hecho el QInputDialog\nVa a emitir: "
                                         "clickedNew(Lagoon\xc3\xa9 2)\nACABA slotNew()\n")
                     : QString());
        QTest::addRow("%s: empty", qPrintable(kind))
            << kind << true << QString() << QStringList()
            << (spot ? QString("Ya ha hecho el QInputDialog\nACABA slotNew()\n") : QString());
        QTest::addRow("%s: cancelled", qPrintable(kind))
            << kind << false << "Typed" << QStringList()
            << (spot ? QString("Ya ha hecho el QInputDialog\nACABA slotNew()\n") : QString());
    }
}

void TestResults::newIndividual()
{
    QFETCH(QString, kind);
    QFETCH(bool, accept);
    QFETCH(QString, typed);
    QFETCH(QStringList, names);
    QFETCH(QString, diagnostics);

    Panels p = make(kind);
    QStringList emitted;
    QStringList order;
    if (p.spot) {
        connect(p.spot.get(), &ResultsViewer::getdefaultName, [&] {
            order << "default";
            p.spot->slotGetDefaultName("Individual7");
        });
        connect(p.spot.get(), &ResultsViewer::clickedNew,
                [&](std::string name) { emitted << QString::fromStdString(name); });
    } else {
        connect(p.templ.get(), &ResultsViewerITM::getdefaultName, [&] {
            order << "default";
            p.templ->slotGetDefaultName("Individual7");
        });
        connect(p.templ.get(), &ResultsViewerITM::clickedNew,
                [&](std::string name) { emitted << QString::fromStdString(name); });
    }
    InputSeen seen;
    auto outcome = std::make_shared<ModalAnswer>();
    answerInput(seen, outcome, accept, typed);
    testutils::StreamCapture out;
    p.panel()->newButton->click();
    const QString output = QString::fromStdString(testutils::withoutTestWarnings(out.text()));
    QVERIFY2(outcome->seen, "no dialog");
    QVERIFY(!outcome->leftOpen);
    QCOMPARE(order, QStringList{"default"});
    QCOMPARE(seen.title, QString("New Individual"));
    QCOMPARE(seen.label,
             QString("You are going to insert a new individual in the repository. \n Name:"));
    QCOMPARE(seen.initial, QString("Individual7"));
    QCOMPARE(seen.echo, QLineEdit::Normal);
    QCOMPARE(seen.parent, container.get());
    QCOMPARE(emitted, names);
    QCOMPARE(output, diagnostics);
}

void TestResults::replaceOrRename_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("renameActive");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("emittedSignals");
    QTest::addColumn<QString>("diagnostics");

    for (const QString kind : {"spot", "template"}) {
        const QByteArray name = kind.toLatin1();
        const char* k = name.constData();
        QTest::addRow("%s: replace", k) << kind << true << "Replace"
                                        << "" << QStringList{"replace"} << "";
        QTest::addRow("%s: rename", k) << kind << false << "Rename"
                                       << "Lagoon2" << QStringList{"rename:Lagoon2"} << "";
        QTest::addRow("%s: rename left empty", k) << kind << true << "Rename"
                                                  << "" << QStringList() << "";
        QTest::addRow("%s: rename cancelled", k) << kind << true << "Rename"
                                                 << "-" << QStringList() << "";
        QTest::addRow("%s: cancel", k)
            << kind << true << "Cancel"
            << "" << QStringList() << (kind == "spot" ? "Ha pulsado Cancel\n" : "");
        QTest::addRow("%s: closed", k) << kind << true << "close"
                                       << "" << QStringList() << "";
    }
}

void TestResults::replaceOrRename()
{
    QFETCH(QString, kind);
    QFETCH(bool, renameActive);
    QFETCH(QString, choice);
    QFETCH(QString, typed);
    QFETCH(QStringList, emittedSignals);
    QFETCH(QString, diagnostics);

    Panels p = make(kind);
    QStringList emitted;
    if (p.spot) {
        connect(p.spot.get(), &ResultsViewer::replaceDDBB, [&] { emitted << "replace"; });
        connect(p.spot.get(), &ResultsViewer::renameDDBB,
                [&](std::string name) { emitted << "rename:" + QString::fromStdString(name); });
    } else {
        connect(p.templ.get(), &ResultsViewerITM::replaceDDBB, [&] { emitted << "replace"; });
        connect(p.templ.get(), &ResultsViewerITM::renameDDBB,
                [&](std::string name) { emitted << "rename:" + QString::fromStdString(name); });
    }

    BoxSeen box;
    InputSeen input;
    auto boxOutcome = std::make_shared<ModalAnswer>();
    auto inputOutcome = std::make_shared<ModalAnswer>();
    answerNextModal(
        [&](QWidget* modal) {
            auto* messageBox = qobject_cast<QMessageBox*>(modal);
            if (!messageBox)
                return;
            readBox(messageBox, box);
            if (choice == "close") {
                messageBox->reject();
                return;
            }
            if (choice == "Rename")
                answerInput(input, inputOutcome, typed != "-", typed == "-" ? "x" : typed);
            testutils::buttonWithText(messageBox, choice)->click();
        },
        boxOutcome);
    testutils::StreamCapture out;
    if (p.spot)
        p.spot->slotReplaceOrRenameDDBB("Ind3/K7.fgp exists", renameActive);
    else
        p.templ->slotReplaceOrRenameDDBB("Ind3/K7.fgp exists", renameActive);
    const QString output = QString::fromStdString(testutils::withoutTestWarnings(out.text()));

    QVERIFY2(boxOutcome->seen, "no box");
    QVERIFY(!boxOutcome->leftOpen);
    QCOMPARE(box.title, QString("Warning: Rename Sample"));
    QCOMPARE(box.text, QString("This sample already exists in the project.\nYo can remane the "
                               "sample or replace it."));
    QCOMPARE(box.details, QString("Ind3/K7.fgp exists"));
    QCOMPARE(box.icon, QMessageBox::Question);
    QCOMPARE(box.parent, nullptr);
    QCOMPARE(box.buttons, QStringList({"Replace", "Rename", "Cancel"}));
    QCOMPARE(box.enabled, QList<bool>({renameActive, true, true}));
    const int action = int(QMessageBox::ActionRole);
    QCOMPARE(box.roles, QList<int>({action, action, action}));
    if (choice == "Rename") {
        QVERIFY2(inputOutcome->seen, "no name dialog");
        QVERIFY(!inputOutcome->leftOpen);
        QCOMPARE(input.title, QString("New name"));
        QCOMPARE(input.label, QString("Enter new name:"));
        QVERIFY(input.initial.isEmpty());
        QCOMPARE(input.parent, container.get());
    }
    QCOMPARE(emitted, emittedSignals);
    QCOMPARE(output, diagnostics);
}

void TestResults::noMatch()
{
    ResultsViewer viewer(container.get(), 2);
    BoxSeen seen;
    auto outcome = answerInformation(seen);
    viewer.slotNoMatch();
    QVERIFY2(outcome->seen, "no box");
    QCOMPARE(seen.title, QString("No matching"));
    QCOMPARE(seen.text, QString("There are no matches for this sample."));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QCOMPARE(seen.buttons, QStringList{"OK"});
    QCOMPARE(seen.parent, container.get());
    QPushButton* match = viewer.sidePanel().matchButton;
    QVERIFY(!match->isEnabled());
    QCOMPARE(match->styleSheet(),
             QString("background-color: rgb(200, 200, 200); color: rgb(100, 100, 100)"));

    // The next capture brings the Match button back, even without an image.
    std::string empty;
    viewer.getFPResultsActual(&empty);
    QVERIFY(match->isEnabled());
    QCOMPARE(match->styleSheet(),
             QString("background-color: rgb(50, 200, 50); color: rgb(0, 0, 0)"));
}

void TestResults::resultsFinished_data()
{
    selectingARow_data();
}

void TestResults::resultsFinished()
{
    QFETCH(QString, kind);
    Panels p = make(kind, 2);
    BoxSeen seen;
    auto outcome = answerInformation(seen);
    QVERIFY(QMetaObject::invokeMethod(p.object(), "slotResultsFinished"));
    QVERIFY2(outcome->seen, "no box");
    QCOMPARE(seen.title, QString("Comparison Finished"));
    QCOMPARE(seen.text, QString("You have finished the comparison"));
    QCOMPARE(seen.icon, QMessageBox::Information);
    QCOMPARE(seen.parent, container.get());
    ResultsSidePanel* panel = p.panel();
    for (QPushButton* button :
         {panel->newButton, panel->matchButton, panel->nextButton, panel->previousButton})
        QVERIFY(!button->isEnabled());
    QVERIFY(panel->discardButton->isEnabled());

    // Only the spot-pattern panel gives Match back with the next capture.
    p.showActual(cheetah);
    QCOMPARE(panel->matchButton->isEnabled(), kind == "spot");
    QVERIFY(!panel->newButton->isEnabled());
    QVERIFY(!panel->nextButton->isEnabled());
}

QTEST_MAIN(TestResults)
#include "tst_results.moc"
