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
// repository, each search the results folder).
class ProjectWatcher : public QObject
{
    Q_OBJECT

public:
    explicit ProjectWatcher(const FilesManager& files, QObject* parent = nullptr);

    // How long after the last change of a burst changed() comes.
    static constexpr int SettleMs = 400;
    // How often the folders' times are compared, for changes made from other computers.
    static constexpr int PollMs = 3000;

signals:
    void changed();

private:
    // The repository's individual folders come and go: each change takes in the ones now there.
    void watchFolders();
    void noticed();
    // The modification times of the folders watched, as they stand.
    QStringList stamps() const;

    std::string repository;
    QStringList folders;
    QStringList lastStamps;
    QFileSystemWatcher watcher;
    QTimer settle;
    QTimer poll;
};
