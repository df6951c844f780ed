// The records of the programs that have a project open, between real processes: a live one is
// listed with its fields, one whose program is gone is passed over and tidied away.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <QDateTime>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/FilesManager.h"
#include "storage/ProjectPresence.h"

namespace {

namespace fs = std::filesystem;

// A child process that opens the project as program, says so through a file and keeps it open
// until it is killed.
pid_t openInChild(const std::string& root, const std::string& program, const std::string& signal)
{
    // The child never returns from here: it leaves through _exit or is killed, so it cannot run
    // the rest of the test or the parent's destructors. The caller gets the pid and has to kill
    // and reap it.
    const pid_t child = ::fork();
    if (child == 0) {
        // The endless loop below keeps this object alive, so its destructor never runs and the
        // record lasts until the process is killed.
        ProjectPresence presence(root, program);
        if (!presence.held())
            ::_exit(2);
        // The signal file carries the record's path, so the parent learns both that the project is
        // open and which file to look for later.
        testutils::writeFile(signal, presence.recordPath());
        for (;;)
            ::pause();
    }
    return child;
}

// Polls up to 5 s (500 x 10 ms) for the file to exist, then up to 1 s more for it to have content,
// because a file can be seen after it is created and before it is written. On a timeout it returns
// an empty string, which the caller must check.
std::string waitForFile(const std::string& path)
{
    for (int k = 0; k < 500 && !FilesManager::fileExists(path); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string text = testutils::readFile(path);
    for (int k = 0; k < 100 && text.empty(); ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = testutils::readFile(path);
    }
    return text;
}

std::string folderOf(const std::string& root)
{
    return root + "/" + ProjectPresence::FOLDER;
}

TEST(ProjectPresence, AnotherProgramIsListedUntilItEndsHoweverItEnds)
{
    testutils::TempFolder temp;
    const std::string root = temp.file("Lagoon");
    fs::create_directory(root);
    // A second of slack on each side lets a start time kept only to whole seconds still fall
    // within the bounds.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);

    const pid_t cli = openInChild(root, "morvane-cli search", temp.file("cli"));
    const std::string record = waitForFile(temp.file("cli"));
    ASSERT_FALSE(record.empty());
    const std::vector<ProjectPresence::Record> open = ProjectPresence::others(root);
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].program, "morvane-cli search");
    // fork gave the parent the child's own pid, so the two must match.
    EXPECT_EQ(open[0].pid, cli);
    EXPECT_FALSE(open[0].user.empty());
    EXPECT_FALSE(open[0].host.empty());
    EXPECT_GE(open[0].since, before);
    EXPECT_LE(open[0].since, QDateTime::currentDateTimeUtc().addSecs(1));
    const std::vector<std::string> lines = ProjectPresence::alsoOpenLines(root);
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix: 0 means the line starts with this text. The time
    // after "since" varies from run to run and is not compared.
    EXPECT_EQ(lines[0].rfind("Also open: morvane-cli search by " + open[0].user + " on " +
                                 open[0].host + " since ",
                             0),
              0u)
        << lines[0];

    // This program's own record is not among the others; the window's is, for another program.
    {
        ProjectPresence window(root, "morvane");
        ASSERT_TRUE(window.held());
        // Two programs are open now, but the caller's own record is left out, so only the child is
        // counted.
        EXPECT_EQ(ProjectPresence::others(root).size(), 1u);
        // The probe is a different process, so for it both the child and the window are others: 2.
        // It answers by exit status, since a failed expectation in a child would not reach the
        // parent's results, and _exit skips the destructor of its inherited copy of window.
        const pid_t probe = ::fork();
        if (probe == 0)
            ::_exit(ProjectPresence::others(root).size() == 2 ? 0 : 1);
        int status = 0;
        ::waitpid(probe, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Killed: its lock went with it, so its record is passed over and removed.
    ::kill(cli, SIGKILL);
    // Reaping the child first makes sure that it has ended, and its locks with it, before the
    // records are read again.
    int status = 0;
    ::waitpid(cli, &status, 0);
    // SIGKILL runs no destructor, so the file must still be here. This has to be checked before
    // the next call to others(), which is what removes it.
    ASSERT_TRUE(FilesManager::fileExists(record));
    EXPECT_TRUE(ProjectPresence::others(root).empty());
    EXPECT_FALSE(FilesManager::fileExists(record));
}

TEST(ProjectPresence, RecordsNobodyHoldsAreTidiedAndClosingLeavesNothing)
{
    testutils::TempFolder temp;
    const std::string root = temp.file("Lagoon");
    fs::create_directories(folderOf(root));
    // This record is written by hand and no process holds a lock on it, which is the state a crash
    // leaves.
    ProjectPresence::Record crashed;
    crashed.user = "ana";
    crashed.host = "field-laptop";
    crashed.program = "morvane-cli search";
    crashed.pid = 4242;
    crashed.since = QDateTime::currentDateTimeUtc();
    const std::string stale = folderOf(root) + "/field-laptop-4242-1.json";
    ASSERT_TRUE(testutils::writeFile(stale, ProjectPresence::format(crashed).toStdString()));
    // Half-written records: one a crash left long ago, one a program may be writing now.
    const std::string oldLeftover = folderOf(root) + "/.field-laptop-4242-2.tmp";
    const std::string newLeftover = folderOf(root) + "/.field-laptop-4243-1.tmp";
    ASSERT_TRUE(testutils::writeFile(oldLeftover, "{"));
    ASSERT_TRUE(testutils::writeFile(newLeftover, "{"));
    // Both leftovers hold the same half-written text; setting this one back an hour makes age the
    // difference between them.
    fs::last_write_time(oldLeftover, fs::file_time_type::clock::now() - std::chrono::hours(1));

    EXPECT_TRUE(ProjectPresence::others(root).empty());
    EXPECT_FALSE(FilesManager::fileExists(stale));
    EXPECT_FALSE(FilesManager::fileExists(oldLeftover));
    EXPECT_TRUE(FilesManager::fileExists(newLeftover));
    // others() left the fresh leftover in place, so it is removed by hand to let the folder be
    // empty when the window closes below.
    fs::remove(newLeftover);

    // A stale record never keeps anyone out, and the last program to close takes the folder.
    ASSERT_TRUE(testutils::writeFile(stale, ProjectPresence::format(crashed).toStdString()));
    {
        // The end of this block closes the window, and the folder must be gone after that.
        ProjectPresence window(root, "morvane");
        ASSERT_TRUE(window.held());
        EXPECT_TRUE(FilesManager::fileExists(window.recordPath()));
        EXPECT_TRUE(ProjectPresence::others(root).empty());
    }
    EXPECT_FALSE(fs::exists(folderOf(root)));
}

// The records' folder is the project's own: a link in its place leads nothing out.
TEST(ProjectPresence, ALinkInPlaceOfTheFolderIsNotFollowed)
{
    testutils::TempFolder temp;
    const std::string root = temp.file("Lagoon");
    fs::create_directory(root);
    fs::create_directory(temp.file("outside"));
    ProjectPresence::Record other;
    other.user = "ana";
    other.host = "elsewhere";
    other.program = "morvane";
    other.pid = 77;
    other.since = QDateTime::currentDateTimeUtc();
    // The record outside is well formed and unlocked, so following the link would show up either
    // as a listed program or as a file tidied away.
    ASSERT_TRUE(testutils::writeFile(temp.file("outside/elsewhere-77-1.json"),
                                     ProjectPresence::format(other).toStdString()));
    fs::create_directory_symlink(temp.file("outside"), folderOf(root));
    const auto before = testutils::contentsUnder(temp.file("outside"));
    {
        ProjectPresence window(root, "morvane");
        EXPECT_FALSE(window.held());
        EXPECT_TRUE(ProjectPresence::others(root).empty());
    }
    // Compared after the window is destroyed, so it covers opening, listing and closing.
    EXPECT_TRUE(testutils::contentsUnder(temp.file("outside")) == before);
}

TEST(ProjectPresence, OnlyWellFormedRecordsAreRead)
{
    ProjectPresence::Record record;
    record.user = "ana";
    record.host = "field-laptop";
    record.program = "morvane-cli search";
    record.pid = 31337;
    // A fixed UTC time in whole seconds, so it can be compared for equality after the trip through
    // text.
    record.since = QDateTime(QDate(2026, 6, 1), QTime(10, 42), Qt::UTC);
    const std::optional<ProjectPresence::Record> back =
        ProjectPresence::parse(ProjectPresence::format(record));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->user, "ana");
    EXPECT_EQ(back->host, "field-laptop");
    EXPECT_EQ(back->program, "morvane-cli search");
    EXPECT_EQ(back->pid, 31337);
    EXPECT_EQ(back->since, record.since);
    EXPECT_EQ(ProjectPresence::describe(*back).rfind("morvane-cli search by ana on field-laptop "
                                                     "since 2026-06-01 ",
                                                     0),
              0u);

    // The first three lack the object or its fields. Each of the others spoils one field of an
    // otherwise complete record: a line break in the user, a pid of zero, a pid given as a string,
    // a date that is not one, an empty program. In the raw string \n stays a JSON escape and
    // becomes a line break only when parsed.
    const char* const refused[] = {
        "",
        "[]",
        "{\"user\":\"ana\"}",
        // A newline would break the status bar's line.
        R"({"user":"ana\nroot","host":"h","program":"morvane","pid":1,"since":"2027-01-01T10:42:00Z"})",
        R"({"user":"ana","host":"h","program":"morvane","pid":0,"since":"2027-01-01T10:42:00Z"})",
        R"({"user":"ana","host":"h","program":"morvane","pid":"1","since":"2027-01-01T10:42:00Z"})",
        R"({"user":"ana","host":"h","program":"morvane","pid":1,"since":"yesterday"})",
        R"({"user":"ana","host":"h","program":"","pid":1,"since":"2027-01-01T10:42:00Z"})",
    };
    for (const char* text : refused)
        EXPECT_FALSE(ProjectPresence::parse(text)) << text;
    // The other fields are the same as in a complete record, so the 300-character user is what
    // sets this one apart.
    const std::string longName(300, 'a');
    EXPECT_FALSE(ProjectPresence::parse(QByteArray::fromStdString(
        R"({"user":")" + longName +
        R"(","host":"h","program":"morvane","pid":1,"since":"2027-01-01T10:42:00Z"})")));
    EXPECT_FALSE(ProjectPresence::parse(QByteArray(ProjectPresence::MaxRecordBytes + 1, ' ')));
}

} // namespace
