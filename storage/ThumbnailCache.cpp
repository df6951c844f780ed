#include "storage/ThumbnailCache.h"

#include <cerrno>
#include <filesystem>

#include <sys/stat.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QImageReader>
#include <QSaveFile>

#include "common/ByteString.h"
#include "storage/CheckedWrite.h"
#include "storage/FilesManager.h"
#include "storage/PhotoReader.h"

namespace {

QByteArray hexOf(const QByteArray& bytes, int length)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(length);
}

bool isRealFolder(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

const char* const ThumbnailCache::FolderName = "thumbnails";

std::shared_ptr<const ThumbnailCache> ThumbnailCache::ofProject(const FilesManager& files,
                                                                bool writable)
{
    return std::make_shared<const ThumbnailCache>(files.resultsPath + FolderName,
                                                  files.repositoryPath, writable);
}

ThumbnailCache::ThumbnailCache(std::string cacheFolder, std::string repositoryFolder,
                               bool mayWrite)
    : folder(std::move(cacheFolder)), repository(std::move(repositoryFolder)), writable(mayWrite)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
}

std::string ThumbnailCache::entryOf(const std::string& photograph, int side) const
{
    if (folder.empty())
        return {};
    struct stat info {};
    if (::stat(photograph.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    const std::string place =
        std::filesystem::path(photograph).lexically_relative(repository).generic_string();
    // The place and the side name the entry; the stamp tells a photograph replaced under the
    // same name. The first two characters spread the entries over folders of a few dozen.
    const QByteArray name = hexOf(QByteArray::fromStdString(place) + '\n' +
                                      QByteArray::number(side),
                                  24);
    const QByteArray stamp =
        hexOf(QByteArray::number(qint64(info.st_size)) + ':' +
                  QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' +
                  QByteArray::number(qint64(info.st_mtim.tv_nsec)),
              12);
    return folder + name.left(2).toStdString() + '/' + name.toStdString() + '-' +
           stamp.toStdString() + ".jpg";
}

QImage ThumbnailCache::thumbnail(const std::string& photograph, int side) const
{
    const std::string entry = entryOf(photograph, side);
    if (!entry.empty()) {
        struct stat info {};
        if (::lstat(entry.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
            QImageReader reader(bytestring::fromBytes(entry));
            QImage kept = reader.read();
            if (!kept.isNull() && std::max(kept.width(), kept.height()) == side)
                return kept;
        }
    }
    const QImage image = PhotoReader::readThumbnail(bytestring::fromBytes(photograph), side);
    if (!image.isNull() && !entry.empty() && canWrite())
        store(entry, image);
    return image;
}

bool ThumbnailCache::canWrite() const
{
    if (!writable || folder.empty())
        return false;
    // The entries are written inside the project only: a cache folder that is a link to
    // somewhere else is not written through.
    if (!isRealFolder(folder.substr(0, folder.size() - 1)) && ::mkdir(folder.c_str(), 0777) != 0 &&
        errno != EEXIST)
        return false;
    return isRealFolder(folder.substr(0, folder.size() - 1));
}

void ThumbnailCache::store(const std::string& entry, const QImage& image) const
{
    const std::filesystem::path place(entry);
    const std::string shard = place.parent_path().string();
    if (!isRealFolder(shard) && ::mkdir(shard.c_str(), 0777) != 0 && errno != EEXIST)
        return;
    if (!isRealFolder(shard))
        return;
    // The photograph's older entries (before it was replaced) go.
    const std::string stem = place.stem().string();
    const QString prefix = bytestring::fromBytes(stem.substr(0, stem.find('-') + 1));
    QDir shardDir(bytestring::fromBytes(shard));
    for (const QString& older :
         shardDir.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::NoSymLinks))
        if (older != bytestring::fromBytes(place.filename().string()))
            shardDir.remove(older);
    QSaveFile file(bytestring::fromBytes(entry));
    if (!CheckedWrite::replaceLink(entry) || !file.open(QIODevice::WriteOnly))
        return;
    if (!image.save(&file, "JPG", 85)) {
        file.cancelWriting();
        return;
    }
    CheckedWrite::commit(file);
}
