#include "spot/RepositoryIndex.h"

#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include <QFile>
#include <QtEndian>

#include <sys/stat.h>
#include <zlib.h>

#include "storage/CheckedWrite.h"
#include "storage/FilesManager.h"
#include "storage/ProjectLock.h"

namespace {

// Layout, little-endian: a header of the magic, the version, the entry count and the checksum of
// those 16 bytes; then per entry its payload's length, the payload (size, modification and change
// times in ns, inode, the path's length and bytes, the sample's length and bytes) and the
// payload's checksum (CRC-32).
constexpr char Magic[8] = {'M', 'V', 'K', 'S', 'I', 'D', 'X', '\n'};
constexpr std::uint32_t Version = 1;
constexpr std::size_t HeaderBytes = 20;
constexpr std::size_t FixedPayloadBytes = 4 * 8 + 4 + 4;
// A file changed within this long before the index was written may have changed again within
// the same tick of its file system's clock (two seconds on some shares) without changing its
// stamp: its entry is checked against the file's bytes.
constexpr std::int64_t RacyNs = 2'000'000'000;

std::uint32_t checksum(const char* data, std::size_t size)
{
    return static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

template <typename T> void put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

template <typename T> T get(const char* in)
{
    return qFromLittleEndian<T>(in);
}

// A path the index may name: inside the repository folder, without a way out of it.
bool acceptablePath(std::string_view path)
{
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::int64_t nanoseconds(const timespec& time)
{
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

RepositoryIndex::RepositoryIndex(const FilesManager& files)
    : RepositoryIndex(files.resultsPath + FileName, files.repositoryPath,
                      files.root)
{
}

RepositoryIndex::RepositoryIndex(std::string indexFile, std::string repositoryFolder,
                                 std::string projectRoot)
    : indexFile(std::move(indexFile)), repositoryFolder(std::move(repositoryFolder)),
      projectRoot(std::move(projectRoot))
{
    if (!this->repositoryFolder.empty() && this->repositoryFolder.back() != '/')
        this->repositoryFolder += '/';
}

bool RepositoryIndex::stampOf(const std::string& path, Stamp& stamp)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    stamp.size = static_cast<std::int64_t>(status.st_size);
    stamp.modifiedNs = nanoseconds(status.st_mtim);
    stamp.changedNs = nanoseconds(status.st_ctim);
    stamp.inode = static_cast<std::uint64_t>(status.st_ino);
    return true;
}

RepositoryIndex::Contents RepositoryIndex::parse(const QByteArray& bytes)
{
    Contents contents;
    const char* data = bytes.constData();
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    if (size < HeaderBytes || std::memcmp(data, Magic, sizeof Magic) != 0 ||
        get<quint32>(data + 8) != Version || get<quint32>(data + 16) != checksum(data, 16)) {
        contents.damaged = true;
        return contents;
    }
    const std::int64_t count = get<quint32>(data + 12);
    if (count > MaxEntries) {
        contents.damaged = true;
        return contents;
    }
    // Every entry takes at least its fixed fields: a count the file cannot hold reserves nothing.
    const std::size_t leastEntry = 4 + FixedPayloadBytes + 1 + 4;
    contents.entries.reserve(
        static_cast<std::size_t>(std::min<std::int64_t>(count, (size - HeaderBytes) / leastEntry)));
    std::size_t at = HeaderBytes;
    std::int64_t k = 0;
    for (; k < count; ++k) {
        if (size - at < 4)
            break;
        const std::size_t length = get<quint32>(data + at);
        if (length < FixedPayloadBytes ||
            length > FixedPayloadBytes + MaxPathBytes + FingerPrint::MaxFileBytes ||
            size - at - 4 < length + 4)
            break;
        const char* payload = data + at + 4;
        at += 4 + length + 4;
        if (get<quint32>(payload + length) != checksum(payload, length)) {
            ++contents.skipped;
            continue;
        }
        Entry entry;
        entry.stamp.size = get<qint64>(payload);
        entry.stamp.modifiedNs = get<qint64>(payload + 8);
        entry.stamp.changedNs = get<qint64>(payload + 16);
        entry.stamp.inode = get<quint64>(payload + 24);
        const std::size_t pathLength = get<quint32>(payload + 32);
        if (pathLength > MaxPathBytes || pathLength > length - FixedPayloadBytes) {
            ++contents.skipped;
            continue;
        }
        const std::size_t dataLength = get<quint32>(payload + 36 + pathLength);
        const std::string_view path(payload + 36, pathLength);
        if (dataLength > static_cast<std::size_t>(FingerPrint::MaxFileBytes) ||
            FixedPayloadBytes + pathLength + dataLength != length || !acceptablePath(path)) {
            ++contents.skipped;
            continue;
        }
        entry.path = path;
        entry.bytes = std::string_view(payload + 40 + pathLength, dataLength);
        contents.entries.push_back(std::move(entry));
    }
    contents.skipped += count - k;
    contents.damaged = contents.skipped != 0 || at != size;
    return contents;
}

QByteArray RepositoryIndex::serialise(const std::vector<Entry>& entries)
{
    QByteArray out;
    std::size_t total = HeaderBytes;
    for (const Entry& entry : entries)
        total += 8 + FixedPayloadBytes + entry.path.size() + entry.bytes.size();
    out.reserve(static_cast<qsizetype>(total));
    out.append(Magic, sizeof Magic);
    put<quint32>(out, Version);
    put<quint32>(out, static_cast<quint32>(entries.size()));
    put<quint32>(out, checksum(out.constData(), 16));
    for (const Entry& entry : entries) {
        const std::size_t length = FixedPayloadBytes + entry.path.size() + entry.bytes.size();
        put<quint32>(out, static_cast<quint32>(length));
        const qsizetype start = out.size();
        put<qint64>(out, entry.stamp.size);
        put<qint64>(out, entry.stamp.modifiedNs);
        put<qint64>(out, entry.stamp.changedNs);
        put<quint64>(out, entry.stamp.inode);
        put<quint32>(out, static_cast<quint32>(entry.path.size()));
        out.append(entry.path.data(), static_cast<qsizetype>(entry.path.size()));
        put<quint32>(out, static_cast<quint32>(entry.bytes.size()));
        out.append(entry.bytes.data(), static_cast<qsizetype>(entry.bytes.size()));
        put<quint32>(out, checksum(out.constData() + start, length));
    }
    return out;
}

std::string_view RepositoryIndex::relative(const std::string& path) const
{
    if (repositoryFolder.size() < 2 || path.size() <= repositoryFolder.size() ||
        path.compare(0, repositoryFolder.size(), repositoryFolder) != 0)
        return std::string_view();
    const std::string_view rest = std::string_view(path).substr(repositoryFolder.size());
    return acceptablePath(rest) ? rest : std::string_view();
}

bool RepositoryIndex::racy(const Stamp& stamp) const
{
    const std::int64_t settled = indexModifiedNs - RacyNs;
    return stamp.modifiedNs >= settled || stamp.changedNs >= settled;
}

void RepositoryIndex::begin()
{
    loadedBytes.clear();
    loaded = Contents();
    byPath.clear();
    fresh.clear();
    freshData.clear();
    changed = false;
    lastCounts = Counts();
    indexModifiedNs = 0;

    Stamp stamp;
    if (stampOf(indexFile, stamp)) {
        indexModifiedNs = stamp.modifiedNs;
        QFile file(QString::fromLocal8Bit(indexFile.c_str()));
        if (stamp.size <= MaxFileBytes && file.open(QIODevice::ReadOnly)) {
            loadedBytes = file.read(MaxFileBytes);
            loaded = parse(loadedBytes);
        } else {
            loaded.damaged = true;
        }
        lastCounts.damaged = loaded.damaged;
    }
    byPath.reserve(loaded.entries.size());
    for (std::size_t k = 0; k < loaded.entries.size(); ++k)
        byPath.emplace(loaded.entries[k].path, k);
    taken.assign(loaded.entries.size(), false);
}

bool RepositoryIndex::read(const std::string& path, FingerPrint& fp, int id)
{
    Stamp stamp;
    const bool stamped = stampOf(path, stamp);
    const std::string_view key = stamped ? relative(path) : std::string_view();
    const Entry* entry = nullptr;
    std::size_t index = 0;
    if (!key.empty()) {
        const auto found = byPath.find(key);
        if (found != byPath.end()) {
            index = found->second;
            entry = &loaded.entries[index];
        }
    }
    if (entry != nullptr && entry->stamp == stamp && !racy(stamp) &&
        fp.ReadFromBytes(entry->bytes, path, id)) {
        taken[index] = true;
        ++lastCounts.fromIndex;
        return true;
    }

    // The stamp was taken before the read: a file that changes meanwhile shows as changed next
    // time.
    std::string bytes;
    const bool read = fp.ReadFromFile(path, id, bytes);
    ++lastCounts.fromFiles;
    if (entry != nullptr) {
        if (read && entry->stamp == stamp && entry->bytes == bytes) {
            taken[index] = true;
            return true;
        }
        // Left out of the next index: the file's entry is the fresh one.
        changed = true;
    }
    if (read && !key.empty()) {
        const std::string_view freshPath = freshData.emplace_back(key);
        const std::string_view freshBytes = freshData.emplace_back(std::move(bytes));
        fresh.push_back({freshPath, stamp, freshBytes});
        changed = true;
    }
    return read;
}

bool RepositoryIndex::finish()
{
    // A search of part of the repository keeps what it did not look at, as long as it is
    // current; a sample gone since is a change.
    std::vector<bool> kept = taken;
    for (std::size_t k = 0; k < loaded.entries.size(); ++k) {
        if (kept[k])
            continue;
        Stamp stamp;
        kept[k] = stampOf(repositoryFolder + std::string(loaded.entries[k].path), stamp) &&
                  stamp == loaded.entries[k].stamp;
        changed = changed || !kept[k];
    }
    if (changed) {
        std::vector<Entry> entries;
        entries.reserve(loaded.entries.size() + fresh.size());
        std::unordered_map<std::string_view, bool> replaced;
        for (const Entry& entry : fresh)
            replaced.emplace(entry.path, true);
        for (std::size_t k = 0; k < loaded.entries.size(); ++k)
            if (kept[k] && replaced.count(loaded.entries[k].path) == 0)
                entries.push_back(loaded.entries[k]);
        entries.insert(entries.end(), fresh.begin(), fresh.end());
        lastCounts.written = write(entries);
    }
    fresh.clear();
    freshData.clear();
    byPath.clear();
    loaded = Contents();
    loadedBytes.clear();
    taken.clear();
    return lastCounts.written;
}

bool RepositoryIndex::write(const std::vector<Entry>& entries)
{
    if (projectRoot.empty())
        return false;
    const ProjectLock lock(projectRoot, 0);
    if (!lock.held())
        return false;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(indexFile).parent_path(), error);
    if (CheckedWrite::replace(indexFile, serialise(entries)))
        return true;
    // The index is only a shortcut: its failure is no failure of the search.
    CheckedWrite::takeFailure();
    return false;
}
