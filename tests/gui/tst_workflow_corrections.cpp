// Correcting the catalogue from the window: the Individuals view's context menus and drags, the
// merge dialog, the trash and the change log, Edit → Undo Last Filing and the status bar's offer
// to undo the filing just made. Each project is made with morvane-cli and corrected through the
// window's menus, keys and drop events, as a user would.

#include <filesystem>
#include <memory>
#include <string>

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>

#include "TestUtils.h"
#include "WorkflowDriver.h"
#include "viewers/CaptureInfoPanel.h"
#include "viewers/ChangesDialog.h"
#include "viewers/IndividualsView.h"
#include "viewers/MergeIndividualsDialog.h"
#include "viewers/TrashDialog.h"

using namespace workflow;

namespace {

QString q(const std::string& s)
{
    return QString::fromStdString(s);
}

bool exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

QListWidgetItem* itemNamed(QListWidget* list, const QString& name)
{
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toString() == name)
            return list->item(row);
    return nullptr;
}

// Chooses the entry of text in the popup menu that opens next (a context menu, or a menu of
// the menu bar), from the keyboard; false when no such menu or entry came.
class MenuChoice : public QObject
{
public:
    explicit MenuChoice(const QString& text) : wanted(text)
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            timer.stop();
            for (QAction* action : menu->actions())
                if (action->text() == wanted && action->isEnabled()) {
                    menu->setActiveAction(action);
                    QTest::keyClick(menu, Qt::Key_Return);
                    chosen = true;
                    return;
                }
            offered = [menu] {
                QStringList texts;
                for (QAction* action : menu->actions())
                    texts << action->text() + (action->isEnabled() ? "" : " (disabled)");
                return texts;
            }();
            menu->close();
        });
        timer.start(10);
    }
    QString wanted;
    bool chosen = false;
    QStringList offered;

private:
    QTimer timer;
};

// The context menu of item, as a right click on it opens it, with the entry text chosen.
bool contextMenu(QListWidget* list, QListWidgetItem* item, const QString& text)
{
    if (!item)
        return false;
    MenuChoice choice(text);
    const QPoint at = list->visualItemRect(item).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
    if (!choice.chosen)
        qWarning("no \"%s\" in the menu: %s", qPrintable(text),
                 qPrintable(choice.offered.join(", ")));
    return choice.chosen;
}

// item of source dragged and dropped on target of the individuals list, as a drag's events
// reach the list under the mouse.
bool dragAndDrop(QListWidget* source, QListWidgetItem* item, QListWidget* targetList,
                 QListWidgetItem* target)
{
    if (!item || !target)
        return false;
    std::unique_ptr<QMimeData> data(source->model()->mimeData({source->indexFromItem(item)}));
    if (!data)
        return false;
    const QPointF at = targetList->visualItemRect(target).center();
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(targetList->viewport(), &enter);
    QDragMoveEvent move(at.toPoint(), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                        Qt::NoModifier);
    QApplication::sendEvent(targetList->viewport(), &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(targetList->viewport(), &drop);
    return drop.isAccepted();
}

} // namespace

class TestWorkflowCorrections : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void moveAndRenameFromTheContextMenus_data();
    void moveAndRenameFromTheContextMenus();
    void anIndividualDroppedOnAnotherIsMergedAfterTheDialog();
    void removedToTheTrashAndRestored();
    void undoLastFilingPutsTheCaptureBack_data();
    void undoLastFilingPutsTheCaptureBack();
    void theStatusBarOffersToUndoAMatch();

private:
    std::unique_ptr<testutils::TempFolder> temp;
    std::unique_ptr<WorkingDirectory> cwd;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WorkflowDriver> ui;
    std::string root;

    std::string work() const { return temp->path() + "/"; }
    std::string repository() const { return root + "/repositorio/"; }
    // The project Lagoon: Kibo with the samples a and b (cheetah), Orca with a (tiger), filed
    // in that order; captures named in waiting are annotated (cheetah) and left waiting. Opened
    // in the window.
    void kiboAndOrca(int method, const std::vector<std::string>& waiting = {});
    IndividualsView* openIndividuals();
    QString capturesLine() const;
};

void TestWorkflowCorrections::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
}

void TestWorkflowCorrections::init()
{
    temp = std::make_unique<testutils::TempFolder>();
    cwd = std::make_unique<WorkingDirectory>(q(temp->path()));
    window = std::make_unique<MainWindow>();
    ui = std::make_unique<WorkflowDriver>(*window);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void TestWorkflowCorrections::cleanup()
{
    ui.reset();
    window.reset();
    cwd.reset();
    temp.reset();
}

void TestWorkflowCorrections::kiboAndOrca(int method, const std::vector<std::string>& waiting)
{
    root = work() + "Lagoon";
    const std::string field = work() + "field/";
    std::filesystem::create_directories(field);
    QCOMPARE(runCli({"new", root, "--method", method == 0 ? "spot" : "template"}), 0);
    // Orca's a is a photograph of its own, saved under the name Kibo's first one had.
    const auto photo = [&](const char* source, const std::string& file, const std::string& name) {
        const std::string path = field + file + ".jpg";
        return writeDatedPhoto(PHOTOS_DIR "/" + std::string(source) + ".jpg", path,
                               "2011:06:05 10:22:31") &&
               annotateWithCli(root, method, path, cheetahPoints(), name);
    };
    QVERIFY(photo("cheetah", "a", "a"));
    QCOMPARE(runCli({"file", root, "a", "--new", "Kibo"}), 0);
    QVERIFY(photo("cheetah", "b", "b"));
    QCOMPARE(runCli({"search", root, "b"}), 0);
    QCOMPARE(runCli({"file", root, "b", "--match", "Kibo", "--allow-duplicate"}), 0);
    QVERIFY(photo("tiger", "tiger", "a"));
    QCOMPARE(runCli({"search", root, "a"}), 0);
    QCOMPARE(runCli({"file", root, "a", "--new", "Orca", "--allow-duplicate"}), 0);
    for (const std::string& name : waiting) {
        const std::string path = field + name + ".jpg";
        QVERIFY(writeDatedPhoto(PHOTOS_DIR "/cheetah.jpg", path, "2012:06:05 10:22:31"));
        QVERIFY(annotateWithCli(root, method, path, cheetahPoints(), name));
    }

    DialogScript open;
    open.then("Open File", choosePath(q(root + "/Lagoon.mvk")));
    QVERIFY(ui->run(ui->openProjectAct(), open));
}

IndividualsView* TestWorkflowCorrections::openIndividuals()
{
    // Tools → Individuals, by its key.
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get()))
        return nullptr;
    if (!ui->individualsAct()->isEnabled())
        qWarning("Tools → Individuals is disabled");
    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier);
    auto* view = window->findChild<IndividualsView*>();
    if (view)
        view->waitForCatalogue();
    return view;
}

QString TestWorkflowCorrections::capturesLine() const
{
    if (ui->imageViewer())
        return ui->imageViewer()->informationPanel().capturesLabel->text();
    if (ui->imageViewerITM())
        return ui->imageViewerITM()->informationPanel().capturesLabel->text();
    return {};
}

void TestWorkflowCorrections::moveAndRenameFromTheContextMenus_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("spot pattern") << 0;
    QTest::newRow("template") << 1;
}

// Kibo's b moved into Orca from the photograph's menu, then Orca renamed Nadia in place: the
// repository, the view and the change log follow each.
void TestWorkflowCorrections::moveAndRenameFromTheContextMenus()
{
    QFETCH(int, method);
    kiboAndOrca(method);
    IndividualsView* view = openIndividuals();
    QVERIFY(view);
    QCOMPARE(view->individuals().size(), std::size_t(2));
    QListWidget* individuals = view->individualsList();
    individuals->setCurrentItem(itemNamed(individuals, "Kibo"));
    QTest::keyClick(individuals, Qt::Key_Return);
    QCOMPARE(view->shownIndividual(), QString("Kibo"));
    QCOMPARE(view->photographsList()->count(), 2);

    DialogScript move;
    Shown asked;
    move.then("Move to Individual", record(asked, typeText("Orca")));
    QVERIFY(contextMenu(view->photographsList(), itemNamed(view->photographsList(), "b"),
                        "Move to &Individual..."));
    QVERIFY(completed(move));
    QVERIFY(exists(repository() + "Orca/b.jpg"));
    QVERIFY(!exists(repository() + "Kibo/b.jpg"));
    view->waitForCatalogue();
    QCOMPARE(view->individuals().size(), std::size_t(2));
    QCOMPARE(view->individuals()[1].name, std::string("Orca"));
    QCOMPARE(view->individuals()[1].photographs.size(), std::size_t(2));
    // The lower list still shows Kibo, as it is now.
    QCOMPARE(view->shownIndividual(), QString("Kibo"));
    QCOMPARE(view->photographsList()->count(), 1);

    QVERIFY(contextMenu(individuals, itemNamed(individuals, "Orca"), "&Rename..."));
    auto* editor = individuals->viewport()->findChild<QLineEdit*>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QString("Orca"));
    editor->selectAll();
    QTest::keyClicks(editor, "Nadia");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(exists(repository() + "Nadia/b.jpg"), 10000);
    QVERIFY(!exists(repository() + "Orca"));
    view->waitForCatalogue();
    QVERIFY(itemNamed(individuals, "Nadia"));
    QVERIFY(!itemNamed(individuals, "Orca"));
    QVERIFY(itemNamed(individuals, "Nadia")->text().startsWith("Nadia\n2 photographs"));

    // Both corrections in the change log, as a table.
    view->changesButton()->click();
    auto* changes = window->findChild<ChangesDialog*>();
    QVERIFY(changes);
    QTableWidget* table = changes->table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 2)->text(), QString("move"));
    QCOMPARE(table->item(0, 3)->text(), QString("Kibo/b"));
    QCOMPARE(table->item(0, 4)->text(), QString("Orca/b"));
    QCOMPARE(table->item(1, 2)->text(), QString("rename"));
    QCOMPARE(table->item(1, 4)->text(), QString("Nadia"));
}

// Orca dragged onto Kibo: the dialog shows both with their photographs and says that Orca's a
// becomes a_2; Cancel changes nothing, Merge merges.
void TestWorkflowCorrections::anIndividualDroppedOnAnotherIsMergedAfterTheDialog()
{
    kiboAndOrca(0);
    IndividualsView* view = openIndividuals();
    QVERIFY(view);
    QListWidget* individuals = view->individualsList();

    int fromShown = -1;
    int intoShown = -1;
    QString clashes;
    const auto look = [&](QWidget* dialog) {
        auto* merge = qobject_cast<MergeIndividualsDialog*>(dialog);
        if (!merge)
            return;
        merge->waitForThumbnails();
        fromShown = merge->fromList()->count();
        intoShown = merge->intoList()->count();
        clashes = merge->clashesLabel()->text();
    };
    DialogScript cancelled;
    cancelled.then("Merge Individuals", [&](QWidget* dialog) {
        look(dialog);
        clickButton("Cancel")(dialog);
    });
    QVERIFY(dragAndDrop(individuals, itemNamed(individuals, "Orca"), individuals,
                        itemNamed(individuals, "Kibo")));
    QVERIFY(completed(cancelled));
    QCOMPARE(fromShown, 1);
    QCOMPARE(intoShown, 2);
    QVERIFY2(clashes.contains("a becomes a_2"), qPrintable(clashes));
    QVERIFY(exists(repository() + "Orca/a.jpg"));

    DialogScript merged;
    merged.then("Merge Individuals", clickButton("&Merge"));
    QVERIFY(dragAndDrop(individuals, itemNamed(individuals, "Orca"), individuals,
                        itemNamed(individuals, "Kibo")));
    QVERIFY(completed(merged));
    QVERIFY(!exists(repository() + "Orca"));
    QVERIFY(exists(repository() + "Kibo/a_2.jpg"));
    QVERIFY(exists(repository() + "Kibo/a.jpg") && exists(repository() + "Kibo/b.jpg"));
    view->waitForCatalogue();
    QCOMPARE(view->individuals().size(), std::size_t(1));
    QCOMPARE(view->individuals()[0].photographs.size(), std::size_t(3));
}

// Kibo's b removed to the trash from its menu, then put back from the Trash view.
void TestWorkflowCorrections::removedToTheTrashAndRestored()
{
    kiboAndOrca(0);
    IndividualsView* view = openIndividuals();
    QVERIFY(view);
    view->individualsList()->setCurrentItem(itemNamed(view->individualsList(), "Kibo"));
    QTest::keyClick(view->individualsList(), Qt::Key_Return);
    QVERIFY(contextMenu(view->photographsList(), itemNamed(view->photographsList(), "b"),
                        "&Remove to Trash"));
    QTRY_VERIFY_WITH_TIMEOUT(!exists(repository() + "Kibo/b.jpg"), 10000);
    view->waitForCatalogue();
    QCOMPARE(view->photographsList()->count(), 1);

    view->trashButton()->click();
    auto* trash = window->findChild<TrashDialog*>();
    QVERIFY(trash);
    QCOMPARE(trash->samplesTree()->topLevelItemCount(), 1);
    QCOMPARE(trash->samplesTree()->topLevelItem(0)->text(0), QString("b"));
    QCOMPARE(trash->samplesTree()->topLevelItem(0)->text(1), QString("Kibo"));
    trash->restoreButton()->click();
    QVERIFY(exists(repository() + "Kibo/b.jpg"));
    QCOMPARE(trash->samplesTree()->topLevelItemCount(), 0);
    QVERIFY(!trash->restoreButton()->isEnabled());
    view->waitForCatalogue();
    QCOMPARE(view->photographsList()->count(), 2);

    // A restore refused (its place taken since) says why, in the Outcome's words.
    QVERIFY(contextMenu(view->photographsList(), itemNamed(view->photographsList(), "b"),
                        "&Remove to Trash"));
    QTRY_VERIFY_WITH_TIMEOUT(!exists(repository() + "Kibo/b.jpg"), 10000);
    QVERIFY(testutils::writeFile(repository() + "Kibo/b.jpg",
                                 testutils::readFile(PHOTOS_DIR "/cheetah.jpg")));
    QVERIFY(testutils::writeFile(repository() + "Kibo/b.fgp",
                                 testutils::readFile(repository() + "Kibo/a.fgp")));
    trash->setTrash({});
    view->trashButton()->click();
    QCOMPARE(trash->samplesTree()->topLevelItemCount(), 1);
    DialogScript refused;
    Shown told;
    refused.then("Correcting the catalogue", record(told, acknowledge()));
    trash->restoreButton()->click();
    QVERIFY(completed(refused));
    QVERIFY2(told.text.contains("b"), qPrintable(told.text));
    QCOMPARE(trash->samplesTree()->topLevelItemCount(), 1);
}

void TestWorkflowCorrections::undoLastFilingPutsTheCaptureBack_data()
{
    QTest::addColumn<int>("method");
    QTest::newRow("spot pattern") << 0;
    QTest::newRow("template") << 1;
}

// Edit → Undo Last Filing takes Orca's a, the last filing, back to the captures folder; Orca,
// left empty, disappears, and the captures list shows the capture.
void TestWorkflowCorrections::undoLastFilingPutsTheCaptureBack()
{
    QFETCH(int, method);
    kiboAndOrca(method);
    QCOMPARE(capturesLine(), QString("0 images in Capture Folder"));
    QAction* undoFiling = ui->action("undoFilingAct");
    QVERIFY(undoFiling && undoFiling->isEnabled());
    QVERIFY(!ui->searchBatchAct()->isEnabled());

    auto* edit = window->findChild<QMenu*>("editMenu");
    MenuChoice choice(undoFiling->text());
    window->menuBar()->setActiveAction(edit->menuAction());
    QTRY_VERIFY(choice.chosen);
    QTRY_VERIFY_WITH_TIMEOUT(!exists(repository() + "Orca"), 10000);
    QVERIFY(exists(repository() + "Kibo/a.jpg") && exists(repository() + "Kibo/b.jpg"));
    QCOMPARE(capturesLine(), QString("1 images in Capture Folder"));
    QVERIFY(ui->searchBatchAct()->isEnabled());
    QVERIFY(window->statusBar()->currentMessage().contains("The filing of a into Orca is undone"));
}

// After a Match the status bar offers to undo it; a review still under way refuses Edit → Undo
// Last Filing, and the offer undoes the filing it names once the review has ended with it.
void TestWorkflowCorrections::theStatusBarOffersToUndoAMatch()
{
    kiboAndOrca(0, {"c", "d"});
    DialogScript none;
    QVERIFY(ui->runSearch(ui->searchBatchAct(), none));
    QVERIFY(ui->resultsViewer());
    auto* offer = window->findChild<QWidget*>("undoFilingOffer");
    QVERIFY(!offer || !offer->isVisible());

    DialogScript match;
    QVERIFY(ui->run(ui->matchAct(), match));
    QVERIFY(exists(repository() + "Kibo/c.jpg"));
    offer = window->findChild<QWidget*>("undoFilingOffer");
    QVERIFY(offer && offer->isVisible());
    QCOMPARE(offer->findChild<QLabel*>()->text(), QString("Filed c into Kibo —"));
    QVERIFY(ui->resultsViewer());

    DialogScript refused;
    Shown told;
    refused.then("Correcting the catalogue", record(told, acknowledge()));
    QVERIFY(ui->run(ui->action("undoFilingAct"), refused));
    QVERIFY2(told.text.contains("review is under way"), qPrintable(told.text));
    QVERIFY(exists(repository() + "Kibo/c.jpg"));

    // The offer taken during the review waits for its end.
    auto* undo = offer->findChild<QPushButton*>("undoFilingButton");
    undo->click();
    QVERIFY(exists(repository() + "Kibo/c.jpg"));
    QVERIFY(offer->findChild<QLabel*>()->text().contains("undone when the review ends"));
    DialogScript last;
    last.then("Comparison Finished", acknowledge());
    QVERIFY(ui->run(ui->matchAct(), last));
    QTRY_VERIFY_WITH_TIMEOUT(!exists(repository() + "Kibo/c.jpg"), 10000);
    QVERIFY(exists(repository() + "Kibo/d.jpg"));
    QVERIFY(!ui->resultsViewer());
    QTRY_COMPARE(capturesLine(), QString("1 images in Capture Folder"));
    QVERIFY(!offer->isVisible());

    // Straight after a review, the offer undoes at once.
    QVERIFY(ui->runSearch(ui->searchBatchAct(), none));
    DialogScript only;
    only.then("Comparison Finished", acknowledge());
    QVERIFY(ui->run(ui->matchAct(), only));
    QVERIFY(offer->isVisible());
    QCOMPARE(offer->findChild<QLabel*>()->text(), QString("Filed c into Kibo —"));
    undo->click();
    QVERIFY(!exists(repository() + "Kibo/c.jpg"));
    QCOMPARE(capturesLine(), QString("1 images in Capture Folder"));
}

QTEST_MAIN(TestWorkflowCorrections)
#include "tst_workflow_corrections.moc"
