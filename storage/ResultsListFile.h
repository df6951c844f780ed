#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The ranked results list of one capture (".scl"), as both identification methods write and
// read it: a count, then per entry the length of its name, the name and its score, best first;
// integers are signed 32-bit and the score an IEEE double, all little-endian.
//
// Each method reads a list its own way (how far the announced count is believed, when a list is
// empty), so the reader reports what the file holds and leaves the interpretation to them. A
// list is never believed past what the largest list a writer may write could hold, so a huge or
// corrupt file is never read whole.
class FilesManager;

class ResultsListFile
{
public:
    // No method keeps more candidates than this (V3a::MAX_RESULTS, Matching::MAX_LIST_ENTRIES).
    static constexpr int MaxEntries = 100;
    // Names are repository paths, which the file system bounds.
    static constexpr std::size_t MaxNameBytes = 4096;
    // The largest list there can be; no more of a file is read.
    static constexpr std::size_t MaxFileBytes = 4 + MaxEntries * (4 + MaxNameBytes + 8);

    struct Entry
    {
        std::string name;
        double score = 0.0;
    };

    struct Contents
    {
        // The whole file, or MaxFileBytes of a larger one.
        std::size_t bytesRead = 0;
        // The count as written (0 when the file is shorter than a count); it may claim more
        // entries than the file holds, or be negative.
        std::int32_t announced = 0;
        // The whole entries that follow the count, in file order: no more than announced, nor
        // MaxEntries, and none after the first entry that is cut short or has a negative or too
        // long name.
        std::vector<Entry> entries;
        // Entries load left out because they name no sample of the repository.
        int refused = 0;
    };

    ResultsListFile() = delete;

    // Replaces the list at path with entries, the count being their number. The old list stays
    // whole until the new one is complete, so that a crash or a full disk never leaves a list
    // half written. False, and nothing changed, when the file cannot be written or the list
    // could not be read back: more than MaxEntries entries, or a name longer than MaxNameBytes.
    static bool write(const std::string& path, const std::vector<Entry>& entries);
    // What the list at path holds; nothing when it cannot be opened as a file.
    static std::optional<Contents> read(const std::string& path);
    // read, for a review: with the diagnostic lines of taking a list up and of failing to. Only
    // entries that name a sample of the repository of files (FilesManager::isRepositorySample)
    // are kept: a list is a file like any other, and may have been altered to point elsewhere.
    static std::optional<Contents> load(const std::string& path, const FilesManager& files);
};
