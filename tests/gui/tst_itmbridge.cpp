#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QSignalSpy>
#include <QStringList>
#include <QtTest>

#include "TestUtils.h"
#include "core/TemplateFixture.h"
#include "template/ITM.h"
#include "template/ITmGUIBridge.h"
#include "template/Lista.h"

using templatetest::texture;
using templatetest::writeJpeg;

namespace {

// The names of the bridge's signals in the order they were emitted.
class SignalOrder
{
public:
    explicit SignalOrder(ITmGUIBridge* bridge)
    {
        record(bridge, &ITmGUIBridge::fpPointsSet, "fpPointsSet");
        record(bridge, &ITmGUIBridge::nextImage, "nextImage");
        record(bridge, &ITmGUIBridge::fpPoints, "fpPoints");
        record(bridge, &ITmGUIBridge::resultsActual, "resultsActual");
        record(bridge, &ITmGUIBridge::resultsCandidate, "resultsCandidate");
        record(bridge, &ITmGUIBridge::searchStarted, "searchStarted");
        record(bridge, &ITmGUIBridge::searchFinished, "searchFinished");
        record(bridge, &ITmGUIBridge::searchEndedWithoutResults, "searchEndedWithoutResults");
        record(bridge, &ITmGUIBridge::resultsCharged, "resultsCharged");
        record(bridge, &ITmGUIBridge::replaceOrRenameSave, "replaceOrRenameSave");
        record(bridge, &ITmGUIBridge::replaceOrRenameSearch, "replaceOrRenameSearch");
        record(bridge, &ITmGUIBridge::replaceOrRenameDDBB, "replaceOrRenameDDBB");
        record(bridge, &ITmGUIBridge::lastImageBatch, "lastImageBatch");
        record(bridge, &ITmGUIBridge::firstInsertDDBB, "firstInsertDDBB");
        record(bridge, &ITmGUIBridge::resultsFinished, "resultsFinished");
        record(bridge, &ITmGUIBridge::notEnoughReferences, "notEnoughReferences");
        record(bridge, &ITmGUIBridge::updateCapturesFolder, "updateCapturesFolder");
        record(bridge, &ITmGUIBridge::disableSearchBatch, "disableSearchBatch");
        record(bridge, &ITmGUIBridge::operationFailed, "operationFailed");
    }
    QStringList take()
    {
        QStringList out = names;
        names.clear();
        return out;
    }

private:
    template <typename Signal> void record(ITmGUIBridge* bridge, Signal signal, const char* name)
    {
        QObject::connect(bridge, signal, bridge, [this, name]() { names << name; });
    }
    QStringList names;
};

CvPoint point(const QVariant& v)
{
    return v.value<CvPoint>();
}

} // namespace

class TestITmBridge : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testutils::TempFolder> temp;

    std::string parent() const { return temp->path() + "/"; }
    std::string project() const { return temp->path() + "/proj/"; }
    std::string repository() const { return project() + "repositorio/"; }
    std::string captures() const { return project() + "capturas/"; }
    QString photo(const std::string& name, std::uint64_t seed = 1) const
    {
        const std::string path = temp->path() + "/" + name;
        writeJpeg(path, texture(1000, 800, seed));
        return QString::fromStdString(path);
    }
    void addRepositorySample(const std::string& individual, const std::string& name,
                             std::uint64_t seed)
    {
        std::filesystem::create_directories(repository() + individual);
        writeJpeg(repository() + individual + "/" + name + ".jpg", texture(500, 400, seed));
        writeJpeg(repository() + individual + "/" + name + "_pr.jpg", texture(459, 436, seed));
    }
    std::unique_ptr<ITmGUIBridge> bridge()
    {
        return std::make_unique<ITmGUIBridge>(parent(), "proj", true);
    }
    static void mark(ITmGUIBridge& b, const QString& path)
    {
        b.SlotOpenFile(path);
        b.slotInsertPoint(100, 200);
        b.slotInsertPoint(300, 200);
    }
    static bool exists(const std::string& path) { return FilesManager::fileExists(path); }

private slots:
    void init() { temp = std::make_unique<testutils::TempFolder>(); }
    void cleanup() { temp.reset(); }

    void newProjectGoesUnderItsProjectsFolder()
    {
        ITmGUIBridge b(temp->path(), "Lagoon", false);
        const std::string root = temp->path() + "/ProyectosGRELIX/Lagoon/";
        QVERIFY(exists(root + "Lagoon.mvk"));
        QVERIFY(exists(root + "capturas/ROI"));
        QVERIFY(b.IsRepositoryEmpty());
        QVERIFY(b.IsCapturesEmpty());
        QCOMPARE(b.getNewDefaultName(), std::string("Individual1"));
        // An empty repository gets a dated results folder for its first filings at once.
        QVERIFY(!b.getEngine()->files.datedPath.empty());
        QVERIFY(exists(b.getEngine()->files.resultsCsv));

        ITmGUIBridge none;
        QVERIFY(none.IsRepositoryEmpty());
        QVERIFY(none.IsCapturesEmpty());
    }

    void openAndPointSignals()
    {
        auto b = bridge();
        SignalOrder order(b.get());
        QSignalSpy points(b.get(), &ITmGUIBridge::fpPoints);
        QSignalSpy folder(b.get(), &ITmGUIBridge::updateCapturesFolder);
        b->SlotOpenFile(photo("IMG_1.jpg"));
        QCOMPARE(order.take(), QStringList({"fpPointsSet", "fpPoints", "updateCapturesFolder"}));
        QCOMPARE(point(points.at(0).at(0)).x, -1);
        QCOMPARE(point(points.at(0).at(1)).y, -1);
        QCOMPARE(folder.at(0).at(0).value<StringList>().cnt, 0);

        b->slotInsertPoint(100, 200);
        b->slotInsertPoint(300, 200);
        b->slotInsertPoint(500, 500);
        QCOMPARE(points.count(), 4);
        QCOMPARE(point(points.at(3).at(0)).x, 100);
        QCOMPARE(point(points.at(3).at(1)).x, 300);

        b->slotDeletePoint(700, 700);
        QCOMPARE(points.count(), 4);
        b->slotDeletePoint(301, 205);
        QCOMPARE(points.count(), 5);
        QCOMPARE(point(points.at(4).at(0)).x, 100);
        QCOMPARE(point(points.at(4).at(1)).x, -1);

        QSignalSpy failed(b.get(), &ITmGUIBridge::operationFailed);
        testutils::writeFile(temp->file("text.jpg"), "not an image");
        b->SlotOpenFile(QString::fromStdString(temp->file("text.jpg")));
        QCOMPARE(order.take(),
                 QStringList({"fpPoints", "fpPoints", "fpPoints", "fpPoints", "operationFailed"}));
        QVERIFY(failed.at(0).at(0).toString().contains("text.jpg"));
    }

    void saveSignals()
    {
        addRepositorySample("Ind1", "A", 1);
        auto b = bridge();
        SignalOrder order(b.get());

        b->SlotOpenFile(photo("IMG_1.jpg"));
        b->slotInsertPoint(100, 200);
        order.take();
        QCOMPARE(b->slotSave(), 0);
        QCOMPARE(order.take(), QStringList({"notEnoughReferences"}));
        QVERIFY(!exists(captures() + "IMG_1.jpg"));

        b->slotInsertPoint(300, 200);
        order.take();
        QCOMPARE(b->slotSave(), 1);
        // The captures list shows the sample just saved.
        QCOMPARE(order.take(), QStringList({"updateCapturesFolder"}));
        QVERIFY(exists(captures() + "IMG_1.jpg"));

        // The same photograph again: its own earlier copy is in the way.
        QSignalSpy conflict(b.get(), &ITmGUIBridge::replaceOrRenameSave);
        mark(*b, photo("IMG_1.jpg"));
        order.take();
        QCOMPARE(b->slotSave(), 0);
        QCOMPARE(order.take(), QStringList({"replaceOrRenameSave"}));
        QCOMPARE(conflict.at(0).at(0).value<std::string>(),
                 std::string("There is a conflict with another sample name in the temporal "
                             "folder."));
        QCOMPARE(conflict.at(0).at(1).toBool(), true);
        // Outside a save-and-next the rename saves and nothing advances.
        b->slotRenameSave("IMG_1b");
        QVERIFY(exists(captures() + "IMG_1b.jpg"));
        QCOMPARE(order.take(), QStringList({"updateCapturesFolder"}));

        // A name that would become a bad path: rename only, no replace.
        mark(*b, photo("IMG_2.jpg"));
        order.take();
        QCOMPARE(b->slotSave("../up", false), 0);
        QCOMPARE(order.take(), QStringList({"replaceOrRenameSave"}));
        QCOMPARE(conflict.last().at(1).toBool(), false);
        QVERIFY(!exists(project() + "capturas/../up.jpg"));
    }

    void saveIntoEmptyRepository()
    {
        auto b = bridge();
        SignalOrder order(b.get());
        // Nobody answers the first-insert question: the sample stays waiting.
        mark(*b, photo("IMG_1.jpg"));
        order.take();
        QCOMPARE(b->slotSave(), 0);
        QCOMPARE(order.take(), QStringList({"firstInsertDDBB"}));
        QVERIFY(!b->IsCapturesEmpty());

        // The main window files it during the signal.
        b->slotClearCaptureFolder();
        const QMetaObject::Connection answer =
            connect(b.get(), &ITmGUIBridge::firstInsertDDBB, b.get(),
                    [&b]() { b->slotNewSelection("Individual1"); });
        mark(*b, photo("IMG_2.jpg"));
        order.take();
        QCOMPARE(b->slotSave(), 1);
        disconnect(answer);
        QCOMPARE(order.take(),
                 QStringList({"firstInsertDDBB", "resultsFinished", "updateCapturesFolder"}));
        QVERIFY(exists(repository() + "Individual1/IMG_2.jpg"));
        QVERIFY(exists(repository() + "Individual1/IMG_2_pr.jpg"));
        QCOMPARE(b->getNewDefaultName(), std::string("Individual2"));
    }

    void saveAndNextThroughABatch()
    {
        addRepositorySample("Ind1", "A", 1);
        std::filesystem::create_directories(temp->path() + "/batch");
        for (const char* name : {"b1.jpg", "b2.jpg", "b3.jpg"})
            writeJpeg(temp->path() + "/batch/" + name, texture(1000, 800, 5));
        writeJpeg(temp->path() + "/clash.jpg", texture(1000, 800, 6));
        auto b = bridge();
        // As the main window wires it, every next image is opened in the bridge.
        connect(b.get(), &ITmGUIBridge::nextImage, b.get(), &ITmGUIBridge::SlotOpenFile);
        QSignalSpy next(b.get(), &ITmGUIBridge::nextImage);
        QSignalSpy last(b.get(), &ITmGUIBridge::lastImageBatch);

        b->slotOpenBatch(QString::fromStdString(temp->path() + "/batch"));
        QCOMPARE(next.count(), 1);
        QVERIFY(next.at(0).at(0).toString().endsWith("/batch/b1.jpg"));
        b->slotInsertPoint(100, 200);
        b->slotInsertPoint(300, 200);
        b->slotSaveAndNext();
        QVERIFY(exists(captures() + "b1.jpg"));
        QCOMPARE(next.count(), 2);
        QVERIFY(next.at(1).at(0).toString().endsWith("/batch/b2.jpg"));

        // A conflict answered by a rename saves through the save-and-next and advances once.
        const QMetaObject::Connection answer = connect(
            b.get(), &ITmGUIBridge::replaceOrRenameSave, b.get(),
            [&b](std::string, bool) { b->slotRenameSave("b2renamed"); }, Qt::DirectConnection);
        b->slotInsertPoint(100, 200);
        b->slotInsertPoint(300, 200);
        b->slotSaveAndNext("b1", false);
        disconnect(answer);
        QVERIFY(exists(captures() + "b2renamed.jpg"));
        QCOMPARE(next.count(), 3);
        QVERIFY(next.at(2).at(0).toString().endsWith("/batch/b3.jpg"));

        b->slotDiscardEditSample();
        QCOMPARE(next.count(), 3);
        QCOMPARE(last.count(), 1);
        QVERIFY(!exists(captures() + "b3.jpg"));
    }

    void searchReviewAndMatch()
    {
        addRepositorySample("Ind1", "A", 11);
        addRepositorySample("Ind2", "B", 12);
        auto b = bridge();
        SignalOrder order(b.get());
        QSignalSpy finished(b.get(), &ITmGUIBridge::searchFinished);
        QSignalSpy charged(b.get(), &ITmGUIBridge::resultsCharged);
        QSignalSpy candidate(b.get(), &ITmGUIBridge::resultsCandidate);
        std::string actual;
        connect(b.get(), &ITmGUIBridge::resultsActual, b.get(),
                [&actual](std::string* path) { actual = *path; });
        std::string candidateName;
        connect(b.get(), &ITmGUIBridge::resultsCandidate, b.get(),
                [&candidateName](std::string* name, int) { candidateName = *name; });

        mark(*b, photo("IMG_7.jpg", 7));
        order.take();
        b->slotSearch();
        b->waitForSearch();
        QCOMPARE(order.take(), QStringList({"searchStarted", "searchFinished", "resultsActual",
                                            "resultsCharged", "resultsCandidate"}));
        QCOMPARE(finished.at(0).at(0).toInt(), 1);
        QCOMPARE(charged.at(0).at(1).toInt(), 2);
        QCOMPARE(candidate.at(0).at(1).toInt(), 0);
        QCOMPARE(actual, project() + "capturas/ROI/IMG_7.jpg");
        const std::string best = candidateName;
        QVERIFY(best.find("_pr.jpg") != std::string::npos);

        b->slotNextCandidate();
        QCOMPARE(candidate.last().at(1).toInt(), 1);
        // Past the end the same candidate comes again.
        b->slotNextCandidate();
        QCOMPARE(candidate.last().at(1).toInt(), 1);
        b->slotPreviousCandidate();
        b->slotCandidateClicked(5);
        QCOMPARE(candidate.last().at(1).toInt(), 0);
        QCOMPARE(candidateName, best);
        order.take();

        b->slotMatchSelection();
        QCOMPARE(order.take(), QStringList({"resultsFinished"}));
        const std::string folder = FilesManager::getFolder(best);
        QVERIFY(exists(folder + "IMG_7.jpg"));
        QVERIFY(exists(folder + "IMG_7_pr.jpg"));
        QVERIFY(exists(project() + "results/logs/Chains.csv"));
    }

    void searchConflictAndRename()
    {
        addRepositorySample("Ind1", "A", 11);
        auto b = bridge();
        mark(*b, photo("IMG_7.jpg", 7));
        QCOMPARE(b->slotSave("S", false), 1);
        SignalOrder order(b.get());
        QSignalSpy conflict(b.get(), &ITmGUIBridge::replaceOrRenameSearch);
        mark(*b, photo("IMG_8.jpg", 8));
        order.take();
        b->slotSearch("S", false);
        QCOMPARE(order.take(), QStringList({"replaceOrRenameSearch"}));
        QCOMPARE(conflict.at(0).at(0).value<std::string>(),
                 std::string("The image has to be saved before proceding with the search. There "
                             "is a conflict with another sample name."));
        QCOMPARE(conflict.at(0).at(1).toBool(), true);
        b->slotRenameSearch("S2");
        b->waitForSearch();
        QCOMPARE(order.take(), QStringList({"searchStarted", "searchFinished", "resultsActual",
                                            "resultsCharged", "resultsCandidate"}));
        QCOMPARE(b->getEngine()->results->name, std::string("S2"));
    }

    void repositoryConflictsAreRetriedByRename()
    {
        addRepositorySample("Ind1", "A", 11);
        addRepositorySample("Ind1", "Taken", 12);
        addRepositorySample("Ind2", "B", 13);
        auto b = bridge();
        mark(*b, photo("P1.jpg", 21));
        QCOMPARE(b->slotSave(), 1);
        mark(*b, photo("P2.jpg", 22));
        QCOMPARE(b->slotSave(), 1);
        SignalOrder order(b.get());
        QSignalSpy conflict(b.get(), &ITmGUIBridge::replaceOrRenameDDBB);
        QSignalSpy finished(b.get(), &ITmGUIBridge::searchFinished);
        b->slotSearchBatch();
        b->waitForSearch();
        QCOMPARE(finished.at(0).at(0).toInt(), 2);
        QCOMPARE(b->getEngine()->results->name, std::string("P1"));
        b->slotCandidateClicked(0);
        const std::string folder = FilesManager::getFolder(b->getEngine()->results->GetNameNodo(0));
        writeJpeg(folder + "Busy.jpg", texture(10, 10, 1));
        order.take();

        b->slotMatchSelection("Busy", false);
        QCOMPARE(order.take(), QStringList({"replaceOrRenameDDBB"}));
        QCOMPARE(conflict.at(0).at(1).toBool(), true);
        b->slotRenameDDBB("Fresh");
        QVERIFY(exists(folder + "Fresh.jpg"));
        QCOMPARE(order.take(),
                 QStringList({"resultsActual", "resultsCharged", "resultsCandidate"}));
        QCOMPARE(b->getEngine()->results->name, std::string("P2"));

        b->slotNewSelection("Ind2");
        QCOMPARE(order.take(), QStringList({"replaceOrRenameDDBB"}));
        QCOMPARE(conflict.at(1).at(0).value<std::string>(),
                 std::string("Ya existen en DDBB una carpeta con el nombre del nuevo individuo a "
                             "insertar. Introduzca un nuevo nombre."));
        QCOMPARE(conflict.at(1).at(1).toBool(), false);
        b->slotRenameDDBB("Shark");
        QVERIFY(exists(repository() + "Shark/P2.jpg"));
        QCOMPARE(order.take(), QStringList({"resultsFinished"}));
    }

    // The candidate's name is the bridge's, not the emitting slot's: a receiver reached later
    // (queued) still reads it, as the candidate the review has come to.
    void candidateNameOutlivesItsReport()
    {
        addRepositorySample("Ind1", "A", 11);
        addRepositorySample("Ind2", "B", 12);
        auto b = bridge();
        QStringList named;
        connect(
            b.get(), &ITmGUIBridge::resultsCandidate, b.get(),
            [&named](std::string* name, int) { named << QString::fromStdString(*name); },
            Qt::QueuedConnection);
        mark(*b, photo("IMG_7.jpg", 7));
        b->slotSearch();
        b->waitForSearch();
        b->slotCandidateClicked(1);
        QTRY_COMPARE(named.size(), 2);
        const QString second = QString::fromStdString(b->getEngine()->results->GetNameNodo(1));
        QVERIFY(second.endsWith("_pr.jpg"));
        QCOMPARE(named, QStringList({second, second}));
    }

    void discardDuringReviewAndClearCaptures()
    {
        addRepositorySample("Ind1", "A", 11);
        auto b = bridge();
        mark(*b, photo("P1.jpg", 21));
        QCOMPARE(b->slotSave(), 1);
        mark(*b, photo("P2.jpg", 22));
        QCOMPARE(b->slotSave(), 1);
        SignalOrder order(b.get());
        b->slotSearchBatch();
        b->waitForSearch();
        order.take();
        b->slotDiscardResultsSample();
        QCOMPARE(order.take(),
                 QStringList({"resultsActual", "resultsCharged", "resultsCandidate"}));
        QVERIFY(!exists(captures() + "P1.jpg"));

        QSignalSpy folder(b.get(), &ITmGUIBridge::updateCapturesFolder);
        b->slotClearCaptureFolder();
        QCOMPARE(order.take(), QStringList({"updateCapturesFolder", "disableSearchBatch"}));
        QCOMPARE(folder.at(0).at(0).value<StringList>().cnt, 0);
        QVERIFY(b->IsCapturesEmpty());
    }

    void refusalsReachTheUser()
    {
        addRepositorySample("Ind1", "A", 11);
        auto b = bridge();
        // The only region image goes before the search: the list comes back empty.
        std::filesystem::remove(repository() + "Ind1/A_pr.jpg");
        SignalOrder order(b.get());
        QSignalSpy failed(b.get(), &ITmGUIBridge::operationFailed);
        QSignalSpy candidate(b.get(), &ITmGUIBridge::resultsCandidate);
        mark(*b, photo("IMG_7.jpg", 7));
        b->slotSearch();
        b->waitForSearch();
        QCOMPARE(candidate.at(0).at(1).toInt(), -1);
        order.take();
        b->slotMatchSelection();
        QCOMPARE(order.take(), QStringList({"operationFailed"}));
        QVERIFY(exists(captures() + "IMG_7.jpg"));
        QVERIFY(!failed.at(0).at(0).toString().isEmpty());

        // A match log that cannot be opened stops the search instead of the program.
        // A file where the results folder belongs: the search gets no dated folder for its log.
        std::filesystem::rename(project() + "results", project() + "results.kept");
        QVERIFY(testutils::writeFile(project() + "results", ""));
        b->slotSearchBatch();
        b->waitForSearch();
        QCOMPARE(order.take(),
                 QStringList({"searchStarted", "operationFailed", "searchEndedWithoutResults"}));
        QVERIFY(failed.last().at(0).toString().contains("log_match.txt"));
        QVERIFY(exists(captures() + "IMG_7.jpg"));
    }
};

QTEST_MAIN(TestITmBridge)
#include "tst_itmbridge.moc"
