// Telling the program's own features files from other files of the same name.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "common/FeatureXml.h"

namespace {

// Features files as the feature tree and the knowledge base write them are the program's; a
// camera's or an observer's sidecar, however close, is not.
TEST(FeatureXml, TellsItsOwnFeaturesFilesFromOtherFiles)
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
        EXPECT_EQ(featurexml::isFeaturesFile(path), row.ours);
    }
    EXPECT_FALSE(featurexml::isFeaturesFile(temp.file("missing.xml")));
}

} // namespace
