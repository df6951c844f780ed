// The one job type of long work: its end comes back on the starting thread after whatever the
// work sent there, once per run, and never for a run whose owner is going.

#include <atomic>
#include <memory>

#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QtTest>

#include "common/BackgroundJob.h"
#include "common/SearchProgress.h"

namespace {

// Lives on the test's thread; the work emits through it from the worker, as a bridge does.
class Emitter : public QObject
{
    Q_OBJECT

signals:
    void step(int n);
};

} // namespace

class TestBackgroundJob : public QObject
{
    Q_OBJECT

private slots:
    void endComesAfterTheWorksSignalsOnTheStartingThread_data();
    void endComesAfterTheWorksSignalsOnTheStartingThread();
    void aRunEndedByWaitIsNotTakenForTheNext();
    void oneRunAtATimeAndTheOwnerGoingWaitsUnreported();
};

void TestBackgroundJob::endComesAfterTheWorksSignalsOnTheStartingThread_data()
{
    QTest::addColumn<bool>("waited");
    QTest::newRow("through the event loop") << false;
    QTest::newRow("by wait") << true;
}

void TestBackgroundJob::endComesAfterTheWorksSignalsOnTheStartingThread()
{
    QFETCH(bool, waited);
    BackgroundJob job;
    Emitter emitter;
    QStringList seen;
    QThread* endThread = nullptr;
    std::atomic<QThread*> workThread{nullptr};
    connect(&emitter, &Emitter::step, this, [&seen](int n) { seen << QString("step %1").arg(n); });
    connect(&job, &BackgroundJob::ended, this, [&](int outcome) {
        seen << QString("ended %1").arg(outcome);
        endThread = QThread::currentThread();
    });

    QVERIFY(job.start([&emitter, &workThread] {
        workThread = QThread::currentThread();
        for (int n = 1; n <= 3; ++n)
            emit emitter.step(n);
        return 7;
    }));
    QVERIFY(job.isRunning());
    if (waited)
        job.wait();
    else
        QTRY_VERIFY(!job.isRunning());
    QCOMPARE(seen, QStringList({"step 1", "step 2", "step 3", "ended 7"}));
    QCOMPARE(endThread, QThread::currentThread());
    QVERIFY(workThread.load() != QThread::currentThread());
    QVERIFY(!job.isRunning());
}

void TestBackgroundJob::aRunEndedByWaitIsNotTakenForTheNext()
{
    BackgroundJob job;
    QList<int> ends;
    connect(&job, &BackgroundJob::ended, this, [&ends](int outcome) { ends << outcome; });
    QVERIFY(job.start([] { return 1; }));
    job.wait();
    QCOMPARE(ends, QList<int>({1}));

    // The first run's own report is still on its way when the second starts.
    QSemaphore release;
    QVERIFY(job.start([&release] {
        release.acquire();
        return 2;
    }));
    QTest::qWait(100);
    QVERIFY(job.isRunning());
    QCOMPARE(ends, QList<int>({1}));
    release.release();
    QTRY_VERIFY(!job.isRunning());
    QTest::qWait(50);
    QCOMPARE(ends, QList<int>({1, 2}));
}

void TestBackgroundJob::oneRunAtATimeAndTheOwnerGoingWaitsUnreported()
{
    SearchProgress progress;
    progress.requestStop(); // left from an earlier search
    auto job = std::make_unique<BackgroundJob>();
    int ends = 0;
    connect(job.get(), &BackgroundJob::ended, this, [&ends](int) { ++ends; });
    std::atomic<bool> stopSeen{false};
    std::atomic<bool> done{false};
    QSemaphore begun;
    QVERIFY(job->start(
        [&] {
            begun.release();
            while (!progress.stopRequested())
                QThread::msleep(5);
            stopSeen = true;
            QThread::msleep(100);
            done = true;
            return 0;
        },
        &progress));
    QVERIFY(begun.tryAcquire(1, 5000));
    QVERIFY(!job->start([] { return 1; }));

    job->requestStop();
    job.reset();
    QVERIFY(stopSeen && done);
    QTest::qWait(50);
    QCOMPARE(ends, 0);
}

QTEST_MAIN(TestBackgroundJob)
#include "tst_backgroundjob.moc"
