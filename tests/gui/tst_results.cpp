#include <memory>
#include <string>
#include <vector>

#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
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
#include "spot/FingerPrint.h"
#include "template/Lista.h"
#include "viewers/FingerPrintPainter.h"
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

} // namespace

class TestResults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void spotConstruction();
    void templateConstruction();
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
    void fitToReferences();
    void fitWithoutUsableFactor();
    void fitHoldsOnceShown();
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
        ResultsSidePanel* panel() const { return spot ? spot->panel.get() : templ->panel.get(); }
        SubQGraphicsView* actual() const
        {
            return spot ? spot->actualView.data() : templ->actualView.data();
        }
        SubQGraphicsView* candidate() const
        {
            return spot ? spot->candidateView.data() : templ->candidateView.data();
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
            QStringList result;
            for (int i = 0; i < panel()->candidatesList->count(); ++i)
                result << panel()->candidatesList->item(i)->text();
            return result;
        }
    };
    Panels make(const QString& kind, int n = 1)
    {
        Panels p;
        if (kind == "spot")
            p.spot = std::make_unique<ResultsViewer>(container.get(), n);
        else
            p.templ = std::make_unique<ResultsViewerITM>(container.get(), n);
        return p;
    }
    // Three rows "1 - ...", "2 - ...", "3 - ..." without going through the engine types.
    static void fillRows(Panels& p, const QStringList& rows)
    {
        for (const QString& row : rows)
            p.panel()->candidatesList->addItem(row);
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
    QCOMPARE(viewer.comparisonTotal, 3);
    QCOMPARE(viewer.comparisonCounter, 0);
    QVERIFY(viewer.defaultName.empty());

    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    QVERIFY(layout);
    QCOMPARE(layout->objectName(), QString("horizontalLayout"));
    QCOMPARE(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(layout->count(), 3);
    ResultsSidePanel* panel = viewer.panel.get();
    QCOMPARE(layout->itemAt(0)->widget(), static_cast<QWidget*>(viewer.actualView.data()));
    QCOMPARE(layout->itemAt(1)->widget(), static_cast<QWidget*>(viewer.candidateView.data()));
    QCOMPARE(layout->itemAt(2)->widget(), panel->sidePanel);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const int width = (screen.right() - screen.left() - 211) / 2;
    for (SubQGraphicsView* view : {viewer.actualView.data(), viewer.candidateView.data()}) {
        QCOMPARE(view->minimumWidth(), width);
        QCOMPARE(view->maximumWidth(), width);
    }

    QCOMPARE(panel->sidePanel->parentWidget(), container.get());
    QCOMPARE(panel->sidePanel->minimumWidth(), 200);
    QCOMPARE(panel->sidePanel->maximumWidth(), 200);
    QLayout* column = panel->sidePanel->layout();
    QCOMPARE(column->objectName(), QString("verticalLayout"));
    QCOMPARE(column->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(panel->headerLabel->text(), QString("Score\tCandidate"));
    QCOMPARE(panel->headerLabel->margin(), 3);
    QCOMPARE(panel->candidatesList->minimumSize(), QSize(100, 300));
    QCOMPARE(panel->candidatesList->maximumSize(), QSize(190, 300));
    QLayout* scoreRow = column->itemAt(2)->layout();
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

    QCOMPARE(column->itemAt(4)->widget(), static_cast<QWidget*>(panel->matchButton));
    QCOMPARE(column->itemAt(5)->widget(), static_cast<QWidget*>(panel->newButton));
    QCOMPARE(column->itemAt(6)->widget(), static_cast<QWidget*>(panel->discardButton));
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
    QVERIFY(column->itemAt(column->count() - 1)->spacerItem());
}

void TestResults::templateConstruction()
{
    ResultsViewerITM viewer(container.get(), 1);
    auto* layout = qobject_cast<QHBoxLayout*>(container->layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), 3);
    ResultsSidePanel* panel = viewer.panel.get();
    QCOMPARE(layout->itemAt(2)->widget(), panel->sidePanel);
    // The views share the width the side panel leaves.
    for (SubQGraphicsView* view : {viewer.actualView.data(), viewer.candidateView.data()})
        QVERIFY(view->minimumWidth() != view->maximumWidth());

    QLayout* column = panel->sidePanel->layout();
    QLayout* decisionRow = column->itemAt(4)->layout();
    QVERIFY(decisionRow);
    QCOMPARE(decisionRow->objectName(), QString("layoutMatchNew"));
    QCOMPARE(decisionRow->itemAt(0)->widget(), static_cast<QWidget*>(panel->matchButton));
    QCOMPARE(decisionRow->itemAt(1)->widget(), static_cast<QWidget*>(panel->newButton));
    QCOMPARE(panel->matchButton->maximumWidth(), QWIDGETSIZE_MAX);
    QCOMPARE(panel->newButton->maximumWidth(), QWIDGETSIZE_MAX);
    QCOMPARE(column->itemAt(5)->widget(), static_cast<QWidget*>(panel->discardButton));
    QCOMPARE(panel->discardButton->maximumWidth(), 100);
    QCOMPARE(panel->comparisonLabel->text(), QString("Comparison 1 of1"));
    QCOMPARE(panel->scoreLabel->text(), QString("4.3"));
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
    QCOMPARE(viewer.panel->candidatesList->item(0)->text(), "1 - " + text + "\tInd");
}

void TestResults::spotListLines()
{
    Candidates candidates;
    candidates.add(12.34567, "D:/p/repositorio/Tortuga05/s1.fgp");
    candidates.add(15.0, "D:/p/repositorio/T12/s2.fgp");
    candidates.add(0.00001, "X/s3.fgp");

    Panels p = make("spot");
    fillRows(p, {"old row"});
    QSignalSpy clicked(p.object(), SIGNAL(listClickedAt(int)));
    testutils::ModalGuard guard;
    p.spot->updateRightInfo(candidates.fps.data(), candidates.files, 3);
    QCOMPARE(p.rows(), QStringList({"1 - 12.3457\tTortuga05", "2 - 15\tT12", "3 - 1e-05\tX"}));
    QCOMPARE(p.panel()->candidatesList->currentRow(), 0);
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
        fillRows(p, {"1 - 2\tA"});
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
        fillRows(p, {"1 - 2\tA"});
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
    QStringList rows;
    for (int i = 1; i <= 12; ++i)
        rows << QString("%1 - %2\tInd%1").arg(i).arg(i == 10 ? 3.5 : i * 0.5);
    fillRows(p, rows);
    QSignalSpy clicked(p.object(), SIGNAL(listClickedAt(int)));

    p.panel()->candidatesList->setCurrentRow(9);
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
    QCOMPARE(p.panel()->candidatesList->currentRow(), 2);
    QCOMPARE(p.panel()->scoreLabel->text(), QString("1.5"));
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.at(1).at(0).toInt(), 2);

    // An empty path or an index the list does not have changes nothing.
    p.showCandidate("", 5);
    p.showCandidate(cheetah, 40);
    QCOMPARE(p.panel()->candidatesList->currentRow(), 2);
    QCOMPARE(clicked.count(), 2);

    // Rows not starting with a rank are not reported.
    p.panel()->candidatesList->addItem("- 3\tbroken");
    p.panel()->candidatesList->setCurrentRow(12);
    QCOMPARE(clicked.count(), 2);
}

void TestResults::navigation_data()
{
    selectingARow_data();
}

void TestResults::navigation()
{
    QFETCH(QString, kind);
    Panels p = make(kind);
    fillRows(p, {"1 - 2.5\tA", "2 - 3\tB", "3 - 4\tC"});
    QListWidget* list = p.panel()->candidatesList;
    QSignalSpy clicked(p.object(), SIGNAL(listClickedAt(int)));

    // With no row current, next starts at the top.
    p.panel()->nextButton->click();
    QCOMPARE(list->currentRow(), 0);
    p.panel()->previousButton->click();
    QCOMPARE(list->currentRow(), 0);
    p.panel()->nextButton->click();
    p.panel()->nextButton->click();
    p.panel()->nextButton->click();
    QCOMPARE(list->currentRow(), 2);
    p.panel()->previousButton->click();
    QCOMPARE(list->currentRow(), 1);
    QList<int> reported;
    for (const QList<QVariant>& args : clicked)
        reported << args.at(0).toInt();
    QCOMPARE(reported, QList<int>({0, 1, 2, 1}));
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

// The reference triangle of the Part's example: spans of 300 pixels in a view 534 wide.
void TestResults::fitToReferences()
{
    ResultsViewer viewer(container.get(), 1);
    for (SubQGraphicsView* view : {viewer.candidateView.data(), viewer.actualView.data()}) {
        view->setFixedWidth(534);
        view->resize(534, 400);
    }
    std::string path = cheetah;
    viewer.getFPResultsCandidate(&path, 0);
    {
        testutils::StreamCapture out;
        viewer.getFPResultsActual(&path);
    }

    FingerPrint fp = triangle({30, 520}, {330, 500}, {180, 700});
    viewer.slotResizeCandidate(&fp);
    QCOMPARE(viewer.candidateFactor, 1.48f);
    QCOMPARE(viewer.candidateView->getFactor(), 1.48f);
    QCOMPARE(viewer.candidateView->getFingerPrintPainter()->fingerPrint(), &fp);
    QCOMPARE(viewer.candidateView->horizontalScrollBar()->value(), 44);
    QCOMPARE(viewer.candidateView->verticalScrollBar()->value(), 444);
    QCOMPARE(viewer.actualFactor, 1.0f);

    // The capture's view fits on its own; a leftmost reference right of 40 keeps a margin.
    FingerPrint capture = triangle({130, 150}, {280, 100}, {200, 250});
    viewer.slotResizeActual(&capture);
    QCOMPARE(viewer.actualFactor, 444.0f / 150.0f);
    QCOMPARE(viewer.actualView->getFactor(), 444.0f / 150.0f);
    QCOMPARE(viewer.actualView->getFingerPrintPainter()->fingerPrint(), &capture);
    QCOMPARE(viewer.actualView->horizontalScrollBar()->value(), int(444.0f / 150.0f * 90.0f));
    QCOMPARE(viewer.actualView->verticalScrollBar()->value(), int(444.0f / 150.0f * 100.0f));
    QCOMPARE(viewer.candidateFactor, 1.48f);
}

void TestResults::fitWithoutUsableFactor()
{
    ResultsViewer viewer(container.get(), 1);
    SubQGraphicsView* view = viewer.candidateView;
    view->setFixedWidth(534);
    view->resize(534, 400);
    std::string path = cheetah;
    viewer.getFPResultsCandidate(&path, 0);
    view->setFactor(1.25f);

    // Coincident references: the zoom stays, overlay and scrolling still apply.
    FingerPrint fp = triangle({300, 400}, {300, 400}, {300, 400});
    viewer.slotResizeCandidate(&fp);
    QCOMPARE(view->getFactor(), 1.25f);
    QCOMPARE(viewer.candidateFactor, 1.0f);
    QCOMPARE(view->getFingerPrintPainter()->fingerPrint(), &fp);
    QCOMPARE(view->horizontalScrollBar()->value(), int(1.25f * 260));
    QCOMPARE(view->verticalScrollBar()->value(), int(1.25f * 200));

    // No references at all: nothing to fit, and the scroll bars clamp at their start.
    FingerPrint none;
    viewer.slotResizeCandidate(&none);
    QCOMPARE(view->getFactor(), 1.25f);
    QCOMPARE(view->horizontalScrollBar()->value(), view->horizontalScrollBar()->minimum());

    // A view too narrow for the margin gives no usable factor either.
    view->setFixedWidth(60);
    FingerPrint wide = triangle({10, 10}, {300, 10}, {100, 200});
    viewer.slotResizeCandidate(&wide);
    QCOMPARE(view->getFactor(), 1.25f);
}

// As in the program: the main window shows the panel it has just built, and the bridge fills it
// before the layout has run. The scroll positions must survive the views' first show.
void TestResults::fitHoldsOnceShown()
{
    container->show();
    QVERIFY(QTest::qWaitForWindowExposed(container.get()));
    ResultsViewer viewer(container.get(), 1);
    std::string path = cheetah;
    viewer.getFPResultsCandidate(&path, 0);
    FingerPrint fp = triangle({30, 520}, {130, 500}, {80, 560});
    viewer.slotResizeCandidate(&fp);
    QTest::qWait(200);

    SubQGraphicsView* view = viewer.candidateView;
    const float factor = static_cast<float>(view->width() - 90) / 100.0f;
    QCOMPARE(view->getFactor(), factor);
    QVERIFY(view->verticalScrollBar()->maximum() >= int(factor * 300.0f));
    QCOMPARE(view->horizontalScrollBar()->value(), int(factor * 30.0f));
    QCOMPARE(view->verticalScrollBar()->value(), int(factor * 300.0f));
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
    testutils::ModalGuard guard;
    p.panel()->matchButton->click();
    p.panel()->discardButton->click();
    p.panel()->discardButton->click();
    QCOMPARE(matched.count(), 1);
    QCOMPARE(discarded.count(), 2);
    QVERIFY(guard.titles().isEmpty());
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
    QPushButton* match = viewer.panel->matchButton;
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
