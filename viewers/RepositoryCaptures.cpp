#include "viewers/RepositoryCaptures.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QtConcurrent>

#include "storage/FilesManager.h"
#include "viewers/OccasionRuleEdit.h"

namespace {

RepositoryCaptures::Read readProject(const FilesManager& files)
{
    // The search dates too, whatever is chosen now: the choice changes without reading again.
    return {SamplingOccasions::readRepository(files.repositoryPath),
            UndatedCaptures::searchDates(files, UndatedCaptures::Choice::BySearchDate)};
}

} // namespace

RepositoryCaptures::RepositoryCaptures(const FilesManager& files, QObject* parent)
    : QObject(parent), project(files)
{
    // The worker gets its own copy of the project's paths and hands back what it read by value.
    watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this] {
        all = watcher->result();
        if (readAgain) {
            readAgain = false;
            watcher->setFuture(QtConcurrent::run(&readProject, project));
            return;
        }
        reading = false;
        emit read();
    });
    watcher->setFuture(QtConcurrent::run(&readProject, project));
}

void RepositoryCaptures::reload()
{
    // A read under way may have passed the change already: another follows it.
    if (reading) {
        readAgain = true;
        return;
    }
    reading = true;
    watcher->setFuture(QtConcurrent::run(&readProject, project));
}

void RepositoryCaptures::waitForRead()
{
    watcher->waitForFinished();
    while (reading)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

bool RepositoryCaptures::group(const OccasionRuleEdit& rule, UndatedCaptures::Choice undated,
                               SamplingOccasions::Histories& histories, int& placed,
                               QString& why) const
{
    placed = 0;
    SamplingOccasions::Rule chosen;
    if (!rule.rule(chosen, why)) {
        histories = SamplingOccasions::Histories();
        return false;
    }
    histories = UndatedCaptures::group(all.captures, all.searchDates, chosen, undated, placed);
    return true;
}
