#include "storage/ProjectLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "storage/ProjectReach.h"

// What this process knows of one project's lock: the open lock file, which thread holds it and
// how deeply. Open-file-description locks belong to the open file, not to the process, so one
// process's other opens of the file (there are none, but a library could make one) never
// release them.
struct ProjectLock::Holder
{
    std::recursive_timed_mutex threads;
    int fd = -1;
    // Written by the holding thread only; read by isHeld from any.
    std::atomic<int> depth{0};
};

namespace {

std::mutex registryMutex;
std::map<std::string, std::weak_ptr<ProjectLock::Holder>>& registry()
{
    static std::map<std::string, std::weak_ptr<ProjectLock::Holder>> holders;
    return holders;
}

std::string lockPathOf(const std::string& root)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::weakly_canonical(root, error);
    if (error)
        folder = std::filesystem::absolute(root).lexically_normal();
    return (folder / ProjectLock::FILE_NAME).string();
}

struct flock wholeFile(short type)
{
    struct flock whole = {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    return whole;
}

// Open-file-description locks where the file system has them, process locks where not (the
// per-process registry keeps this process's threads apart either way).
bool trySet(int fd, short type)
{
    struct flock whole = wholeFile(type);
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    whole = wholeFile(type);
    return ::fcntl(fd, F_SETLK, &whole) == 0;
}

} // namespace

ProjectLock::ProjectLock(const std::string& root, int waitMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    const std::string path = lockPathOf(root);
    std::shared_ptr<Holder> holder;
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        holder = registry()[path].lock();
        if (!holder) {
            holder = std::make_shared<Holder>();
            registry()[path] = holder;
        }
    }
    if (!holder->threads.try_lock_until(deadline))
        return;
    if (holder->depth == 0) {
        if (holder->fd < 0)
            holder->fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        bool locked = holder->fd >= 0 && trySet(holder->fd, F_WRLCK);
        while (!locked && holder->fd >= 0 && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            locked = trySet(holder->fd, F_WRLCK);
        }
        if (!locked) {
            holder->threads.unlock();
            return;
        }
    }
    ++holder->depth;
    holding = std::move(holder);
}

ProjectLock::~ProjectLock()
{
    if (!holding)
        return;
    if (--holding->depth == 0)
        trySet(holding->fd, F_UNLCK);
    holding->threads.unlock();
    // The last lock of the project in this process closes its file.
    std::lock_guard<std::mutex> guard(registryMutex);
    if (holding.use_count() == 1 && holding->depth == 0) {
        ::close(holding->fd);
        holding->fd = -1;
    }
}

namespace {

std::atomic<int> configuredWait{ProjectLock::DEFAULT_WAIT_MS};

} // namespace

int ProjectLock::defaultWait()
{
    return configuredWait;
}

void ProjectLock::setDefaultWait(int waitMs)
{
    configuredWait = waitMs;
}

std::string ProjectLock::busyText(const std::string& root)
{
    // A lock that cannot even be asked for: the project's share is gone, not busy.
    if (ProjectReach::lost(root))
        return ProjectReach::text(root);
    return "Another program kept the project " + root +
           " busy for too long, so nothing was written. Try again in a moment.";
}

bool ProjectLock::isHeld(const std::string& root)
{
    const std::string path = lockPathOf(root);
    {
        std::lock_guard<std::mutex> guard(registryMutex);
        const auto found = registry().find(path);
        if (found != registry().end()) {
            const std::shared_ptr<Holder> holder = found->second.lock();
            if (holder && holder->depth > 0)
                return true;
        }
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock probe = wholeFile(F_WRLCK);
    bool held = false;
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0)
        held = probe.l_type != F_UNLCK;
    else if (errno == EINVAL) {
        probe = wholeFile(F_WRLCK);
        held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    }
    ::close(fd);
    return held;
}
