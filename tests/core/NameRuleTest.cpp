// The name rule of new samples and individuals, and the CSV fields of the capture histories.
#include <string>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/NameRule.h"
#include "study/CaptureHistory.h"

namespace {

struct NameCase
{
    const char* name;
    bool usable;
    const char* why; // part of the reason when refused
};

TEST(NameRule, RefusesNamesThatAreNoPlainFileOrCsvField)
{
    const NameCase cases[] = {
        {"Kibo", true, ""},
        {"Kibo 2 (left flank)", true, ""},
        {"Ñandú", true, ""},
        {"", false, "is empty"},
        {"   ", false, "only blanks"},
        {" Kibo", false, "start or end with a blank"},
        {"Kibo ", false, "start or end with a blank"},
        {"Smith, J", false, "comma or a double quote"},
        {"The \"big\" one", false, "comma or a double quote"},
        {"a/b", false, "\"/\""},
        {"a\\b", false, "\"/\""},
        {"a..b", false, "\"..\""},
        {".hidden", false, "start with \".\""},
        {"tab\there", false, "control characters"},
        // What the mark-recapture programs read as syntax.
        {"Sal#47", false, "\"#\", \";\" or \"'\""},
        {"Sal;47", false, "\"#\", \";\" or \"'\""},
        {"O'Hara", false, "\"#\", \";\" or \"'\""},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(NameRule::check(c.name, "individual's name", 0, why), c.usable);
        if (!c.usable) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }
    std::string why;
    EXPECT_TRUE(NameRule::check("abcde", "sample name", 5, why));
    EXPECT_FALSE(NameRule::check("abcdef", "sample name", 5, why));
    EXPECT_NE(why.find("at most 5 characters"), std::string::npos) << why;
}

TEST(CaptureHistoryCsv, FieldsAreQuotedOnlyWhenTheyNeedIt)
{
    EXPECT_EQ(CaptureHistory::csvField("Kibo"), "Kibo");
    EXPECT_EQ(CaptureHistory::csvField(" "), " ");
    EXPECT_EQ(CaptureHistory::csvField("Smith, J"), "\"Smith, J\"");
    EXPECT_EQ(CaptureHistory::csvField("The \"big\" one"), "\"The \"\"big\"\" one\"");
    EXPECT_EQ(CaptureHistory::csvField("two\nlines"), "\"two\nlines\"");
}

// Individuals named by an earlier version may still hold a comma: their rows stay readable.
TEST(CaptureHistoryCsv, RowsOfAwkwardNamesAreQuoted)
{
    testutils::TempFolder temp;
    FilesManager files;
    files.setMethod("v3a");
    files.setProjectRoot(temp.path() + "/p");
    testutils::StreamCapture quiet;
    FilesManager::createFolder(temp.path(), "p");
    files.createProjectFolders();
    files.createProjectFile(files.root + "/p.mvk", "V3A");
    files.openDatedFolder();
    FilesManager::createFolder(files.repositoryPath, "Smith, J");
    testutils::writeFile(files.repositoryPath + "Smith, J/K1.fgp", "x");
    const CaptureHistory history(files, CaptureHistory::Method::SpotPattern);
    EXPECT_TRUE(history.AppendResult(true, "Smith, J", "K7", "Smith, J"));
    EXPECT_TRUE(history.AppendResult(false, "Kibo", "K8", ""));
    EXPECT_TRUE(history.AppendRename("IMG \"1\"", "K7"));
    history.WriteChains();
    EXPECT_EQ(testutils::readFile(files.resultsCsv),
              "CAPTURE IMG,DDBB IMG\nK7,\"Smith, J\",\"Smith, J\",SI\nK8,Kibo, ,NO\n");
    EXPECT_EQ(testutils::readFile(files.renameCsv), "OLDNAME,NEWNAME\n\"IMG \"\"1\"\"\",K7\n");
    EXPECT_EQ(testutils::readFile(files.chainsCsv), "INDIVIDUAL NAME,SAMPLES,\n\n\"Smith, J\",K1,");
}

} // namespace
