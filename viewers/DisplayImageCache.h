#pragma once

#include <condition_variable>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QSize>

// The photographs the views have decoded lately, reduced to the size they are shown at, so that
// going back and forth between candidates in a review does not decode a 24 MP photograph each
// time; the candidates next to the one shown are decoded ahead on a worker. An entry is taken
// only while the photograph's size and modification time are those it was decoded from. The
// memory held is bounded.
class DisplayImageCache
{
public:
    static DisplayImageCache& instance();

    // At most this many bytes of decoded pixels are held.
    static constexpr qint64 MostBytes = 192ll * 1024 * 1024;

    struct Image
    {
        QImage image;   // null when the photograph cannot be read
        QSize fullSize; // upright, at full resolution
    };

    // path decoded as PhotoReader::readForDisplay does with reduceAbove: from the cache, or
    // decoded now (and kept).
    Image get(const std::string& path, qint64 reduceAbove);
    // Decodes paths on a worker, those not held yet, for a get to come.
    void prefetch(std::vector<std::string> paths, qint64 reduceAbove);
    // Waits for the decodes started by prefetch (for tests and benchmarks).
    void waitForPrefetches();
    // Drops every entry.
    void clear();

private:
    DisplayImageCache() = default;
    struct Entry
    {
        std::string path;
        qint64 reduceAbove;
        std::string stamp;
        Image decoded;
    };
    static std::string stampOf(const std::string& path);
    static Image decode(const std::string& path, qint64 reduceAbove);
    bool lookUp(const std::string& path, qint64 reduceAbove, const std::string& stamp,
                Image& found);
    void keep(Entry entry);

    std::mutex mutex;
    // Told each time a prefetched photograph is in (a get may be waiting for it).
    std::condition_variable decoded;
    std::list<Entry> entries; // most recently used first
    qint64 bytes = 0;
    std::set<std::pair<std::string, qint64>> decoding;
    int running = 0;
};
