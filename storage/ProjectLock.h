#pragma once

#include <memory>
#include <string>

// The write lock of one project, shared by every program that works on it: the window and
// morvane-cli on one computer, and computers that reach the project on a shared drive. A
// record lock on a lock file in the project folder, the kind local disks, NFS and SMB shares
// all honour; the kernel drops it when its process ends, however it ends, so a crash never
// leaves a project locked. Every write to the project takes it for that write alone, so
// writers queue for a moment instead of colliding; readers never take it. Within one process
// it is reentrant on the thread that holds it, and other threads wait for it like other
// programs do.
class ProjectLock
{
public:
    static constexpr const char* FILE_NAME = ".morvane-lock";
    // How long a write waits for another program's write by default.
    static constexpr int DEFAULT_WAIT_MS = 30000;

    // Waits up to waitMs for the lock of the project folder root.
    explicit ProjectLock(const std::string& root, int waitMs = defaultWait());
    ~ProjectLock();
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    bool held() const { return holding != nullptr; }

    // Whether some program (this one included) holds the lock of root at this moment.
    static bool isHeld(const std::string& root);
    // How long a write waits when it does not say: DEFAULT_WAIT_MS, or what tests set, so that
    // a write refused for a busy project is seen without waiting the whole time.
    static int defaultWait();
    static void setDefaultWait(int waitMs);
    // What the user is told of a write refused because the lock could not be had in time.
    static std::string busyText(const std::string& root);

    struct Holder; // one per project this process has locked, shared by its nested locks

private:
    std::shared_ptr<Holder> holding;
};
