// Proposed spots in the main window: the sensitivity chosen in the Edit menu, remembered from one
// run to the next and applied to the proposals; the flank outlined with clicks and searched by
// the detector; and the word when the proposals fall short of a sample.

#include <memory>
#include <string>
#include <vector>

#include <QActionGroup>
#include <QSettings>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>

#include "SyntheticCoats.h"
#include "TestUtils.h"
#include "WorkflowDriver.h"
#include "app/AppSettings.h"
#include "spot/V3a.h"

using namespace workflow;
using syntheticcoats::Coat;

namespace {

QPoint pixel(const Point2D& p)
{
    return QPoint(int(p.x), int(p.y));
}

const QString TooFewAdvice = QStringLiteral(
    "spots proposed: add spots by hand, outline the flank, or raise the sensitivity");

} // namespace

class TestProposals : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sensitivityRememberedAndApplied();
    void searchCoresRememberedAndApplied();
    void outlinedFlankReachesTheDetector();

private:
    // A new spot-pattern project in a new window, showing the first of the photographs written
    // as a batch ("a.jpg", "b.jpg", ...).
    void openInNewProject(const QString& project, const std::vector<syntheticcoats::Photo>& coats);
    void clickReferences(const syntheticcoats::Photo& photo);
    int propose();
    QAction* sensitivityLevel(double level) const;
    const FingerPrint& sample() const { return *ui->v3aBridge()->getEngine()->fp; }
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void rightClickAt(const QPoint& p);

    testutils::TempFolder settings;
    std::unique_ptr<testutils::TempFolder> temp;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WorkflowDriver> ui;
};

void TestProposals::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    // What the window remembers stays in this run's folder.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings.path()));
}

void TestProposals::init()
{
    QSettings().clear();
    temp = std::make_unique<testutils::TempFolder>();
    QVERIFY(temp->isValid());
    cwd = std::make_unique<WorkingDirectory>(QString::fromStdString(temp->path()));
}

void TestProposals::cleanup()
{
    ui.reset();
    window.reset();
    cwd.reset();
    temp.reset();
}

void TestProposals::openInNewProject(const QString& project,
                                     const std::vector<syntheticcoats::Photo>& coats)
{
    ui.reset();
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<WorkflowDriver>(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    DialogScript create;
    create.then("New Project", fillNewProject(project, 0));
    QVERIFY(ui->run(ui->newProjectAct(), create));
    QVERIFY(ui->v3aBridge());

    const std::string batch = temp->file(project.toStdString() + "-batch");
    QVERIFY(QDir().mkpath(QString::fromStdString(batch)));
    char name = 'a';
    for (const syntheticcoats::Photo& coat : coats)
        QVERIFY(
            cv::imwrite(batch + "/" + name++ + ".jpg", coat.image, {cv::IMWRITE_JPEG_QUALITY, 98}));
    DialogScript open;
    open.then("Open Directory", choosePath(QString::fromStdString(batch)));
    QVERIFY(ui->run(ui->openBatchAct(), open));
    QVERIFY(ui->imageViewer());
}

void TestProposals::clickReferences(const syntheticcoats::Photo& photo)
{
    QVERIFY(ui->clickAll({pixel(photo.left), pixel(photo.right), pixel(photo.bottom)}));
    QVERIFY(!sample().isRef3Unset());
}

int TestProposals::propose()
{
    if (!ui->proposeAct()->isEnabled())
        return -1;
    ui->proposeAct()->trigger();
    return ui->spot()->proposalsShown();
}

QAction* TestProposals::sensitivityLevel(double level) const
{
    auto* group = window->findChild<QActionGroup*>("sensitivityGroup");
    for (QAction* action : group ? group->actions() : QList<QAction*>())
        if (action->data().toDouble() == level)
            return action;
    return nullptr;
}

void TestProposals::pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), key, modifiers);
}

void TestProposals::rightClickAt(const QPoint& p)
{
    SubQGraphicsView* view = ui->annotationView();
    QVERIFY(view);
    const QPointF centre(p.x() + 0.5, p.y() + 0.5);
    view->centerOn(centre);
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier,
                      view->mapFromScene(centre));
}

// Fewer and surer, or more, chosen from Edit → Proposal Sensitivity: the next proposals follow
// the choice, and a window opened later starts with it.
void TestProposals::sensitivityRememberedAndApplied()
{
    const syntheticcoats::Photo coat =
        syntheticcoats::makeCoat(Coat::Soft, 3, syntheticcoats::moderate(3));
    openInNewProject("Lagoon", {coat});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(sensitivityLevel(0.5) && sensitivityLevel(0.5)->isChecked());
    clickReferences(coat);

    sensitivityLevel(0.0)->trigger();
    const int fewest = propose();
    sensitivityLevel(1.0)->trigger();
    const int most = propose();
    QVERIFY2(fewest >= 0 && fewest < most, qPrintable(QString("%1 then %2").arg(fewest).arg(most)));
    QVERIFY(sensitivityLevel(1.0)->isChecked() && !sensitivityLevel(0.0)->isChecked());

    window.reset();
    openInNewProject("Second", {coat});
    if (QTest::currentTestFailed())
        return;
    QVERIFY(sensitivityLevel(1.0)->isChecked());
    clickReferences(coat);
    QCOMPARE(propose(), most);
}

// A sparse flank: the references' triangle holds too few marks and the window says so; Ctrl+L
// outlines the flank with clicks that place no point (a right click takes the last corner
// back), Esc ends it, and the proposals then cover the flank. Another photograph starts without
// the outline.
void TestProposals::outlinedFlankReachesTheDetector()
{
    const syntheticcoats::Photo coat =
        syntheticcoats::makeCoat(Coat::Sparse, 1, syntheticcoats::moderate(1));
    const syntheticcoats::Photo next =
        syntheticcoats::makeCoat(Coat::Sparse, 2, syntheticcoats::moderate(2));
    openInNewProject("Lagoon", {coat, next});
    if (QTest::currentTestFailed())
        return;
    clickReferences(coat);
    ImageViewer* annotation = ui->imageViewer();
    QAction* outline = window->findChild<QAction*>("outlineFlankAct");
    QVERIFY(outline && outline->isEnabled() && !outline->isChecked());

    const int inTriangle = propose();
    QVERIFY2(inTriangle >= 0 && inTriangle < SpotDetector::SpotsNeeded,
             qPrintable(QString::number(inTriangle)));
    QVERIFY2(annotation->guidanceText().contains(TooFewAdvice),
             qPrintable(annotation->guidanceText()));

    pressKey(Qt::Key_L, Qt::ControlModifier);
    QVERIFY(outline->isChecked() && annotation->isOutliningFlank());
    QVERIFY(annotation->guidanceText().startsWith("Outline the flank"));
    const FingerPrint before = sample();
    std::vector<QPoint> corners;
    for (const cv::Point2d& p : coat.outline)
        corners.emplace_back(int(p.x), int(p.y));
    QVERIFY(ui->clickAll(corners));
    // A stray corner, clicked on a proposal if there is one, and taken back.
    QVERIFY(ui->clickAll(
        {inTriangle > 0 ? annotation->proposals().front().toPoint() : pixel(coat.bottom)}));
    QCOMPARE(annotation->flankOutline().size(), corners.size() + 1);
    rightClickAt(corners.front());
    QCOMPARE(annotation->flankOutline().size(), corners.size());
    // Delete Point takes back a corner too while outlining.
    QVERIFY(ui->clickAll({corners.front()}));
    ui->deletePointAct()->trigger();
    QCOMPARE(annotation->flankOutline().size(), corners.size());
    QVERIFY((annotation->flankOutline().back() - QPointF(corners.back())).manhattanLength() <= 2);
    // No point was placed, moved or taken away, and no proposal rejected.
    QCOMPARE(sample().npoints, 0);
    QCOMPARE(sample().ref1.x, before.ref1.x);
    QCOMPARE(sample().ref3.y, before.ref3.y);
    QCOMPARE(ui->spot()->proposalsShown(), inTriangle);

    pressKey(Qt::Key_Escape);
    QVERIFY(!outline->isChecked() && !annotation->isOutliningFlank());
    const int onFlank = propose();
    QVERIFY2(onFlank >= SpotDetector::SpotsNeeded && onFlank > inTriangle + 6,
             qPrintable(QString("%1 then %2").arg(inTriangle).arg(onFlank)));
    QVERIFY2(!annotation->guidanceText().contains(TooFewAdvice),
             qPrintable(annotation->guidanceText()));
    // The next photograph starts with no outline, and outlining ends with this one.
    outline->trigger();
    QVERIFY(annotation->isOutliningFlank());
    DialogScript discard;
    discard.then("Discard Sample", clickButton("&Yes"));
    QVERIFY(ui->run(ui->discardAct(), discard));
    QVERIFY(ui->imageViewer()->flankOutline().empty());
    QVERIFY(!ui->imageViewer()->isOutliningFlank() && !outline->isChecked());
}

// Edit → Cores for Searches: the choice reaches the project's engine at once, and a new window
// starts with it on the next project it opens.
void TestProposals::searchCoresRememberedAndApplied()
{
    const syntheticcoats::Photo coat =
        syntheticcoats::makeCoat(Coat::Soft, 3, syntheticcoats::moderate(3));
    openInNewProject(QStringLiteral("Cores"), {coat});
    if (QTest::currentTestFailed())
        return;
    auto* group = window->findChild<QActionGroup*>("coresGroup");
    QVERIFY(group);
    QCOMPARE(group->checkedAction()->data().toInt(), 0);
    QCOMPARE(ui->v3aBridge()->getEngine()->threadCount(), 0);
    QAction* one = nullptr;
    for (QAction* action : group->actions())
        if (action->data().toInt() == 1)
            one = action;
    QVERIFY(one);
    one->trigger();
    QCOMPARE(ui->v3aBridge()->getEngine()->threadCount(), 1);

    ui.reset();
    window.reset();
    openInNewProject(QStringLiteral("CoresAgain"), {coat});
    if (QTest::currentTestFailed())
        return;
    group = window->findChild<QActionGroup*>("coresGroup");
    QCOMPARE(group->checkedAction()->data().toInt(), 1);
    QCOMPARE(ui->v3aBridge()->getEngine()->threadCount(), 1);
}

QTEST_MAIN(TestProposals)
#include "tst_proposals.moc"
