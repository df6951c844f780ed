// The results list both methods write and review: the exact bytes written, and how far a list
// that lies about itself is believed.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/FilesManager.h"
#include "storage/ResultsListFile.h"

using testutils::le32;
using testutils::leDouble;
using testutils::readFile;
using testutils::TempFolder;
using testutils::writeFile;
using Entry = ResultsListFile::Entry;
constexpr auto entryBytes = testutils::resultsListEntry;

namespace {

std::string listBytes(std::int32_t count, const std::vector<Entry>& entries)
{
    std::string bytes = le32(count);
    for (const Entry& entry : entries)
        bytes += entryBytes(entry.name, entry.score);
    return bytes;
}

std::vector<Entry> numbered(int count, std::size_t nameBytes = 12)
{
    std::vector<Entry> entries;
    for (int k = 0; k < count; ++k) {
        std::string name = "/r/Ind" + std::to_string(k) + "/";
        name.resize(std::max(name.size(), nameBytes), 'x');
        entries.push_back({name, 0.5 * k});
    }
    return entries;
}

// Names and scores to the bit: a score must come back exactly as it was ranked.
void expectEntries(const std::vector<Entry>& actual, const std::vector<Entry>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        EXPECT_EQ(actual[k].name, expected[k].name) << k;
        EXPECT_EQ(leDouble(actual[k].score), leDouble(expected[k].score)) << k;
    }
}

} // namespace

TEST(ResultsListFile, WritesTheBytesItReadsBack)
{
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"no entries", {}},
        {"names of any bytes, scores of any bits",
         {{"/p/repositorio/Ind1/Ind1_1.fgp", 0.125},
          {"", -0.0},
          {std::string("/p/\xc3\xa9t\xe9/\0x.fgp", 15), 1e-300},
          {"c:/p/X_pr.jpg", std::numeric_limits<double>::quiet_NaN()},
          {"/p/B.fgp", std::numeric_limits<double>::infinity()}}},
        {"the largest list there can be",
         numbered(ResultsListFile::MaxEntries, ResultsListFile::MaxNameBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const std::string path = temp.file("K7.scl");
        // A longer list from an earlier search must not show through.
        ASSERT_TRUE(writeFile(path, listBytes(150, numbered(150))));
        ASSERT_TRUE(ResultsListFile::write(path, c.entries));
        const std::string expected =
            listBytes(static_cast<std::int32_t>(c.entries.size()), c.entries);
        EXPECT_EQ(readFile(path), expected);

        const auto list = ResultsListFile::read(path);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->bytesRead, expected.size());
        EXPECT_EQ(list->announced, static_cast<std::int32_t>(c.entries.size()));
        expectEntries(list->entries, c.entries);
    }
}

TEST(ResultsListFile, RefusesListsItCouldNotReadBack)
{
    struct Case
    {
        const char* what;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"one entry too many", numbered(ResultsListFile::MaxEntries + 1)},
        {"a name longer than a path can be",
         {{"/p/A.fgp", 1.0}, {std::string(ResultsListFile::MaxNameBytes + 1, 'n'), 2.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const std::string path = temp.file("K7.scl");
        const std::string before = listBytes(1, {{"/p/Old.fgp", 3.0}});
        ASSERT_TRUE(writeFile(path, before));
        EXPECT_FALSE(ResultsListFile::write(path, c.entries));
        EXPECT_EQ(readFile(path), before);
    }

    TempFolder temp;
    EXPECT_FALSE(ResultsListFile::write(temp.file("missing/K7.scl"), numbered(1)));
    EXPECT_FALSE(std::filesystem::exists(temp.file("missing")));
}

// What a broken list holds is reported as it is; each method decides what to make of it.
TEST(ResultsListFile, ReadsTheWholeEntriesHeldUpToTheAnnouncedCount)
{
    const Entry a{"/p/Ind1/A.fgp", 1.0};
    const Entry b{"/p/Ind2/B.fgp", 2.0};
    const std::string one = entryBytes(a.name, a.score);
    const std::string two = entryBytes(b.name, b.score);
    const std::string longest(ResultsListFile::MaxNameBytes, 'n');
    std::vector<Entry> many = numbered(ResultsListFile::MaxEntries + 20);
    struct Case
    {
        const char* what;
        std::string bytes;
        std::int32_t announced;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {"empty file", "", 0, {}},
        {"count cut short", le32(2).substr(0, 3), 0, {}},
        {"count only", le32(2), 2, {}},
        {"announces more than it holds", le32(5) + one + two, 5, {a, b}},
        {"announces fewer than it holds", le32(1) + one + two, 1, {a}},
        {"negative count", le32(-3) + one, -3, {}},
        {"more entries than any list keeps", listBytes(0x7fffffff, many), 0x7fffffff,
         numbered(ResultsListFile::MaxEntries)},
        {"second entry cut in its name", le32(2) + one + two.substr(0, 10), 2, {a}},
        {"second entry cut in its score", le32(2) + one + two.substr(0, two.size() - 1), 2, {a}},
        {"negative name length", le32(2) + one + le32(-5) + std::string(40, 'x'), 2, {a}},
        {"name length past the end", le32(2) + one + le32(0x7ffffff0) + "xx", 2, {a}},
        {"a name longer than a path, held whole",
         le32(2) + one + entryBytes(longest + "n", 2.0) + two,
         2,
         {a}},
        {"the longest name there can be", le32(1) + entryBytes(longest, 2.0), 1, {{longest, 2.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder temp;
        const std::string path = temp.file("K7.scl");
        ASSERT_TRUE(writeFile(path, c.bytes));
        const auto list = ResultsListFile::read(path);
        ASSERT_TRUE(list);
        EXPECT_EQ(list->bytesRead, c.bytes.size());
        EXPECT_EQ(list->announced, c.announced);
        expectEntries(list->entries, c.entries);
    }
}

TEST(ResultsListFile, ReadsNoMoreThanTheLargestListCanTake)
{
    TempFolder temp;
    const std::string path = temp.file("K7.scl");
    ASSERT_TRUE(writeFile(path, le32(2) + entryBytes("/p/A.fgp", 1.0)));
    // A gigabyte of holes after the first entry: reading it whole would take the memory and
    // minutes; the list's bound takes a few hundred kilobytes of it.
    std::filesystem::resize_file(path, std::uintmax_t(1) << 30);
    const auto list = ResultsListFile::read(path);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->bytesRead, ResultsListFile::MaxFileBytes);
    EXPECT_EQ(list->announced, 2);
    // The zeros after it read as an entry with an empty name and a zero score.
    expectEntries(list->entries, {{"/p/A.fgp", 1.0}, {"", 0.0}});
}

TEST(ResultsListFile, WhatCannotBeOpenedAsAFileIsNoList)
{
    TempFolder temp;
    EXPECT_FALSE(ResultsListFile::read(temp.file("missing.scl")));
    std::filesystem::create_directory(temp.file("folder.scl"));
    EXPECT_FALSE(ResultsListFile::read(temp.file("folder.scl")));
}

// A list taken up for review names samples of the repository and nothing else, however the
// path is spelt and wherever links on disk lead.
TEST(ResultsListFile, ReviewKeepsOnlySamplesOfTheRepository)
{
    TempFolder temp;
    const std::string root = temp.file("");
    FilesManager files;
    files.repositoryPath = root + "repositorio/";
    std::filesystem::create_directories(files.repositoryPath + "Ind1/Deep");
    std::filesystem::create_directories(root + "outside/Ind9");
    writeFile(root + "outside/Ind9/X.fgp", "not for review");
    std::filesystem::create_directory_symlink(root + "outside/Ind9", files.repositoryPath + "Link");

    const std::string r = files.repositoryPath;
    const std::vector<Entry> entries = {
        {r + "../outside/Ind9/X.fgp", 1.0},
        {r + "Ind1/../../outside/Ind9/X.fgp", 2.0},
        {r + "Ind1/A.fgp", 3.0},
        {r + "Link/X.fgp", 4.0},
        {r + "Ind1/Deep/X.fgp", 5.0},
        {r + "Ind1/..", 6.0},
        {r + "./Ind1/A.fgp", 7.0},
        {root + "outside/Ind9/X.fgp", 8.0},
        {"A.fgp", 9.0},
    };
    const std::string path = temp.file("K.scl");
    ASSERT_TRUE(ResultsListFile::write(path, entries));

    testutils::StreamCapture out;
    const std::optional<ResultsListFile::Contents> list = ResultsListFile::load(path, files);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->entries.size(), 1u);
    EXPECT_EQ(list->entries[0].name, r + "Ind1/A.fgp");
    EXPECT_EQ(list->entries[0].score, 3.0);
    EXPECT_EQ(list->refused, 8);
    EXPECT_EQ(list->announced, 9);
    const std::string text = out.text();
    EXPECT_NE(text.find(r + "Link/X.fgp no es una muestra del repositorio; se descarta"),
              std::string::npos);
}
