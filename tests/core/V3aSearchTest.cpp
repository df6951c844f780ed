#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SyntheticIndividuals.h"
#include "TestUtils.h"
#include "core/V3aFixture.h"
#include "spot/Compare.h"
#include "spot/V3a.h"
#include "storage/UnreadableSamples.h"

using testutils::readFile;
using testutils::StreamCapture;
using testutils::writeFile;
using v3atest::Project;
constexpr auto entry = testutils::resultsListEntry;

namespace {

std::string le32(std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    return {char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff), char(u >> 24)};
}

std::vector<std::string> items(const StringList& list)
{
    std::vector<std::string> out;
    for (int k = 0; k < list.cnt; ++k)
        out.push_back(list.getNode(k));
    return out;
}

} // namespace

TEST(V3aSearch, SingleSearchWritesItsResultsListIntoTheNewDatedFolder)
{
    Project p;
    V3a& e = *p.engine;
    const auto a = p.individual();
    const auto b = p.individual();
    p.fileDirectly(a, "Ind1", "Ind1_1");
    p.fileDirectly(a, "Ind1", "Ind1_2");
    p.fileDirectly(b, "Ind2", "Ind2_1");
    p.annotate(p.photo("K7.jpg"), p.captureOf(a));
    {
        StreamCapture quiet;
        ASSERT_EQ(e.Save("", false), 1);
    }
    StreamCapture out;
    e.UpdateDataBase();
    EXPECT_EQ(items(e.repositorySamples),
              (std::vector<std::string>{p.repository() + "Ind1/Ind1_1.fgp",
                                        p.repository() + "Ind1/Ind1_2.fgp",
                                        p.repository() + "Ind2/Ind2_1.fgp"}));
    e.OpenDatedFolder();
    EXPECT_TRUE(e.Search2(e.sampleFolder + e.fp->getName() + ".fgp", true));
    EXPECT_FALSE(e.compare);
    e.RefreshResultsLists();
    EXPECT_EQ(items(e.resultsLists), std::vector<std::string>{e.files.datedLogsPath + "K7.scl"});
    EXPECT_EQ(readFile(e.files.datedLogsPath + "K7.txt")
                  .rfind("Resultado de: K7\n0. " + p.repository() + "Ind1/", 0),
              0u);
    EXPECT_NE(out.text().find("Empieza Search2 con una BBDD de 3 ficheros."), std::string::npos);

    // Review: the capture comes back from the captures folder, the best candidate first.
    std::string list;
    ASSERT_TRUE(e.resultsLists.extract_first(list));
    StreamCapture review;
    ASSERT_TRUE(e.ReadResults(list));
    EXPECT_EQ(e.currentCandidate, -1);
    EXPECT_EQ(e.fp->getName(), "K7");
    EXPECT_EQ(e.fp->npoints, int((readFile(p.captures() + "K7.fgp").size() - 52) / 32));
    EXPECT_EQ(e.imagePath, p.captures() + "K7.jpg");
    EXPECT_EQ(e.sampleFolder, p.captures());
    ASSERT_GE(e.ncandidates, 1);
    EXPECT_EQ(e.candidateNames.cnt, e.ncandidates);
    e.nextCandidate();
    EXPECT_EQ(e.currentCandidate, 0);
    EXPECT_EQ(e.candidateImage.rfind(p.repository() + "Ind1/Ind1_", 0), 0u);
    EXPECT_EQ(e.candidateImage.substr(e.candidateImage.size() - 4), ".jpg");
    EXPECT_EQ(e.candidates[0].id, 0);
    EXPECT_EQ(e.candidates[0].name, FilesManager::getBaseName(e.candidateImage));
}

TEST(V3aSearch, CandidateNavigationStopsAtBothEnds)
{
    Project p;
    V3a& e = *p.engine;
    const std::string r = p.repository();
    for (const char* individual : {"Ind1", "Ind2", "Ind3"})
        FilesManager::createFolder(r, individual);
    const std::string list = p.temp.file("K7.scl");
    writeFile(list, le32(3) + entry(r + "Ind1/Ind1_2.fgp", 0.5) + entry(r + "Ind2/K2.fgp", 1.5) +
                        entry(r + "Ind3/K3.fgp", 2.5));
    StreamCapture out;
    ASSERT_TRUE(e.ReadResults(list));
    for (int k = 0; k < 3; ++k) {
        e.nextCandidate();
        EXPECT_EQ(e.currentCandidate, k);
    }
    e.nextCandidate();
    EXPECT_EQ(e.currentCandidate, 2);
    EXPECT_EQ(e.candidateImage, r + "Ind3/K3.jpg");
    e.SetCandidate(3);
    EXPECT_EQ(e.currentCandidate, 2);
    e.SetCandidate(0);
    EXPECT_EQ(e.currentCandidate, 0);
    EXPECT_EQ(e.candidateImage, r + "Ind1/Ind1_2.jpg");
    const std::string text = out.text();
    EXPECT_NE(text.find("Se ha alcanzado el último candidato"), std::string::npos);
    EXPECT_NE(text.find("Error V3a::SetCandidate. Candidato 3 no encontrado"), std::string::npos);
    // Candidates whose samples cannot be read stay default records with their scores.
    EXPECT_EQ(e.candidates[1].npoints, 0);
    EXPECT_EQ(e.candidates[1].score, 1.5);
    EXPECT_EQ(e.candidateNames.getNode(1), r + "Ind2/K2.fgp");
}

// Results lists that lie about their size load what they hold, never more than the file holds.
TEST(V3aSearch, BrokenResultsListsLoadWhatIsThere)
{
    Project p;
    V3a& e = *p.engine;
    const std::string r = p.repository();
    FilesManager::createFolder(r, "Ind1");
    FilesManager::createFolder(r, "Ind2");
    const std::string one = entry(r + "Ind1/A.fgp", 1.0);
    const std::string two = entry(r + "Ind2/B.fgp", 2.0);
    struct Case
    {
        const char* what;
        std::string bytes;
        int candidates;
        double firstScore;
    };
    const Case cases[] = {
        {"empty file", "", 0, 1.0},
        {"count only", le32(0), 0, 1.0},
        {"count cut short", le32(2).substr(0, 3), 0, 1.0},
        {"announces more than it holds", le32(5) + one + two, 2, 1.0},
        {"announces the most there can be", le32(0x7fffffff) + one, 1, 1.0},
        {"announces fewer than it holds", le32(1) + one + two, 1, 1.0},
        {"negative count", le32(-3) + one, 0, 1.0},
        {"second entry cut in its name", le32(2) + one + two.substr(0, 10), 1, 1.0},
        {"second entry cut in its score", le32(2) + one + two.substr(0, two.size() - 1), 1, 1.0},
        {"name length past the end", le32(2) + one + le32(0x7ffffff0) + "xx", 1, 1.0},
        {"negative name length", le32(2) + le32(-5) + std::string(20, 'x'), 0, 1.0},
        {"empty name", le32(1) + entry("", 3.0), 0, 1.0},
        {"first entry outside the repository",
         le32(2) + entry("/p/repositorio/Ind1/A.fgp", 3.0) + two, 1, 2.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string list = p.temp.file("K" + std::to_string(++n) + ".scl");
        writeFile(list, c.bytes);
        StreamCapture out;
        EXPECT_TRUE(e.ReadResults(list));
        EXPECT_EQ(e.ncandidates, c.candidates);
        EXPECT_EQ(e.candidateNames.cnt, c.candidates);
        EXPECT_EQ(static_cast<int>(e.candidates.size()), c.candidates);
        e.nextCandidate();
        EXPECT_EQ(e.currentCandidate, c.candidates > 0 ? 0 : -1);
        if (c.candidates > 0) {
            EXPECT_EQ(e.candidates[0].score, c.firstScore);
        }
    }
}

TEST(V3aSearch, AResultsListThatCannotBeOpenedKeepsThePreviousReview)
{
    Project p;
    V3a& e = *p.engine;
    const std::string list = p.temp.file("K7.scl");
    FilesManager::createFolder(p.repository(), "Ind1");
    writeFile(list, le32(1) + entry(p.repository() + "Ind1/A.fgp", 1.0));
    StreamCapture out;
    ASSERT_TRUE(e.ReadResults(list));
    e.nextCandidate();
    EXPECT_FALSE(e.ReadResults(p.temp.file("missing.scl")));
    EXPECT_EQ(e.ncandidates, 1);
    EXPECT_EQ(e.currentCandidate, 0);
    EXPECT_EQ(e.imagePath, p.captures() + "K7.jpg");
    EXPECT_NE(out.text().find("Error V3a::ReadResults al abrir el fichero de resultados "),
              std::string::npos);
}

TEST(V3aSearch, AnEmptyRepositoryGivesAnEmptyResultsList)
{
    Project p;
    V3a& e = *p.engine;
    p.annotate(p.photo("K7.jpg"), p.captureOf(p.individual()));
    StreamCapture out;
    ASSERT_EQ(e.Save("", false), 1);
    e.UpdateDataBase();
    e.OpenDatedFolder();
    e.Search2(e.sampleFolder + "K7.fgp", true);
    EXPECT_EQ(readFile(e.files.datedLogsPath + "K7.scl"), le32(0));
    EXPECT_NE(out.text().find("Error V3a::Search: DDBB VACIO al intentar realizar una búsqueda"),
              std::string::npos);
    e.RefreshResultsLists();
    std::string list;
    e.resultsLists.extract_first(list);
    StreamCapture review;
    e.ReadResults(list);
    e.nextCandidate();
    EXPECT_EQ(e.ncandidates, 0);
    EXPECT_EQ(e.currentCandidate, -1);
    EXPECT_NE(review.text().find("Se ha alcanzado el último candidato"), std::string::npos);
}

// A batch loads the repository once; every results list must still be the one a search of that
// capture alone writes. A repository sample that cannot be read is left out either way.
TEST(V3aSearch, BatchWithTheRepositoryLoadedOnceWritesTheSameResultsLists)
{
    Project p;
    V3a& e = *p.engine;
    synthetic::Random rnd(4242);
    const auto target = synthetic::makeIndividual(rnd);
    synthetic::writeRepository(p.repository(), rnd, target, 3, 40);
    writeFile(p.repository() + "Ind7/broken.fgp", "too short");
    const char* const names[] = {"C1", "C2", "C3"};
    {
        StreamCapture quiet;
        synthetic::makeCapture(target, rnd, synthetic::CaptureNoise(), "C1")
            .SaveToFile(p.captures());
        synthetic::makeCapture(synthetic::makeIndividual(rnd), rnd, synthetic::CaptureNoise(), "C2")
            .SaveToFile(p.captures());
        synthetic::makeCapture(target, rnd, synthetic::CaptureNoise(), "C3")
            .SaveToFile(p.captures());
    }

    StreamCapture out;
    e.UpdateDataBase();
    ASSERT_EQ(e.repositorySamples.cnt, 44);
    e.OpenDatedFolder();
    std::vector<std::string> alone;
    const std::vector<std::string> broken{p.repository() + "Ind7/broken.fgp"};
    for (const char* name : names) {
        e.Search2(p.captures() + name + ".fgp", true);
        alone.push_back(readFile(e.files.datedLogsPath + name + ".scl"));
        alone.push_back(readFile(e.files.datedLogsPath + name + ".txt"));
        FilesManager::BorrarArchivo(e.files.datedLogsPath + name + ".scl");
        // Each search says what it could not read, once.
        EXPECT_EQ(e.UnreadableSamples(), broken);
    }

    e.BeginBatchSearch();
    ASSERT_TRUE(e.compare);
    EXPECT_EQ(e.compare->nfpa, 43);
    std::vector<std::string> batch;
    for (const char* name : names) {
        e.Search2(p.captures() + name + ".fgp", true);
        batch.push_back(readFile(e.files.datedLogsPath + name + ".scl"));
        batch.push_back(readFile(e.files.datedLogsPath + name + ".txt"));
    }
    e.EndBatchSearch();
    EXPECT_FALSE(e.compare);
    EXPECT_EQ(e.UnreadableSamples(), broken);

    EXPECT_EQ(batch, alone);
    EXPECT_GT(alone[0].size(), 4u);
    // The first capture is of the target individual, which ranks first.
    EXPECT_NE(alone[1].find("0. " + p.repository() + "Target/"), std::string::npos);
}

// Once the sample is put right, the next search reads it: nothing is reported from before.
TEST(V3aSearch, UnreadableSamplesAreThoseOfTheLastSearch)
{
    Project p;
    V3a& e = *p.engine;
    const auto a = p.individual();
    p.fileDirectly(a, "Ind1", "Ind1_1");
    p.fileDirectly(a, "Ind2", "Ind2_1");
    const std::string damaged = p.repository() + "Ind2/Ind2_1.fgp";
    const std::string good = readFile(damaged);
    ASSERT_TRUE(writeFile(damaged, good.substr(0, 60)));
    {
        StreamCapture quiet;
        p.captureOf(a).SaveToFile(p.captures());
    }
    StreamCapture quiet;
    e.UpdateDataBase();
    e.OpenDatedFolder();
    e.Search2(p.captures() + "unused.fgp", true);
    EXPECT_EQ(e.UnreadableSamples(), std::vector<std::string>{damaged});
    ASSERT_TRUE(writeFile(damaged, good));
    e.BeginBatchSearch();
    e.Search2(p.captures() + "unused.fgp", true);
    e.EndBatchSearch();
    EXPECT_TRUE(e.UnreadableSamples().empty());
    ASSERT_TRUE(writeFile(damaged, good.substr(0, 60)));
    e.Search2(p.captures() + "unused.fgp", true);
    EXPECT_EQ(e.UnreadableSamples(), std::vector<std::string>{damaged});
    e.Search2(p.captures() + "unused.fgp", true);
    EXPECT_EQ(e.UnreadableSamples().size(), 1u);
}

// The user's words for them: a few named by their place in the repository, the rest counted.
TEST(UnreadableSamples, NamesAFewAndCountsTheRest)
{
    EXPECT_EQ(UnreadableSamples::describe({}), "");
    EXPECT_EQ(UnreadableSamples::describe({"Ind3/S1.fgp"}),
              "1 sample of the repository could not be read: Ind3/S1.fgp");
    EXPECT_EQ(UnreadableSamples::describe({"Ind3/S1.fgp", "Ind7/S2.fgp"}),
              "2 samples of the repository could not be read: Ind3/S1.fgp, Ind7/S2.fgp");
    EXPECT_EQ(UnreadableSamples::describe({"a", "b", "c", "d", "e", "f", "g"}),
              "7 samples of the repository could not be read: a, b, c, d, e and 2 more");
    EXPECT_EQ(UnreadableSamples::label("/p/repositorio/", "/p/repositorio/Ind3/S1.fgp"),
              "Ind3/S1.fgp");
    EXPECT_EQ(UnreadableSamples::label("/p/repositorio", "/p/repositorio/Ind3/S1_pr.jpg"),
              "Ind3/S1_pr.jpg");
    EXPECT_EQ(UnreadableSamples::label("/p/repositorio/", "/q/Ind3/S1.fgp"), "/q/Ind3/S1.fgp");
}

// A search asked to stop ends without a results list for its capture; the next one runs whole.
TEST(V3aSearch, AStoppedSearchLeavesNoResultsList)
{
    Project p;
    V3a& e = *p.engine;
    const auto a = p.individual();
    p.fileDirectly(a, "Ind1", "Ind1_1");
    p.annotate(p.photo("K7.jpg"), p.captureOf(a));
    StreamCapture quiet;
    ASSERT_EQ(e.Save("", false), 1);
    e.UpdateDataBase();
    e.OpenDatedFolder();
    const std::string capture = e.sampleFolder + e.fp->getName() + ".fgp";
    e.progress.requestStop();
    EXPECT_FALSE(e.Search2(capture, true));
    e.RefreshResultsLists();
    EXPECT_EQ(e.resultsLists.cnt, 0);
    EXPECT_FALSE(p.exists(e.files.datedLogsPath + "K7.txt"));

    e.progress.reset();
    EXPECT_TRUE(e.Search2(capture, true));
    e.RefreshResultsLists();
    EXPECT_EQ(e.resultsLists.cnt, 1);
}
