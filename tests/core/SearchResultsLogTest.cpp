// The logs of what each search filed, and the dated folders they lie in: written, read back,
// and refused past their bound.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QDir>

#include "TestUtils.h"
#include "storage/CsvLog.h"
#include "storage/FilesManager.h"
#include "storage/SearchFolderName.h"
#include "storage/SearchResultsLog.h"
#include "study/SamplingOccasions.h"

namespace {

bool sameRow(const SearchResultsLog::Row& a, const SearchResultsLog::Row& b)
{
    return a.capture == b.capture && a.individual == b.individual && a.candidate == b.candidate &&
           a.match == b.match;
}

TEST(SearchResultsLog, RowsReadBackAsTheyWereFiled)
{
    testutils::TempFolder temp;
    const std::string path = SearchResultsLog::pathIn(temp.path());
    EXPECT_EQ(path, temp.file("Results.csv"));
    EXPECT_EQ(SearchResultsLog::pathIn(temp.path() + "/"), path);
    ASSERT_TRUE(SearchResultsLog::create(path));
    ASSERT_TRUE(SearchResultsLog::append(path, {"K7", "Smith, J", "Smith, J", true}));
    // A new individual's row carries no candidate, whatever the caller had.
    ASSERT_TRUE(SearchResultsLog::append(path, {"The \"big\" one", "Kibo", "ignored", false}));
    EXPECT_EQ(testutils::readFile(path), "CAPTURE IMG,DDBB IMG\nK7,\"Smith, J\",\"Smith, J\",SI\n"
                                         "\"The \"\"big\"\" one\",Kibo, ,NO\n");

    const auto rows = SearchResultsLog::read(path);
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_TRUE(sameRow(rows->at(0), {"K7", "Smith, J", "Smith, J", true}));
    EXPECT_TRUE(sameRow(rows->at(1), {"The \"big\" one", "Kibo", " ", false}));
    EXPECT_TRUE(SearchResultsLog::has(path, "Smith, J", "K7"));
    EXPECT_FALSE(SearchResultsLog::has(path, "Kibo", "K7"));

    // A fresh log starts over.
    ASSERT_TRUE(SearchResultsLog::create(path));
    EXPECT_EQ(SearchResultsLog::read(path)->size(), 0u);
    EXPECT_FALSE(SearchResultsLog::read(temp.file("missing.csv")));
    EXPECT_FALSE(SearchResultsLog::read(temp.path()));
}

// The logs of a project are read only up to their bound, wherever they are read: a search's
// Results.csv and Rename.csv grown past it date no photograph, and the check made before a
// sample's row is appended again finds nothing in such a log.
TEST(SearchResultsLog, LogsPastTheBoundAreRefused)
{
    testutils::TempFolder temp;
    FilesManager files;
    files.setMethod("v3a");
    files.setProjectRoot(temp.path());
    const std::string search = files.resultsPath + "04-07-2011-10-22-00";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(search)));
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(files.csvFolder)));
    const std::string results = SearchResultsLog::pathIn(search);
    const std::string row = "IMG_1,Ind1,Ind1,SI\n";
    const std::string rename = "IMG_1,IMG_2\n";
    std::string padding(CsvLog::MaxFileBytes, '\n');

    ASSERT_TRUE(testutils::writeFile(results, SearchResultsLog::Header + row));
    ASSERT_TRUE(testutils::writeFile(files.renameCsv, "OLDNAME,NEWNAME\n" + rename));
    SamplingOccasions::SearchDates dates = SamplingOccasions::readSearchDates(files);
    EXPECT_EQ(dates.filed.size(), 1u);
    EXPECT_EQ(dates.renames.size(), 1u);
    EXPECT_TRUE(SearchResultsLog::has(results, "Ind1", "IMG_1"));

    ASSERT_TRUE(testutils::writeFile(results, SearchResultsLog::Header + row + padding));
    ASSERT_TRUE(testutils::writeFile(files.renameCsv, "OLDNAME,NEWNAME\n" + rename + padding));
    testutils::StreamCapture out;
    dates = SamplingOccasions::readSearchDates(files);
    const bool found = SearchResultsLog::has(results, "Ind1", "IMG_1");
    const std::string said = out.text();
    EXPECT_TRUE(dates.filed.empty());
    EXPECT_TRUE(dates.renames.empty());
    EXPECT_FALSE(found);
    EXPECT_NE(said.find("ERROR: The file " + results + " is larger than"), std::string::npos);
    EXPECT_NE(said.find("ERROR: The file " + files.renameCsv + " is larger than"),
              std::string::npos);
}

// The dated folders' names, as a search opens them and as the studies order them.
TEST(SearchFolderName, NamesReadBackToWhenTheirSearchOpened)
{
    const QDateTime opened(QDate(2011, 7, 4), QTime(10, 22, 5));
    EXPECT_EQ(SearchFolderName::make(opened), "04-07-2011-10-22-05");
    EXPECT_EQ(SearchFolderName::make(opened, 3), "04-07-2011-10-22-05-3");
    for (const int n : {1, 2, 12}) {
        const auto parsed = SearchFolderName::parse(SearchFolderName::make(opened, n));
        ASSERT_TRUE(parsed) << n;
        EXPECT_EQ(parsed->opened, opened);
        EXPECT_EQ(parsed->n, n);
    }
    for (const char* name : {"31-02-2011-10-22-05", "04-07-2011-10-22", "logs",
                             "04-07-2011-10-22-05-", "04-07-2011-10-22-05-x", "4-07-2011-10-22-05"})
        EXPECT_FALSE(SearchFolderName::parse(name)) << name;
}

} // namespace
