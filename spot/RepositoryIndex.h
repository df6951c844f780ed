#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QByteArray>

#include "spot/FingerPrint.h"

class FilesManager;

// The repository's samples in one file of the results folder, so that a search reads one file
// instead of every sample file (on a network share, thousands of opens cost far more than their
// bytes). The sample files stay the truth: a search still lists the repository and looks at the
// status of every listed file, and an entry is taken only when its file's size, modification and
// change times and inode are those it was made from, its checksum holds and its bytes decode;
// everything else is read from its file as without an index. The index is written again after a
// search that read anything from the files (a filing, a correction, a damaged or missing index),
// under the project's lock when it can be had at once, and not at all when the project is busy or
// cannot be written: an index that is not there or not current costs time, never a result.
class RepositoryIndex
{
public:
    // In the results folder itself: not a folder, which the searches' dated folders are.
    static constexpr const char* FileName = "samples.idx";
    // Bounds of the reader: what is beyond them is not read.
    static constexpr std::int64_t MaxEntries = 2000000;
    static constexpr std::int64_t MaxPathBytes = 4096;
    static constexpr std::int64_t MaxFileBytes = std::int64_t(1) << 32;

    // What tells a sample file's version without reading it.
    struct Stamp
    {
        std::int64_t size = -1;
        std::int64_t modifiedNs = 0;
        std::int64_t changedNs = 0;
        std::uint64_t inode = 0;
        bool operator==(const Stamp& other) const
        {
            return size == other.size && modifiedNs == other.modifiedNs &&
                   changedNs == other.changedNs && inode == other.inode;
        }
        bool operator!=(const Stamp& other) const { return !(*this == other); }
    };
    // One sample: its path under the repository folder, the stamp of the file its bytes were
    // read from, and those bytes (as FingerPrint::ReadFromFile hands them back).
    struct Entry
    {
        std::string_view path;
        Stamp stamp;
        std::string_view bytes;
    };
    struct Contents
    {
        std::vector<Entry> entries; // they point into the bytes parsed
        std::int64_t skipped = 0;   // entries refused (checksum, bounds), and any not reached
        bool damaged = false;       // anything but a whole, sound index
    };
    // What the last search's loading did.
    struct Counts
    {
        int fromIndex = 0;
        int fromFiles = 0;
        bool damaged = false; // the index was there but not (wholly) sound
        bool written = false;
    };

    // The index of the project's repository: results/samples.idx.
    explicit RepositoryIndex(const FilesManager& files);
    RepositoryIndex(std::string indexFile, std::string repositoryFolder, std::string projectRoot);

    const std::string& file() const { return indexFile; }

    // One loading of samples: begin, read every listed sample, finish.
    void begin();
    // Reads the sample at path into fp (with id), from the index when its entry is current, else
    // from its file; false (with the file reader's line) when the file cannot be read.
    bool read(const std::string& path, FingerPrint& fp, int id);
    // Writes the index again when the samples read differ from it. True when it was written.
    bool finish();
    const Counts& counts() const { return lastCounts; }

    // The entries of an index file's bytes, within the reader's bounds.
    static Contents parse(const QByteArray& bytes);
    static QByteArray serialise(const std::vector<Entry>& entries);
    // False when path is no regular file whose status can be had.
    static bool stampOf(const std::string& path, Stamp& stamp);

private:
    // The path under the repository folder; empty when path is not inside it.
    std::string_view relative(const std::string& path) const;
    bool racy(const Stamp& stamp) const;
    bool write(const std::vector<Entry>& entries);

    std::string indexFile;
    std::string repositoryFolder;
    std::string projectRoot;

    QByteArray loadedBytes;
    Contents loaded;
    std::int64_t indexModifiedNs = 0;
    std::unordered_map<std::string_view, std::size_t> byPath;
    std::vector<bool> taken;           // per loaded entry: listed in this loading
    std::vector<Entry> fresh;          // the samples read from their files
    std::deque<std::string> freshData; // their paths and bytes, which fresh points into
    bool changed = false;
    Counts lastCounts;
};
