// Feeds match records (340 bytes each, as the temporary match files of a template search hold
// them) to MatchRec and to Matching::CrearListaCandidatos, which combines a capture's match files
// into its ranked results list.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "common/StringList.h"
#include "fuzz/FuzzFiles.h"
#include "storage/FilesManager.h"
#include "storage/ResultsListFile.h"
#include "template/MatchRec.h"
#include "template/Matching.h"

namespace {

bool sameRecord(const MatchRec& a, const MatchRec& b)
{
    const auto sameFloat = [](float x, float y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    const auto samePoint = [](CvPoint p, CvPoint q) { return p.x == q.x && p.y == q.y; };
    // Names that fill their whole field are written back one byte shorter.
    return a.cellName.substr(0, MatchRec::CELL_NAME_FIELD - 1) == b.cellName &&
           a.patternPath.substr(0, MatchRec::PATTERN_PATH_FIELD - 1) == b.patternPath &&
           sameFloat(a.P1, b.P1) && sameFloat(a.P2, b.P2) && sameFloat(a.P3, b.P3) &&
           samePoint(a.L1, b.L1) && samePoint(a.L2, b.L2) && samePoint(a.L3, b.L3);
}

const std::string& matchFolder()
{
    static const std::string folder = [] {
        const std::string path = fuzzfiles::scratch().file("logs");
        std::filesystem::create_directory(path);
        return path + "/";
    }();
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::size_t records = size / MatchRec::SIZE;
    for (std::size_t k = 0; k < records; ++k) {
        MatchRec record;
        record.fromBytes(reinterpret_cast<const char*>(data) + k * MatchRec::SIZE);
        const std::array<char, MatchRec::SIZE> written = record.toBytes();
        MatchRec again;
        again.fromBytes(written.data());
        if (!sameRecord(record, again))
            fuzzfiles::fail("a match record reads back different");
    }

    // Two cells of one capture: the second file one record shorter, as when its search was cut.
    FilesManager files;
    files.datedLogsPath = matchFolder();
    StringList patterns;
    patterns.append("repositorio/Ind1/Ind1_1_pr.jpg");
    patterns.append("repositorio/Ind2/Ind2_1_pr.jpg");
    Matching matching(files, patterns, StringList());
    fuzzfiles::writeBytes(matchFolder() + "capture0.bin", data, size);
    const std::size_t skipped = std::min<std::size_t>(size, MatchRec::SIZE);
    fuzzfiles::writeBytes(matchFolder() + "capture1.bin", data + skipped, size - skipped);
    if (!matching.CrearListaCandidatos("capture"))
        fuzzfiles::fail("the results list could not be written");

    const std::size_t expected = std::min<std::size_t>(
        (size - skipped) / MatchRec::SIZE, static_cast<std::size_t>(Matching::MAX_LIST_ENTRIES));
    const std::optional<ResultsListFile::Contents> list =
        ResultsListFile::read(matchFolder() + "capture.scl");
    if (!list || list->announced != static_cast<std::int32_t>(expected) ||
        list->entries.size() != expected)
        fuzzfiles::fail("the results list does not hold one entry per repository image");
    std::remove((matchFolder() + "ListaPrincipalcapture.jpg.txt").c_str());
    return 0;
}
