// The per-sample features file: written and read back, and told from other files of the same
// name.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QDomDocument>

#include "TestUtils.h"
#include "common/FeatureXml.h"
#include "storage/FeaturesFile.h"

namespace {

// Features files as the feature tree and the knowledge base write them are the program's; a
// camera's or an observer's sidecar, however close, is not.
TEST(FeaturesFile, TellsItsOwnFeaturesFilesFromOtherFiles)
{
    struct Row
    {
        const char* what;
        std::string text;
        bool ours;
    };
    const std::string declaration = "<?xml version='1.0' encoding='utf-8'?>\n";
    const std::vector<Row> rows = {
        {"values",
         declaration + "<Features_a>\n <Sex>Male</Sex>\n <Age>Adult</Age>\n</Features_a>\n", true},
        {"nothing ticked", declaration + "<Features_a/>\n", true},
        {"another sample's name",
         declaration + "<Features_IMG_0002>\n <Sex>Male</Sex>\n"
                       "</Features_IMG_0002>\n",
         true},
        {"XMP sidecar",
         "<?xml version=\"1.0\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
         "<Sex>Male</Sex></x:xmpmeta>\n",
         false},
        {"root with an attribute",
         declaration + "<Features_a camera=\"X\"><Sex>Male</Sex>"
                       "</Features_a>\n",
         false},
        {"value with an attribute",
         declaration + "<Features_a><Sex by=\"me\">Male</Sex>"
                       "</Features_a>\n",
         false},
        {"nested values", declaration + "<Features_a><Sex><v>Male</v></Sex></Features_a>\n", false},
        {"text under the root", declaration + "<Features_a>notes<Sex>Male</Sex></Features_a>\n",
         false},
        {"other root", declaration + "<Observation><Sex>Male</Sex></Observation>\n", false},
        {"not XML", "Sex: Male\n", false},
        {"empty", "", false},
    };
    testutils::TempFolder temp;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string path = temp.file("IMG_0001.xml");
        ASSERT_TRUE(testutils::writeFile(path, row.text));
        EXPECT_EQ(FeaturesFile::isFeaturesFile(path), row.ours);
    }
    EXPECT_FALSE(FeaturesFile::isFeaturesFile(temp.file("missing.xml")));
}

// Whoever chose the values, the file holds them in their order, reads back to them, and is one
// of the program's own; a name that would not make an element writes nothing, and a file past
// the bound of every project XML file is refused.
TEST(FeaturesFile, WritesReadsBackAndRefusesWhatItCannotTake)
{
    testutils::TempFolder temp;
    const std::string path = temp.file("K 7.xml");
    const FeaturesFile::Values values = {{"Sex", "Female"}, {"Mark", "a<b&c>\"d\""}};
    QDomDocument written;
    ASSERT_TRUE(FeaturesFile::write(path, "K 7", values, &written));
    EXPECT_EQ(testutils::readFile(path),
              "<?xml version='1.0' encoding='utf-8'?>\n<Features_K_7>\n <Sex>Female</Sex>\n"
              " <Mark>a&lt;b&amp;c>\"d\"</Mark>\n</Features_K_7>\n");
    EXPECT_EQ(written.documentElement().tagName(), "Features_K_7");
    QDomDocument doc;
    ASSERT_EQ(FeaturesFile::readQuietly(path, doc), 1);
    EXPECT_EQ(FeaturesFile::values(doc), values);
    EXPECT_TRUE(FeaturesFile::isFeaturesFile(path));

    ASSERT_TRUE(FeaturesFile::write(path, "K 7", {}));
    EXPECT_EQ(testutils::readFile(path),
              "<?xml version='1.0' encoding='utf-8'?>\n<Features_K_7/>\n");

    {
        testutils::StreamCapture out;
        EXPECT_FALSE(FeaturesFile::write(path, "K 7", {{"Coat colour", "Plain"}}));
        EXPECT_NE(out.text().find("\"Coat colour\" is not a valid XML name"), std::string::npos);
    }
    EXPECT_EQ(testutils::readFile(path),
              "<?xml version='1.0' encoding='utf-8'?>\n<Features_K_7/>\n");
    EXPECT_FALSE(FeaturesFile::write(temp.file("no/such/folder/K.xml"), "K", values));

    const std::string large = temp.file("large.xml");
    ASSERT_TRUE(testutils::writeFile(large, "<Features_L><Sex>" +
                                                std::string(featurexml::MaxFileBytes, 'x') +
                                                "</Sex>"
                                                "</Features_L>\n"));
    testutils::StreamCapture out;
    EXPECT_EQ(FeaturesFile::read(large, doc), -1);
    EXPECT_NE(out.text().find("is larger than"), std::string::npos);
}

} // namespace
