// A capture is compared only with samples of its own side (or of a side not told), and with
// those the user's filter lets through, whichever method searches; a project without sightings
// searches as it always did.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "project/ProjectEngine.h"
#include "project/RepositorySelfSearch.h"
#include "storage/SearchFilter.h"
#include "storage/SightingFile.h"

namespace {

using Code = ProjectEngine::Code;
using Method = ProjectEngine::Method;
using Side = SightingFile::Side;

ProjectEngine::Annotation flank(Method method)
{
    if (method == Method::Template)
        return {{{330, 420}, {720, 420}}, {}};
    return {{{320, 285}, {690, 270}, {475, 420}},
            {{365, 292},
             {380, 281},
             {417, 284},
             {448, 307},
             {495, 307},
             {525, 305},
             {550, 290},
             {590, 318},
             {632, 310},
             {643, 337},
             {610, 345},
             {533, 346},
             {494, 340},
             {479, 328}}};
}

SightingFile::Sighting sighting(Side side, const std::string& site = {}, int quality = 0)
{
    SightingFile::Sighting s;
    s.side = side;
    s.site = site;
    s.quality = quality;
    return s;
}

class SideSearch : public ::testing::TestWithParam<Method>
{
protected:
    void SetUp() override
    {
        photo = testutils::readFile(PHOTOS_DIR "/cheetah.jpg");
        ASSERT_FALSE(photo.empty());
        project = ProjectEngine::create(temp.file("Lagoon"), GetParam());
        ASSERT_TRUE(project);
    }

    // A capture of the cheetah's flank named name, its photograph taken on date (EXIF).
    void capture(const std::string& name, const SightingFile::Sighting& details,
                 const std::string& date = "2024:05:01 10:00:00")
    {
        testutils::ExifJpegOptions exif;
        exif.date = date;
        const std::string path = temp.file(name + ".jpg");
        ASSERT_TRUE(testutils::writeFile(path, testutils::makeExifJpeg(exif, photo)));
        testutils::StreamCapture quiet;
        const ProjectEngine::Outcome saved =
            project->annotate(path, flank(GetParam()), name, details);
        ASSERT_EQ(saved.code, Code::Done) << saved.message;
    }

    // A new individual of one sample, filed as the window files it.
    void individual(const std::string& name, const SightingFile::Sighting& details,
                    const std::string& date = "2024:05:01 10:00:00")
    {
        capture(name + "_1", details, date);
        testutils::StreamCapture quiet;
        if (project->repositorySamplePaths().cnt == 0) {
            ASSERT_TRUE(project->fileFirst(name + "_1", name).ok());
            return;
        }
        ASSERT_TRUE(project->search({name + "_1"}).ok());
        const ProjectEngine::Outcome filed = project->file(listOf(name + "_1"), "", name);
        ASSERT_TRUE(filed.ok()) << filed.message;
    }

    // The individuals among the candidates of capture's list.
    std::set<std::string> individualsIn(const std::string& capture) const
    {
        std::set<std::string> found;
        const auto list = project->candidates(listOf(capture));
        EXPECT_TRUE(list) << capture;
        for (const ProjectEngine::Candidate& c :
             list.value_or(std::vector<ProjectEngine::Candidate>{}))
            found.insert(c.individual);
        return found;
    }

    std::string listOf(const std::string& capture) const
    {
        return project->files().datedLogsPath + capture + ".scl";
    }

    // The individuals among the candidates of capture, searched now.
    std::set<std::string> candidatesOf(const std::string& capture)
    {
        testutils::StreamCapture quiet;
        const ProjectEngine::Outcome searched = project->search({capture});
        EXPECT_TRUE(searched.ok()) << searched.message;
        return individualsIn(capture);
    }

    testutils::TempFolder temp;
    std::string photo;
    std::unique_ptr<ProjectEngine> project;
};

TEST_P(SideSearch, AFlankIsComparedWithItsOwnSideAndWithSidesNotTold)
{
    individual("LeftOnly", sighting(Side::Left));
    individual("RightOnly", sighting(Side::Right));
    individual("Unsided", sighting(Side::Unknown));

    capture("r", sighting(Side::Right));
    capture("l", sighting(Side::Left));
    capture("u", sighting(Side::Unknown));
    using Set = std::set<std::string>;
    // The left individual is the very same pattern, yet a right flank never ranks it.
    EXPECT_EQ(candidatesOf("r"), (Set{"RightOnly", "Unsided"}));
    EXPECT_EQ(candidatesOf("l"), (Set{"LeftOnly", "Unsided"}));
    EXPECT_EQ(candidatesOf("u"), (Set{"LeftOnly", "RightOnly", "Unsided"}));

    // A batch of both sides: each capture against its own side.
    testutils::StreamCapture quiet;
    ASSERT_TRUE(project->search({"l", "r", "u"}).ok());
    EXPECT_EQ(individualsIn("r"), (Set{"RightOnly", "Unsided"}));
    EXPECT_EQ(individualsIn("l"), (Set{"LeftOnly", "Unsided"}));
    EXPECT_EQ(individualsIn("u"), (Set{"LeftOnly", "RightOnly", "Unsided"}));
}

TEST_P(SideSearch, TheFilterChoosesBySiteDateSideAndQuality)
{
    individual("Ridge3", sighting(Side::Left, "Ridge", 3), "2024:03:10 08:00:00");
    individual("Ridge1", sighting(Side::Right, "Ridge", 1), "2024:06:20 08:00:00");
    individual("Camp2", sighting(Side::Left, "Camp", 2), "2024:06:01 08:00:00");
    individual("Bare", sighting(Side::Unknown), "2023:12:31 23:59:59");
    capture("u", sighting(Side::Unknown));

    using Set = std::set<std::string>;
    struct Row
    {
        const char* what;
        SearchFilter::Criteria criteria;
        Set expected;
    };
    const auto criteria = [](std::string site, std::string from, std::string to,
                             std::optional<Side> side, int quality) {
        SearchFilter::Criteria c;
        c.site = std::move(site);
        c.from = std::move(from);
        c.to = std::move(to);
        c.side = side;
        c.quality = quality;
        return c;
    };
    const std::vector<Row> rows = {
        {"nothing asked", {}, {"Ridge3", "Ridge1", "Camp2", "Bare"}},
        {"site", criteria("Ridge", "", "", {}, 0), {"Ridge3", "Ridge1"}},
        {"dates, both days included",
         criteria("", "2024-03-10", "2024-06-01", {}, 0),
         {"Ridge3", "Camp2"}},
        {"from only", criteria("", "2024-06-02", "", {}, 0), {"Ridge1"}},
        {"to only", criteria("", "", "2023-12-31", {}, 0), {"Bare"}},
        {"side: unknown sides do not pass",
         criteria("", "", "", Side::Left, 0),
         {"Ridge3", "Camp2"}},
        {"quality at least", criteria("", "", "", {}, 2), {"Ridge3", "Camp2"}},
        {"all at once", criteria("Ridge", "2024-01-01", "2024-12-31", Side::Right, 1), {"Ridge1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const SearchFilter filter(row.criteria);
        project->setSearchFilter(filter);
        EXPECT_EQ(candidatesOf("u"), row.expected);
        EXPECT_EQ(project->filteredSamplePaths(filter).cnt, static_cast<int>(row.expected.size()));
    }

    // The filter and the side together: a right flank among the samples of the Ridge.
    project->setSearchFilter(SearchFilter(criteria("Ridge", "", "", {}, 0)));
    capture("r", sighting(Side::Right));
    EXPECT_EQ(candidatesOf("r"), (Set{"Ridge1"}));
}

// Without any sighting the lists are those of the whole repository, byte for byte; so are they
// when every sample and capture tells one same side.
TEST_P(SideSearch, WithoutSightingsTheListsAreThoseOfTheWholeRepository)
{
    for (const char* name : {"Kibo", "Tau", "Zuri"})
        individual(name, sighting(Side::Unknown));
    capture("q", sighting(Side::Unknown));
    capture("p", sighting(Side::Unknown));
    testutils::StreamCapture quiet;
    ASSERT_TRUE(project->search({"p", "q"}).ok());
    const std::string before = testutils::readFile(listOf("q"));
    const std::string beforeBatch = testutils::readFile(listOf("p"));
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(project->search({"q"}).ok());
    EXPECT_EQ(testutils::readFile(listOf("q")), before);

    // The whole repository, as the lists name it, in every list.
    const StringList samples = project->repositorySamplePaths();
    const std::string names = testutils::readFile(listOf("q"));
    for (const StringNode* node = samples.first; node != nullptr; node = node->next)
        EXPECT_NE(names.find(node->item), std::string::npos) << node->item;

    const SightingFile::Sighting left = sighting(Side::Left);
    for (const StringNode* node = samples.first; node != nullptr; node = node->next) {
        const std::string suffix =
            GetParam() == Method::Template ? project->files().patternSuffix : std::string();
        ASSERT_TRUE(SightingFile::write(SearchFilter::sightingPathOf(node->item, suffix), left));
    }
    for (const char* name : {"p", "q"})
        ASSERT_TRUE(
            SightingFile::write(SightingFile::pathFor(project->files().capturesPath, name), left));
    ASSERT_TRUE(project->search({"p", "q"}).ok());
    EXPECT_EQ(testutils::readFile(listOf("q")), before);
    EXPECT_EQ(testutils::readFile(listOf("p")), beforeBatch);
}

// check and evaluate: a sample is only searched among the samples of a side its own can match.
TEST_P(SideSearch, TheRepositorySearchedAgainstItselfKeepsToEachSide)
{
    individual("Kibo", sighting(Side::Left));
    // Kibo's right flank, which no search of it offers Kibo for: found to be Kibo's later.
    individual("KiboRight", sighting(Side::Right));
    {
        testutils::StreamCapture quiet;
        const ProjectEngine::Outcome merged = project->mergeIndividuals("KiboRight", "Kibo");
        ASSERT_TRUE(merged.ok()) << merged.message;
    }
    individual("Tau", sighting(Side::Left));
    capture("t2", sighting(Side::Left));
    {
        testutils::StreamCapture quiet;
        ASSERT_TRUE(project->search({"t2"}).ok());
        ASSERT_TRUE(project->file(listOf("t2"), "Tau", "").ok());
    }
    individual("Zuri", sighting(Side::Right));

    testutils::StreamCapture quiet;
    const std::unique_ptr<RepositorySelfSearch> self = project->selfSearch(1);
    EXPECT_EQ(self->individualCount(), 3);
    const RepositorySelfSearch::Result result = self->run();
    ASSERT_TRUE(result.failure.empty()) << result.failure;
    // Kibo's two flanks cannot find each other: only Tau's two left flanks are searched.
    ASSERT_EQ(result.wanted, 2u);
    ASSERT_EQ(result.queries.size(), 2u);
    for (const LabelledSet::Query& query : result.queries) {
        EXPECT_EQ(query.individual, "Tau");
        std::set<std::string> ranked;
        for (const LabelledSet::Candidate& c : query.ranking)
            ranked.insert(c.individual);
        // Kibo's left flank, never Zuri, who is only seen from the right.
        EXPECT_EQ(ranked, (std::set<std::string>{"Tau", "Kibo"}));
        EXPECT_GT(query.ownRank, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(BothMethods, SideSearch, ::testing::Values(Method::Spot, Method::Template),
                         [](const ::testing::TestParamInfo<Method>& info) {
                             return ProjectEngine::methodName(info.param);
                         });

} // namespace
