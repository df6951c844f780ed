#include "storage/ProjectWatcher.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QFileInfo>
#include <QStringList>

#include "common/ByteString.h"
#include "storage/FilesManager.h"
#include "storage/ProjectPresence.h"

ProjectWatcher::ProjectWatcher(const FilesManager& files, Watching how, QObject* parent)
    : QObject(parent), watching(how), repository(files.repositoryPath)
{
    QStringList fixed;
    for (const std::string& folder :
         {files.capturesPath, files.roiPath, files.repositoryPath, files.root + "/results/"}) {
        const QString path = bytestring::fromBytes(folder);
        if (!folder.empty() && QDir::isAbsolutePath(path) && QDir(path).exists() &&
            !fixed.contains(path))
            fixed << path;
    }
    const QString root = bytestring::fromBytes(files.root);
    if (!files.root.empty() && QDir::isAbsolutePath(root) && QDir(root).exists())
        presence << QDir::cleanPath(root)
                 << QDir::cleanPath(root) + "/" + QString::fromLatin1(ProjectPresence::FOLDER);
    if (watching == Watching::NoticesAndPolling) {
        if (!fixed.isEmpty())
            watcher.addPaths(fixed);
        for (const QString& folder : presence)
            if (QDir(folder).exists())
                watcher.addPath(folder);
    }
    folders = fixed;
    lastStamps = stamps(folders);
    lastPresenceStamps = stamps(presence);
    watchFolders();
    settle.setSingleShot(true);
    settle.setInterval(SettleMs);
    presenceSettle.setSingleShot(true);
    presenceSettle.setInterval(SettleMs);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &ProjectWatcher::noticed);
    connect(&settle, &QTimer::timeout, this, [this] {
        watchFolders();
        lastStamps = stamps(folders);
        emit changed();
    });
    connect(&presenceSettle, &QTimer::timeout, this, [this] {
        // The presence folder is made by the first program that opens the project.
        if (watching == Watching::NoticesAndPolling && presence.size() > 1 &&
            !watcher.directories().contains(presence.at(1)) && QDir(presence.at(1)).exists())
            watcher.addPath(presence.at(1));
        lastPresenceStamps = stamps(presence);
        emit othersChanged();
    });
    poll.setInterval(PollMs);
    connect(&poll, &QTimer::timeout, this, [this] {
        if (stamps(folders) != lastStamps)
            settle.start();
        if (stamps(presence) != lastPresenceStamps)
            presenceSettle.start();
    });
    poll.start();
}

ProjectWatcher::Watching ProjectWatcher::watchingChosen()
{
    return qgetenv("MORVANE_WATCH") == "poll" ? Watching::PollingOnly : Watching::NoticesAndPolling;
}

QStringList ProjectWatcher::stamps(const QStringList& watched)
{
    QStringList times;
    for (const QString& folder : watched) {
        const QFileInfo info(folder);
        // A folder that is not there yet has a time of its own: its coming is a change.
        times << (info.exists() ? QString::number(info.lastModified().toMSecsSinceEpoch())
                                : QStringLiteral("-"));
    }
    return times;
}

void ProjectWatcher::noticed(const QString& folder)
{
    if (presence.contains(QDir::cleanPath(folder)))
        presenceSettle.start();
    else
        settle.start();
}

void ProjectWatcher::watchFolders()
{
    if (watching == Watching::PollingOnly)
        return;
    // Links are not followed: a project touches only itself.
    const QDir root(bytestring::fromBytes(repository));
    QStringList individuals;
    // A set: a repository of 10,000 individuals is looked through at every change.
    const QStringList directories = watcher.directories();
    const QSet<QString> watched(directories.begin(), directories.end());
    for (const QFileInfo& info :
         root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!watched.contains(info.filePath()))
            individuals << info.filePath();
    }
    if (!individuals.isEmpty())
        watcher.addPaths(individuals);
}
