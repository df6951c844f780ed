#pragma once

#include <string>

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

class FilesManager;

// Tells when the project changes on disk, whoever changed it: another program on this computer
// or on another one sharing the drive adds or files captures, adds individuals or makes a
// search. Watches the captures folder (and its regions), the repository with each individual's
// folder, and the results folder; a burst of changes is reported once, a moment after it ends.
// The system's notices cover this computer's programs only: a network share is also looked at
// every few seconds (each filing changes the captures folder, each new individual the
// repository, each search the results folder). Who else has the project open (the presence
// records) is followed the same way, apart from the rest.
class ProjectWatcher : public QObject
{
    Q_OBJECT

public:
    enum class Watching
    {
        // The system's notices, and a look every few seconds.
        NoticesAndPolling,
        // Only the look every few seconds: for shares whose notices are wrong, or a repository
        // with more folders than the system lets a program watch.
        PollingOnly
    };

    explicit ProjectWatcher(const FilesManager& files, QObject* parent = nullptr)
        : ProjectWatcher(files, watchingChosen(), parent)
    {
    }
    ProjectWatcher(const FilesManager& files, Watching watching, QObject* parent = nullptr);

    // How long after the last change of a burst changed() comes.
    static constexpr int SettleMs = 400;
    // How often the folders' times are compared, for changes made from other computers.
    static constexpr int PollMs = 3000;
    // PollingOnly when the environment says MORVANE_WATCH=poll, else NoticesAndPolling.
    static Watching watchingChosen();

    // The folders the system's notices come for; none when polling only.
    QStringList noticedFolders() const { return watcher.directories(); }

signals:
    // The project's captures, individuals or searches changed.
    void changed();
    // A program opened or closed the project.
    void othersChanged();

private:
    // The repository's individual folders come and go: each change takes in the ones now there.
    void watchFolders();
    void noticed(const QString& folder);
    // The modification times of folders, as they stand.
    static QStringList stamps(const QStringList& folders);

    Watching watching;
    std::string repository;
    QStringList folders;
    QStringList lastStamps;
    // The project folder (where the presence folder appears) and the presence folder.
    QStringList presence;
    QStringList lastPresenceStamps;
    QFileSystemWatcher watcher;
    QTimer settle;
    QTimer presenceSettle;
    QTimer poll;
};
