#include "storage/DuplicatePhotos.h"

#include <algorithm>
#include <utility>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QRect>
#include <QList>
#include <QSize>

#include "common/ByteString.h"
#include "common/Diagnostics.h"
#include "storage/CheckedWrite.h"
#include "storage/PhotoReader.h"
#include "storage/ProjectLock.h"

namespace {

const QByteArray Header = "morvane-photos 1";

// The pixels as one upright 32-bit picture: a JPEG and a PNG of the same pixels come out alike.
QImage pixelsOf(const std::string& path)
{
    QImage image = PhotoReader::read(bytestring::fromBytes(path));
    if (image.isNull())
        return image;
    return image.convertToFormat(QImage::Format_RGB32);
}

// How many rows of a photograph the pre-check reads: a JPEG decodes them alone, without the
// rest of the photograph, in a fraction of a millisecond.
constexpr int TopRows = 16;

QByteArray hashOfPixels(const QImage& image)
{
    if (image.isNull())
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray size =
        QByteArray::number(image.width()) + "x" + QByteArray::number(image.height());
    hash.addData(size);
    // Row by row: the padding at the end of a row is no pixel.
    const qsizetype row = qsizetype(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y)
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), row));
    return hash.result().toHex();
}

// The pixels of the photograph's top rows, upright. A photograph stored upright decodes those
// rows alone; one that its EXIF turns is decoded whole and turned first.
QImage topRowsOf(const std::string& path)
{
    const QString file = bytestring::fromBytes(path);
    QImageReader reader(file);
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    if (size.isValid() && reader.transformation() == QImageIOHandler::TransformationNone &&
        reader.supportsOption(QImageIOHandler::ClipRect)) {
        reader.setClipRect(QRect(0, 0, size.width(), std::min(TopRows, size.height())));
        const QImage rows = reader.read();
        return rows.isNull() ? rows : rows.convertToFormat(QImage::Format_RGB32);
    }
    const QImage upright = pixelsOf(path);
    return upright.isNull()
               ? upright
               : upright.copy(0, 0, upright.width(), std::min(TopRows, upright.height()));
}

QByteArray hashOfBytes(const std::string& path)
{
    QFile file(bytestring::fromBytes(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex();
}

// The same dimensions, either way up: the EXIF orientation of one may turn it.
bool sameDimensions(const DuplicatePhotos::Entry& a, const DuplicatePhotos::Entry& b)
{
    if (a.width <= 0 || b.width <= 0)
        return false;
    return (a.width == b.width && a.height == b.height) ||
           (a.width == b.height && a.height == b.width);
}

DuplicatePhotos::Entry factsOf(const QFileInfo& info)
{
    DuplicatePhotos::Entry entry;
    entry.size = info.size();
    entry.modified = info.lastModified().toMSecsSinceEpoch();
    QSize size;
    if (PhotoReader::inspect(info.filePath(), &size) == PhotoReader::Status::Ok) {
        entry.width = size.width();
        entry.height = size.height();
    }
    return entry;
}

// A plain file, neither a link nor anything special: what a listing of the project takes.
bool isPlainPhotograph(const QFileInfo& info)
{
    return info.isFile() && !info.isSymLink() && info.suffix() == QLatin1String("jpg");
}

} // namespace

DuplicatePhotos::DuplicatePhotos(const FilesManager& project) : files(project) {}

std::string DuplicatePhotos::sentence(const Found& found)
{
    if (found.waiting)
        return "This photograph is already waiting in the captures folder as " + found.shown + ".";
    return "This photograph is already in the repository as " + found.shown + ".";
}

DuplicatePhotos::Entry* DuplicatePhotos::facts(const std::string& key, const std::string& path)
{
    const QFileInfo info(bytestring::fromBytes(path));
    const auto known = cache.find(key);
    if (known != cache.end() && known->second.size == info.size() &&
        known->second.modified == info.lastModified().toMSecsSinceEpoch())
        return &known->second;
    changed = true;
    Entry& entry = cache[key];
    entry = factsOf(info);
    return &entry;
}

const QByteArray& DuplicatePhotos::bytesHashOf(Entry& entry, const std::string& path)
{
    if (entry.bytesHash.isEmpty()) {
        entry.bytesHash = hashOfBytes(path);
        changed = true;
    }
    return entry.bytesHash;
}

const QByteArray& DuplicatePhotos::topRowsHashOf(Entry& entry, const std::string& path)
{
    if (entry.topRowsHash.isEmpty()) {
        entry.topRowsHash = hashOfPixels(topRowsOf(path));
        changed = true;
    }
    return entry.topRowsHash;
}

std::optional<DuplicatePhotos::Found> DuplicatePhotos::find(const std::string& photo, bool captures,
                                                            const std::string& exceptCapture)
{
    const QFileInfo photoInfo(bytestring::fromBytes(photo));
    if (!photoInfo.isFile())
        return std::nullopt;
    const QString photoPath = photoInfo.canonicalFilePath();
    Entry mine = factsOf(photoInfo);

    // The project's photographs: each individual's, then the captures waiting, in name order.
    struct Candidate
    {
        std::string path;
        std::string shown;
        bool waiting;
    };
    std::vector<Candidate> candidates;
    // Keys are the paths below the project folder: the cache stays right when the project moves.
    const std::string prefix = files.root + "/";
    const auto keyOf = [&prefix](const std::string& path) {
        return path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
    };
    const QDir repository(bytestring::fromBytes(files.repositoryPath));
    const bool regions = files.method != "v3a";
    for (const QFileInfo& individual : repository.entryInfoList(
             QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name)) {
        const QDir folder(individual.filePath());
        for (const QFileInfo& info :
             folder.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            // The template method's region images are no photographs.
            if (!isPlainPhotograph(info) ||
                (regions && info.completeBaseName().endsWith(QLatin1String("_pr"))))
                continue;
            candidates.push_back(
                {bytestring::toBytes(info.filePath()),
                 bytestring::toBytes(individual.fileName() + "/" + info.fileName()), false});
        }
    }
    if (captures) {
        const QDir waiting(bytestring::fromBytes(files.capturesPath));
        for (const QFileInfo& info :
             waiting.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            if (!isPlainPhotograph(info) ||
                (!exceptCapture.empty() &&
                 info.completeBaseName() == bytestring::fromBytes(exceptCapture)))
                continue;
            candidates.push_back(
                {bytestring::toBytes(info.filePath()), bytestring::toBytes(info.fileName()), true});
        }
    }

    // The photograph's own hashes are made once, when a file of the project needs them.
    const auto mineBytes = [&]() -> const QByteArray& {
        if (mine.bytesHash.isEmpty())
            mine.bytesHash = hashOfBytes(photo);
        return mine.bytesHash;
    };
    const auto minePixels = [&]() -> const QByteArray& {
        if (mine.topRowsHash.isEmpty())
            mine.topRowsHash = hashOfPixels(topRowsOf(photo));
        return mine.topRowsHash;
    };
    loadCache();
    std::optional<Found> found;
    QImage myPixels;
    for (const Candidate& candidate : candidates) {
        if (QFileInfo(bytestring::fromBytes(candidate.path)).canonicalFilePath() == photoPath)
            continue;
        Entry* theirs = facts(keyOf(candidate.path), candidate.path);
        if (theirs->size == mine.size && !mineBytes().isEmpty() &&
            bytesHashOf(*theirs, candidate.path) == mine.bytesHash) {
            found = Found{candidate.path, candidate.shown, candidate.waiting, true};
            break;
        }
        if (!sameDimensions(*theirs, mine) || minePixels().isEmpty() ||
            topRowsHashOf(*theirs, candidate.path) != mine.topRowsHash)
            continue;
        // The hashes agree: the pixels themselves say.
        if (myPixels.isNull())
            myPixels = pixelsOf(photo);
        if (!myPixels.isNull() && myPixels == pixelsOf(candidate.path)) {
            found = Found{candidate.path, candidate.shown, candidate.waiting, false};
            break;
        }
    }
    // Files gone since are forgotten.
    std::vector<std::string> listed;
    for (const Candidate& candidate : candidates)
        listed.push_back(keyOf(candidate.path));
    std::sort(listed.begin(), listed.end());
    if (!found) {
        for (auto it = cache.begin(); it != cache.end();) {
            if (!std::binary_search(listed.begin(), listed.end(), it->first)) {
                it = cache.erase(it);
                changed = true;
            } else {
                ++it;
            }
        }
    }
    saveCache();
    return found;
}

QByteArray DuplicatePhotos::format(const Cache& entries)
{
    QByteArray text = Header + "\n";
    for (const auto& [key, e] : entries)
        text += QByteArray::fromStdString(key).toPercentEncoding() + " " +
                QByteArray::number(e.size) + " " + QByteArray::number(e.modified) + " " +
                QByteArray::number(e.width) + " " + QByteArray::number(e.height) + " " +
                (e.bytesHash.isEmpty() ? QByteArray("-") : e.bytesHash) + " " +
                (e.topRowsHash.isEmpty() ? QByteArray("-") : e.topRowsHash) + "\n";
    return text;
}

std::optional<DuplicatePhotos::Cache> DuplicatePhotos::parse(const QByteArray& text)
{
    if (text.size() > MaxCacheBytes)
        return std::nullopt;
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != Header)
        return std::nullopt;
    // A hash is 64 hexadecimal digits, or "-" while it is not known.
    const auto hash = [](const QByteArray& field, QByteArray& into) {
        if (field == "-")
            return true;
        if (field.size() != 64)
            return false;
        for (const char c : field)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        into = field;
        return true;
    };
    Cache entries;
    for (qsizetype k = 1; k < lines.size(); ++k) {
        const QList<QByteArray> f = lines[k].split(' ');
        if (f.size() != 7)
            continue;
        const std::string key = QByteArray::fromPercentEncoding(f[0]).toStdString();
        Entry e;
        bool ok[4] = {};
        e.size = f[1].toLongLong(&ok[0]);
        e.modified = f[2].toLongLong(&ok[1]);
        e.width = f[3].toInt(&ok[2]);
        e.height = f[4].toInt(&ok[3]);
        // A name that leaves the project, or a line that is no entry, is passed over.
        if (key.empty() || key.size() > 4096 || key.front() == '/' ||
            key.find("..") != std::string::npos || !ok[0] || !ok[1] || !ok[2] || !ok[3] ||
            !hash(f[5], e.bytesHash) || !hash(f[6], e.topRowsHash))
            continue;
        entries[key] = std::move(e);
    }
    return entries;
}

void DuplicatePhotos::loadCache()
{
    if (!cache.empty())
        return;
    const QString path = bytestring::fromBytes(files.root + "/" + CACHE);
    const QFileInfo info(path);
    // A link or a special file in its place is no cache of ours (and a FIFO would never answer).
    if (!info.isFile() || info.isSymLink() || info.size() > MaxCacheBytes)
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (std::optional<Cache> read = parse(file.read(MaxCacheBytes + 1)))
        cache = std::move(*read);
    else
        Diagnostics::out() << "Caché de fotografías ilegible: " << bytestring::toBytes(path)
                           << std::endl;
}

void DuplicatePhotos::saveCache()
{
    if (!changed)
        return;
    // Only a help: a project that is busy or cannot be written keeps the old one, and a save
    // does not wait for another program's write for it.
    if (!FilesManager::canWriteIn(files.root))
        return;
    const ProjectLock lock(files.root, 200);
    if (lock.held() && CheckedWrite::replace(files.root + "/" + CACHE, format(cache)))
        changed = false;
}
