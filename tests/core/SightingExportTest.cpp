// The sighting details kept beside each sample, and the exports that carry them: secr's files as
// secr.fit takes them, the features asked for that are missing or disagree.
#include <filesystem>
#include <string>
#include <vector>

#include <QDate>
#include <QFile>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/SightingFile.h"
#include "study/SamplingOccasions.h"
#include "study/SecrExport.h"
#include "study/StudyExport.h"

namespace {

using Capture = SamplingOccasions::Capture;

Capture at(const char* individual, const char* name, QDate date, const char* site,
           std::optional<std::pair<double, double>> position = std::nullopt)
{
    Capture c;
    c.individual = individual;
    c.capture = name;
    c.date = date;
    c.sighting.site = site;
    c.position = position;
    return c;
}

} // namespace

TEST(SightingFile, ReadsBackWhatItWritesAndRefusesAnythingElse)
{
    testutils::TempFolder temp;
    SightingFile::Sighting full;
    full.side = SightingFile::Side::Left;
    full.site = "Ridge";
    full.position = ExifGpsReader::Position{-2.50425, 34.816667};
    full.observer = "Ana Ruiz";
    full.quality = 2;
    full.notes = "Scar on the shoulder.\n\tSeen with a cub.";
    const std::string path = SightingFile::pathFor(temp.path() + "/", "K7");
    EXPECT_EQ(path, temp.path() + "/K7.sighting.json");
    ASSERT_TRUE(SightingFile::write(path, full));
    const auto back = SightingFile::read(path);
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == full);

    const struct
    {
        const char* what;
        std::string bytes;
    } refused[] = {
        {"not JSON", "side=left"},
        {"not an object", "[\"left\"]"},
        {"an unknown side", R"({"side": "front"})"},
        {"a quality of 4", R"({"side": "left", "quality": 4})"},
        {"a quality in words", R"({"quality": "good"})"},
        {"a latitude off the globe", R"({"latitude": 95, "longitude": 10})"},
        {"a latitude without a longitude", R"({"latitude": 5})"},
        {"a site that is not text", R"({"site": 7})"},
        {"a site of two lines", R"({"site": "Ridge\nNorth"})"},
        {"beyond the bound", R"({"notes": ")" + std::string(70000, 'x') + "\"}"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        EXPECT_FALSE(SightingFile::read(path));
    }
    // A link in the file's place is not followed, and a missing file is no sighting.
    ASSERT_TRUE(SightingFile::write(temp.path() + "/real.json", full));
    std::filesystem::remove(path);
    std::filesystem::create_symlink(temp.path() + "/real.json", path);
    EXPECT_FALSE(SightingFile::read(path));
    EXPECT_FALSE(SightingFile::read(temp.path() + "/none.sighting.json"));

    std::string why;
    SightingFile::Sighting tabbed;
    tabbed.observer = "Ana\tRuiz";
    EXPECT_FALSE(SightingFile::check(tabbed, why));
    EXPECT_NE(why.find("observer"), std::string::npos) << why;
    EXPECT_FALSE(SightingFile::write(path, tabbed));
}

// Two photographs of A at the Ridge on one day are one detection; a listed occasion with no
// capture still counts, and the file says how many there are. Sites keep their name and their
// coordinates when another individual is photographed elsewhere.
TEST(SecrExport, OneDetectionPerAnimalOccasionAndSiteEveryOccasionStated)
{
    testutils::TempFolder temp;
    const std::string ranges = temp.path() + "/ranges.csv";
    ASSERT_TRUE(testutils::writeFile(ranges, "2012-01-01,2012-01-03,first\n"
                                             "2012-01-04,2012-01-06,second\n"
                                             "2012-01-07,2012-01-09,third\n"));
    SamplingOccasions::Rule rule;
    QString why;
    ASSERT_TRUE(
        SamplingOccasions::parseRule(QString::fromStdString("ranges:" + ranges), rule, why));
    const std::pair<double, double> ridge(-2.5, 34.8);
    std::vector<Capture> list = {
        at("A", "a1", QDate(2012, 1, 1), "Ridge", ridge),
        at("A", "a2", QDate(2012, 1, 1), "Ridge", ridge),
        at("A", "a3", QDate(2012, 1, 5), "Ridge"), // the site, though the camera gave no GPS
        at("B", "b1", QDate(2012, 1, 2), "Ridge", ridge),
    };
    list[0].features = {{"Sex", "Female"}};
    const auto texts = [&](const std::vector<Capture>& captures, QString& out, QString& layout) {
        return SecrExport::texts(SamplingOccasions::group(captures, rule), 50.0, "Lagoon", {"Sex"},
                                 out, layout, why);
    };
    QString captures, detectors;
    ASSERT_TRUE(texts(list, captures, detectors)) << why.toStdString();
    EXPECT_EQ(captures.toStdString(), "# Session ID Occasion Detector Sex\n# 3 occasions\n"
                                      "Lagoon A 1 Ridge Female\nLagoon A 2 Ridge Female\n"
                                      "Lagoon B 1 Ridge Unknown\n");
    EXPECT_EQ(detectors.toStdString(),
              "# Detector x y / latitude longitude\n# UTM zone 36S (WGS 84), metres\n"
              "Ridge 700138.6 9723536.0 / -2.500000 34.800000\n");
    EXPECT_EQ(SecrExport::rLine(SamplingOccasions::group(list, rule), "L_secr_captures.txt",
                                "L_secr_detectors.txt", {"Sex"})
                  .toStdString(),
              "ch <- read.capthist(\"L_secr_captures.txt\", \"L_secr_detectors.txt\", detector = "
              "\"proximity\", noccasions = 3, covnames = c(\"Sex\"), trapcovnames = "
              "c(\"latitude\", \"longitude\"))");

    list.push_back(at("C", "c1", QDate(2012, 1, 4), "Camp-2", {{-2.3, 35.1}}));
    QString more;
    ASSERT_TRUE(texts(list, captures, more)) << why.toStdString();
    EXPECT_NE(more.indexOf(detectors.section('\n', 2, 2) + '\n'), -1) << more.toStdString();
    EXPECT_NE(captures.indexOf("Lagoon C 2 Camp-2 Unknown\n"), -1) << captures.toStdString();

    // A site name secr cannot hold is named, and nothing is written.
    list.push_back(at("D", "d1", QDate(2012, 1, 4), "North ridge", ridge));
    EXPECT_FALSE(texts(list, captures, more));
    EXPECT_TRUE(why.contains("\"North ridge\"")) << why.toStdString();
    list.back().sighting.site = "north_ridge";
    EXPECT_FALSE(texts(list, captures, more));
    EXPECT_TRUE(why.contains("\"north_ridge\"")) << why.toStdString();
    list.back().sighting.site = "Ridge";
    list.back().individual = "Sal#47";
    EXPECT_FALSE(texts(list, captures, more));
    EXPECT_TRUE(why.contains("\"Sal#47\"") && why.contains("Rename its folder"))
        << why.toStdString();
}

// A feature asked for is never settled silently: the individuals without it and those whose
// photographs disagree are named, and a feature no photograph gives is refused.
TEST(StudyExport, FeaturesMissingOrInDisagreementAreReported)
{
    std::vector<Capture> list = {
        at("A", "a1", QDate(2012, 1, 1), ""), at("A", "a2", QDate(2012, 1, 2), ""),
        at("A", "a3", QDate(2012, 1, 3), ""), at("A", "a4", QDate(2012, 1, 3), ""),
        at("B", "b1", QDate(2012, 1, 1), ""),
    };
    list[0].features = {{"Sex", "Male"}};
    list[1].features = {{"Sex", "Female"}};
    list[2].features = {{"Sex", "Female"}};
    list[3].features = {{"Sex", "Unknown"}};
    const SamplingOccasions::Histories h = SamplingOccasions::group(list, {});
    QString why;
    EXPECT_EQ(StudyExport::featureNotes(h, {"Sex"}, why),
              QStringList({"No Sex for 1 individuals, written as Unknown: B",
                           "The photographs of A disagree on Sex: Male (1), Female (2); written "
                           "as Female"}));
    EXPECT_TRUE(why.isEmpty());
    EXPECT_TRUE(StudyExport::featureNotes(h, {"sex"}, why).isEmpty());
    EXPECT_EQ(why, "No individual has a value of the feature \"sex\"; the features are: Sex.");

    testutils::TempFolder temp;
    StudyExport::Choice choice;
    choice.formats = {HistoryExport::Format::RMark};
    choice.features = {"sex"};
    const StudyExport::Outcome refused =
        StudyExport::write(h, choice, "Lagoon", QString::fromStdString(temp.path()));
    EXPECT_EQ(refused.failed, why);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(temp.path() + "/Lagoon_rmark.txt")));

    // What each format cannot carry is refused before anything is written.
    const struct
    {
        std::vector<HistoryExport::Format> formats;
        bool darwinCore;
        std::vector<std::string> features;
        const char* says;
    } cases[] = {
        {{HistoryExport::Format::Matrix}, false, {"Sex"}, "matrix carries no groups"},
        {{HistoryExport::Format::Mark}, false, {"Sex", "Age"}, "MARK groups by one feature"},
        {{}, true, {"Sex"}, "Darwin Core occurrences carry no groups"},
        {{HistoryExport::Format::Mark, HistoryExport::Format::RMark}, false, {"Sex"}, ""},
        {{HistoryExport::Format::RMark}, false, {"Sex", "Age"}, ""},
        {{HistoryExport::Format::Matrix}, true, {}, ""},
    };
    for (const auto& c : cases) {
        StudyExport::Choice asked;
        asked.formats = c.formats;
        asked.darwinCore = c.darwinCore;
        asked.features = c.features;
        const QString refusal = StudyExport::refusal(asked);
        SCOPED_TRACE(c.says);
        EXPECT_EQ(refusal.isEmpty(), std::string(c.says).empty()) << refusal.toStdString();
        EXPECT_TRUE(refusal.contains(c.says)) << refusal.toStdString();
    }
}
