#pragma once

#include <functional>

#include <QObject>
#include <QThreadPool>

class SearchProgress;
template <typename T> class QFutureWatcher;

// Long work of an open project, one run at a time: started on the thread the job belongs to, run
// on a worker thread of the job's own, and its end reported back on the starting thread by
// ended(). What the work emits towards that thread on the way (queued signals) arrives there
// before ended(), so a receiver sees a search's progress and then its end, in that order.
class BackgroundJob : public QObject
{
    Q_OBJECT

public:
    // The work's outcome, an engine's return code; it is all that crosses back.
    using Work = std::function<int()>;

    explicit BackgroundJob(QObject* parent = nullptr);
    // Waits for work under way, without reporting its end: the owner is going. Whoever wants it
    // stopped first asks for that before (requestStop), as only the owner knows whether stopping
    // leaves its files whole.
    ~BackgroundJob() override;

    // Runs work on the worker. progress, when given, is cleared here, on the starting thread, so
    // that a stop asked for before the work gets going is not lost, and is what requestStop
    // sets. Refused (false, nothing started) while an earlier run has not been reported.
    bool start(Work work, SearchProgress* progress = nullptr);
    // From start until ended() has been emitted.
    bool isRunning() const { return running; }
    // Asks the work to stop through its progress; safe from any thread. Work without progress
    // cannot be stopped and runs to its end.
    void requestStop();
    // Blocks until the work has returned, then reports its end at once (after delivering the
    // signals it queued for this thread). Called on the starting thread.
    void wait();
    // Blocks until the work has returned; its end is never reported.
    void waitQuietly();

signals:
    void ended(int outcome);

private:
    // One watcher per run, so that the late report of a run ended by wait() can never be taken
    // for the end of the next one.
    void report(QFutureWatcher<int>* run);

    QThreadPool pool;
    QFutureWatcher<int>* current = nullptr;
    SearchProgress* progress = nullptr;
    bool running = false;
};
