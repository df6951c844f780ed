#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "core/V3aFixture.h"
#include "spot/V3a.h"
#include "storage/SightingFile.h"
#include "study/CaptureHistory.h"

using testutils::readFile;
using testutils::StreamCapture;
using testutils::writeFile;
using v3atest::Project;

namespace {

// The logs are compared as whole files, so a log equal to its bare header proves that no row was
// written.
const std::string resultsHeader = "CAPTURE IMG,DDBB IMG\n";
const std::string renameHeader = "OLDNAME,NEWNAME\n";

// A repository with the individual Ind3 (sample Ind3_1) and the capture K7 of the same animal,
// saved with its features file, searched and under review with Ind3_1 as candidate 0.
class V3aFiling : public ::testing::Test
{
protected:
    // The ASSERTs here also guard the tests: a fatal failure in SetUp keeps the test body from
    // running, so no test files a capture against the wrong candidate.
    void SetUp() override
    {
        // Ind3_1 and K7 are two noisy captures of this one animal, which is what makes Ind3 the
        // best match. Ind5 is a different animal, there to be ranked behind it.
        const auto animal = p.individual();
        p.fileDirectly(animal, "Ind3", "Ind3_1");
        p.fileDirectly(p.individual(), "Ind5", "K2");
        photo = p.photo("K7.jpg", "2012:01:30 08:00:00");
        p.annotate(photo, p.captureOf(animal));
        {
            StreamCapture quiet;
            ASSERT_EQ(e.Save("", false), 1);
        }
        writeFile(p.captures() + "K7.xml", "<Features_K7/>");
        // Read now because a successful filing moves K7.fgp out of the captures folder; later
        // checks need its bytes.
        sample = readFile(p.captures() + "K7.fgp");
        p.searchAndReview();
        ASSERT_EQ(e.currentCandidate, 0);
        ASSERT_EQ(e.candidateImage, repository() + "Ind3/Ind3_1.jpg");
    }

    std::string repository() const { return p.repository(); }
    std::string captures() const { return p.captures(); }
    std::string resultsCsv() const { return e.files.resultsCsv; }
    std::string renameCsv() const { return e.files.renameCsv; }
    bool exists(const std::string& path) const { return p.exists(path); }

    // The capture is still waiting in the captures folder, whole.
    void expectCaptureUntouched()
    {
        EXPECT_EQ(readFile(captures() + "K7.fgp"), sample);
        EXPECT_EQ(readFile(captures() + "K7.jpg"), readFile(photo));
        EXPECT_EQ(readFile(captures() + "K7.xml"), "<Features_K7/>");
        // One capture waiting and two repository samples, Ind3_1 and K2, are the counts SetUp
        // leaves.
        EXPECT_EQ(e.captures.cnt, 1);
        EXPECT_EQ(e.repositorySamples.cnt, 2);
        EXPECT_EQ(readFile(resultsCsv()), resultsHeader);
        EXPECT_EQ(readFile(renameCsv()), renameHeader);
    }

    // Must stay declared before e: members are initialised in declaration order, and e binds to
    // the engine p owns.
    Project p;
    V3a& e = *p.engine;
    std::string photo;
    // The contents of K7.fgp, not its path.
    std::string sample;
};

} // namespace

TEST_F(V3aFiling, MatchMovesTheCaptureIntoTheCandidatesIndividual)
{
    StreamCapture out;
    // An empty name keeps the capture's own name, K7. The second argument is the permission to
    // replace a sample of that name.
    ASSERT_EQ(e.Match("", false), 1);
    const std::string text = out.text();
    EXPECT_EQ(readFile(repository() + "Ind3/K7.fgp"), sample);
    EXPECT_EQ(readFile(repository() + "Ind3/K7.jpg"), readFile(photo));
    EXPECT_EQ(readFile(repository() + "Ind3/K7.xml"), "<Features_K7/>");
    EXPECT_FALSE(exists(captures() + "K7.fgp"));
    EXPECT_FALSE(exists(captures() + "K7.jpg"));
    EXPECT_FALSE(exists(captures() + "K7.xml"));
    EXPECT_FALSE(exists(e.files.datedLogsPath + "K7.scl"));
    EXPECT_EQ(e.captures.cnt, 0);
    EXPECT_EQ(e.repositorySamples.cnt, 3);
    // The lists are updated in place, without a reload: the two earlier samples keep indexes 0 and
    // 1, and the filed one is appended at 2.
    EXPECT_EQ(e.repositorySamples.getNode(2), repository() + "Ind3/K7.fgp");
    EXPECT_EQ(readFile(resultsCsv()), resultsHeader + "K7,Ind3,Ind3,SI\n");
    EXPECT_EQ(readFile(renameCsv()), renameHeader);
    EXPECT_NE(text.find("El folder es: Ind3"), std::string::npos);
}

TEST_F(V3aFiling, MatchUnderANewNameLogsTheRename)
{
    StreamCapture out;
    ASSERT_EQ(e.Match("Ind3_2", false), 1);
    // Renaming changes the file names but not the bytes, so the sample still equals what was saved
    // as K7.
    EXPECT_EQ(readFile(repository() + "Ind3/Ind3_2.fgp"), sample);
    EXPECT_TRUE(exists(repository() + "Ind3/Ind3_2.jpg"));
    EXPECT_TRUE(exists(repository() + "Ind3/Ind3_2.xml"));
    EXPECT_EQ(readFile(renameCsv()), renameHeader + "K7,Ind3_2\n");
    EXPECT_EQ(readFile(resultsCsv()), resultsHeader + "Ind3_2,Ind3,Ind3,SI\n");
}

TEST_F(V3aFiling, MatchOnATakenNameAsksThenReplacesEveryFileOfThatSample)
{
    writeFile(repository() + "Ind3/K7.fgp", "old sample");
    writeFile(repository() + "Ind3/K7.jpg", "old image");
    writeFile(repository() + "Ind3/K7.xml", "old features");
    StreamCapture out;
    // 0 means the name is taken and nothing has changed yet, so the same review can be answered
    // again with true.
    EXPECT_EQ(e.Match("", false), 0);
    EXPECT_EQ(readFile(repository() + "Ind3/K7.fgp"), "old sample");
    expectCaptureUntouched();

    ASSERT_EQ(e.Match("", true), 1);
    EXPECT_EQ(readFile(repository() + "Ind3/K7.fgp"), sample);
    EXPECT_EQ(readFile(repository() + "Ind3/K7.jpg"), readFile(photo));
    EXPECT_EQ(readFile(repository() + "Ind3/K7.xml"), "<Features_K7/>");
    EXPECT_FALSE(exists(repository() + "Ind3/K7.fgp.replaced"));
    // The old K7 was planted after the repository list was loaded, so it was not counted: 2 + 1 =
    // 3.
    EXPECT_EQ(e.repositorySamples.cnt, 3);
    EXPECT_EQ(readFile(resultsCsv()), resultsHeader + "K7,Ind3,Ind3,SI\n");
}

// A replaced sample must not keep its old features file beside the new sample's files.
TEST_F(V3aFiling, ReplaceDropsTheOldFeaturesFileWhenTheCaptureHasNone)
{
    // A capture without a features file can still be filed, whereas one without its image cannot.
    std::filesystem::remove(captures() + "K7.xml");
    writeFile(repository() + "Ind3/K7.fgp", "old sample");
    writeFile(repository() + "Ind3/K7.jpg", "old image");
    writeFile(repository() + "Ind3/K7.xml", "old features");
    StreamCapture out;
    ASSERT_EQ(e.Match("", true), 1);
    EXPECT_EQ(readFile(repository() + "Ind3/K7.fgp"), sample);
    EXPECT_FALSE(exists(repository() + "Ind3/K7.xml"));
}

// Another program filed the capture under review first (its files have left the captures
// folder): Match files nothing, and says the capture is no longer waiting rather than that it
// stays in the captures folder.
TEST_F(V3aFiling, CaptureFiledElsewhereMeanwhileIsToldSo)
{
    std::filesystem::create_directories(repository() + "Ind9");
    for (const char* kind : {".fgp", ".jpg", ".xml"})
        std::filesystem::rename(captures() + "K7" + kind, repository() + "Ind9/K7" + kind);
    StreamCapture out;
    EXPECT_EQ(e.Match("", false), V3a::MOVE_FAILED);
    EXPECT_NE(e.LastFailure().find("The capture K7 is no longer waiting in the captures folder: "
                                   "another program has filed or discarded it meanwhile"),
              std::string::npos)
        << e.LastFailure();
    EXPECT_EQ(e.LastFailure().find("stays in the captures folder"), std::string::npos)
        << e.LastFailure();
    EXPECT_FALSE(exists(repository() + "Ind3/K7.fgp"));
    EXPECT_EQ(readFile(resultsCsv()), resultsHeader);
}

// An image that cannot be moved (its target is taken by a file that is not a sample of that
// name) files nothing: the sample file comes back, no row is logged, and the failure is told.
TEST_F(V3aFiling, MatchWhoseImageTargetIsTakenFilesNothing)
{
    // There is no K7.fgp beside this image, so the name does not count as taken and the result is
    // MOVE_FAILED, not 0.
    writeFile(repository() + "Ind3/K7.jpg", "someone else's photograph");
    StreamCapture out;
    EXPECT_EQ(e.Match("", false), V3a::MOVE_FAILED);
    EXPECT_NE(e.LastFailure().find("The sample stays in the captures folder"), std::string::npos);
    EXPECT_FALSE(exists(repository() + "Ind3/K7.fgp"));
    EXPECT_EQ(readFile(repository() + "Ind3/K7.jpg"), "someone else's photograph");
    expectCaptureUntouched();
}

// The literal step deletes the capture's features file after its move failed.
TEST_F(V3aFiling, MatchWhoseFeaturesCannotMoveKeepsThem)
{
    writeFile(repository() + "Ind3/K7.xml", "someone else's features");
    StreamCapture out;
    EXPECT_EQ(e.Match("", false), V3a::MOVE_FAILED);
    // The sample and image must not stay behind when the features file is blocked, or the
    // individual would hold half a capture.
    EXPECT_FALSE(exists(repository() + "Ind3/K7.fgp"));
    EXPECT_FALSE(exists(repository() + "Ind3/K7.jpg"));
    EXPECT_EQ(readFile(repository() + "Ind3/K7.xml"), "someone else's features");
    expectCaptureUntouched();
}

TEST_F(V3aFiling, ReplaceWhoseCaptureImageIsMissingKeepsTheReplacedSample)
{
    std::filesystem::remove(captures() + "K7.jpg");
    writeFile(repository() + "Ind3/K7.fgp", "old sample");
    writeFile(repository() + "Ind3/K7.jpg", "old image");
    StreamCapture out;
    EXPECT_EQ(e.Match("", true), V3a::MOVE_FAILED);
    EXPECT_EQ(readFile(repository() + "Ind3/K7.fgp"), "old sample");
    EXPECT_EQ(readFile(repository() + "Ind3/K7.jpg"), "old image");
    // The whole-capture helper cannot serve here, since it expects the image this test removed.
    EXPECT_EQ(readFile(captures() + "K7.fgp"), sample);
    EXPECT_EQ(readFile(resultsCsv()), resultsHeader);
}

TEST_F(V3aFiling, NewIndividualWhoseImageIsMissingFilesNothing)
{
    std::filesystem::remove(captures() + "K7.jpg");
    const std::string defaultName = e.getNewDefaultName();
    StreamCapture out;
    EXPECT_EQ(e.NewIndividual(defaultName, false), V3a::MOVE_FAILED);
    // No empty folder may remain, or the unchanged default name would meet an existing individual
    // on the next try.
    EXPECT_FALSE(exists(repository() + defaultName));
    EXPECT_EQ(readFile(captures() + "K7.fgp"), sample);
    EXPECT_EQ(e.captures.cnt, 1);
    EXPECT_EQ(e.repositorySamples.cnt, 2);
    EXPECT_EQ(readFile(resultsCsv()), resultsHeader);
    EXPECT_EQ(e.getNewDefaultName(), defaultName);
}

TEST_F(V3aFiling, NewIndividualAdvancesTheDefaultNameOnlyWhenItWasUsed)
{
    StreamCapture out;
    EXPECT_EQ(e.NewIndividual("Ind3", false), 0);
    EXPECT_EQ(readFile(captures() + "K7.fgp"), sample);
    EXPECT_EQ(readFile(resultsCsv()), resultsHeader);

    ASSERT_EQ(e.getNewDefaultName(), "Individual1");
    ASSERT_EQ(e.NewIndividual("Individual1", false), 1);
    EXPECT_EQ(readFile(repository() + "Individual1/K7.fgp"), sample);
    EXPECT_EQ(readFile(repository() + "Individual1/K7.jpg"), readFile(photo));
    EXPECT_EQ(readFile(repository() + "Individual1/K7.xml"), "<Features_K7/>");
    EXPECT_EQ(e.captures.cnt, 0);
    EXPECT_EQ(e.repositorySamples.cnt, 3);
    // A new individual has no matched candidate, so the third column is blank and the last reads
    // NO; a recapture repeats the folder name and reads SI.
    EXPECT_EQ(readFile(resultsCsv()), resultsHeader + "K7,Individual1, ,NO\n");
    EXPECT_EQ(e.getNewDefaultName(), "Individual2");

    // The first filing used up K7, so a second capture has to be saved and searched. Filing it as
    // Shark leaves the default at Individual2.
    p.annotate(p.photo("K8.jpg"), p.captureOf(p.individual()));
    ASSERT_EQ(e.Save("", false), 1);
    p.searchAndReview();
    ASSERT_EQ(e.NewIndividual("Shark", false), 1);
    EXPECT_EQ(e.getNewDefaultName(), "Individual2");
    EXPECT_TRUE(exists(repository() + "Shark/K8.fgp"));
}

// Typed names become paths; none may lead out of the repository.
TEST_F(V3aFiling, NamesThatAreNotPlainFileNamesAreRefused)
{
    // Nor may they make folders and capture-history rows that a spreadsheet misreads.
    const char* const names[] = {"../Evil",     "../../Evil", "a/b",   "..",  ".hidden", "a\\b",
                                 "line\nbreak", "Smith, J",   "\"Q\"", "   ", " Kibo",   "Kibo "};
    StreamCapture out;
    // Twelve names through both methods make 24 refusals on one fixture, which works because a
    // refusal changes nothing.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(e.Match(name, false), V3a::NAME_REFUSED);
        EXPECT_EQ(e.NewIndividual(name, false), V3a::NAME_REFUSED);
        EXPECT_FALSE(e.LastFailure().empty());
    }
    EXPECT_FALSE(exists(p.root() + "/Evil"));
    EXPECT_FALSE(exists(p.parent + "Evil"));
    EXPECT_FALSE(exists(repository() + "Ind3/Evil.fgp"));
    EXPECT_FALSE(exists(repository() + "a"));
    expectCaptureUntouched();
}

TEST_F(V3aFiling, MatchWithoutACandidateFilesNothing)
{
    StreamCapture out;
    e.currentCandidate = -1;
    e.candidateImage.clear();
    EXPECT_EQ(e.Match("", false), V3a::NO_CANDIDATE);
    // A candidate outside the repository's individual folders receives nothing either.
    e.currentCandidate = 0;
    e.candidateImage = p.parent + "photos/K1.jpg";
    EXPECT_EQ(e.Match("", false), V3a::NO_CANDIDATE);
    // This path begins with the repository's own path, so a plain prefix comparison would accept
    // it; its two steps up lead out of the repository.
    e.candidateImage = repository() + "Ind3/../../K1.jpg";
    EXPECT_EQ(e.Match("", false), V3a::NO_CANDIDATE);
    expectCaptureUntouched();
}

// A folder the file system cannot make (its name is too long) is reported as such, not as a
// name already in use; nothing is filed.
TEST_F(V3aFiling, ANewIndividualsFolderThatCannotBeMadeSaysSo)
{
    StreamCapture out;
    // 300 letters pass the rules for plain names but exceed the usual 255-byte limit for one path
    // component, so the failure comes from creating the folder.
    EXPECT_EQ(e.NewIndividual(std::string(300, 'n'), false), V3a::MOVE_FAILED);
    EXPECT_NE(e.LastFailure().find("cannot be created"), std::string::npos) << e.LastFailure();
    expectCaptureUntouched();
}

// An individual's folder that is a link to somewhere else receives nothing.
TEST_F(V3aFiling, ACandidateBehindALinkOutOfTheRepositoryFilesNothing)
{
    const std::string outside = p.parent + "outside/";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directory_symlink(outside, repository() + "Ind9");
    writeFile(outside + "Ind9_1.jpg", "x");
    // The text of this path lies inside the repository and has no "..", so the way out shows only
    // once the link is resolved.
    e.candidateImage = repository() + "Ind9/Ind9_1.jpg";
    StreamCapture out;
    EXPECT_EQ(e.Match("", false), V3a::NO_CANDIDATE);
    EXPECT_FALSE(exists(outside + "K7.fgp"));
    expectCaptureUntouched();
}

// Another program keeps the project's lock (a process that holds it until it is killed) for
// longer than a write waits: saving, filing and the capture histories' rebuild are refused with
// a sentence saying why, and nothing of the project changes. Once it is gone, filing works.
TEST_F(V3aFiling, AProjectKeptBusyByAnotherProgramRefusesEveryWriteAndChangesNothing)
{
    testutils::LockHeldElsewhere other(p.root());
    ASSERT_TRUE(other.held());
    const testutils::ShortLockWait shortWait;
    const std::string chains = readFile(e.files.chainsCsv);
    const std::string counter = readFile(e.files.projectFile);
    {
        StreamCapture quiet;
        EXPECT_EQ(e.Match("", false), V3a::MOVE_FAILED);
        EXPECT_NE(e.LastFailure().find("busy for too long"), std::string::npos) << e.LastFailure();
        EXPECT_EQ(e.NewIndividual(e.getNewDefaultName(), false), V3a::MOVE_FAILED);
        EXPECT_NE(e.LastFailure().find("busy for too long"), std::string::npos) << e.LastFailure();
        EXPECT_EQ(e.Save("K8", false), V3a::WRITE_FAILED);
        EXPECT_EQ(CaptureHistory(e.files, CaptureHistory::Method::SpotPattern).WriteChains(), -1);
    }
    expectCaptureUntouched();
    EXPECT_FALSE(exists(captures() + "K8.fgp"));
    EXPECT_EQ(readFile(e.files.chainsCsv), chains);
    EXPECT_EQ(readFile(e.files.projectFile), counter);
    int individuals = 0;
    for (const auto& entry : std::filesystem::directory_iterator(repository()))
        individuals += entry.is_directory() ? 1 : 0;
    EXPECT_EQ(individuals, 2);

    other.release();
    {
        StreamCapture quiet;
        EXPECT_EQ(e.Match("", false), 1);
    }
    EXPECT_TRUE(exists(repository() + "Ind3/K7.fgp"));
}

// A program died while filing a capture under a new name: its journal says to cut Rename.csv
// back to where it found it. A rename this program logs before anyone opens the project again
// puts that filing right first, so the recovery never takes this row with it.
TEST_F(V3aFiling, ARenameLoggedWhileADeadProgramsFilingWaitsSurvivesTheRecovery)
{
    const std::string journal = p.root() + "/.filing-journal";
    writeFile(journal, "morvane-filing 1\nstate pending\nlog " + renameCsv() + " " +
                           std::to_string(readFile(renameCsv()).size()) + "\n");
    p.annotate(p.photo("K9.jpg", "2012:02:01 08:00:00"), p.captureOf(p.individual()));
    {
        StreamCapture quiet;
        ASSERT_EQ(e.Save("Kiki", false), 1);
        V3a reopened;
        reopened.Init(p.parent, "Lagoon");
    }
    EXPECT_FALSE(exists(journal));
    EXPECT_EQ(readFile(renameCsv()), renameHeader + "K9,Kiki\n");
}

// The capture's sighting details go wherever its sample goes, under the name it is filed as,
// and stay with it when the filing fails.
TEST_F(V3aFiling, SightingDetailsMoveWithTheSampleOfEveryFiling)
{
    SightingFile::Sighting sighting;
    sighting.side = SightingFile::Side::Right;
    sighting.site = "Ridge";
    const std::string waiting = SightingFile::pathFor(captures(), "K7");
    ASSERT_TRUE(SightingFile::write(waiting, sighting));
    const std::string details = readFile(waiting);
    StreamCapture out;

    writeFile(repository() + "Ind3/Ind3_2.jpg", "someone else's photograph");
    EXPECT_EQ(e.Match("Ind3_2", false), V3a::MOVE_FAILED);
    EXPECT_EQ(readFile(waiting), details);
    EXPECT_FALSE(exists(SightingFile::pathFor(repository() + "Ind3/", "Ind3_2")));
    std::filesystem::remove(repository() + "Ind3/Ind3_2.jpg");

    ASSERT_EQ(e.Match("Ind3_2", false), 1);
    EXPECT_EQ(readFile(SightingFile::pathFor(repository() + "Ind3/", "Ind3_2")), details);
    EXPECT_FALSE(exists(waiting));
}

TEST_F(V3aFiling, SightingDetailsMoveIntoANewIndividual)
{
    SightingFile::Sighting sighting;
    sighting.side = SightingFile::Side::Left;
    ASSERT_TRUE(SightingFile::write(SightingFile::pathFor(captures(), "K7"), sighting));
    StreamCapture out;
    ASSERT_EQ(e.NewIndividual("Kibo", false), 1);
    const auto filed = SightingFile::read(SightingFile::pathFor(repository() + "Kibo/", "K7"));
    ASSERT_TRUE(filed);
    EXPECT_EQ(filed->side, SightingFile::Side::Left);
    EXPECT_FALSE(exists(SightingFile::pathFor(captures(), "K7")));
}
