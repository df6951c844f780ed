// What opening and clearing a project removes stays inside it: links out of the captures and
// results folders are never followed, and only the leftovers of the program's own interrupted
// writes are tidied. Capture-history summaries that a crash cut short are rebuilt.

#include <ctime>
#include <filesystem>
#include <string>

#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "core/TemplateFixture.h"
#include "core/V3aFixture.h"
#include "kb/Multichar.h"
#include "storage/CheckedWrite.h"
#include "storage/FilingTransaction.h"
#include "study/CaptureHistory.h"

namespace fs = std::filesystem;
using testutils::readFile;
using testutils::writeFile;

namespace {

void makeOld(const std::string& path)
{
    const std::time_t hourAgo = std::time(nullptr) - 3600;
    const utimbuf times{hourAgo, hourAgo};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

} // namespace

// The template window's "delete the captures" and the clearing of old results lists at opening
// reach only what is really inside the project.
TEST(ProjectConfinement, ClearingNeverFollowsALinkOut)
{
    templatetest::Project p;
    const std::string outside = p.temp.path() + "/elsewhere/";
    fs::create_directories(outside + "deeper");
    for (const char* name : {"a.jpg", "a.bin", "a.ref", "a.scl", "deeper/b.jpg", "deeper/b.scl"})
        writeFile(outside + name, std::string("kept ") + name);
    const auto before = testutils::contentsUnder(outside);
    fs::create_directory_symlink(outside, p.root() + "capturas/linked");
    fs::create_directory_symlink(outside, p.root() + "capturas/ROI/linked");
    fs::create_directory_symlink(outside, p.root() + "results/linked");
    writeFile(p.root() + "capturas/own.jpg", testutils::tinyJpeg());
    fs::create_directories(p.root() + "results/01-01-2026-10-00-00/logs");
    writeFile(p.root() + "results/01-01-2026-10-00-00/logs/own.scl", std::string(4, '\0'));

    {
        testutils::StreamCapture quiet;
        p.engine.ClearCapturesFolder();
        ITM reopened;
        reopened.Init(p.parent(), "proj");
    }
    EXPECT_EQ(testutils::contentsUnder(outside), before);
    EXPECT_FALSE(fs::exists(p.root() + "capturas/own.jpg"));
    EXPECT_FALSE(fs::exists(p.root() + "results/01-01-2026-10-00-00/logs/own.scl"));
}

// A journal may name links placed in the project so that they resolve inside where they are but
// elsewhere once moved: the recovery moves files only, never a link or a folder, so nothing it
// then cuts back or moves can be reached through one.
TEST(ProjectConfinement, JournalCannotMoveALinkToLeadOut)
{
    testutils::TempFolder temp;
    const std::string home = temp.path() + "/home/";
    const std::string root = home + "u/proj";
    const std::string outsideDocs = home + "u/Documents/";
    fs::create_directories(outsideDocs);
    writeFile(home + "victim.txt", "precious data");
    writeFile(outsideDocs + "thesis.txt", "four years");
    const auto before = testutils::contentsUnder(home + "u/Documents");
    const std::string victim = readFile(home + "victim.txt");
    const struct
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // inside the project: at, to
        std::vector<std::string> decoys;                       // inside, where the links lead
        std::string journal;
    } cases[] = {
        {"a log cut back through a moved link",
         {{"capturas/a/b/c/d/L", "../../../../victim.txt"}},
         {"capturas/victim.txt"},
         "morvane-filing 1\nstate pending\nmove " + root + "/results/s/Results.csv " + root +
             "/capturas/a/b/c/d/L\nlog " + root + "/results/s/Results.csv 0\n"},
        {"a file taken out of a folder reached through a moved link",
         {{"capturas/a/b/L", "../../../u/Documents"}},
         {"u/Documents/thesis.txt"},
         "morvane-filing 1\nstate pending\nmove " + root + "/results/L2 " + root +
             "/capturas/a/b/L\nmove " + root + "/capturas/stolen.txt " + root +
             "/results/L2/thesis.txt\nmove " + root + "/capturas/x.fgp " + root +
             "/results/L2/x.fgp\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        for (const char* folder : {"capturas", "repositorio", "results/s", "results/logs"})
            fs::create_directories(root + "/" + folder);
        for (const auto& [at, to] : c.links) {
            fs::create_directories(fs::path(root + "/" + at).parent_path());
            fs::create_symlink(to, root + "/" + at);
        }
        for (const std::string& decoy : c.decoys) {
            fs::create_directories(fs::path(root + "/" + decoy).parent_path());
            writeFile(root + "/" + decoy, "decoy");
        }
        writeFile(root + "/" + FilingTransaction::JOURNAL, c.journal);
        std::string note;
        {
            testutils::StreamCapture quiet;
            note = FilingTransaction::recover(root);
        }
        EXPECT_FALSE(note.empty());
        EXPECT_EQ(readFile(home + "victim.txt"), victim);
        EXPECT_EQ(testutils::contentsUnder(home + "u/Documents"), before);
    }
}

// Update database empties the project's knowledge-base store before it rebuilds it: a store that
// is a link to another folder is not emptied.
TEST(ProjectConfinement, KnowledgeBaseLinkedOutIsNotEmptied)
{
    v3atest::Project p;
    const std::string outside = p.temp.path() + "/store/";
    fs::create_directories(outside + "Data-0001");
    writeFile(outside + "Data-0001/nodes.dat", "someone's store");
    writeFile(outside + "notes.txt", "kept");
    const auto before = testutils::contentsUnder(outside);
    fs::create_directory_symlink(outside, p.root() + "/KnowledgeBase");
    {
        testutils::StreamCapture quiet;
        Multichar multichar(p.temp.path() + "/no-tools/", p.root());
        multichar.updateDDBB(p.repository());
    }
    EXPECT_EQ(testutils::contentsUnder(outside), before);
}

// A crash in the middle of a replacement, where the file system has no unnamed temporary files,
// leaves <file>.XXXXXX beside the file: the next opening removes the old ones of the program's
// own files, and leaves a fresh one (another program may be writing it) and the user's files.
TEST(ProjectConfinement, LeftoversOfInterruptedWritesAreTidied)
{
    v3atest::Project p;
    const std::string root = p.root() + "/";
    const std::string logs = root + "results/logs/";
    const std::vector<std::string> leftovers = {root + "Lagoon.mvk.Ab12Cd",
                                                root + ".filing-journal.Zz99Yy",
                                                logs + "Chains.csv.Qq11Ww",
                                                p.captures() + "IMG_1.fgp.k3Jd8s"};
    const std::vector<std::string> kept = {root + "Lagoon.mvk.Fresh1", root + "notes.txt.abcdef",
                                           root + "field.mvk.backup"};
    for (const std::string& path : leftovers) {
        writeFile(path, "half");
        makeOld(path);
    }
    for (const std::string& path : kept)
        writeFile(path, "keep");
    makeOld(root + "notes.txt.abcdef");
    makeOld(root + "field.mvk.backup");
    {
        testutils::StreamCapture quiet;
        V3a reopened;
        reopened.Init(p.parent, "Lagoon");
    }
    for (const std::string& path : leftovers)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string& path : kept)
        EXPECT_TRUE(fs::exists(path)) << path;
}

// Summaries cut short by a crash (under an earlier version) or lost are rebuilt when the project
// opens, the same as a rebuild from the repository writes them.
TEST(ProjectConfinement, CutSummariesAreRebuiltAtOpening)
{
    v3atest::Project p;
    const synthetic::Individual animal = p.individual();
    p.fileDirectly(animal, "Kibo", "K_1");
    p.fileDirectly(animal, "Kibo", "K_2");
    p.fileDirectly(p.individual(), "Lumo", "L_1");
    {
        testutils::StreamCapture quiet;
        p.engine->WriteChains();
        p.engine->WriteDates();
        p.engine->WriteDatesAndChains();
    }
    const FilesManager& files = p.engine->files;
    const std::string chains = readFile(files.chainsCsv);
    const std::string dates = readFile(files.datesCsv);
    ASSERT_NE(chains.find("Lumo,L_1,"), std::string::npos) << chains;

    for (const auto& damage : {std::pair<std::string, std::size_t>{"cut", chains.size() - 3},
                               {"header only cut", 10},
                               {"empty", 0}}) {
        SCOPED_TRACE(damage.first);
        fs::resize_file(files.chainsCsv, damage.second);
        fs::remove(files.datesCsv);
        {
            testutils::StreamCapture quiet;
            V3a reopened;
            reopened.Init(p.parent, "Lagoon");
        }
        EXPECT_EQ(readFile(files.chainsCsv), chains);
        EXPECT_EQ(readFile(files.datesCsv), dates);
    }
    // Whole summaries are left as they are.
    writeFile(files.chainsCsv, chains.substr(0, chains.find('\n') + 1) + "Kibo,K_1,");
    {
        testutils::StreamCapture quiet;
        V3a reopened;
        reopened.Init(p.parent, "Lagoon");
    }
    EXPECT_EQ(readFile(files.chainsCsv), chains.substr(0, chains.find('\n') + 1) + "Kibo,K_1,");
}

// The one write path: a write that fails keeps the earlier file whole and leaves nothing beside
// it; an append that fails takes its own bytes back.
TEST(ProjectConfinement, FailedWritesKeepTheEarlierFile)
{
    testutils::TempFolder temp;
    const std::string path = temp.file("Results.csv");
    ASSERT_TRUE(CheckedWrite::replace(path, "CAPTURE IMG,DDBB IMG\n"));
    CheckedWrite::failWritesTo("Results.csv");
    EXPECT_FALSE(CheckedWrite::replace(path, "something else\n"));
    EXPECT_FALSE(CheckedWrite::append(path, "b,Kibo,K_1,SI\n"));
    EXPECT_FALSE(CheckedWrite::copy(path, temp.file("Results.csv.copy"), false));
    CheckedWrite::failWritesTo("");
    EXPECT_EQ(readFile(path), "CAPTURE IMG,DDBB IMG\n");
    EXPECT_EQ(testutils::contentsUnder(temp.path()).size(), 1u);
    ASSERT_TRUE(CheckedWrite::append(path, "b,Kibo,K_1,SI\n"));
    EXPECT_EQ(readFile(path), "CAPTURE IMG,DDBB IMG\nb,Kibo,K_1,SI\n");
    // A copy never replaces an existing file when told not to, and never writes through a link.
    writeFile(temp.file("target.txt"), "theirs");
    EXPECT_FALSE(CheckedWrite::copy(path, temp.file("target.txt"), true));
    EXPECT_EQ(readFile(temp.file("target.txt")), "theirs");
    fs::create_symlink(temp.file("target.txt"), temp.file("link.txt"));
    EXPECT_TRUE(CheckedWrite::copy(path, temp.file("link.txt"), false));
    EXPECT_EQ(readFile(temp.file("target.txt")), "theirs");
}
