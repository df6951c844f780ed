#include "storage/ProjectReach.h"

#include <cerrno>

#include <sys/stat.h>

bool ProjectReach::isShareError(int error)
{
    switch (error) {
    case EIO:
    case ENOTCONN:
    case ESTALE:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

bool ProjectReach::lost(const std::string& root, int error)
{
    if (isShareError(error))
        return true;
    struct stat status;
    return root.empty() || ::stat(root.c_str(), &status) != 0 || !S_ISDIR(status.st_mode);
}

std::string ProjectReach::text(const std::string& root)
{
    return "The project " + root +
           " cannot be reached any more (the drive or network share it is on has gone), so what "
           "was under way was not done: once the share is back, open the project again and it "
           "is put right.";
}
