#pragma once

#include <string>

// The lock the knowledge-base tools take on a project's store before they open it, held from
// the program: a record lock over the whole of the store's lock file, the kind the Java runtime
// takes, so that the program and the tools keep out of each other's way.
class StoreLock
{
public:
    // The lock file beside the database, shared with the tools.
    static constexpr const char* FILE_NAME = "morvane-tool.lock";

    // Waits up to boundMs for the lock of the store folder (created when missing).
    StoreLock(const std::string& storeFolder, int boundMs);
    ~StoreLock();
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

    bool held() const { return fd >= 0; }

private:
    int fd = -1;
};
