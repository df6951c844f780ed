/*
 * Drives a GUI bridge through annotation, saving, searching, reviewing and database updates, and
 * checks the exact sequence of signals it sends at each step. A typical test builds a project in a
 * fresh temporary folder, attaches a recorder that turns signals into short text lines, acts, and
 * compares the lines taken with an expected list. Signals sent on the test's own thread are
 * recorded before the slot returns; those from a search thread need a running event loop, so
 * search tests wait or poll. Beside the signals, the tests look at what reached the disk: the
 * captures folder, the repository and the results logs.
 */
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QMetaType>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include "SyntheticIndividuals.h"
#include "TestUtils.h"
#include "spot/FingerPrint.h"
#include "spot/V3a.h"
#include "spot/V3aGUIBridge.h"

namespace {

// Decodes the bytes as UTF-8, so that paths and messages can be compared as QString and a failed
// comparison prints both sides.
QString text(const std::string& bytes)
{
    return QString::fromStdString(bytes);
}

// The bridge's signals in the order they reached the GUI thread, with their telling arguments.
// Signals emitted on the search thread arrive queued; the threads they were emitted on are kept
// apart.
class SignalOrder
{
public:
    // The bridge serves as context object, so these slots run in the thread the bridge object
    // lives in. The lambdas hold a pointer to the recorder while the connections last as long as
    // the bridge, so nothing may be emitted once the recorder is gone.
    explicit SignalOrder(V3aGUIBridge* bridge)
    {
        record(bridge, &V3aGUIBridge::fpPointsSet, "fpPointsSet");
        // Only the file name is kept, because the temporary folder in front of it differs from run
        // to run.
        QObject::connect(bridge, &V3aGUIBridge::nextImage, bridge, [this](QString path, QString) {
            names << "nextImage " + QFileInfo(path).fileName();
        });
        record(bridge, &V3aGUIBridge::fpPoints, "fpPoints");
        record(bridge, &V3aGUIBridge::resultsActual, "resultsActual");
        // The path comes as a pointer and is turned into text at delivery, so the entry stays
        // right even if the string changes later.
        QObject::connect(bridge, &V3aGUIBridge::resultsCandidate, bridge,
                         [this](std::string* path, int index) {
                             names << QString("resultsCandidate %1 %2")
                                          .arg(QFileInfo(text(*path)).fileName())
                                          .arg(index);
                         });
        record(bridge, &V3aGUIBridge::resultsCandidateChanged, "resultsCandidateChanged");
        // Two numbers are noted, the length of the path list and the count sent beside it, so that
        // a difference between them would show in the entry.
        QObject::connect(bridge, &V3aGUIBridge::resultsCharged, bridge,
                         [this](FingerPrint*, StringList paths, int count) {
                             names << QString("resultsCharged %1 %2").arg(paths.cnt).arg(count);
                         });
        // The flag is written as 1 or 0: 1 where the user may replace the existing sample, 0 where
        // only another name will do.
        QObject::connect(bridge, &V3aGUIBridge::replaceOrRenameSave, bridge,
                         [this](std::string message, bool replace) {
                             names << "replaceOrRenameSave " + QString::number(replace);
                             lastMessage = text(message);
                         });
        record(bridge, &V3aGUIBridge::replaceOrRenameSearch, "replaceOrRenameSearch");
        QObject::connect(bridge, &V3aGUIBridge::replaceOrRenameDDBB, bridge,
                         [this](std::string message, bool replace) {
                             names << "replaceOrRenameDDBB " + QString::number(replace);
                             lastMessage = text(message);
                         });
        record(bridge, &V3aGUIBridge::fingerPrintCandidate, "fingerPrintCandidate");
        record(bridge, &V3aGUIBridge::fingerPrintActual, "fingerPrintActual");
        record(bridge, &V3aGUIBridge::lastImageBatch, "lastImageBatch");
        record(bridge, &V3aGUIBridge::firstInsertDDBB, "firstInsertDDBB");
        record(bridge, &V3aGUIBridge::noMatch, "noMatch");
        record(bridge, &V3aGUIBridge::resultsFinished, "resultsFinished");
        record(bridge, &V3aGUIBridge::notEnoughPoints, "notEnoughPoints");
        record(bridge, &V3aGUIBridge::notEnoughReferences, "notEnoughReferences");
        QObject::connect(bridge, &V3aGUIBridge::updateCapturesFolder, bridge,
                         [this](StringList files) {
                             names << "updateCapturesFolder " + QString::number(files.cnt);
                         });
        record(bridge, &V3aGUIBridge::disableSearchBatch, "disableSearchBatch");
        recordCount(bridge, &V3aGUIBridge::searchImageFinished, "searchImageFinished");
        recordCount(bridge, &V3aGUIBridge::totalSearchComparison, "totalSearchComparison");
        QObject::connect(bridge, &V3aGUIBridge::saveMetaInfo, bridge,
                         [this](QString name, QString) { names << "saveMetaInfo " + name; });
        record(bridge, &V3aGUIBridge::updateDDBBFinished, "updateDDBBFinished");
        QObject::connect(bridge, &V3aGUIBridge::updateDDBBFailed, bridge, [this](QString message) {
            names << "updateDDBBFailed";
            lastMessage = message;
        });
        QObject::connect(bridge, &V3aGUIBridge::featureFilterNotApplied, bridge,
                         [this](QString message) {
                             names << "featureFilterNotApplied";
                             lastMessage = message;
                         });
        // A second connection to the same signal, run directly in the emitting thread. One notice
        // therefore gives a text entry on the GUI thread and a thread entry here, which is why
        // this lambda locks and the other does not.
        QObject::connect(
            bridge, &V3aGUIBridge::featureFilterNotApplied, bridge,
            [this](QString) {
                std::lock_guard<std::mutex> lock(mutex);
                noticeThreads.push_back(QThread::currentThread());
            },
            Qt::DirectConnection);
        QObject::connect(bridge, &V3aGUIBridge::operationFailed, bridge, [this](QString message) {
            names << "operationFailed";
            lastMessage = message;
        });
        // The search thread's end is posted to the same receiver as its earlier signals, and
        // queued events for one receiver keep their order, so after a search this entry comes
        // last.
        record(bridge, &QThread::finished, "finished");
    }

    // For polling with QTRY_COMPARE, which evaluates its expression again and again; take() would
    // empty the record at the first try.
    const QStringList& peek() const { return names; }
    // Hands over the entries and starts afresh, so each comparison sees just the signals since the
    // previous take.
    QStringList take()
    {
        QStringList out = names;
        names.clear();
        return out;
    }
    // The threads the progress signals were emitted on.
    std::vector<QThread*> progressThreads()
    {
        // Returns a copy made under the lock, since a search thread may be appending at the same
        // time.
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }
    // The threads the feature filter's notices were emitted on.
    std::vector<QThread*> filterNoticeThreads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return noticeThreads;
    }

    // The text of the latest signal that carried a message. take() leaves it alone, so it can stem
    // from an earlier step than the entries just taken.
    QString lastMessage;

private:
    // The lambda takes no parameters, which Qt allows for a signal with any arguments; these are
    // dropped. The name is kept as a bare pointer, so it must be a string literal or live as long
    // as the connection.
    template <typename Signal> void record(V3aGUIBridge* bridge, Signal signal, const char* name)
    {
        QObject::connect(bridge, signal, bridge, [this, name]() { names << name; });
    }
    // Connects twice: once to note the name with its number, such as "searchImageFinished 2", in
    // the bridge's thread, and once directly to note the thread that emitted it.
    template <typename Signal>
    void recordCount(V3aGUIBridge* bridge, Signal signal, const char* name)
    {
        QObject::connect(bridge, signal, bridge,
                         [this, name](int n) { names << QString("%1 %2").arg(name).arg(n); });
        QObject::connect(
            bridge, signal, bridge,
            [this](int) {
                std::lock_guard<std::mutex> lock(mutex);
                threads.push_back(QThread::currentThread());
            },
            Qt::DirectConnection);
    }

    // Touched only in the thread of the bridge object, which is the test's thread, so it needs no
    // lock.
    QStringList names;
    // Guards the two thread lists below, which are filled from whichever thread emits.
    std::mutex mutex;
    std::vector<QThread*> threads;
    std::vector<QThread*> noticeThreads;
};

// A features file of one feature, Sex, as the annotation window writes it.
std::string sexFeatures(const std::string& sample, const std::string& sex)
{
    // The sample's name is part of the element name: sample A1 with Male gives a Features_A1
    // element that holds a Sex element with the text Male.
    return "<?xml version='1.0' encoding='utf-8'?>\n<Features_" + sample + ">\n <Sex>" + sex +
           "</Sex>\n</Features_" + sample + ">\n";
}

} // namespace

// Qt Test runs the private slots one after another on a single object, with init() and cleanup()
// around each test and around each row of a _data table. Members that init() does not set again
// carry over from test to test.
class TestV3aBridge : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void constructionSetsUpTheProject();
    void metaTypesTravelQueued();
    void annotationSignals();
    void saveRefusals_data();
    void saveRefusals();
    void saveAndNextInterruptedByANameConflict_data();
    void saveAndNextInterruptedByANameConflict();
    void firstSaveIntoAnEmptyRepository_data();
    void firstSaveIntoAnEmptyRepository();
    void batchSearchReportsProgressFromItsThread();
    void singleSearchReviewAndMatch();
    void conflictsAndFailuresWhileFiling();
    void captureWithoutCandidateThenDiscard();
    void batchEndsAndCapturesFolderClears();
    void destroyingARunningBridgeWaitsForTheSearch();
    void rebuildTellsWhetherTheStoreIsComplete();
    void multicharSearchTellsWhenTheFilterIsNotApplied();

private:
    std::unique_ptr<testutils::TempFolder> temp;
    // The seed is fixed, so a full run repeats exactly. init() does not reseed, so what a test
    // draws depends on the tests that ran before it.
    synthetic::Random rnd{777};
    // The project lies in the projects folder, as the program lays it out, with the folder that
    // holds that one for the knowledge-base tools.
    bool inProjectsFolder = false;

    std::string parent() const { return temp->path() + "/"; }
    std::string root() const
    {
        // Gives "<temp>/Lagoon/" by default and "<temp>/ProyectosV3a/Lagoon/" with the flag set.
        // The other project paths build on this one, so the flag must be right before any of them
        // is used.
        return parent() + (inProjectsFolder ? "ProyectosV3a/" : "") + "Lagoon/";
    }
    std::string repository() const { return root() + "repositorio/"; }
    std::string captures() const { return root() + "capturas/"; }
    std::string photos() const { return parent() + "photos/"; }

    // Passes true as the last argument, which goes with a project directly below the given folder,
    // as root() assumes when the flag is off.
    std::unique_ptr<V3aGUIBridge> makeBridge()
    {
        testutils::StreamCapture quiet;
        return std::make_unique<V3aGUIBridge>(parent(), "Lagoon", true);
    }
    // Sets the flag first, so that root(), repository() and captures() agree with a bridge that
    // gets the temporary folder and false and therefore works below ProyectosV3a.
    std::unique_ptr<V3aGUIBridge> makeBridgeInProjectsFolder()
    {
        inProjectsFolder = true;
        testutils::StreamCapture quiet;
        return std::make_unique<V3aGUIBridge>(temp->path(), "Lagoon", false);
    }

    // Creates the photos folder on demand, writes a small JPEG there and returns its full path,
    // ready for SlotOpenFile.
    QString photo(const std::string& name)
    {
        std::filesystem::create_directories(photos());
        testutils::writeFile(photos() + name, testutils::tinyJpeg());
        return text(photos() + name);
    }

    // Each call takes fresh noise from rnd, so two captures of one animal resemble each other
    // without being equal. The record is named "unused": callers that save it either call setName
    // first or rename unused.fgp afterwards.
    FingerPrint captureOf(const synthetic::Individual& animal)
    {
        synthetic::CaptureNoise calm;
        calm.jitter = 0.8;
        calm.maxMissing = 1;
        calm.maxExtra = 1;
        return synthetic::makeCapture(animal, rnd, calm, "unused");
    }

    // Clicks the references and the first spots of f (all of them with spots -1).
    static void annotate(V3aGUIBridge& bridge, const FingerPrint& f, int spots = -1)
    {
        // The three references must be clicked before the spots, because the bridge takes the
        // first three points of an image as references. Coordinates are cut to whole pixels on the
        // way.
        testutils::StreamCapture quiet;
        bridge.slotInsertPoint(int(f.ref1.x), int(f.ref1.y));
        bridge.slotInsertPoint(int(f.ref2.x), int(f.ref2.y));
        bridge.slotInsertPoint(int(f.ref3.x), int(f.ref3.y));
        // With spots 11 the last click is k 10, fourteen clicks in all with the references. A
        // record with fewer spots than asked for yields just those it has.
        for (int k = 0; k < f.npoints && (spots < 0 || k < spots); ++k)
            bridge.slotInsertPoint(int(f.orig[k].x), int(f.orig[k].y));
    }

    // A sample of animal straight into the repository as individual/sample.
    void fileDirectly(const synthetic::Individual& animal, const std::string& individual,
                      const std::string& sample)
    {
        // Works behind the bridge's back, on the disk alone. Tests that need the bridge to know
        // the sample call reopenProject() afterwards.
        const std::string folder = repository() + individual + "/";
        std::filesystem::create_directories(folder);
        FingerPrint f = captureOf(animal);
        // The name must be set before saving, since the file is named after it: the record lands
        // in sample.fgp, beside the sample.jpg written below.
        f.setName(sample);
        testutils::StreamCapture quiet;
        f.SaveToFile(folder);
        testutils::writeFile(folder + sample + ".jpg", testutils::tinyJpeg());
    }

    // Runs one search on the bridge's worker and waits, in the event loop, for its end to be
    // reported.
    static bool search(V3aGUIBridge& bridge, bool batch)
    {
        testutils::StreamCapture quiet;
        // A search that does not start gives false at once instead of running into the timeout.
        if (!bridge.startSearch(batch))
            return false;
        // qWaitFor keeps the event loop running, so queued signals are delivered meanwhile, for up
        // to 60 seconds. Tests that check the signals still poll with QTRY_COMPARE, in case some
        // entries are on their way when this returns.
        return QTest::qWaitFor([&bridge] { return !bridge.searchRunning(); }, 60000);
    }

    // Update database, to the report of its end.
    static bool updateDatabase(V3aGUIBridge& bridge)
    {
        // The result tells only that the update ended within ten minutes, not that it succeeded;
        // that shows in the signal, updateDDBBFinished or updateDDBBFailed.
        bridge.slotUpdateDBB();
        return QTest::qWaitFor([&bridge] { return !bridge.updatingKnowledgeBase(); }, 600000);
    }
};

void TestV3aBridge::init()
{
    // A new folder for each test and each data row, so no project sees files of another. The flag
    // is reset because the test object is shared.
    temp = std::make_unique<testutils::TempFolder>();
    inProjectsFolder = false;
}

void TestV3aBridge::cleanup()
{
    // Runs after the test function has returned, when its local bridges are already destroyed and
    // no longer work in the folder.
    temp.reset();
}

void TestV3aBridge::constructionSetsUpTheProject()
{
    // Captures the output of both constructions, because the last check looks for a line printed
    // by the second one.
    testutils::StreamCapture out;
    V3aGUIBridge bridge(temp->path(), "Lagoon", false);
    const std::string project = temp->path() + "/ProyectosV3a/Lagoon/";
    // The path is expected with its closing slash, and with ProyectosV3a put in because the last
    // argument is false.
    QCOMPARE(text(bridge.getProjectPath()), text(project));
    QVERIFY(bridge.parent() == nullptr);
    QVERIFY(std::filesystem::is_regular_file(project + "Lagoon.mvk"));
    QVERIFY(bridge.isRepositoryEmpty());
    QVERIFY(bridge.isCapturesEmpty());
    QCOMPARE(bridge.pendingResults(), 0);
    QCOMPARE(text(bridge.getNewDefaultName()), QString("Individual1"));
    // An empty repository starts a dated results folder at once, and with it the schema.
    QVERIFY(std::filesystem::is_regular_file(project + "metadata.xml"));
    QCOMPARE(text(bridge.getEngine()->files.resultsCsv).endsWith("/Results.csv"), true);

    // A second bridge on the same parent finds the folder there.
    V3aGUIBridge again(temp->path(), "Lagoon", false);
    // The printed line is matched word for word, with the folder's path ending in a slash and the
    // blank that closes the sentence.
    QVERIFY(
        QString::fromStdString(out.text())
            .contains(text("El directorio: " + temp->path() + "/ProyectosV3a/ ya está creado ")));
}

void TestV3aBridge::metaTypesTravelQueued()
{
    auto bridge = makeBridge();
    // A queued connection copies its arguments by way of the meta-type system, so each type must
    // be known there. The lookup goes by name, which is why both spellings of the string type are
    // asked for.
    for (const char* name : {"StringList", "FingerPrint*", "string", "std::string", "string*"})
        QVERIFY2(QMetaType::fromName(name).isValid(), name);

    QObject receiver;
    // No list has -1 entries, so the wait for 0 below cannot succeed before the signal has really
    // been delivered.
    int listCount = -1;
    QString message;
    FingerPrint* record = nullptr;
    // Queued delivery is forced here although sender and receiver share a thread; a direct call
    // would pass the arguments without needing the registered types.
    QObject::connect(
        bridge.get(), &V3aGUIBridge::updateCapturesFolder, &receiver,
        [&](StringList files) { listCount = files.cnt; }, Qt::QueuedConnection);
    QObject::connect(
        bridge.get(), &V3aGUIBridge::replaceOrRenameSave, &receiver,
        [&](std::string text, bool) { message = QString::fromStdString(text); },
        Qt::QueuedConnection);
    QObject::connect(
        bridge.get(), &V3aGUIBridge::fpPoints, &receiver, [&](FingerPrint* fp) { record = fp; },
        Qt::QueuedConnection);

    testutils::StreamCapture quiet;
    bridge->SlotOpenFile(photo("a.jpg"));
    // A photograph of the same name in the captures folder makes the save below run into a name
    // conflict, which brings out the signal with a string argument.
    testutils::writeFile(captures() + "a.jpg", "taken");
    annotate(*bridge, captureOf(synthetic::makeIndividual(rnd)));
    bridge->slotSave();
    // The queued calls run only once the event loop turns, which QTRY_COMPARE sees to while it
    // retries.
    QTRY_COMPARE(listCount, 0);
    QTRY_COMPARE(message,
                 QString("There is a conflict with another sample name in the temporal folder."));
    // The pointer travels unchanged: the receiver gets the address of the engine's own record, not
    // a copy.
    QTRY_COMPARE(record, bridge->getEngine()->fp.get());
}

void TestV3aBridge::annotationSignals()
{
    auto bridge = makeBridge();
    SignalOrder order(bridge.get());
    QSignalSpy points(bridge.get(), &V3aGUIBridge::fpPoints);
    testutils::StreamCapture out;

    bridge->SlotOpenFile(photo("a.jpg"));
    QCOMPARE(order.take(), QStringList({"fpPoints", "updateCapturesFolder 0"}));
    // The signal carries the record the engine is working on, so the window draws from live data.
    QCOMPARE(points.takeFirst().at(0).value<FingerPrint*>(), bridge->getEngine()->fp.get());

    // The first three clicks become the references and the fourth the first spot; each one asks
    // for a redraw.
    bridge->slotInsertPoint(100, 200);
    bridge->slotInsertPoint(700, 200);
    bridge->slotInsertPoint(400, 650);
    bridge->slotInsertPoint(300, 300);
    QCOMPARE(order.take(), QStringList({"fpPoints", "fpPoints", "fpPoints", "fpPoints"}));
    // Neither call changes anything, so neither emits: the first lies left of the image, the
    // second has no point near it.
    bridge->slotInsertPoint(-1, 300);
    bridge->slotDeletePoint(500, 500);
    QCOMPARE(order.take(), QStringList());
    // One pixel off in both directions still hits the spot at 300, 300. The count of 0 below shows
    // that the spot went.
    bridge->slotDeletePoint(301, 301);
    QCOMPARE(order.take(), QStringList({"fpPoints"}));
    QCOMPARE(bridge->getEngine()->fp->npoints, 0);

    // An empty path changes nothing and emits nothing; the only trace expected is the "Open Fails"
    // in the captured output.
    bridge->SlotOpenFile(QString());
    QCOMPARE(order.take(), QStringList());
    // With no sample filed, the update is expected to end well although this test installs no
    // knowledge-base tools.
    QVERIFY(updateDatabase(*bridge));
    QCOMPARE(order.take(), QStringList({"updateDDBBFinished"}));
    QVERIFY(QString::fromStdString(out.text()).contains("Open Fails"));
}

void TestV3aBridge::saveRefusals_data()
{
    QTest::addColumn<int>("spots");
    QTest::addColumn<bool>("withoutBottomReference");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QString>("message");

    // 11 spots are refused as too few. The other rows click 12, so that they get past this check
    // and fail for their own reason.
    QTest::newRow("11 spots") << 11 << false << "" << QStringList{"notEnoughPoints"} << "";
    // All references are clicked first and the bottom one is then taken away, so only the missing
    // reference can cause the refusal.
    QTest::newRow("no bottom reference")
        << 12 << true << "" << QStringList{"notEnoughReferences"} << "";
    QTest::newRow("41 characters")
        << 12 << false << QString(41, 'n') << QStringList{"replaceOrRenameSave 0"}
        << "The original name of the image is too long. Please enter a shorter name.";
    QTest::newRow("leads out of the folder")
        << 12 << false << "../evil" << QStringList{"replaceOrRenameSave 0"}
        << "The sample name \"../evil\" cannot contain \"/\" or \"\\\". Please enter another "
           "name.";
}

// A refused save emits its one signal, returns 0 and, in Save and Next, stays on the image.
void TestV3aBridge::saveRefusals()
{
    QFETCH(int, spots);
    QFETCH(bool, withoutBottomReference);
    QFETCH(QString, name);
    QFETCH(QStringList, emitted);
    QFETCH(QString, message);

    auto bridge = makeBridge();
    // A second photograph gives Save and Next somewhere to go, so staying on a.jpg means
    // something.
    photo("a.jpg");
    photo("b.jpg");
    QObject::connect(bridge.get(), &V3aGUIBridge::nextImage, bridge.get(),
                     &V3aGUIBridge::SlotOpenFile);
    SignalOrder order(bridge.get());
    testutils::StreamCapture out;
    bridge->slotOpenBatch(text(photos()));
    order.take();
    // annotate() can click only the spots the capture has, so the animal must have at least the 11
    // or 12 that a row asks for.
    annotate(*bridge, captureOf(synthetic::makeIndividual(rnd, 20, 30)), spots);
    if (withoutBottomReference)
        bridge->getEngine()->fp->resetRef3();
    // Drops the redraw signals of the clicks, so that the next take holds only what the save
    // emits.
    order.take();

    QCOMPARE(bridge->slotSave(name.toStdString(), false), 0);
    QCOMPARE(order.take(), emitted);
    // Rows without a message expect an empty text, which also shows that no signal with a message
    // came.
    QCOMPARE(order.lastMessage, message);
    // The same refusal again, now with no nextImage in the list: the batch must not move on.
    bridge->slotSaveAndNext(name.toStdString(), false);
    QCOMPARE(order.take(), emitted);
    QVERIFY(bridge->isCapturesEmpty());
    QCOMPARE(text(bridge->getEngine()->imagePath), text(photos() + "a.jpg"));
}

void TestV3aBridge::saveAndNextInterruptedByANameConflict_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("emitted");
    QTest::addColumn<QString>("saved");

    // What a successful save adds at the end: the next photograph is opened, and the captures
    // folder then holds one sample.
    const QStringList advanced = {"nextImage b.jpg", "fpPoints", "updateCapturesFolder 1"};
    // saveMetaInfo comes twice, first for the photograph under its own name and then for the
    // stored capture, here under the new name a2.
    QTest::newRow("rename") << "rename"
                            << QStringList{"replaceOrRenameSave 1", "saveMetaInfo a",
                                           "saveMetaInfo a2", "updateCapturesFolder 1"} +
                                   advanced
                            << "a2";
    QTest::newRow("replace") << "replace"
                             << QStringList{"replaceOrRenameSave 1", "saveMetaInfo a",
                                            "saveMetaInfo a", "updateCapturesFolder 1"} +
                                    advanced
                             << "a";
    // No answer is given, so the question is the only signal and nothing is saved.
    QTest::newRow("cancel") << "cancel" << QStringList{"replaceOrRenameSave 1"} << "";
}

// The answer to the name question arrives inside the emit, while Save and Next is still running:
// a save that then succeeds still advances the batch, once.
void TestV3aBridge::saveAndNextInterruptedByANameConflict()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, emitted);
    QFETCH(QString, saved);

    auto bridge = makeBridge();
    // Keeps the repository from being empty; otherwise the save would go on to ask for the first
    // individual's name through firstInsertDDBB.
    fileDirectly(synthetic::makeIndividual(rnd), "Ind1", "Ind1_1");
    testutils::writeFile(captures() + "a.jpg", "an earlier capture's photograph");
    {
        testutils::StreamCapture quiet;
        bridge->reopenProject();
    }
    photo("a.jpg");
    photo("b.jpg");
    // The window's connections come after the recorder's, so that a signal is recorded before
    // what its answer sets off.
    SignalOrder order(bridge.get());
    QObject::connect(bridge.get(), &V3aGUIBridge::nextImage, bridge.get(),
                     &V3aGUIBridge::SlotOpenFile);
    // Runs inside the emit, so the answering slot is entered while slotSaveAndNext is still on the
    // stack. With "cancel" neither branch is taken.
    QObject::connect(bridge.get(), &V3aGUIBridge::replaceOrRenameSave, bridge.get(), [&]() {
        if (answer == "rename")
            bridge->slotRenameSave("a2");
        else if (answer == "replace")
            bridge->slotReplaceSave();
    });
    testutils::StreamCapture out;
    bridge->slotOpenBatch(text(photos()));
    // The count is 0 although a.jpg lies in the captures folder: a photograph without its .fgp
    // record is not counted as a capture.
    QCOMPARE(order.take(), QStringList({"nextImage a.jpg", "fpPoints", "updateCapturesFolder 0"}));
    annotate(*bridge, captureOf(synthetic::makeIndividual(rnd)));
    order.take();

    bridge->slotSaveAndNext();
    QCOMPARE(order.take(), emitted);
    if (saved.isEmpty()) {
        QVERIFY(bridge->isCapturesEmpty());
        QCOMPARE(text(bridge->getEngine()->imagePath), text(photos() + "a.jpg"));
    } else {
        QVERIFY(std::filesystem::is_regular_file(captures() + saved.toStdString() + ".fgp"));
        QCOMPARE(text(bridge->getEngine()->imagePath), text(photos() + "b.jpg"));
    }
    // The batch goes on as usual afterwards.
    bridge->slotDiscardEditSample();
    // After a cancel the batch still stands on a.jpg, so discarding leads to b.jpg. In the other
    // rows b.jpg is already open and is the last one.
    QCOMPARE(order.take().first(),
             saved.isEmpty() ? QString("nextImage b.jpg") : QString("lastImageBatch"));
}

void TestV3aBridge::firstSaveIntoAnEmptyRepository_data()
{
    QTest::addColumn<bool>("named");
    QTest::addColumn<bool>("leftover");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("emitted");

    // These signals come in any case: the capture is stored first, and only then is the name of
    // the first individual asked for.
    const QStringList saved = {"saveMetaInfo a", "saveMetaInfo a", "firstInsertDDBB"};
    // Without a name slotSave returns 0, yet the capture has been stored and stays in the captures
    // folder.
    QTest::newRow("name dialog cancelled") << false << false << 0 << saved;
    QTest::newRow("first individual named")
        << true << false << 1 << saved + QStringList{"resultsFinished", "updateCapturesFolder 0"};
    // A capture whose name dialog was cancelled earlier still waits; the one just filed has gone,
    // so Save and Next may go on.
    QTest::newRow("named, an earlier capture waiting")
        << true << true << 1 << saved + QStringList{"resultsFinished", "updateCapturesFolder 1"};
}

void TestV3aBridge::firstSaveIntoAnEmptyRepository()
{
    QFETCH(bool, named);
    QFETCH(bool, leftover);
    QFETCH(int, result);
    QFETCH(QStringList, emitted);

    auto bridge = makeBridge();
    // The recorder leaves out the second argument of saveMetaInfo, so a spy keeps the folders for
    // the checks below.
    QSignalSpy meta(bridge.get(), &V3aGUIBridge::saveMetaInfo);
    SignalOrder order(bridge.get());
    // Off while the earlier capture is saved, so that its question goes unanswered and it stays
    // behind; switched on before the save under test.
    bool answering = !leftover;
    QObject::connect(bridge.get(), &V3aGUIBridge::firstInsertDDBB, bridge.get(), [&]() {
        if (named && answering)
            bridge->slotNewSelection(bridge->getNewDefaultName());
    });
    testutils::StreamCapture out;
    if (leftover) {
        bridge->SlotOpenFile(photo("0.jpg"));
        annotate(*bridge, captureOf(synthetic::makeIndividual(rnd)));
        QCOMPARE(bridge->slotSave(), 0);
        answering = true;
    }
    bridge->SlotOpenFile(photo("a.jpg"));
    annotate(*bridge, captureOf(synthetic::makeIndividual(rnd)));
    order.take();
    meta.clear();

    QCOMPARE(bridge->slotSave(), result);
    QCOMPARE(order.take(), emitted);
    // The first report names the folder the photograph came from, the second the captures folder
    // it was copied to.
    QCOMPARE(meta.at(0), QVariantList({"a", text(photos())}));
    QCOMPARE(meta.at(1), QVariantList({"a", text(captures())}));
    // Naming moves a.fgp from the captures folder to Individual1 in the repository. The earlier
    // capture, 0, stays where it is and keeps the captures folder from being empty.
    QCOMPARE(bridge->isCapturesEmpty(), named && !leftover);
    QCOMPARE(std::filesystem::is_regular_file(captures() + "a.fgp"), !named);
    QCOMPARE(std::filesystem::is_regular_file(repository() + "Individual1/a.fgp"), named);
    QCOMPARE(bridge->isRepositoryEmpty(), !named);
    // The proposed name follows the repository: Individual1 while it is empty, Individual2 once
    // the first one is filed.
    QCOMPARE(text(bridge->getNewDefaultName()),
             named ? QString("Individual2") : QString("Individual1"));
}

void TestV3aBridge::batchSearchReportsProgressFromItsThread()
{
    auto bridge = makeBridge();
    const auto animal = synthetic::makeIndividual(rnd);
    // The animal goes into the repository as Target with two samples, Target_1 and Target_2, which
    // appear again in the chain at the end.
    synthetic::writeRepository(repository(), rnd, animal, 2, 30);
    {
        testutils::StreamCapture quiet;
        for (const char* name : {"C1", "C2", "C3"}) {
            captureOf(animal).SaveToFile(captures());
            // The records are all saved as unused.fgp, so each must be renamed before the next
            // pass would overwrite it.
            std::filesystem::rename(captures() + "unused.fgp", captures() + name + ".fgp");
            testutils::writeFile(captures() + name + ".jpg", testutils::tinyJpeg());
        }
        bridge->reopenProject();
    }
    SignalOrder order(bridge.get());
    QVERIFY(search(*bridge, true));
    QTRY_COMPARE(order.peek(),
                 QStringList({"totalSearchComparison 3", "searchImageFinished 1",
                              "searchImageFinished 2", "searchImageFinished 3", "finished"}));
    order.take();
    const std::vector<QThread*> threads = order.progressThreads();
    // Four signals in all: one total and one for each of the three captures.
    QCOMPARE(threads.size(), std::size_t(4));
    for (QThread* thread : threads)
        QVERIFY(thread != QThread::currentThread());
    QCOMPARE(bridge->pendingResults(), 3);

    // Review, capture by capture, then the end of the review writes the histories.
    testutils::StreamCapture out;
    // Presents the first capture. The loop's first take reads the signals of this call, the later
    // ones those of the match before.
    bridge->AnalyzeCapture();
    for (const char* name : {"C1", "C2", "C3"}) {
        const QStringList shown = order.take();
        QCOMPARE(shown.size(), 5);
        QCOMPARE(shown.at(0), QString("resultsActual"));
        QVERIFY(shown.at(1).startsWith("resultsCharged "));
        // The best candidate, at index 0, must be a sample of the same animal. Which of the two
        // samples it is stays open.
        QVERIFY(shown.at(2).startsWith("resultsCandidate Target_"));
        QVERIFY(shown.at(2).endsWith(" 0"));
        QCOMPARE(shown.mid(3), QStringList({"fingerPrintCandidate", "fingerPrintActual"}));
        QCOMPARE(text(bridge->getEngine()->fp->getName()), QString(name));
        // Filing presents the next capture at once.
        bridge->slotMatchSelection();
    }
    // After the third match nothing is left to present, so the end of the review is the only
    // signal.
    QCOMPARE(order.take(), QStringList({"resultsFinished"}));
    QCOMPARE(bridge->pendingResults(), 0);
    QVERIFY(bridge->isCapturesEmpty());
    const std::string chains = testutils::readFile(root() + "results/logs/Chains.csv");
    // The line break in front ties the match to the start of a row: the individual, then the
    // captures just filed beside the samples it already had.
    QVERIFY(QString::fromStdString(chains).contains("\nTarget,C1,C2,C3,Target_1,Target_2,"));
}

void TestV3aBridge::singleSearchReviewAndMatch()
{
    auto bridge = makeBridge();
    const auto animal = synthetic::makeIndividual(rnd);
    // One animal is filed as three individuals, so the search finds three good candidates, enough
    // to click on the third.
    fileDirectly(animal, "Ind3", "Ind3_1");
    fileDirectly(animal, "Ind4", "Ind4_1");
    fileDirectly(animal, "Ind5", "Ind5_1");
    {
        testutils::StreamCapture quiet;
        bridge->reopenProject();
        bridge->SlotOpenFile(photo("K7.jpg"));
    }
    annotate(*bridge, captureOf(animal));
    {
        testutils::StreamCapture quiet;
        // With a filled repository the save needs no name for an individual and succeeds at once.
        QCOMPARE(bridge->slotSave(), 1);
    }
    SignalOrder order(bridge.get());
    QVERIFY(search(*bridge, false));
    // A single search sends none of the progress signals of a batch, only the thread's end.
    QTRY_COMPARE(order.peek(), QStringList({"finished"}));
    order.take();
    QCOMPARE(bridge->pendingResults(), 1);

    testutils::StreamCapture out;
    QSignalSpy actual(bridge.get(), &V3aGUIBridge::resultsActual);
    QSignalSpy charged(bridge.get(), &V3aGUIBridge::resultsCharged);
    bridge->AnalyzeCapture();
    const QStringList shown = order.take();
    QCOMPARE(shown.size(), 5);
    QCOMPARE(shown.at(1), QString("resultsCharged 3 3"));
    // The spy stores the pointer and not the text, so the string is read here, while this capture
    // is still the one on show.
    QCOMPARE(*actual.at(0).at(0).value<std::string*>(), captures() + "K7.jpg");
    QCOMPARE(charged.at(0).at(0).value<FingerPrint*>(), bridge->getEngine()->candidates.data());

    // The third candidate.
    QSignalSpy candidate(bridge.get(), &V3aGUIBridge::resultsCandidate);
    // Indexes count from 0, so 2 is the third and last candidate.
    bridge->slotCandidateClicked(2);
    const std::string third = bridge->getEngine()->candidateNames.getNode(2);
    QCOMPARE(order.take(),
             QStringList({"resultsCandidate " + text(FilesManager::getBaseName(third)) + ".jpg 2",
                          "fingerPrintCandidate"}));
    // The names list holds the record's path, while the signal carries that of the photograph
    // beside it, with the extension changed to jpg.
    QCOMPARE(*candidate.at(0).at(0).value<std::string*>(), FilesManager::ChangeExt(third, "jpg"));
    // There is no candidate 7. The one chosen before is shown again and stays the selection, which
    // the match below relies on.
    bridge->slotCandidateClicked(7);
    QCOMPARE(order.take(),
             QStringList({"resultsCandidate " + text(FilesManager::getBaseName(third)) + ".jpg 2",
                          "fingerPrintCandidate"}));

    bridge->slotMatchSelection();
    QCOMPARE(order.take(), QStringList({"resultsFinished"}));
    // Which individual ranks third is not fixed, so its name is taken from the path. The folder
    // ends in a slash that has to go first: ".../Ind4/" becomes ".../Ind4", whose file name is
    // Ind4.
    const std::string individual = FilesManager::getFileName(
        FilesManager::getFolder(third).substr(0, FilesManager::getFolder(third).size() - 1));
    QVERIFY(std::filesystem::is_regular_file(repository() + individual + "/K7.fgp"));
    QVERIFY(std::filesystem::is_regular_file(root() + "results/logs/DatesAndChains.csv"));
    const std::string rows = testutils::readFile(bridge->getEngine()->files.resultsCsv);
    // One row for the capture, with the individual it was matched to and SI as the last column.
    QCOMPARE(text(rows),
             text("CAPTURE IMG,DDBB IMG\nK7," + individual + "," + individual + ",SI\n"));
}

void TestV3aBridge::conflictsAndFailuresWhileFiling()
{
    auto bridge = makeBridge();
    const auto animal = synthetic::makeIndividual(rnd);
    fileDirectly(animal, "Ind3", "Ind3_1");
    {
        testutils::StreamCapture quiet;
        bridge->reopenProject();
        bridge->SlotOpenFile(photo("K7.jpg"));
    }
    annotate(*bridge, captureOf(animal));
    {
        testutils::StreamCapture quiet;
        QCOMPARE(bridge->slotSave(), 1);
    }
    QVERIFY(search(*bridge, false));
    SignalOrder order(bridge.get());
    testutils::StreamCapture out;
    bridge->AnalyzeCapture();
    // Of the five signals that present a capture, the one at index 2 names the candidate.
    QCOMPARE(order.take().at(2), QString("resultsCandidate Ind3_1.jpg 0"));

    // A sample of that name is there: the user may replace or rename it.
    testutils::writeFile(repository() + "Ind3/K7.fgp", "an earlier K7");
    // The earlier K7 was written after the bridge had read the repository, and it is still found
    // before anything is overwritten.
    bridge->slotMatchSelection();
    QCOMPARE(order.take(), QStringList({"replaceOrRenameDDBB 1"}));
    QCOMPARE(order.lastMessage, QString("It does already exists a sample with this name. Please, "
                                        "replace or rename the file."));
    // The refused name leaves the match pending, so the next rename goes on with the same capture
    // and individual. The flag is 0 now, as replacing is no answer to an unusable name.
    bridge->slotRenameDDBB("../K7");
    QCOMPARE(order.take(), QStringList({"replaceOrRenameDDBB 0"}));
    QVERIFY(order.lastMessage.contains("cannot contain"));

    // The photograph cannot go where a foreign file lies: the user is told, nothing is filed.
    testutils::writeFile(repository() + "Ind3/K7b.jpg", "someone else's photograph");
    bridge->slotRenameDDBB("K7b");
    // Only a photograph named K7b is there and no record, so this is not treated as a name
    // conflict; it comes out as a failure when the photograph is to be filed.
    QCOMPARE(order.take(), QStringList({"operationFailed"}));
    QVERIFY(order.lastMessage.contains("stays in the captures folder"));
    QVERIFY(std::filesystem::is_regular_file(captures() + "K7.fgp"));

    // A new individual whose folder exists is asked for another name; then it is filed.
    bridge->slotNewSelection("Ind3");
    QCOMPARE(order.take(), QStringList({"replaceOrRenameDDBB 0"}));
    QCOMPARE(order.lastMessage, QString("The DDBB already contains a folder with this name. "
                                        "Please, introduce a new name."));
    // The same slot now answers the question about the individual: Orca becomes the folder, and
    // the sample keeps the name K7.
    bridge->slotRenameDDBB("Orca");
    QCOMPARE(order.take(), QStringList({"resultsFinished"}));
    QVERIFY(std::filesystem::is_regular_file(repository() + "Orca/K7.fgp"));
}

void TestV3aBridge::captureWithoutCandidateThenDiscard()
{
    auto bridge = makeBridge();
    {
        testutils::StreamCapture quiet;
        bridge->SlotOpenFile(photo("K7.jpg"));
    }
    annotate(*bridge, captureOf(synthetic::makeIndividual(rnd)));
    {
        // The repository is empty and the name dialog is not answered: the capture waits.
        testutils::StreamCapture quiet;
        QCOMPARE(bridge->slotSave(), 0);
    }
    QVERIFY(search(*bridge, false));
    SignalOrder order(bridge.get());
    testutils::StreamCapture out;
    bridge->AnalyzeCapture();
    // With an empty repository there is no candidate, so the capture is shown alone and noMatch
    // takes the place of the candidate signals.
    QCOMPARE(order.take(), QStringList({"resultsActual", "fingerPrintActual", "noMatch"}));
    bridge->slotDiscardResultsSample();
    QCOMPARE(order.take(), QStringList({"resultsFinished"}));
    // Discarding removes both the record and its photograph from the captures folder.
    QVERIFY(!std::filesystem::exists(captures() + "K7.fgp"));
    QVERIFY(!std::filesystem::exists(captures() + "K7.jpg"));
    // The end of the review writes the file even when nothing was filed; it then holds just the
    // heading.
    QCOMPARE(text(testutils::readFile(root() + "results/logs/Chains.csv")),
             QString("INDIVIDUAL NAME,SAMPLES,\n"));
}

void TestV3aBridge::batchEndsAndCapturesFolderClears()
{
    auto bridge = makeBridge();
    photo("a.jpg");
    SignalOrder order(bridge.get());
    testutils::StreamCapture out;
    bridge->slotOpenBatch(text(photos()));
    // nextImage is not connected to SlotOpenFile in this test, so no signals of an opened image
    // follow.
    QCOMPARE(order.take(), QStringList({"nextImage a.jpg"}));
    bridge->slotDiscardEditSample();
    QCOMPARE(order.take(), QStringList({"lastImageBatch"}));

    testutils::writeFile(captures() + "x.fgp", "x");
    testutils::writeFile(captures() + "x.jpg", "x");
    // The two files were written past the bridge, so its list of captures has to be read again
    // before it counts them.
    bridge->getEngine()->RefreshCaptures();
    QVERIFY(!bridge->isCapturesEmpty());
    bridge->slotClearCaptureFolder();
    QCOMPARE(order.take(), QStringList({"updateCapturesFolder 0", "disableSearchBatch"}));
    QVERIFY(bridge->isCapturesEmpty());
    QVERIFY(std::filesystem::is_empty(captures()));
}

void TestV3aBridge::destroyingARunningBridgeWaitsForTheSearch()
{
    auto bridge = makeBridge();
    const auto animal = synthetic::makeIndividual(rnd);
    // A larger repository gives the search more to do, so that it is likely to be still at work
    // when the bridge is destroyed.
    synthetic::writeRepository(repository(), rnd, animal, 5, 400);
    {
        testutils::StreamCapture quiet;
        for (int k = 0; k < 4; ++k) {
            FingerPrint f = captureOf(animal);
            // Each record gets its own name before it is saved, so C0 to C3 need no renaming.
            f.setName("C" + std::to_string(k));
            f.SaveToFile(captures());
        }
        bridge->reopenProject();
    }
    const std::string logs = root() + "results/";
    testutils::StreamCapture quiet;
    QVERIFY(bridge->startSearch(true));
    // No event loop runs between the start and this line, so the destructor itself has to wait for
    // the thread.
    bridge.reset();
    StringList lists;
    FilesManager::listFilesByExt(lists, logs.substr(0, logs.size() - 1), "scl", true);
    // One results list for each of the four captures: the search ran to its end and was not cut
    // short.
    QCOMPARE(lists.cnt, 4);
}

// The rebuild's end is told only when every sample is in the store; otherwise the window hears
// why, and never that the repository is up to date.
void TestV3aBridge::rebuildTellsWhetherTheStoreIsComplete()
{
    auto bridge = makeBridgeInProjectsFolder();
    fileDirectly(synthetic::makeIndividual(rnd), "Ind1", "A1");
    testutils::writeFile(repository() + "Ind1/A1.xml", sexFeatures("A1", "Male"));
    SignalOrder order(bridge.get());
    {
        testutils::StreamCapture quiet; // no tools in the folder that holds the projects folder
        // True here means only that the update came to an end; the signal taken below tells that
        // it failed.
        QVERIFY(updateDatabase(*bridge));
    }
    QCOMPARE(order.take(), QStringList({"updateDDBBFailed"}));
    QVERIFY(order.lastMessage.contains("could not be brought up to date"));
    QVERIFY(order.lastMessage.contains("AddToRepository.jar and AskToRepository.jar are in " +
                                       text(parent()) + ","));

    const std::string why = testutils::installKbTools(parent());
    // A non-empty text gives the reason why the tools cannot be used. The rest is then skipped,
    // after the checks above have already been made.
    if (!why.empty())
        QSKIP(why.c_str());
    {
        testutils::StreamCapture quiet;
        QVERIFY(updateDatabase(*bridge));
    }
    QCOMPARE(order.take(), QStringList({"updateDDBBFinished"}));
}

// Without an answer from the knowledge base a search with multichar on goes over the whole
// repository, and the window is told from the search thread, queued, before the thread's end;
// with the tools in place the search is narrowed and nothing is said.
void TestV3aBridge::multicharSearchTellsWhenTheFilterIsNotApplied()
{
    auto bridge = makeBridgeInProjectsFolder();
    const auto animal = synthetic::makeIndividual(rnd);
    // Both individuals are the same animal, so the spots alone would bring up both; only the Sex
    // feature can tell them apart.
    fileDirectly(animal, "Ind1", "A1");
    fileDirectly(animal, "Ind2", "B1");
    testutils::writeFile(repository() + "Ind1/A1.xml", sexFeatures("A1", "Male"));
    testutils::writeFile(repository() + "Ind2/B1.xml", sexFeatures("B1", "Female"));
    {
        testutils::StreamCapture quiet;
        // C1 matches A1 in sex and C2 matches B1, which decides the narrowed results at the end.
        for (const auto& [name, sex] : {std::pair{"C1", "Male"}, std::pair{"C2", "Female"}}) {
            captureOf(animal).SaveToFile(captures());
            std::filesystem::rename(captures() + "unused.fgp", captures() + name + ".fgp");
            testutils::writeFile(captures() + name + ".jpg", testutils::tinyJpeg());
            testutils::writeFile(captures() + name + ".xml", sexFeatures(name, sex));
        }
        bridge->reopenProject();
        // Opens a capture that is already stored, so the single search below works on C1 without a
        // save.
        bridge->SlotOpenFile(text(captures() + "C1.jpg"));
    }
    bridge->setMulticharActivated(true);
    V3a& engine = *bridge->getEngine();
    // Loads a results list into the engine, replacing the candidates it held, and returns their
    // names sorted, so that the comparisons do not depend on the ranking.
    const auto candidatesOf = [&engine](const std::string& list) {
        testutils::StreamCapture quiet;
        engine.ReadResults(list);
        QStringList names;
        for (int i = 0; i < engine.candidateNames.cnt; ++i)
            names << QString::fromStdString(engine.candidateNames.getNode(i));
        names.sort();
        return names;
    };
    const QString a1 = text(repository() + "Ind1/A1.fgp");
    const QString b1 = text(repository() + "Ind2/B1.fgp");

    SignalOrder order(bridge.get());
    QVERIFY(search(*bridge, false));
    QTRY_COMPARE(order.peek(), QStringList({"featureFilterNotApplied", "finished"}));
    order.take();
    QVERIFY(order.lastMessage.startsWith("The knowledge base gave no answer, so the search could "
                                         "not be restricted"));
    QVERIFY(order.lastMessage.contains("compared with the whole repository"));
    QCOMPARE(bridge->pendingResults(), 1);
    QCOMPARE(candidatesOf(engine.resultsLists.getNode(0)), QStringList({a1, b1}));

    QVERIFY(search(*bridge, true));
    // A batch gives a single notice for all its captures, after the last count and before the
    // thread's end.
    QTRY_COMPARE(order.peek(),
                 QStringList({"totalSearchComparison 2", "searchImageFinished 1",
                              "searchImageFinished 2", "featureFilterNotApplied", "finished"}));
    order.take();
    QVERIFY(order.lastMessage.startsWith("The knowledge base gave no answer for 2 of 2 captures"));
    QVERIFY(order.lastMessage.endsWith("AskToRepository.jar are in " + text(parent()) + "."));
    const std::vector<QThread*> threads = order.filterNoticeThreads();
    // Two notices, one from each search so far; take() does not clear this list.
    QCOMPARE(threads.size(), std::size_t(2));
    for (QThread* thread : threads)
        QVERIFY(thread != QThread::currentThread());
    QCOMPARE(bridge->pendingResults(), 2);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(candidatesOf(engine.resultsLists.getNode(i)), QStringList({a1, b1}));

    const std::string why = testutils::installKbTools(parent());
    if (!why.empty())
        QSKIP(why.c_str());
    {
        testutils::StreamCapture quiet;
        // The tools alone do not answer for these samples: the store has to be built from their
        // feature files first.
        QVERIFY(updateDatabase(*bridge));
    }
    QCOMPARE(order.take(), QStringList({"updateDDBBFinished"}));
    QVERIFY(search(*bridge, true));
    // The same batch as before, now without the notice, since the knowledge base has answered.
    QTRY_COMPARE(order.peek(), QStringList({"totalSearchComparison 2", "searchImageFinished 1",
                                            "searchImageFinished 2", "finished"}));
    QCOMPARE(bridge->pendingResults(), 2);
    // The first list belongs to C1, a male, and keeps only A1; the second belongs to C2, a female,
    // and keeps only B1.
    QCOMPARE(candidatesOf(engine.resultsLists.getNode(0)), QStringList({a1}));
    QCOMPARE(candidatesOf(engine.resultsLists.getNode(1)), QStringList({b1}));
}

// Supplies main() with the application object that event loops and queued signals need. The moc
// output is included below because the Q_OBJECT class is defined in a source file and not in a
// header.
QTEST_MAIN(TestV3aBridge)
#include "tst_v3abridge.moc"
