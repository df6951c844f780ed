// Several programs on one project: what morvane-cli searched outlives the window opening the
// project, and the command line says who else has the project open.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "cli/CliFixture.h"
#include "spot/V3a.h"
#include "storage/FilesManager.h"
#include "storage/ProjectPresence.h"
#include "template/ITM.h"

namespace {

namespace fs = std::filesystem;
using clitest::cli;
using clitest::Outcome;

class SharedProject : public clitest::CommandLineTest,
                      public ::testing::WithParamInterface<std::string>
{
protected:
    // The spot-pattern or template project with Kibo in its repository and b searched by
    // morvane-cli; the path of b's results list.
    std::string searchedProject()
    {
        projectWithKibo(GetParam(), GetParam() == "spot" ? "flank.csv" : "region.json");
        const Outcome run = cli({"search", project(), "b"});
        EXPECT_EQ(run.exit, 0) << run.err;
        for (const auto& entry : fs::directory_iterator(project() + "/results")) {
            const std::string list = entry.path().string() + "/logs/b.scl";
            if (fs::is_regular_file(list))
                return list;
        }
        return {};
    }

    // The project opened as the window opens it.
    void openInTheWindow()
    {
        testutils::StreamCapture quiet;
        if (GetParam() == "spot") {
            V3a engine;
            engine.Init(temp.path() + "/", "Lagoon");
        } else {
            ITM engine;
            engine.Init(temp.path() + "/", "Lagoon");
        }
    }
};

// The window opened between morvane-cli's search and its file: the search's list is still there
// to file from; a list whose capture no longer waits is tidied away, and filing takes b's.
TEST_P(SharedProject, TheCommandLinesSearchOutlivesTheWindowOpeningTheProject)
{
    const std::string list = searchedProject();
    ASSERT_FALSE(list.empty());
    const std::string gone = fs::path(list).replace_filename("gone.scl").string();
    fs::copy_file(list, gone);

    openInTheWindow();
    EXPECT_TRUE(fs::exists(list));
    EXPECT_FALSE(fs::exists(gone));

    const Outcome filed = cli({"file", project(), "b", "--match", "Kibo", "--allow-duplicate"});
    ASSERT_EQ(filed.exit, 0) << filed.err;
    EXPECT_EQ(filed.out, "Filed b into Kibo\n");
    EXPECT_FALSE(fs::exists(list));
}

// While another program has the project open its searches may still need their lists: opening
// the project tidies none of them, and every command says who has it open. Once that program is
// gone (here killed), nobody is named and the tidying is done.
TEST_P(SharedProject, AnotherProgramOpenIsNamedAndItsListsAreLeftAlone)
{
    const std::string list = searchedProject();
    ASSERT_FALSE(list.empty());
    const std::string gone = fs::path(list).replace_filename("gone.scl").string();
    fs::copy_file(list, gone);
    EXPECT_FALSE(fs::exists(project() + "/" + ProjectPresence::FOLDER))
        << "each command takes its record with it";

    const std::string signal = at("window-open");
    const pid_t window = ::fork();
    if (window == 0) {
        ProjectPresence presence(project(), "morvane");
        if (!presence.held())
            ::_exit(2);
        testutils::writeFile(signal, "open");
        for (;;)
            ::pause();
    }
    for (int k = 0; k < 500 && !fs::exists(signal); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(signal));

    openInTheWindow();
    EXPECT_TRUE(fs::exists(gone));
    Outcome info = cli({"info", project()});
    EXPECT_EQ(info.exit, 0) << info.err;
    const std::string told = "morvane-cli: Also open: morvane by ";
    const std::size_t at = info.err.find(told);
    ASSERT_NE(at, std::string::npos) << info.err;
    const std::string line = info.err.substr(at, info.err.find('\n', at) - at);
    EXPECT_NE(line.find(" since "), std::string::npos) << line;

    ::kill(window, SIGKILL);
    int status = 0;
    ::waitpid(window, &status, 0);
    info = cli({"info", project()});
    EXPECT_EQ(info.exit, 0) << info.err;
    EXPECT_EQ(info.err.find("Also open"), std::string::npos) << info.err;
    openInTheWindow();
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_TRUE(fs::exists(list));
}

INSTANTIATE_TEST_SUITE_P(BothMethods, SharedProject, ::testing::Values("spot", "template"),
                         [](const auto& info) { return info.param; });

} // namespace
