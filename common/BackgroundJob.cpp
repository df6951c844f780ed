#include "common/BackgroundJob.h"

#include <utility>

#include <QCoreApplication>
#include <QEvent>
#include <QFutureWatcher>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include "common/SearchProgress.h"

BackgroundJob::BackgroundJob(QObject* parent) : QObject(parent)
{
    // A pool of its own: a long job never takes the threads that decode photographs and
    // thumbnails from the global pool, and runs never overlap.
    pool.setMaxThreadCount(1);
}

BackgroundJob::~BackgroundJob()
{
    waitQuietly();
    pool.waitForDone();
}

bool BackgroundJob::start(Work work, SearchProgress* followed)
{
    if (running)
        return false;
    progress = followed;
    if (progress)
        progress->reset();
    running = true;
    auto* run = new QFutureWatcher<int>(this);
    current = run;
    connect(run, &QFutureWatcher<int>::finished, this, [this, run] {
        report(run);
        if (current == run)
            current = nullptr;
        run->deleteLater();
    });
    run->setFuture(QtConcurrent::run(&pool, std::move(work)));
    return true;
}

void BackgroundJob::requestStop()
{
    if (progress)
        progress->requestStop();
}

void BackgroundJob::wait()
{
    if (!running || !current)
        return;
    QFutureWatcher<int>* run = current;
    run->waitForFinished();
    // Through the event loop these would have come first.
    if (QThread::currentThread() == thread())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    report(run);
}

void BackgroundJob::waitQuietly()
{
    running = false;
    if (current)
        current->waitForFinished();
}

void BackgroundJob::report(QFutureWatcher<int>* run)
{
    if (!running || run != current)
        return;
    running = false;
    emit ended(run->future().result());
}
