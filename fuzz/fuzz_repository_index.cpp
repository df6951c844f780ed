// Feeds an index file's bytes to RepositoryIndex::parse, then the entries it accepts to the
// sample decoder, as a search takes them: nothing it accepts may name a path out of the
// repository or break the bounds of a sample, and what it accepts must come out of a rewrite
// the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QByteArray>

#include "fuzz/FuzzFiles.h"
#include "spot/FingerPrint.h"
#include "spot/RepositoryIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const RepositoryIndex::Contents contents = RepositoryIndex::parse(bytes);
    for (const RepositoryIndex::Entry& named : contents.entries) {
        const std::string path(named.path);
        if (path.empty() || path.front() == '/')
            fuzzfiles::fail("an entry names a path out of the repository");
        for (std::size_t start = 0; start <= path.size();) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            const std::string part = path.substr(start, end - start);
            if (part.empty() || part == "." || part == "..")
                fuzzfiles::fail("an entry names a path out of the repository");
            start = end + 1;
        }
        if (static_cast<std::int64_t>(path.size()) > RepositoryIndex::MaxPathBytes ||
            static_cast<std::int64_t>(named.bytes.size()) > FingerPrint::MaxFileBytes)
            fuzzfiles::fail("an entry beyond the reader's bounds");
        FingerPrint fp;
        if (fp.ReadFromBytes(named.bytes, "/repositorio/" + path, 0) &&
            fp.npoints > FingerPrint::MaxSpots)
            fuzzfiles::fail("a sample of more spots than a sample holds");
    }
    const QByteArray again = RepositoryIndex::serialise(contents.entries);
    const RepositoryIndex::Contents reread = RepositoryIndex::parse(again);
    if (reread.damaged || reread.entries.size() != contents.entries.size())
        fuzzfiles::fail("a rewritten index does not read back whole");
    for (std::size_t k = 0; k < reread.entries.size(); ++k) {
        const RepositoryIndex::Entry& a = contents.entries[k];
        const RepositoryIndex::Entry& b = reread.entries[k];
        if (a.path != b.path || a.stamp != b.stamp || a.bytes != b.bytes)
            fuzzfiles::fail("a rewritten index reads back otherwise");
    }
    return 0;
}
