#include "storage/ProjectWatcher.h"

#include <QDateTime>
#include <QDir>
#include <QSet>
#include <QFileInfo>
#include <QStringList>

#include "common/ByteString.h"
#include "storage/FilesManager.h"

ProjectWatcher::ProjectWatcher(const FilesManager& files, QObject* parent)
    : QObject(parent), repository(files.repositoryPath)
{
    QStringList fixed;
    for (const std::string& folder :
         {files.capturesPath, files.roiPath, files.repositoryPath, files.root + "/results/"}) {
        const QString path = bytestring::fromBytes(folder);
        if (!folder.empty() && QDir::isAbsolutePath(path) && QDir(path).exists() &&
            !fixed.contains(path))
            fixed << path;
    }
    if (!fixed.isEmpty())
        watcher.addPaths(fixed);
    folders = fixed;
    lastStamps = stamps();
    watchFolders();
    settle.setSingleShot(true);
    settle.setInterval(SettleMs);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &ProjectWatcher::noticed);
    connect(&settle, &QTimer::timeout, this, [this] {
        watchFolders();
        lastStamps = stamps();
        emit changed();
    });
    poll.setInterval(PollMs);
    connect(&poll, &QTimer::timeout, this, [this] {
        if (stamps() != lastStamps)
            noticed();
    });
    poll.start();
}

QStringList ProjectWatcher::stamps() const
{
    QStringList times;
    for (const QString& folder : folders)
        times << QString::number(QFileInfo(folder).lastModified().toMSecsSinceEpoch());
    return times;
}

void ProjectWatcher::noticed()
{
    settle.start();
}

void ProjectWatcher::watchFolders()
{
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
