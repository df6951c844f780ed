// The project's write lock between real processes and between threads of one process.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/FilesManager.h"
#include "storage/ProjectLock.h"

namespace {

// A child process that takes the project's lock, says so through a file, and keeps it for
// holdMs (or until it is killed, with holdMs negative).
pid_t holdInChild(const std::string& root, const std::string& signal, int holdMs)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ProjectLock lock(root, 5000);
        if (!lock.held())
            ::_exit(2);
        testutils::writeFile(signal, "held");
        if (holdMs < 0)
            for (;;)
                ::pause();
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        ::_exit(0);
    }
    return child;
}

void waitForFile(const std::string& path)
{
    for (int k = 0; k < 500 && !FilesManager::fileExists(path); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(FilesManager::fileExists(path));
}

TEST(ProjectLock, AnotherProgramsWriteIsWaitedForAndACrashFreesTheLock)
{
    testutils::TempFolder temp;
    const std::string root = temp.path();

    // Held by another process for a moment: a short wait gives up, a longer one gets it.
    const pid_t writer = holdInChild(root, temp.file("first"), 600);
    waitForFile(temp.file("first"));
    EXPECT_TRUE(ProjectLock::isHeld(root));
    EXPECT_FALSE(ProjectLock(root, 50).held());
    {
        ProjectLock queued(root, 10000);
        EXPECT_TRUE(queued.held());
    }
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(ProjectLock::isHeld(root));

    // A program killed while it holds the lock leaves nobody locked out.
    const pid_t crashing = holdInChild(root, temp.file("second"), -1);
    waitForFile(temp.file("second"));
    EXPECT_FALSE(ProjectLock(root, 50).held());
    ::kill(crashing, SIGKILL);
    ::waitpid(crashing, &status, 0);
    EXPECT_TRUE(ProjectLock(root, 1000).held());
}

TEST(ProjectLock, ThreadsOfOneProgramQueueAndTheHolderMayNestIt)
{
    testutils::TempFolder temp;
    const std::string root = temp.path();
    std::atomic<bool> taken{false};
    std::atomic<bool> release{false};
    std::thread holder([&] {
        ProjectLock outer(root, 1000);
        ProjectLock inner(root, 0); // the same thread: at once
        taken = outer.held() && inner.held();
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    while (!taken)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(ProjectLock(root, 50).held());
    // Another process sees it held too.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(ProjectLock(root, 50).held() ? 1 : 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    release = true;
    holder.join();
    EXPECT_TRUE(ProjectLock(root, 1000).held());
}

} // namespace
