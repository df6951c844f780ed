// Feeds a sample's sighting details file (<sample>.sighting.json) to SightingFile::read, as the
// exports read every photograph's. What it takes is written again and must read back the same.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "storage/SightingFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzfiles::scratch().file("K7.sighting.json");
    fuzzfiles::writeBytes(path, data, size);
    const std::optional<SightingFile::Sighting> read = SightingFile::read(path);
    if (!read)
        return 0;
    if (size > static_cast<std::size_t>(SightingFile::MaxFileBytes))
        fuzzfiles::fail("a file longer than the bound was read");
    std::string why;
    if (!SightingFile::check(*read, why))
        fuzzfiles::fail("details read that their own check refuses");
    const std::optional<SightingFile::Sighting> back =
        SightingFile::parse(SightingFile::format(*read));
    if (!back || !(*back == *read))
        fuzzfiles::fail("details written again read back different");
    return 0;
}
