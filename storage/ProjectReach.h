#pragma once

#include <string>

// Whether a project can still be reached: a project on a shared drive is cut off when the share
// drops off (a laptop leaving the network, a server gone), and every write then fails with one of
// the errors a vanished file system gives, or finds the project folder itself gone. Such a
// failure is told as what it is, in one sentence, rather than as the file it happened to touch.
class ProjectReach
{
public:
    ProjectReach() = delete;

    // Whether error (an errno value; 0 when none is known) is one a share that dropped off gives
    // (not ENXIO: a FIFO without a reader gives that).
    static bool isShareError(int error);
    // Whether the project at root is out of reach: error is a share's, or the project folder
    // itself cannot be looked at.
    static bool lost(const std::string& root, int error = 0);
    // What the user is told when it is.
    static std::string text(const std::string& root);
};
