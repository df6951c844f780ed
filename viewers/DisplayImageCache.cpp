#include "viewers/DisplayImageCache.h"

#include <sys/stat.h>

#include <QThread>
#include <QtConcurrent>

#include "common/ByteString.h"
#include "storage/PhotoReader.h"

DisplayImageCache& DisplayImageCache::instance()
{
    static DisplayImageCache cache;
    return cache;
}

std::string DisplayImageCache::stampOf(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return {};
    return std::to_string(info.st_size) + ':' + std::to_string(info.st_mtim.tv_sec) + '.' +
           std::to_string(info.st_mtim.tv_nsec) + ':' + std::to_string(info.st_ino);
}

DisplayImageCache::Image DisplayImageCache::decode(const std::string& path, qint64 reduceAbove)
{
    Image decoded;
    decoded.image = PhotoReader::readForDisplay(bytestring::fromBytes(path), &decoded.fullSize,
                                                nullptr, reduceAbove);
    return decoded;
}

bool DisplayImageCache::lookUp(const std::string& path, qint64 reduceAbove,
                               const std::string& stamp, Image& found)
{
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->path != path || it->reduceAbove != reduceAbove)
            continue;
        if (it->stamp != stamp) {
            bytes -= it->decoded.image.sizeInBytes();
            entries.erase(it);
            return false;
        }
        entries.splice(entries.begin(), entries, it);
        found = it->decoded;
        return true;
    }
    return false;
}

void DisplayImageCache::keep(Entry entry)
{
    if (entry.stamp.empty() || entry.decoded.image.isNull())
        return;
    const qint64 size = entry.decoded.image.sizeInBytes();
    if (size > MostBytes)
        return;
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->path == entry.path && it->reduceAbove == entry.reduceAbove) {
            bytes -= it->decoded.image.sizeInBytes();
            entries.erase(it);
            break;
        }
    entries.push_front(std::move(entry));
    bytes += size;
    while (bytes > MostBytes && entries.size() > 1) {
        bytes -= entries.back().decoded.image.sizeInBytes();
        entries.pop_back();
    }
}

DisplayImageCache::Image DisplayImageCache::get(const std::string& path, qint64 reduceAbove)
{
    const std::string stamp = stampOf(path);
    {
        std::unique_lock<std::mutex> lock(mutex);
        // A worker decoding it already is waited for rather than decoding it twice.
        decoded.wait(lock, [&] { return decoding.count({path, reduceAbove}) == 0; });
        Image found;
        if (!stamp.empty() && lookUp(path, reduceAbove, stamp, found))
            return found;
    }
    Image image = decode(path, reduceAbove);
    std::unique_lock<std::mutex> lock(mutex);
    keep(Entry{path, reduceAbove, stamp, image});
    return image;
}

void DisplayImageCache::prefetch(std::vector<std::string> paths, qint64 reduceAbove)
{
    std::vector<std::pair<std::string, std::string>> wanted;
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (const std::string& path : paths) {
            const std::string stamp = stampOf(path);
            Image found;
            if (stamp.empty() || lookUp(path, reduceAbove, stamp, found) ||
                !decoding.insert({path, reduceAbove}).second)
                continue;
            wanted.emplace_back(path, stamp);
        }
        if (wanted.empty())
            return;
        ++running;
    }
    // One worker of the pool, the photographs one after another: the review's own decode on the
    // GUI thread keeps the other core.
    (void)QtConcurrent::run([this, wanted = std::move(wanted), reduceAbove] {
        for (const auto& [path, stamp] : wanted) {
            Image image = decode(path, reduceAbove);
            std::unique_lock<std::mutex> lock(mutex);
            decoding.erase({path, reduceAbove});
            keep(Entry{path, reduceAbove, stamp, std::move(image)});
            decoded.notify_all();
        }
        std::unique_lock<std::mutex> lock(mutex);
        --running;
    });
}

void DisplayImageCache::waitForPrefetches()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (running == 0)
                return;
        }
        QThread::msleep(5);
    }
}

void DisplayImageCache::clear()
{
    std::unique_lock<std::mutex> lock(mutex);
    entries.clear();
    bytes = 0;
}
