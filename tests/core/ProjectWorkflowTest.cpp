// The road of one capture through the one interface both front ends use, for both methods:
// the same steps, the same outcome codes, the candidates as values.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "project/CaptureDocument.h"
#include "project/ProjectEngine.h"
#include "project/RepositorySelfSearch.h"

namespace {

using Code = ProjectEngine::Code;
using Method = ProjectEngine::Method;

// The cheetah's flank (pixels of cheetah.jpg): shoulder, hip and belly, then its spots; the
// template method takes the first two as its left and right references.
ProjectEngine::Annotation flank(Method method)
{
    if (method == Method::Template)
        return {{{330, 420}, {720, 420}}, {}};
    return {{{320, 285}, {690, 270}, {475, 420}},
            {{365, 292}, {380, 281}, {417, 284}, {448, 307}, {495, 307}, {525, 305}, {550, 290},
             {590, 318}, {632, 310}, {643, 337}, {610, 345}, {533, 346}, {494, 340}, {479, 328}}};
}

class ProjectWorkflow : public ::testing::TestWithParam<Method>
{
protected:
    void SetUp() override
    {
        const std::string photo = testutils::readFile(PHOTOS_DIR "/cheetah.jpg");
        ASSERT_FALSE(photo.empty());
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            ASSERT_TRUE(testutils::writeFile(temp.file(name), photo));
        project = ProjectEngine::create(temp.file("Lagoon"), GetParam());
        ASSERT_TRUE(project);
    }

    std::string listOf(const std::string& capture) const
    {
        return project->files().datedLogsPath + capture + ".scl";
    }

    testutils::TempFolder temp;
    std::unique_ptr<ProjectEngine> project;
};

TEST_P(ProjectWorkflow, AnnotateSearchReviewAndFileWithTheSameCodes)
{
    EXPECT_EQ(project->method(), GetParam());
    EXPECT_FALSE(project->readOnly());
    EXPECT_TRUE(project->captures().empty());

    // Save and its refusals.
    ProjectEngine::Outcome saved = project->annotate(temp.file("a.jpg"), flank(GetParam()), "");
    ASSERT_EQ(saved.code, Code::Done) << saved.message;
    EXPECT_EQ(saved.message, "a");
    EXPECT_EQ(project->annotate(temp.file("a.jpg"), flank(GetParam()), "").code, Code::NameTaken);
    ProjectEngine::Annotation oneReference = flank(GetParam());
    oneReference.references.resize(1);
    oneReference.spots.clear();
    EXPECT_EQ(project->annotate(temp.file("c.jpg"), oneReference, "").code,
              Code::MissingReferences);
    EXPECT_EQ(project->annotate(temp.file("missing.jpg"), flank(GetParam()), "").code,
              Code::Unreadable);
    EXPECT_EQ(project->captures(), std::vector<std::string>{"a"});

    // Into the empty repository as its first individual.
    const ProjectEngine::Outcome first = project->fileFirst("a", "Kibo");
    ASSERT_EQ(first.code, Code::Done) << first.message;
    EXPECT_EQ(project->repositorySamplePaths().cnt, 1);

    // The next capture searched: its candidates arrive as values.
    ASSERT_TRUE(project->annotate(temp.file("b.jpg"), flank(GetParam()), "").ok());
    const ProjectEngine::Outcome searched = project->search({"b"});
    ASSERT_EQ(searched.code, Code::Done) << searched.message;
    const auto candidates = project->candidates(listOf("b"));
    ASSERT_TRUE(candidates);
    ASSERT_EQ(candidates->size(), 1u);
    const ProjectEngine::Candidate& best = candidates->front();
    EXPECT_EQ(best.rank, 1);
    EXPECT_EQ(best.individual, "Kibo");
    EXPECT_EQ(best.sample, "a");
    EXPECT_TRUE(FilesManager::fileExists(best.photograph)) << best.photograph;
    EXPECT_FALSE(project->candidates(listOf("nothing")));

    // Filing and its refusals.
    EXPECT_EQ(project->file(listOf("b"), "Nobody", "").code, Code::NotACandidate);
    EXPECT_EQ(project->file(listOf("b"), "", "Kibo").code, Code::NameTaken);
    const ProjectEngine::Outcome filed = project->file(listOf("b"), "Kibo", "");
    ASSERT_EQ(filed.code, Code::Done) << filed.message;
    EXPECT_TRUE(project->captures().empty());
    EXPECT_EQ(project->repositorySamplePaths().cnt, 2);
    project->rebuildCaptureHistories();
    const std::string chains =
        testutils::readFile(project->files().root + "/results/logs/Chains.csv");
    EXPECT_NE(chains.find("Kibo"), std::string::npos) << chains;

    // The repository searched against itself finds each sample's own individual first.
    const std::unique_ptr<RepositorySelfSearch> self = project->selfSearch(1);
    EXPECT_EQ(self->individualCount(), 1);
    const RepositorySelfSearch::Result result = self->run();
    EXPECT_TRUE(result.failure.empty()) << result.failure;
    EXPECT_EQ(result.wanted, 2u);
    ASSERT_EQ(result.queries.size(), 2u);
    for (const LabelledSet::Query& query : result.queries)
        EXPECT_EQ(query.ownRank, 1) << query.sample;
    EXPECT_EQ(result.lowerIsBetter, GetParam() == Method::Spot);
}

TEST_P(ProjectWorkflow, AStoppedSearchSaysSoAndTheProjectOpensAgain)
{
    ASSERT_TRUE(project->annotate(temp.file("a.jpg"), flank(GetParam()), "").ok());
    ASSERT_TRUE(project->fileFirst("a", "Kibo").ok());
    ASSERT_TRUE(project->annotate(temp.file("b.jpg"), flank(GetParam()), "").ok());
    project->progress().requestStop();
    EXPECT_EQ(project->search({"b"}).code, Code::Stopped);
    project->progress().reset();

    const std::string root = project->files().root;
    project.reset();
    std::string why;
    project = ProjectEngine::open(root, why);
    ASSERT_TRUE(project) << why;
    EXPECT_EQ(project->method(), GetParam());
    EXPECT_EQ(project->captures(), std::vector<std::string>{"b"});
    EXPECT_EQ(project->search({"b"}).code, Code::Done);
}

INSTANTIATE_TEST_SUITE_P(BothMethods, ProjectWorkflow,
                         ::testing::Values(Method::Spot, Method::Template),
                         [](const ::testing::TestParamInfo<Method>& info) {
                             return ProjectEngine::methodName(info.param);
                         });

} // namespace

namespace {

// The window's points live in its engine too: edits made there first are recorded without being
// made again, edits made here and every undo and redo are handed over, and proposals travel
// with the points.
TEST(CaptureDocument, EditsMadeElsewhereAndHandedOver)
{
    CaptureDocument document("photo.jpg", 3);
    std::vector<CaptureDocument::State> handed;
    document.setApplier([&handed](const CaptureDocument::State& s) { handed.push_back(s); });

    CaptureDocument::State clicked;
    clicked.points.references = {{1, 1}, {9, 1}, {5, 9}};
    document.recordDone(clicked, QStringLiteral("Edit Points"));
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(document.points().references.size(), 3u);

    CaptureDocument::State proposed = clicked;
    proposed.proposals = {{4, 4}, {6, 6}};
    document.apply(proposed, QStringLiteral("Propose Spots"));
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed.back().proposals.size(), 2u);

    CaptureDocument::State accepted = clicked;
    accepted.points.spots = proposed.proposals;
    document.apply(accepted, QStringLiteral("Accept Proposals"));
    EXPECT_TRUE(document.proposals().empty());
    EXPECT_EQ(document.points().spots.size(), 2u);

    // One undo brings the proposals back and takes the spots away, as one step.
    document.history().undo();
    EXPECT_EQ(handed.back().proposals.size(), 2u);
    EXPECT_TRUE(handed.back().points.spots.empty());
    document.history().undo();
    document.history().undo();
    EXPECT_TRUE(handed.back().points.references.empty());
    document.history().redo();
    EXPECT_EQ(handed.back().points.references.size(), 3u);

    // A reference taken away keeps its place, and the next click fills that place first.
    CaptureDocument::State gap = clicked;
    gap.points.references[0] = CaptureDocument::unplaced();
    document.follow(gap);
    EXPECT_FALSE(document.history().canUndo());
    EXPECT_FALSE(CaptureDocument::isPlaced(document.points().references[0]));
    ASSERT_TRUE(document.addPoint({2, 2}));
    EXPECT_EQ(document.points().references[0].x, 2.0);
    EXPECT_TRUE(document.points().spots.empty());

    document.reset("other.jpg");
    EXPECT_EQ(document.photograph(), "other.jpg");
    EXPECT_TRUE(document.points().references.empty());
    EXPECT_FALSE(document.isModified());
}

TEST(CaptureDocument, ClicksUndoRedoAndSavedState)
{
    struct Case
    {
        int references;
        int clicks;
        std::size_t spotsTaken;
    };
    // Spot patterns take three references then spots; templates two references and nothing else.
    for (const Case& c : {Case{3, 5, 2}, Case{2, 4, 0}}) {
        CaptureDocument document("photo.jpg", c.references);
        EXPECT_FALSE(document.isModified());
        int taken = 0;
        for (int k = 0; k < c.clicks; ++k)
            taken += document.addPoint({10.0 * k, 5.5}) ? 1 : 0;
        EXPECT_EQ(document.points().references.size(), static_cast<std::size_t>(c.references));
        EXPECT_EQ(document.points().spots.size(), c.spotsTaken);
        EXPECT_EQ(taken, c.references + static_cast<int>(c.spotsTaken));
        EXPECT_TRUE(document.isModified());

        // The nearest point within reach goes; one out of reach stays.
        EXPECT_FALSE(document.removeNear({1000, 1000}, 10));
        ASSERT_TRUE(document.removeNear({11, 6}, 10));
        const auto second = [&document] {
            const std::vector<ProjectEngine::Point>& refs = document.points().references;
            return refs.size() > 1 ? refs[1].x : -1.0;
        };
        EXPECT_EQ(document.points().references.size(),
                  static_cast<std::size_t>(c.references - 1));
        EXPECT_EQ(second(), c.references == 3 ? 20.0 : -1.0);
        document.history().undo();
        EXPECT_EQ(second(), 10.0);
        document.history().redo();
        EXPECT_EQ(second(), c.references == 3 ? 20.0 : -1.0);

        document.markSaved();
        EXPECT_FALSE(document.isModified());
        document.history().undo();
        EXPECT_TRUE(document.isModified());
    }
}

TEST_P(ProjectWorkflow, SavingADocumentLeavesItUnmodified)
{
    CaptureDocument document(temp.file("a.jpg"), ProjectEngine::referencesOf(GetParam()));
    document.replacePoints(flank(GetParam()), "Points file");
    ASSERT_TRUE(document.isModified());
    const ProjectEngine::Outcome saved = project->save(document, "first");
    ASSERT_EQ(saved.code, Code::Done) << saved.message;
    EXPECT_FALSE(document.isModified());
    EXPECT_EQ(project->captures(), std::vector<std::string>{"first"});
    // A refused save leaves it modified.
    CaptureDocument again(temp.file("a.jpg"), ProjectEngine::referencesOf(GetParam()));
    again.replacePoints(flank(GetParam()), "Points file");
    EXPECT_EQ(project->save(again, "first").code, Code::NameTaken);
    EXPECT_TRUE(again.isModified());
}

} // namespace
