// A project folder is shared, copied from field laptops and restored from backups: the command
// line run on a hostile project never touches a file outside it and never hangs; a full disk
// makes every writing command fail without harm; a read-only project can still be inspected; the
// proposed name of a new individual is always a free one.

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "cli/CliFixture.h"
#include "app/cli/PointsFile.h"
#include "project/CaptureDocument.h"
#include "project/ProjectEngine.h"
#include "storage/CheckedWrite.h"
#include "storage/FilingTransaction.h"

namespace fs = std::filesystem;
using clitest::cli;
using clitest::CommandLineTest;
using clitest::Outcome;

namespace {

// morvane-cli as a process of its own, given seconds to finish: a command that hangs fails the
// test instead of the whole run.
Outcome runCli(const std::vector<std::string>& arguments, int seconds = 20)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    process.start(QStringLiteral(MORVANE_CLI), list);
    Outcome run;
    if (!process.waitForStarted(5000))
        return run;
    if (!process.waitForFinished(seconds * 1000)) {
        process.kill();
        process.waitForFinished(5000);
        run.exit = -2; // hung
        return run;
    }
    run.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

class ProjectSafety : public CommandLineTest
{
protected:
    std::string outside() const { return at("outside"); }

    // Files beside the project that a hostile project points at: photographs, results lists, a
    // text and a log-like file.
    void makeOutside()
    {
        fs::create_directories(outside() + "/photos");
        fs::create_directories(outside() + "/lists/deeper");
        testutils::writeFile(outside() + "/photos/x.jpg", testutils::tinyJpeg());
        testutils::writeFile(outside() + "/photos/x.fgp", "a sample of nobody's");
        testutils::writeFile(outside() + "/lists/a.scl", std::string(12, '\1'));
        testutils::writeFile(outside() + "/lists/deeper/b.scl", std::string(12, '\2'));
        testutils::writeFile(outside() + "/victim.txt", "the user's own file");
        testutils::writeFile(outside() + "/log.csv", "a,b\n1,2\n");
    }

    std::string journal() const { return project() + "/" + FilingTransaction::JOURNAL; }
};

// A hostile project of each method: a journal naming files outside, links out of capturas/,
// results/ and repositorio/, two link loops and a FIFO under a photograph's name. Opened,
// searched, filed into and checked through morvane-cli processes, nothing outside changes and
// nothing hangs.
TEST_F(ProjectSafety, HostileProjectTouchesNothingOutsideAndNeverHangs)
{
    for (const auto& [method, points] :
         {std::pair<std::string, std::string>{"spot", "flank.csv"}, {"template", "region.json"}}) {
        SCOPED_TRACE(method);
        fs::remove_all(project());
        fs::remove_all(outside());
        for (const char* left : {"a.fgp", "a.xml", "b.fgp", "b.xml"})
            fs::remove(at(left));
        projectWithKibo(method, points);
        if (HasFatalFailure())
            return;
        makeOutside();
        const std::string repository = project() + "/repositorio/";
        fs::create_directory_symlink(outside() + "/photos", project() + "/capturas/linked");
        fs::create_directory_symlink(outside() + "/lists", project() + "/results/linked");
        fs::create_directory_symlink(outside() + "/photos", repository + "Outsider");
        fs::create_directory_symlink("..", repository + "Kibo/up");
        fs::create_symlink("LoopB", repository + "LoopA");
        fs::create_symlink("LoopA", repository + "LoopB");
        ASSERT_EQ(::mkfifo((repository + "Kibo/x.jpg").c_str(), 0644), 0);
        ASSERT_EQ(::mkfifo((repository + "Kibo/y.fgp").c_str(), 0644), 0);
        const auto before = testutils::contentsUnder(outside());

        const std::string victim = outside() + "/victim.txt";
        const std::string log = outside() + "/log.csv";
        const std::vector<std::string> journals = {
            "morvane-filing 1\nstate complete\ndrop " + victim + "\n",
            "morvane-filing 1\nstate pending\nlog " + log + " 0\n",
            "morvane-filing 1\nstate pending\nlog " + project() + "/" + "Lagoon.mvk 0\n",
            "morvane-filing 1\nstate pending\nmove " + project() + "/capturas/b.jpg " + victim +
                "\n",
            "morvane-filing 1\nstate pending\nfolder " + outside() + "/photos\n",
            "morvane-filing 1\nstate complete\ndrop " + project() + "/results/linked/a.scl\n",
        };
        for (const std::string& text : journals) {
            SCOPED_TRACE(text);
            ASSERT_TRUE(testutils::writeFile(journal(), text));
            const Outcome info = runCli({"info", project()});
            ASSERT_NE(info.exit, -2) << "info hung";
            EXPECT_EQ(info.exit, 0) << info.err;
            EXPECT_NE(info.err.find("nothing was done"), std::string::npos) << info.err;
            EXPECT_EQ(testutils::readFile(journal()), text) << "the journal is left for the user";
            // Nothing more is filed while it stands.
            const Outcome file = runCli({"file", project(), "b", "--new", "Blocked"});
            EXPECT_EQ(file.exit, 1);
            EXPECT_EQ(testutils::contentsUnder(outside()), before);
        }
        fs::remove(journal());

        const Outcome search = runCli({"search", project(), "--all"});
        ASSERT_NE(search.exit, -2) << "search hung";
        EXPECT_EQ(search.exit, 0) << search.err;
        EXPECT_NE(search.out.find("Kibo"), std::string::npos) << search.out;
        const Outcome file =
            runCli({"file", project(), "b", "--match", "Kibo", "--allow-duplicate"});
        ASSERT_NE(file.exit, -2) << "file hung";
        EXPECT_EQ(file.exit, 0) << file.err;
        EXPECT_TRUE(fs::exists(repository + "Kibo/b.jpg"));
        for (const char* command : {"info", "check", "stats"}) {
            const Outcome run = runCli({command, project()});
            EXPECT_NE(run.exit, -2) << command << " hung";
        }
        EXPECT_EQ(testutils::contentsUnder(outside()), before);
        EXPECT_TRUE(fs::is_fifo(repository + "Kibo/x.jpg"));
    }
}

// A project whose own folders are links to folders elsewhere is only read: clearing or filing in
// it would reach whatever they point to.
TEST_F(ProjectSafety, ProjectFoldersThatAreLinksAreOnlyRead)
{
    for (const char* folder : {"capturas", "results", "repositorio"}) {
        SCOPED_TRACE(folder);
        fs::remove_all(project());
        fs::remove_all(outside());
        for (const char* left : {"a.fgp", "a.xml", "b.fgp", "b.xml"})
            fs::remove(at(left));
        projectWithKibo("spot", "flank.csv");
        if (HasFatalFailure())
            return;
        fs::create_directories(outside());
        fs::rename(project() + "/" + folder, outside() + "/" + folder);
        fs::create_directory_symlink(outside() + "/" + folder, project() + "/" + folder);
        const auto before = testutils::contentsUnder(outside());
        const Outcome info = runCli({"info", project()});
        EXPECT_EQ(info.exit, 0) << info.err;
        for (const std::vector<std::string>& writing :
             {std::vector<std::string>{"search", project(), "b"},
              {"annotate", project(), at("a.jpg"), "--points", at("flank.csv"), "--name", "a9"}}) {
            const Outcome run = runCli(writing);
            EXPECT_EQ(run.exit, 1) << writing.front();
            EXPECT_NE(run.err.find("is a link to another folder"), std::string::npos) << run.err;
        }
        EXPECT_EQ(testutils::contentsUnder(outside()), before);
    }
}

// A FIFO in place of a search's results log: filing into it fails at once instead of waiting for
// a reader for good, and the capture still waits.
TEST_F(ProjectSafety, FifoInPlaceOfALogDoesNotHangFiling)
{
    projectWithKibo("spot", "flank.csv");
    ASSERT_EQ(cli({"search", project(), "b"}).exit, 0);
    std::string results;
    for (const auto& entry : fs::directory_iterator(project() + "/results"))
        if (fs::exists(entry.path() / "logs" / "b.scl"))
            results = (entry.path() / "Results.csv").string();
    ASSERT_FALSE(results.empty());
    fs::remove(results);
    ASSERT_EQ(::mkfifo(results.c_str(), 0644), 0);
    const Outcome file = runCli({"file", project(), "b", "--match", "Kibo", "--allow-duplicate"});
    ASSERT_NE(file.exit, -2) << "file hung";
    EXPECT_EQ(file.exit, 1) << file.out;
    EXPECT_TRUE(fs::exists(project() + "/capturas/b.fgp"));
    EXPECT_FALSE(fs::exists(project() + "/repositorio/Kibo/b.fgp"));
}

// Writes that fail as on a full disk (injected in the one write path): no command reports
// success, every earlier file stays as it was, no partial file is left, and the project opens
// and works afterwards.
TEST_F(ProjectSafety, FullDiskFailsEveryWriteWithoutHarm)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> arguments; // after the command, the project comes first
        const char* marker;                 // the writes that fail
        const char* command;
    };
    const std::vector<Case> cases = {
        {"annotate: the sample",
         {"annotate", "", "b.jpg", "--points", "flank.csv", "--allow-duplicate"},
         "/b.fgp",
         "annotate"},
        {"annotate: the photograph's copy",
         {"annotate", "", "b.jpg", "--points", "flank.csv", "--allow-duplicate"},
         "capturas/b.jpg",
         "annotate"},
        {"search: the results list", {"search", "", "b"}, ".scl", "search"},
        {"file: the results log",
         {"file", "", "b", "--match", "Kibo", "--allow-duplicate"},
         "Results.csv",
         "file"},
        {"file: the journal",
         {"file", "", "b", "--match", "Kibo", "--allow-duplicate"},
         ".filing-journal",
         "file"},
        {"file --new: the counter",
         {"file", "", "b", "--new", "--allow-duplicate"},
         ".mvk",
         "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(project());
        for (const char* left : {"a.fgp", "a.xml", "b.fgp", "b.xml"})
            fs::remove(at(left));
        projectWithKibo("spot", "flank.csv");
        if (HasFatalFailure())
            return;
        std::vector<std::string> arguments = c.arguments;
        arguments[1] = project();
        for (std::string& argument : arguments)
            if (argument == "b.jpg" || argument == "flank.csv")
                argument = at(argument);
        const std::string command = c.command;
        if (command == "annotate") {
            // Waiting no more: annotated again from scratch.
            for (const char* waiting : {"b.fgp", "b.jpg", "b.xml"})
                fs::remove(project() + "/capturas/" + waiting);
        } else if (command == "file") {
            ASSERT_EQ(cli({"search", project(), "b"}).exit, 0);
        }
        const auto before = testutils::contentsUnder(project());

        CheckedWrite::failWritesTo(c.marker);
        const Outcome failed = cli(arguments);
        CheckedWrite::failWritesTo("");
        EXPECT_EQ(failed.exit, 1) << failed.out << failed.err;
        EXPECT_EQ(failed.out.find("Saved"), std::string::npos) << failed.out;
        EXPECT_EQ(failed.out.find("Filed"), std::string::npos) << failed.out;
        const auto after = testutils::contentsUnder(project());
        for (const auto& [path, bytes] : before) {
            const auto it = after.find(path);
            ASSERT_NE(it, after.end()) << path << " is gone";
            EXPECT_EQ(it->second.size(), bytes.size()) << path << " changed";
        }
        for (const auto& [path, bytes] : after)
            EXPECT_TRUE(before.count(path) || path.find(c.marker) == std::string::npos)
                << "partial file " << path;
        EXPECT_FALSE(fs::exists(journal()));

        const Outcome info = cli({"info", project()});
        EXPECT_EQ(info.exit, 0) << info.err;
        const Outcome again = cli(arguments);
        EXPECT_EQ(again.exit, 0) << again.err;
    }
}

// A new project whose project file cannot be written is not made, and says so.
TEST_F(ProjectSafety, NewProjectOnAFullDisk)
{
    CheckedWrite::failWritesTo(".mvk");
    const Outcome run = cli({"new", project(), "--method", "spot"});
    CheckedWrite::failWritesTo("");
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("could not be created"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(project() + "/Lagoon.mvk"));
}

// A mount of our own, removed with the test.
class Mount
{
public:
    Mount(const std::string& source, const std::string& target, const char* type,
          unsigned long flags, const char* data)
        : target_(target)
    {
        fs::create_directories(target);
        mounted_ = ::mount(source.c_str(), target.c_str(), type, flags, data) == 0;
    }
    ~Mount()
    {
        if (mounted_)
            ::umount2(target_.c_str(), MNT_DETACH);
    }
    Mount(const Mount&) = delete;
    Mount& operator=(const Mount&) = delete;
    bool mounted() const { return mounted_; }
    bool remount(unsigned long flags)
    {
        return ::mount(nullptr, target_.c_str(), nullptr, flags, nullptr) == 0;
    }

private:
    std::string target_;
    bool mounted_ = false;
};

// The same on a real full disk: a small tmpfs filled to the last byte. Needs the right to mount.
TEST_F(ProjectSafety, RealFullDisk)
{
    const std::string card = at("card");
    Mount tmpfs("tmpfs", card, "tmpfs", 0, "size=8m");
    if (!tmpfs.mounted())
        GTEST_SKIP() << "no right to mount a tmpfs here";
    const std::string root = card + "/Lagoon";
    ASSERT_EQ(runCli({"new", root, "--method", "spot"}).exit, 0);
    ASSERT_EQ(runCli({"annotate", root, at("a.jpg"), "--points", at("flank.csv")}).exit, 0);
    ASSERT_EQ(runCli({"file", root, "a", "--new", "Kibo"}).exit, 0);
    ASSERT_EQ(
        runCli({"annotate", root, at("b.jpg"), "--points", at("flank.csv"), "--allow-duplicate"})
            .exit,
        0);
    const auto before = testutils::contentsUnder(root);
    {
        // Filled to the last byte.
        std::FILE* filler = std::fopen((card + "/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
        }
        while (std::fputc('f', filler) != EOF && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    const Outcome annotate = runCli({"annotate", root, at("b.jpg"), "--points", at("flank.csv"),
                                     "--name", "b2", "--allow-duplicate"});
    EXPECT_EQ(annotate.exit, 1) << annotate.out;
    const Outcome search = runCli({"search", root, "b"});
    EXPECT_EQ(search.exit, 1) << search.out << search.err;
    EXPECT_FALSE(fs::exists(root + "/capturas/b2.fgp"));
    const Outcome file = runCli({"file", root, "b", "--new", "--allow-duplicate"});
    EXPECT_EQ(file.exit, 1) << file.out;
    for (const auto& [path, bytes] : before)
        EXPECT_EQ(testutils::readFile(root + "/" + path), bytes) << path;

    fs::remove(card + "/filler");
    const Outcome info = runCli({"info", root, "--json"});
    EXPECT_EQ(info.exit, 0) << info.err;
    EXPECT_EQ(runCli({"search", root, "b"}).exit, 0);
    EXPECT_EQ(runCli({"file", root, "b", "--match", "Kibo", "--allow-duplicate"}).exit, 0);
}

// A read-only copy of a project (a backup, a read-only share) is inspected as any other; every
// command that would write says that the project is read-only.
TEST_F(ProjectSafety, ReadOnlyProjectCanBeInspected)
{
    projectWithKibo("spot", "flank.csv");
    ASSERT_EQ(cli({"annotate", project(), at("b.jpg"), "--points", at("flank.csv"), "--name", "b2",
                   "--allow-duplicate"})
                  .exit,
              0);
    ASSERT_EQ(cli({"search", project(), "b"}).exit, 0);
    ASSERT_EQ(cli({"file", project(), "b", "--match", "Kibo", "--allow-duplicate"}).exit, 0);
    const std::string copy = at("backup/Lagoon");
    // Root writes through permission bits: a read-only bind mount is what stops it.
    std::unique_ptr<Mount> bind;
    if (::geteuid() == 0) {
        bind = std::make_unique<Mount>(project(), copy, nullptr, MS_BIND, nullptr);
        if (!bind->mounted() || !bind->remount(MS_REMOUNT | MS_BIND | MS_RDONLY))
            GTEST_SKIP() << "no right to make a read-only mount here";
    } else {
        fs::create_directories(at("backup"));
        fs::copy(project(), copy, fs::copy_options::recursive);
        for (const auto& entry : fs::recursive_directory_iterator(copy))
            fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write,
                            fs::perm_options::remove);
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::remove);
    }
    const auto before = testutils::contentsUnder(copy);

    const Outcome info = runCli({"info", copy});
    EXPECT_EQ(info.exit, 0) << info.err;
    EXPECT_NE(info.out.find("samples: 2"), std::string::npos) << info.out;
    const Outcome check = runCli({"check", copy, "--json"});
    EXPECT_EQ(check.exit, 0) << check.err;
    const Outcome evaluate = runCli({"evaluate", copy});
    EXPECT_EQ(evaluate.exit, 0) << evaluate.err;
    EXPECT_NE(evaluate.out.find("rank"), std::string::npos) << evaluate.out;
    EXPECT_EQ(runCli({"stats", copy}).exit, 0);
    fs::create_directories(at("exported"));
    const Outcome exported = runCli({"export", copy, "--occasion", "day", "--format", "matrix",
                                     "--undated", "search-date", "--output", at("exported")});
    EXPECT_EQ(exported.exit, 0) << exported.err;
    for (const std::vector<std::string>& writing :
         {std::vector<std::string>{"search", copy, "b2"},
          {"annotate", copy, at("a.jpg"), "--points", at("flank.csv"), "--name", "a9"},
          {"file", copy, "b2", "--new", "Other"},
          {"move", copy, "Kibo/a", "--new", "Other"},
          {"merge", copy, "Kibo", "--into", "Kibo"},
          {"rename", copy, "Kibo", "Other"},
          {"remove", copy, "Kibo/a"},
          {"restore", copy, "Kibo/a"},
          {"undo-filing", copy}}) {
        const Outcome run = runCli(writing);
        EXPECT_EQ(run.exit, 1) << writing.front();
        EXPECT_NE(run.err.find("is read-only"), std::string::npos) << run.err;
    }
    EXPECT_EQ(testutils::contentsUnder(copy), before);
}

// A crash between a filing and the counter's rewrite left the counter on an individual that
// exists: the proposed name skips it, and filing with it moves the counter past it.
TEST_F(ProjectSafety, ProposedNameIsAlwaysFree)
{
    projectWithKibo("spot", "flank.csv");
    // The counter (after the ten bytes of "Individual") says 1 while Individual1 exists.
    fs::create_directories(project() + "/repositorio/Individual1");
    ASSERT_EQ(runCli({"search", project(), "b"}).exit, 0);
    const Outcome first = runCli({"file", project(), "b", "--new", "--allow-duplicate"});
    ASSERT_EQ(first.exit, 0) << first.err;
    EXPECT_NE(first.out.find("Individual2"), std::string::npos) << first.out;
    ASSERT_TRUE(fs::exists(project() + "/repositorio/Individual2/b.fgp"));
    const std::string mvk = testutils::readFile(project() + "/Lagoon.mvk");
    ASSERT_EQ(mvk.size(), 25u);
    EXPECT_EQ(mvk.substr(14, 4), testutils::le32(3));
}

} // namespace

namespace {

// Where the files of capture b are: "waiting", "Kibo", or what is wrong (split, twice, none).
std::string whereIsB(const std::string& root, const std::string& method)
{
    const std::vector<std::string> kinds = method == "spot"
                                               ? std::vector<std::string>{".fgp", ".jpg", ".xml"}
                                               : std::vector<std::string>{".jpg", "_pr.jpg"};
    const std::string kibo = root + "/repositorio/Kibo/b";
    int waiting = 0;
    int filed = 0;
    for (const std::string& kind : kinds) {
        const std::string there = method == "spot" || kind == ".jpg" ? root + "/capturas/b" + kind
                                                                     : root + "/capturas/ROI/b.jpg";
        waiting += fs::exists(there) ? 1 : 0;
        filed += fs::exists(kibo + kind) ? 1 : 0;
    }
    const int all = static_cast<int>(kinds.size());
    if (waiting == all && filed == 0)
        return "waiting";
    if (filed == all && waiting == 0)
        return "Kibo";
    return std::to_string(waiting) + " files waiting, " + std::to_string(filed) + " in Kibo";
}

// The rows of b in every search's Results.csv of the project at root.
int rowsOfB(const std::string& root)
{
    int rows = 0;
    for (const auto& search : fs::directory_iterator(root + "/results")) {
        const std::string log = testutils::readFile((search.path() / "Results.csv").string());
        for (std::size_t at = log.find("\nb,"); at != std::string::npos;
             at = log.find("\nb,", at + 1))
            ++rows;
    }
    return rows;
}

} // namespace

// The project's share drops off in the middle of a filing: whichever file operation meets the
// error a vanished share gives (or finds the project folder itself gone), the user is told so in
// one sentence, and the next opening, with the share back, leaves the capture in one place only:
// waiting, or filed with its row.
TEST_F(ProjectSafety, ShareDroppingOffMidFilingIsToldAndPutRightOnReopening)
{
    const std::string told = "cannot be reached any more";
    for (const auto& [method, points] :
         {std::pair<std::string, std::string>{"spot", "flank.csv"}, {"template", "region.json"}}) {
        for (const int error : {EIO, ENOTCONN, ESTALE, ENOENT}) {
            for (int at = 1;; ++at) {
                SCOPED_TRACE(method + ", " + std::strerror(error) + " at file operation " +
                             std::to_string(at));
                fs::remove_all(project());
                for (const char* left : {"a.fgp", "a.xml", "b.fgp", "b.xml"})
                    fs::remove(this->at(left));
                projectWithKibo(method, points);
                if (HasFatalFailure())
                    return;
                ASSERT_EQ(cli({"search", project(), "b"}).exit, 0);
                const std::string away = project() + ".away";
                bool met = false;
                FilingTransaction::setStepHook([&](int step) {
                    if (step != at)
                        return true;
                    met = true;
                    // ENOENT of the project folder itself: the share's mount point is empty.
                    if (error == ENOENT)
                        fs::rename(project(), away);
                    errno = error;
                    return false;
                });
                const Outcome filing =
                    cli({"file", project(), "b", "--match", "Kibo", "--allow-duplicate"});
                FilingTransaction::setStepHook({});
                if (error == ENOENT && fs::exists(away))
                    fs::rename(away, project());
                if (!met) {
                    EXPECT_EQ(filing.exit, 0) << filing.err;
                    EXPECT_GT(at, 3);
                    break;
                }
                if (filing.exit != 0) {
                    EXPECT_EQ(filing.exit, 1);
                    EXPECT_NE(filing.err.find(told), std::string::npos) << filing.err;
                    EXPECT_EQ(filing.err.find("is missing"), std::string::npos) << filing.err;
                    EXPECT_EQ(filing.out.find("Filed"), std::string::npos) << filing.out;
                }

                const Outcome reopened = cli({"info", project()});
                EXPECT_EQ(reopened.exit, 0) << reopened.err;
                EXPECT_FALSE(fs::exists(project() + "/" + FilingTransaction::JOURNAL));
                const std::string where = whereIsB(project(), method);
                EXPECT_EQ(where, filing.exit == 0 ? "Kibo" : "waiting");
                EXPECT_EQ(rowsOfB(project()), where == "Kibo" ? 1 : 0);
                EXPECT_TRUE(fs::exists(project() + "/repositorio/Kibo/a.jpg"));
                for (const auto& entry : fs::recursive_directory_iterator(project()))
                    EXPECT_EQ(entry.path().string().find(".replaced"), std::string::npos)
                        << entry.path();
            }
        }
    }
}

// The share drops off in the middle of a save: whichever of its files meets the error, the user
// is told the project cannot be reached, and nothing of the capture is left half saved.
TEST_F(ProjectSafety, ShareDroppingOffMidSaveIsToldAndSavesNothing)
{
    for (const char* marker : {"/b.fgp", "capturas/b.jpg"}) {
        for (const int error : {EIO, ENOTCONN, ESTALE}) {
            SCOPED_TRACE(std::string(marker) + ", " + std::strerror(error));
            fs::remove_all(project());
            for (const char* left : {"a.fgp", "a.xml", "b.fgp", "b.xml"})
                fs::remove(at(left));
            projectWithKibo("spot", "flank.csv");
            if (HasFatalFailure())
                return;
            for (const char* waiting : {"b.fgp", "b.jpg", "b.xml"})
                fs::remove(project() + "/capturas/" + waiting);
            CheckedWrite::failWritesTo(marker, error);
            const Outcome saving = cli({"annotate", project(), at("b.jpg"), "--points",
                                        at("flank.csv"), "--allow-duplicate"});
            CheckedWrite::failWritesTo("");
            EXPECT_EQ(saving.exit, 1) << saving.out;
            EXPECT_NE(saving.err.find("cannot be reached any more"), std::string::npos)
                << saving.err;
            for (const auto& entry : fs::directory_iterator(project() + "/capturas"))
                EXPECT_NE(entry.path().stem(), "b") << entry.path();
            EXPECT_EQ(cli({"annotate", project(), at("b.jpg"), "--points", at("flank.csv"),
                           "--allow-duplicate"})
                          .exit,
                      0);
        }
    }
}

// The same with a real share that goes: the project on a bind mount that is lazily unmounted
// while a filing is under way, and before a save. Needs the right to mount.
TEST_F(ProjectSafety, RealShareDroppingOff)
{
    const std::string real = at("server");
    const std::string share = at("share");
    fs::create_directories(real);
    Mount mounted(real, share, nullptr, MS_BIND, nullptr);
    if (!mounted.mounted())
        GTEST_SKIP() << "no right to mount here";
    const std::string root = share + "/Lagoon";
    ASSERT_EQ(cli({"new", root, "--method", "spot"}).exit, 0);
    ASSERT_EQ(cli({"annotate", root, at("a.jpg"), "--points", at("flank.csv")}).exit, 0);
    ASSERT_EQ(cli({"file", root, "a", "--new", "Kibo"}).exit, 0);
    ASSERT_EQ(
        cli({"annotate", root, at("b.jpg"), "--points", at("flank.csv"), "--allow-duplicate"}).exit,
        0);
    ASSERT_EQ(cli({"search", root, "b"}).exit, 0);
    std::string opening;
    const std::unique_ptr<ProjectEngine> window = ProjectEngine::open(root, opening);
    const auto dropOff = [&share] { return ::umount2(share.c_str(), MNT_DETACH) == 0; };
    const auto comeBack = [&real, &share] {
        return ::mount(real.c_str(), share.c_str(), nullptr, MS_BIND, nullptr) == 0;
    };

    // The share goes after the journal and the first move: the second move meets it gone.
    bool dropped = false;
    FilingTransaction::setStepHook([&](int step) {
        if (step == 3)
            dropped = dropOff();
        return true;
    });
    const Outcome filing = cli({"file", root, "b", "--match", "Kibo", "--allow-duplicate"});
    FilingTransaction::setStepHook({});
    ASSERT_TRUE(dropped);
    EXPECT_EQ(filing.exit, 1) << filing.out;
    EXPECT_NE(filing.err.find("cannot be reached any more"), std::string::npos) << filing.err;
    EXPECT_EQ(filing.err.find("is missing"), std::string::npos) << filing.err;
    // Half filed on the server, with the journal that says so.
    EXPECT_TRUE(fs::exists(real + "/Lagoon/" + FilingTransaction::JOURNAL));

    // A save, in a window that had the project open, while the share is gone.
    ASSERT_TRUE(window);
    CaptureDocument document(at("b.jpg"), 3);
    ProjectEngine::Annotation points;
    std::string why;
    ASSERT_TRUE(PointsFile::read(at("flank.csv"), points, why)) << why;
    document.replacePoints(points, QStringLiteral("Points"));
    const ProjectEngine::Outcome saving = window->save(document, "b2");
    EXPECT_FALSE(saving.ok());
    EXPECT_NE(saving.message.find("cannot be reached any more"), std::string::npos)
        << saving.message;

    ASSERT_TRUE(comeBack());
    const Outcome reopened = cli({"info", root});
    EXPECT_EQ(reopened.exit, 0) << reopened.err;
    EXPECT_NE(reopened.err.find("has been undone"), std::string::npos) << reopened.err;
    EXPECT_FALSE(fs::exists(root + "/" + FilingTransaction::JOURNAL));
    EXPECT_EQ(whereIsB(root, "spot"), "waiting");
    EXPECT_EQ(rowsOfB(root), 0);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_EQ(entry.path().filename().string().rfind("b2", 0), std::string::npos)
            << entry.path();
    EXPECT_EQ(cli({"file", root, "b", "--match", "Kibo", "--allow-duplicate"}).exit, 0);
    EXPECT_EQ(whereIsB(root, "spot"), "Kibo");
}
