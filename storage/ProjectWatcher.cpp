#include "storage/ProjectWatcher.h"

#include <QDir>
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
    watchFolders();
    settle.setSingleShot(true);
    settle.setInterval(SettleMs);
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, &ProjectWatcher::noticed);
    connect(&settle, &QTimer::timeout, this, [this] {
        watchFolders();
        emit changed();
    });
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
    const QStringList watched = watcher.directories();
    for (const QFileInfo& info :
         root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        if (!watched.contains(info.filePath()))
            individuals << info.filePath();
    }
    if (!individuals.isEmpty())
        watcher.addPaths(individuals);
}
