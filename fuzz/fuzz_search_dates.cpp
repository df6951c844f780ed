// Feeds the capture-history logs that date captures by the search that filed them to
// SamplingOccasions::readSearchDates: the project's Rename.csv and the Results.csv of each dated
// search folder. The input is Rename.csv, then, after each zero byte, the Results.csv of the next
// search folder (up to three; without a zero byte the input serves as both). The dates found
// then place undated captures, as the statistics window and `export` do.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <QDate>

#include "fuzz/FuzzFiles.h"
#include "spot/SamplingOccasions.h"
#include "storage/FilesManager.h"

namespace {

// Search folders as FilesManager::openDatedFolder names them, in the order they were opened:
// two searches within one second, then one a day later.
const char* const Searches[] = {"04-07-2011-10-22-00", "04-07-2011-10-22-00-2",
                                "05-07-2011-09-00-00"};
const QDate SearchDays[] = {QDate(2011, 7, 4), QDate(2011, 7, 4), QDate(2011, 7, 5)};

const FilesManager& project()
{
    static const FilesManager files = [] {
        FilesManager f;
        f.setMethod("v3a");
        f.setProjectRoot(fuzzfiles::scratch().file("project"));
        for (const char* search : Searches)
            std::filesystem::create_directories(f.resultsPath + search);
        std::filesystem::create_directories(f.csvFolder);
        return f;
    }();
    return files;
}

std::size_t lines(const std::uint8_t* begin, const std::uint8_t* end)
{
    return static_cast<std::size_t>(std::count(begin, end, '\n')) + 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const FilesManager& files = project();
    const std::uint8_t* end = data + size;
    const std::uint8_t* renameEnd = std::find(data, end, 0);
    fuzzfiles::writeBytes(files.renameCsv, data, static_cast<std::size_t>(renameEnd - data));
    std::size_t resultRows = 0;
    const std::uint8_t* part = renameEnd == end ? data : renameEnd + 1;
    for (const char* search : Searches) {
        const std::string csv = files.resultsPath + search + "/Results.csv";
        if (part == nullptr) {
            std::filesystem::remove(csv);
            continue;
        }
        const std::uint8_t* partEnd = std::find(part, end, 0);
        fuzzfiles::writeBytes(csv, part, static_cast<std::size_t>(partEnd - part));
        resultRows += lines(part, partEnd);
        part = partEnd == end ? nullptr : partEnd + 1;
    }

    const SamplingOccasions::SearchDates dates = SamplingOccasions::readSearchDates(files);
    // Each photograph gets a search's day, and only a name the logs give: one per results row,
    // and one more for each rename of it.
    const std::set<QDate> days(std::begin(SearchDays), std::end(SearchDays));
    if (dates.size() > resultRows * lines(data, renameEnd))
        fuzzfiles::fail("more dated photographs than the logs can name");
    std::vector<SamplingOccasions::Capture> captures;
    for (const auto& [key, day] : dates) {
        if (key.first.empty() || key.second.empty())
            fuzzfiles::fail("a photograph dated without its name or its individual");
        if (days.count(day) == 0)
            fuzzfiles::fail("a photograph dated by no search");
        SamplingOccasions::Capture capture;
        capture.individual = key.first;
        capture.capture = key.second;
        captures.push_back(capture);
    }

    // A photograph that carries its own date keeps it; every other one named gets its search's.
    SamplingOccasions::Capture dated;
    dated.individual = "Ind1";
    dated.capture = "IMG_0001";
    dated.date = QDate(2010, 1, 31);
    captures.push_back(dated);
    if (SamplingOccasions::placeBySearchDate(captures, dates) !=
        static_cast<int>(captures.size()) - 1)
        fuzzfiles::fail("a photograph named by the logs was not dated");
    if (captures.back().date != dated.date || captures.back().bySearchDate)
        fuzzfiles::fail("a photograph's own date was replaced by a search's");
    for (std::size_t k = 0; k + 1 < captures.size(); ++k) {
        if (captures[k].date != dates.at({captures[k].individual, captures[k].capture}))
            fuzzfiles::fail("a photograph dated by another search than the logs say");
    }
    return 0;
}
