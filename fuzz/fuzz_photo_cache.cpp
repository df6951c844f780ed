// Feeds the photographs cache of a project (.morvane-photos) to DuplicatePhotos::parse, as the
// first look for a duplicate photograph reads it: what is read names nothing outside the project,
// and written again reads back the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <QByteArray>

#include "fuzz/FuzzFiles.h"
#include "storage/DuplicatePhotos.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<DuplicatePhotos::Cache> read = DuplicatePhotos::parse(text);
    if (!read)
        return 0;
    for (const auto& [key, entry] : *read) {
        if (key.empty() || key.front() == '/' || key.find("..") != std::string::npos)
            fuzzfiles::fail("an entry names a file outside the project");
        if ((!entry.bytesHash.isEmpty() && entry.bytesHash.size() != 64) ||
            (!entry.topRowsHash.isEmpty() && entry.topRowsHash.size() != 64))
            fuzzfiles::fail("a hash of another length was taken");
    }
    const std::optional<DuplicatePhotos::Cache> back =
        DuplicatePhotos::parse(DuplicatePhotos::format(*read));
    if (!back || back->size() != read->size())
        fuzzfiles::fail("a cache written again reads back different");
    for (auto a = read->begin(), b = back->begin(); a != read->end(); ++a, ++b)
        if (a->first != b->first || a->second.size != b->second.size ||
            a->second.modified != b->second.modified || a->second.width != b->second.width ||
            a->second.height != b->second.height || a->second.bytesHash != b->second.bytesHash ||
            a->second.topRowsHash != b->second.topRowsHash)
            fuzzfiles::fail("an entry written again reads back different");
    return 0;
}
