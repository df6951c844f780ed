// Feeds the capture-history logs that date captures by the search that filed them to
// SamplingOccasions::readSearchDates: the project's Rename.csv and the Results.csv of each dated
// search folder. The input is Rename.csv, then, after each zero byte, the Results.csv of the next
// search folder (up to three; without a zero byte the input serves as both). The dates found
// then place undated captures, as `stats` and `export` do, and must be those of following the
// renames row by row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QDate>

#include "fuzz/FuzzFiles.h"
#include "study/SamplingOccasions.h"
#include "storage/FilesManager.h"
#include "storage/SearchResultsLog.h"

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

// The date every photograph gets by following the renames as they were made, row by row, over
// every dated name at once.
std::map<std::pair<std::string, std::string>, QDate>
followedRowByRow(const SamplingOccasions::SearchDates& dates)
{
    std::map<std::pair<std::string, std::string>, QDate> named = dates.filed;
    for (const auto& [from, to] : dates.renames) {
        std::map<std::pair<std::string, std::string>, QDate> renamed;
        for (const auto& [key, day] : named) {
            if (key.second == from)
                renamed.emplace(std::make_pair(key.first, to), day);
        }
        named.insert(renamed.begin(), renamed.end());
    }
    return named;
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
        const std::string csv = SearchResultsLog::pathIn(files.resultsPath + search);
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
    // One photograph per results row, one rename per row of Rename.csv, each dated by a search.
    if (dates.filed.size() > resultRows || dates.renames.size() > lines(data, renameEnd))
        fuzzfiles::fail("more photographs or renames than the logs have rows");
    const std::set<QDate> days(std::begin(SearchDays), std::end(SearchDays));
    for (const auto& [key, day] : dates.filed) {
        if (key.first.empty() || key.second.empty())
            fuzzfiles::fail("a photograph dated without its name or its individual");
        if (days.count(day) == 0)
            fuzzfiles::fail("a photograph dated by no search");
    }
    for (const auto& [from, to] : dates.renames) {
        if (from.empty() || to.empty() || from == to)
            fuzzfiles::fail("a rename that renames nothing");
    }

    // The photographs every name of the logs gives, each in every individual the results name,
    // and one that carries its own date.
    std::set<std::string> individuals, names;
    for (const auto& [key, day] : dates.filed) {
        individuals.insert(key.first);
        names.insert(key.second);
    }
    for (const auto& [from, to] : dates.renames)
        names.insert(to);
    if (individuals.size() * names.size() > 4096)
        return 0; // the oracle below would take longer than the reader
    const std::map<std::pair<std::string, std::string>, QDate> expected = followedRowByRow(dates);
    std::vector<SamplingOccasions::Capture> captures;
    for (const std::string& individual : individuals) {
        for (const std::string& name : names) {
            SamplingOccasions::Capture capture;
            capture.individual = individual;
            capture.capture = name;
            captures.push_back(capture);
        }
    }
    SamplingOccasions::Capture dated;
    dated.individual = individuals.empty() ? std::string("Ind1") : *individuals.begin();
    dated.capture = names.empty() ? std::string("IMG_0001") : *names.begin();
    dated.date = QDate(2010, 1, 31);
    captures.push_back(dated);

    const int placed = SamplingOccasions::placeBySearchDate(captures, dates);
    if (placed != static_cast<int>(expected.size()))
        fuzzfiles::fail("not every photograph the logs date was placed, or more");
    if (captures.back().date != dated.date || captures.back().bySearchDate)
        fuzzfiles::fail("a photograph's own date was replaced by a search's");
    captures.pop_back();
    for (const SamplingOccasions::Capture& capture : captures) {
        const auto found = expected.find({capture.individual, capture.capture});
        const QDate day = found == expected.end() ? QDate() : found->second;
        if (capture.date != day || capture.bySearchDate != day.isValid())
            fuzzfiles::fail("a photograph dated otherwise than the logs say, row by row");
    }
    return 0;
}
