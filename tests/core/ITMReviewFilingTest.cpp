#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "core/TemplateFixture.h"
#include "storage/FilingTransaction.h"
#include "storage/SightingFile.h"
#include "study/CaptureHistory.h"
#include "template/ITM.h"
#include "template/Lista.h"

using templatetest::texture;
using templatetest::writeJpeg;
using testutils::le32;
using testutils::leDouble;
using testutils::readFile;
using testutils::StreamCapture;
using testutils::writeFile;
constexpr auto entry = testutils::resultsListEntry;

namespace {

bool exists(const std::string& path)
{
    return FilesManager::fileExists(path);
}

class ITMReview : public ::testing::Test
{
protected:
    templatetest::Project project;
    ITM& engine = project.engine;

    std::string scl(const std::string& name, const std::string& bytes)
    {
        const std::string path = project.temp.file(name + ".scl");
        writeFile(path, bytes);
        return path;
    }

    // The path of a region image of the repository, whose individual's folder exists: what a
    // results list may name.
    std::string sample(const std::string& individual, const std::string& name)
    {
        FilesManager::createFolder(engine.files.repositoryPath, individual);
        return engine.files.repositoryPath + individual + "/" + name + "_pr.jpg";
    }
};

// A project whose repository holds Ind3 (sample IMG_2) and whose capture IMG_7 has been searched
// and is under review with Ind3's region image as its selected candidate.
class ITMFiling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        StreamCapture out;
        FilesManager::createFolder(repository(), "Ind3");
        writeJpeg(repository() + "Ind3/IMG_2.jpg", texture(600, 500, 2));
        writeJpeg(repository() + "Ind3/IMG_2_pr.jpg", texture(459, 436, 2));
        saveAndReview("IMG_7", 7);
        ASSERT_EQ(engine.results->GetNameNodo(0), repository() + "Ind3/IMG_2_pr.jpg");
    }

    std::string repository() const { return engine.files.repositoryPath; }
    std::string captures() const { return engine.files.capturesPath; }
    std::string roi() const { return engine.files.roiPath; }
    std::string patterns() const { return engine.files.patternsPath; }

    void saveAndReview(const std::string& name, std::uint64_t seed)
    {
        ASSERT_TRUE(project.saveAndReview(name, seed));
    }

    // Every file the sample left in the captures area.
    std::vector<std::string> captureFiles(const std::string& s) const
    {
        std::vector<std::string> paths = {captures() + s + ".jpg", roi() + s + ".jpg",
                                          roi() + s + ".bin", roi() + s + ".ref",
                                          engine.files.datedLogsPath + s + ".scl"};
        for (int k = 0; k < 6; ++k)
            paths.push_back(patterns() + s + std::to_string(k) + ".jpg");
        return paths;
    }

    templatetest::Project project;
    ITM& engine = project.engine;
};

} // namespace

TEST_F(ITMReview, ListAnnouncingMoreEntriesThanItHolds)
{
    std::string bytes = le32(100);
    for (int i = 0; i < 40; ++i)
        bytes += entry(sample("Ind" + std::to_string(i), "x"), 6.0 - 0.1 * i);
    const std::string path = scl("IMG_7", bytes);
    StreamCapture out;
    ASSERT_TRUE(engine.ChargeCandidates(path));
    EXPECT_EQ(engine.results->count, 40);
    EXPECT_EQ(engine.nCandidates, 100);
    EXPECT_EQ(engine.results->name, "IMG_7");
    EXPECT_EQ(engine.imagePath, engine.files.roiPath + "IMG_7.jpg");
    EXPECT_EQ(engine.currentCandidate, -1);
    EXPECT_EQ(engine.results->GetProbNodo(1), static_cast<float>(5.9));
    engine.NextCandidate();
    EXPECT_EQ(engine.currentCandidate, 0);
    engine.SetCandidate(50);
    EXPECT_EQ(engine.currentCandidate, 50);
    EXPECT_EQ(engine.results->GetNameNodo(50), "Nodo no encontrado");
    const std::string text = out.text();
    EXPECT_NE(text.find("ChargeCandidates de " + path), std::string::npos);
    EXPECT_NE(text.find("Acaba ChargeCandidate correctament!"), std::string::npos);
}

TEST_F(ITMReview, EmptyMissingAndMalformedLists)
{
    StreamCapture out;
    const std::string empty = scl("E", "");
    ASSERT_TRUE(engine.ChargeCandidates(empty));
    EXPECT_EQ(engine.nCandidates, 0);
    engine.NextCandidate();
    EXPECT_EQ(engine.currentCandidate, -1);
    EXPECT_EQ(engine.results->GetNameNodo(engine.currentCandidate), "Nodo no encontrado");
    std::string text = out.text();
    EXPECT_NE(text.find("Fichero Resultados " + empty + " está vacio!"), std::string::npos);
    EXPECT_NE(text.find("Se ha alcanzado el último candidato"), std::string::npos);

    // A missing list leaves the sample under review as it was.
    StreamCapture again;
    EXPECT_FALSE(engine.ChargeCandidates(project.temp.file("none.scl")));
    EXPECT_EQ(engine.imagePath, engine.files.roiPath + "E.jpg");
    EXPECT_NE(again.text().find("Error V3a::ReadResults al abrir el fichero de resultados " +
                                project.temp.file("none.scl")),
              std::string::npos);

    struct Case
    {
        const char* name;
        std::string bytes;
        int candidates;
        int nodes;
    };
    const std::string a = sample("A", "a");
    const Case cases[] = {
        {"negative", le32(-5) + entry(a, 1.0), 0, 0},
        {"huge", le32(0x7fffffff) + entry(a, 1.0), 100, 1},
        {"longName", le32(2) + entry(a, 1.0) + le32(1000) + "bc", 2, 1},
        // An entry naming no sample of the repository is left out and not counted.
        {"outside",
         le32(3) + entry(a, 1.0) + entry(engine.files.repositoryPath + "../x_pr.jpg", 2.0), 2, 1},
        {"negativeLength", le32(2) + le32(-3) + std::string(20, 'x'), 2, 0},
        {"cutScore", le32(1) + le32(1) + "a" + std::string(5, '\0'), 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StreamCapture quiet;
        ASSERT_TRUE(engine.ChargeCandidates(scl(c.name, c.bytes)));
        EXPECT_EQ(engine.nCandidates, c.candidates);
        EXPECT_EQ(engine.results->count, c.nodes);
    }
}

TEST_F(ITMReview, CandidateNavigationStopsAtBothEnds)
{
    StreamCapture out;
    const std::string a = sample("A", "a");
    ASSERT_TRUE(engine.ChargeCandidates(scl("Three", le32(3) + entry(a, 3.0) +
                                                         entry(sample("B", "b"), 2.0) +
                                                         entry(sample("C", "c"), 1.0))));
    for (int expected : {0, 1, 2, 2}) {
        engine.NextCandidate();
        EXPECT_EQ(engine.currentCandidate, expected);
    }
    engine.SetCandidate(3);
    EXPECT_EQ(engine.currentCandidate, 2);
    engine.SetCandidate(-1);
    engine.SetCandidate(0);
    EXPECT_EQ(engine.currentCandidate, 0);
    engine.PreviousCandidate();
    EXPECT_EQ(engine.currentCandidate, 0);
    const std::string text = out.text();
    EXPECT_NE(text.find("Error V3a::SetCandidate. Candidato 3 no encontrado"), std::string::npos);
    EXPECT_NE(text.find("Error V3a::SetCandidate. Candidato -1 no encontrado"), std::string::npos);
    EXPECT_NE(text.find("CANDIDATE: " + a + "\nPROB CANDIDATE: 3\n"), std::string::npos);

    StreamCapture one;
    ASSERT_TRUE(engine.ChargeCandidates(scl("One", le32(1) + entry(sample("O", "only"), 1.0))));
    engine.NextCandidate();
    engine.NextCandidate();
    engine.PreviousCandidate();
    EXPECT_EQ(engine.currentCandidate, 0);
}

TEST_F(ITMReview, DiscardAndClearRemoveTheWaitingSamples)
{
    StreamCapture out;
    project.mark(project.photo("IMG_1.jpg"), 100, 200, 300, 200);
    ASSERT_EQ(engine.Save("", false), 1);
    project.mark(project.photo("IMG_2.JPG"), 100, 200, 300, 200);
    ASSERT_EQ(engine.Save("", false), 1);
    ASSERT_EQ(engine.roiImages.cnt, 2);

    ASSERT_TRUE(engine.ChargeCandidates(scl("IMG_1", le32(0))));
    engine.DiscardSample();
    EXPECT_FALSE(exists(engine.files.capturesPath + "IMG_1.jpg"));
    EXPECT_FALSE(exists(engine.files.roiPath + "IMG_1.jpg"));
    EXPECT_FALSE(exists(engine.files.roiPath + "IMG_1.bin"));
    EXPECT_FALSE(exists(engine.files.roiPath + "IMG_1.ref"));
    // The references as they were clicked on the photograph, not on the turned region.
    EXPECT_EQ(readFile(engine.files.roiPath + "IMG_2.ref"), "left,100,200\nright,300,200\n");
    EXPECT_FALSE(exists(engine.files.patternsPath + "IMG_13.jpg"));
    ASSERT_EQ(engine.roiImages.cnt, 1);
    EXPECT_EQ(engine.roiImages.getNode(0), engine.files.roiPath + "IMG_2.jpg");

    writeFile(engine.files.capturesPath + "stray.JPEG", "x");
    engine.ClearCapturesFolder();
    EXPECT_TRUE(engine.IsCapturesEmpty());
    EXPECT_EQ(engine.GetCapturesFiles().cnt, 0);
    EXPECT_EQ(FilesManager::GetFiles(engine.files.roiPath, "bin", false).cnt, 0);
    EXPECT_EQ(FilesManager::GetFiles(engine.files.roiPath, "ref", false).cnt, 0);
    EXPECT_EQ(FilesManager::GetFiles(engine.files.patternsPath, "jpg", false).cnt, 0);
}

TEST_F(ITMFiling, MatchMovesThePairAndLogsTheCandidateImage)
{
    const std::string resultsBefore = readFile(engine.files.resultsCsv);
    // The references go with the region image, for the review to outline it on the photograph.
    const std::string references = readFile(roi() + "IMG_7.ref");
    EXPECT_EQ(references.substr(0, 5), "left,");
    StreamCapture out;
    ASSERT_EQ(engine.InsertMatch("", false), 1);
    out.text();
    EXPECT_TRUE(exists(repository() + "Ind3/IMG_7.jpg"));
    EXPECT_TRUE(exists(repository() + "Ind3/IMG_7_pr.jpg"));
    EXPECT_EQ(readFile(repository() + "Ind3/IMG_7_pr.ref"), references);
    for (const std::string& path : captureFiles("IMG_7"))
        EXPECT_FALSE(exists(path)) << path;
    EXPECT_TRUE(engine.IsCapturesEmpty());
    EXPECT_EQ(readFile(engine.files.resultsCsv), resultsBefore + "IMG_7,Ind3,IMG_2_pr.jpg,SI\n");
    EXPECT_EQ(readFile(engine.files.renameCsv), "OLDNAME,NEWNAME\n");
}

TEST_F(ITMFiling, MatchUnderANewNameWritesTheRename)
{
    const std::string resultsBefore = readFile(engine.files.resultsCsv);
    StreamCapture out;
    ASSERT_EQ(engine.InsertMatch("Ind3_b", false), 1);
    out.text();
    EXPECT_TRUE(exists(repository() + "Ind3/Ind3_b.jpg"));
    EXPECT_TRUE(exists(repository() + "Ind3/Ind3_b_pr.jpg"));
    EXPECT_TRUE(exists(repository() + "Ind3/Ind3_b_pr.ref"));
    EXPECT_EQ(readFile(engine.files.renameCsv), "OLDNAME,NEWNAME\nIMG_7,Ind3_b\n");
    EXPECT_EQ(readFile(engine.files.resultsCsv), resultsBefore + "Ind3_b,Ind3,IMG_2_pr.jpg,SI\n");
}

TEST_F(ITMFiling, SecondSampleOfTheSameNameNeedsReplace)
{
    StreamCapture out;
    ASSERT_EQ(engine.InsertMatch("", false), 1);
    const std::string firstPhoto = readFile(repository() + "Ind3/IMG_7.jpg");
    saveAndReview("IMG_7", 77);
    ASSERT_EQ(FilesManager::getFolder(engine.results->GetNameNodo(0)), repository() + "Ind3/");
    const std::string results = readFile(engine.files.resultsCsv);
    EXPECT_EQ(engine.InsertMatch("", false), 0);
    EXPECT_EQ(readFile(repository() + "Ind3/IMG_7.jpg"), firstPhoto);
    for (const std::string& path : captureFiles("IMG_7"))
        EXPECT_TRUE(exists(path)) << path;
    EXPECT_EQ(readFile(engine.files.resultsCsv), results);

    const std::string secondPhoto = readFile(captures() + "IMG_7.jpg");
    const std::string secondRegion = readFile(roi() + "IMG_7.jpg");
    ASSERT_EQ(engine.InsertMatch("", true), 1);
    out.text();
    EXPECT_EQ(readFile(repository() + "Ind3/IMG_7.jpg"), secondPhoto);
    EXPECT_EQ(readFile(repository() + "Ind3/IMG_7_pr.jpg"), secondRegion);
}

TEST_F(ITMFiling, MatchWithoutASelectedCandidateIsRefused)
{
    StreamCapture out;
    for (int index : {-1, 5}) {
        SCOPED_TRACE(index);
        engine.currentCandidate = index;
        EXPECT_EQ(engine.InsertMatch("", false), ITM::NO_CANDIDATE);
        EXPECT_FALSE(engine.LastFailure().empty());
        for (const std::string& path : captureFiles("IMG_7"))
            EXPECT_TRUE(exists(path)) << path;
    }
    EXPECT_FALSE(exists("IMG_7.jpg"));
}

TEST_F(ITMFiling, FailedMoveKeepsTheSampleAndLogsNothing)
{
    // The region image's target exists without its photograph: the second move cannot be made.
    writeFile(repository() + "Ind3/IMG_7_pr.jpg", "someone else's");
    const std::string results = readFile(engine.files.resultsCsv);
    StreamCapture out;
    EXPECT_EQ(engine.InsertMatch("", false), ITM::MOVE_FAILED);
    out.text();
    EXPECT_NE(engine.LastFailure().find("could not be moved"), std::string::npos);
    for (const std::string& path : captureFiles("IMG_7"))
        EXPECT_TRUE(exists(path)) << path;
    EXPECT_FALSE(exists(repository() + "Ind3/IMG_7.jpg"));
    EXPECT_EQ(readFile(repository() + "Ind3/IMG_7_pr.jpg"), "someone else's");
    EXPECT_EQ(readFile(engine.files.resultsCsv), results);
    EXPECT_EQ(readFile(engine.files.renameCsv), "OLDNAME,NEWNAME\n");
    EXPECT_EQ(engine.roiImages.cnt, 1);
}

TEST_F(ITMFiling, NewIndividualAndTheDefaultNameCounter)
{
    const std::string results = readFile(engine.files.resultsCsv);
    StreamCapture out;
    ASSERT_EQ(engine.GetDefaultName(), "Individual1");
    ASSERT_EQ(engine.InsertNew("Individual1", false), 1);
    EXPECT_TRUE(exists(repository() + "Individual1/IMG_7.jpg"));
    EXPECT_TRUE(exists(repository() + "Individual1/IMG_7_pr.jpg"));
    EXPECT_TRUE(exists(repository() + "Individual1/IMG_7_pr.ref"));
    for (const std::string& path : captureFiles("IMG_7"))
        EXPECT_FALSE(exists(path)) << path;
    EXPECT_EQ(readFile(engine.files.resultsCsv), results + "IMG_7,Individual1, ,NO\n");
    EXPECT_EQ(engine.GetDefaultName(), "Individual2");

    saveAndReview("K9", 9);
    ASSERT_EQ(engine.InsertNew("Shark", false), 1);
    EXPECT_EQ(engine.GetDefaultName(), "Individual2");
    EXPECT_NE(out.text().find("Carpeta " + repository() + "Shark/ creada"), std::string::npos);
}

TEST_F(ITMFiling, NewIndividualNamesThatCannotBeUsed)
{
    StreamCapture out;
    EXPECT_EQ(engine.InsertNew("Ind3", false), 0);
    for (const char* name : {"", "../Escape", "a/b", ".hidden", "x..y"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(engine.InsertNew(name, false), ITM::NAME_REFUSED);
    }
    for (const std::string& path : captureFiles("IMG_7"))
        EXPECT_TRUE(exists(path)) << path;
    EXPECT_FALSE(exists(engine.files.root + "/Escape"));
    EXPECT_EQ(engine.InsertMatch("a/b", false), ITM::NAME_REFUSED);
}

TEST(ITMFirstInsert, SampleSavedIntoAnEmptyRepository)
{
    templatetest::Project project;
    ITM& engine = project.engine;
    StreamCapture out;
    engine.OpenDatedFolder();
    project.mark(project.photo("IMG_3.jpg"), 100, 200, 300, 200);
    ASSERT_EQ(engine.Save("First", false), 1);
    ASSERT_EQ(engine.imagePath, project.temp.file("IMG_3.jpg"));
    ASSERT_EQ(engine.InsertNew("Individual1", true), 1);
    out.text();
    const std::string repository = engine.files.repositoryPath;
    EXPECT_TRUE(exists(repository + "Individual1/First.jpg"));
    EXPECT_TRUE(exists(repository + "Individual1/First_pr.jpg"));
    EXPECT_TRUE(exists(project.temp.file("IMG_3.jpg")));
    EXPECT_TRUE(engine.IsCapturesEmpty());
    EXPECT_EQ(readFile(engine.files.resultsCsv), "CAPTURE IMG,DDBB IMG\nFirst,Individual1, ,NO\n");
}

TEST(TemplateSummaries, ChainsAndDatesSkipTheRegionImages)
{
    templatetest::Project project;
    ITM& engine = project.engine;
    const std::string repository = engine.files.repositoryPath;
    StreamCapture quiet;
    // Empty repository: only the header lines.
    engine.WriteChains();
    engine.WriteDates();
    engine.WriteDatesAndChains();
    quiet.text();
    EXPECT_EQ(readFile(engine.files.chainsCsv), "INDIVIDUAL NAME,SAMPLES,\n");
    EXPECT_EQ(readFile(engine.files.datesCsv), "INDIVIDUAL NAME,DATES,\n");
    EXPECT_EQ(readFile(engine.files.datesAndChainsCsv), "INDIVIDUAL NAME,DATE,NAME,\n");

    FilesManager::createFolder(repository, "Ind2");
    FilesManager::createFolder(repository, "Ind1");
    for (const char* name : {"Ind1/IMG_2_pr.jpg", "Ind1/IMG_1.jpg", "Ind1/IMG_2.jpg",
                             "Ind1/IMG_1_pr.jpg", "Ind2/K7_pr.jpg", "Ind2/K7.jpg"})
        writeJpeg(repository + name, texture(40, 30, 1));
    StreamCapture out;
    engine.WriteChains();
    engine.WriteDates();
    engine.WriteDatesAndChains();
    const std::string text = out.text();
    EXPECT_EQ(readFile(engine.files.chainsCsv),
              "INDIVIDUAL NAME,SAMPLES,\n\nInd1,IMG_1,IMG_2,\nInd2,K7,");
    EXPECT_EQ(readFile(engine.files.datesCsv),
              "INDIVIDUAL NAME,DATES,\n\nInd1,unknown,unknown,\nInd2,unknown,");
    EXPECT_EQ(readFile(engine.files.datesAndChainsCsv),
              "INDIVIDUAL NAME,DATE,NAME,\n\nInd1,unknown,IMG_1,unknown,IMG_2,\nInd2,unknown,K7,");
    EXPECT_NE(text.find("SE HAN INTRODUCIDO 6RESULTADOS\n"), std::string::npos);
    EXPECT_EQ(text.find("SE VA A CREAR EL FICHERO:"), std::string::npos);
}

TEST(CaptureHistoryLogs, SpotPatternChainsResultsAndDates)
{
    templatetest::Project project;
    FilesManager files = project.engine.files;
    const std::string repository = files.repositoryPath;
    FilesManager::createFolder(repository, "Ind1");
    FilesManager::createFolder(repository, "Ind2");
    for (const char* name : {"Ind1/Ind1_2.fgp", "Ind2/K7.fgp", "Ind1/Ind1_1.fgp"})
        writeFile(repository + name, "x");
    const CaptureHistory history(files, CaptureHistory::Method::SpotPattern);
    StreamCapture out;
    EXPECT_EQ(history.WriteChains(), 3);
    history.WriteDatesAndChains();
    EXPECT_FALSE(history.AppendResult(true, "Ind3", "K7", "Ind3"));
    files.openDatedFolder();
    const CaptureHistory dated(files, CaptureHistory::Method::SpotPattern);
    EXPECT_TRUE(dated.AppendResult(true, "Ind3", "K7", "Ind3"));
    EXPECT_TRUE(dated.AppendResult(false, "Individual4", "K8", ""));
    EXPECT_TRUE(dated.AppendRename("IMG_0012", "Ind1_3"));
    const std::string text = out.text();
    EXPECT_EQ(readFile(files.chainsCsv),
              "INDIVIDUAL NAME,SAMPLES,\n\nInd1,Ind1_1,Ind1_2,\nInd2,K7,");
    EXPECT_NE(text.find("SE VA A CREAR EL FICHERO:" + files.datesAndChainsCsv), std::string::npos);
    EXPECT_NE(text.find("el fichero results.csv no se puede abrir. No se ha insertado nada"),
              std::string::npos);
    EXPECT_EQ(readFile(files.resultsCsv),
              "CAPTURE IMG,DDBB IMG\nK7,Ind3,Ind3,SI\nK8,Individual4, ,NO\n");
    EXPECT_EQ(readFile(files.renameCsv), "OLDNAME,NEWNAME\nIMG_0012,Ind1_3\n");

    EXPECT_EQ(CaptureHistory::formatDate("2011:07:04 10:22:00"), "04/07/2011");
    EXPECT_EQ(CaptureHistory::formatDate("2011:07:0"), "0/07/2011");
    EXPECT_EQ(CaptureHistory::formatDate("2011:07:"), "unknown");
    EXPECT_EQ(CaptureHistory::formatDate(""), "unknown");
}

// First individuals: the sample just saved is the one filed, even when an earlier one still
// waits because its name question was cancelled.
TEST(ITMFirstIndividuals, TheSampleJustSavedIsFiled)
{
    templatetest::Project project;
    ITM& engine = project.engine;
    StreamCapture out;
    engine.OpenDatedFolder();
    project.mark(project.photo("A.jpg", 1000, 800, 11), 100, 200, 300, 200);
    ASSERT_EQ(engine.Save("", false), 1);
    project.mark(project.photo("B.jpg", 1000, 800, 12), 100, 200, 300, 200);
    ASSERT_EQ(engine.Save("", false), 1);
    ASSERT_EQ(engine.InsertNew("Tiger", true), 1);
    const std::string repository = engine.files.repositoryPath;
    EXPECT_TRUE(exists(repository + "Tiger/B.jpg"));
    EXPECT_TRUE(exists(repository + "Tiger/B_pr.jpg"));
    EXPECT_FALSE(exists(repository + "Tiger/A.jpg"));
    EXPECT_TRUE(exists(engine.files.capturesPath + "A.jpg"));
    EXPECT_TRUE(exists(engine.files.roiPath + "A.jpg"));
}

// A replace whose second move fails puts the individual's earlier sample back.
TEST_F(ITMFiling, FailedReplaceKeepsTheEarlierSample)
{
    writeFile(repository() + "Ind3/IMG_7.jpg", "earlier photograph");
    writeFile(repository() + "Ind3/IMG_7_pr.jpg", "earlier region");
    const std::string results = readFile(engine.files.resultsCsv);
    // Journal, two set-asides, the photograph's move: the region's move is the fifth step.
    FilingTransaction::setStepHook([](int step) { return step != 5; });
    StreamCapture out;
    const int filed = engine.InsertMatch("", true);
    FilingTransaction::setStepHook(nullptr);
    EXPECT_EQ(filed, ITM::MOVE_FAILED);
    EXPECT_EQ(readFile(repository() + "Ind3/IMG_7.jpg"), "earlier photograph");
    EXPECT_EQ(readFile(repository() + "Ind3/IMG_7_pr.jpg"), "earlier region");
    EXPECT_FALSE(exists(repository() + "Ind3/IMG_7.jpg.replaced"));
    for (const std::string& path : captureFiles("IMG_7"))
        EXPECT_TRUE(exists(path)) << path;
    EXPECT_EQ(readFile(engine.files.resultsCsv), results);
    EXPECT_FALSE(exists(engine.files.root + "/" + FilingTransaction::JOURNAL));
}

// A save that fails after the region was cut leaves the waiting sample of the same name whole.
TEST_F(ITMFiling, FailedSaveKeepsTheWaitingSampleOfThatName)
{
    std::vector<std::string> before;
    for (const std::string& path : captureFiles("IMG_7"))
        before.push_back(readFile(path));
    StreamCapture out;
    const std::string photo = project.photo("other.jpg", 1000, 800, 99);
    project.mark(photo, 120, 220, 320, 220);
    // The photograph is gone by the time it is copied into the captures folder.
    std::filesystem::remove(photo);
    ASSERT_EQ(engine.Save("IMG_7", false), ITM::NAME_CONFLICT);
    EXPECT_EQ(engine.Save("", true), ITM::EXTRACTION_FAILED);
    const std::vector<std::string> paths = captureFiles("IMG_7");
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(readFile(paths[i]), before[i]) << paths[i];
    EXPECT_EQ(engine.roiImages.cnt, 1);
}

// A new individual's folder that cannot be made is reported as such, not as a name in use.
TEST_F(ITMFiling, AFolderThatCannotBeMadeIsNotANameInUse)
{
    StreamCapture out;
    EXPECT_EQ(engine.InsertNew(std::string(300, 'n'), false), ITM::MOVE_FAILED);
    EXPECT_NE(engine.LastFailure().find("cannot be created"), std::string::npos)
        << engine.LastFailure();
    for (const std::string& path : captureFiles("IMG_7"))
        EXPECT_TRUE(exists(path)) << path;
}

// Another program keeps the project's lock for longer than a write waits: filing, the default
// name's counter and saving are refused with a sentence saying why, and nothing changes. Once
// it is gone, filing works.
TEST_F(ITMFiling, AProjectKeptBusyByAnotherProgramRefusesEveryWriteAndChangesNothing)
{
    std::vector<std::string> before;
    for (const std::string& path : captureFiles("IMG_7"))
        before.push_back(readFile(path));
    const std::string results = readFile(engine.files.resultsCsv);
    const std::string counter = readFile(engine.files.projectFile);
    testutils::LockHeldElsewhere other(engine.files.root);
    ASSERT_TRUE(other.held());
    int matched = 0, made = 0, saved = 0;
    std::string matchRefusal, newRefusal;
    {
        const testutils::ShortLockWait shortWait;
        StreamCapture quiet;
        matched = engine.InsertMatch("", false);
        matchRefusal = engine.LastFailure();
        made = engine.InsertNew(engine.GetDefaultName(), false);
        newRefusal = engine.LastFailure();
        const std::string photo = project.photo("other.jpg", 1000, 800, 99);
        project.mark(photo, 120, 220, 320, 220);
        saved = engine.Save("", false);
    }
    EXPECT_EQ(matched, ITM::MOVE_FAILED);
    EXPECT_NE(matchRefusal.find("busy for too long"), std::string::npos) << matchRefusal;
    EXPECT_EQ(made, ITM::MOVE_FAILED);
    EXPECT_NE(newRefusal.find("busy for too long"), std::string::npos) << newRefusal;
    EXPECT_EQ(saved, ITM::EXTRACTION_FAILED);
    EXPECT_FALSE(exists(captures() + "other.jpg"));
    EXPECT_FALSE(exists(roi() + "other.jpg"));
    const std::vector<std::string> paths = captureFiles("IMG_7");
    for (std::size_t i = 0; i < paths.size(); ++i)
        EXPECT_EQ(readFile(paths[i]), before[i]) << paths[i];
    EXPECT_EQ(readFile(engine.files.resultsCsv), results);
    EXPECT_EQ(readFile(engine.files.projectFile), counter);
    EXPECT_FALSE(exists(repository() + "Individual1"));

    other.release();
    int filed = 0;
    {
        StreamCapture quiet;
        saveAndReview("K9", 9);
        filed = engine.InsertMatch("", false);
    }
    EXPECT_EQ(filed, 1) << engine.LastFailure();
    EXPECT_TRUE(exists(repository() + "Ind3/K9.jpg"));
}

// The sample's sighting details go wherever its photograph goes, under the name it is filed as,
// and stay in the captures area when the filing fails.
TEST_F(ITMFiling, SightingDetailsMoveWithTheSampleOfEveryFiling)
{
    SightingFile::Sighting sighting;
    sighting.side = SightingFile::Side::Left;
    sighting.observer = "Ana";
    const std::string waiting = SightingFile::pathFor(captures(), "IMG_7");
    ASSERT_TRUE(SightingFile::write(waiting, sighting));
    const std::string details = readFile(waiting);
    StreamCapture out;

    writeFile(repository() + "Ind3/Ind3_b_pr.jpg", "someone else's");
    EXPECT_EQ(engine.InsertMatch("Ind3_b", false), ITM::MOVE_FAILED);
    EXPECT_EQ(readFile(waiting), details);
    std::filesystem::remove(repository() + "Ind3/Ind3_b_pr.jpg");

    ASSERT_EQ(engine.InsertMatch("Ind3_b", false), 1);
    EXPECT_EQ(readFile(SightingFile::pathFor(repository() + "Ind3/", "Ind3_b")), details);
    EXPECT_FALSE(exists(waiting));

    saveAndReview("K9", 9);
    ASSERT_TRUE(SightingFile::write(SightingFile::pathFor(captures(), "K9"), sighting));
    ASSERT_EQ(engine.InsertNew("Shark", false), 1);
    EXPECT_EQ(readFile(SightingFile::pathFor(repository() + "Shark/", "K9")), details);
    EXPECT_FALSE(exists(SightingFile::pathFor(captures(), "K9")));
}
