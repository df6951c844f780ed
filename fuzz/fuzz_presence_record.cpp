// Feeds a record of the programs that have a project open (.morvane-presence/*.json) to
// ProjectPresence::others, as every opening of the project reads them: the record is held open
// and locked here, as its program would, so that it is read rather than tidied away. A record
// read is written again and must read back the same, and its line for the user is one line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz/FuzzFiles.h"
#include "storage/ProjectPresence.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string root = fuzzfiles::scratch().file("Lagoon");
    const std::string folder = root + "/" + ProjectPresence::FOLDER;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const std::string record = folder + "/elsewhere-1-1.json";
    fuzzfiles::writeBytes(record, data, size);
    const int held = ::open(record.c_str(), O_RDWR | O_CLOEXEC);
    struct flock whole = {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    if (held < 0 || ::fcntl(held, F_OFD_SETLK, &whole) != 0)
        fuzzfiles::fail("the record cannot be held as its program holds it");

    const std::vector<ProjectPresence::Record> others = ProjectPresence::others(root);
    ::close(held);
    if (others.size() > 1)
        fuzzfiles::fail("one record read as several programs");
    if (others.empty())
        return 0;
    if (size > static_cast<std::size_t>(ProjectPresence::MaxRecordBytes))
        fuzzfiles::fail("a record longer than the bound was read");
    const ProjectPresence::Record& read = others.front();
    const std::string line = ProjectPresence::describe(read);
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
        fuzzfiles::fail("a record's line for the user spans several lines");
    const std::optional<ProjectPresence::Record> back =
        ProjectPresence::parse(ProjectPresence::format(read));
    if (!back || back->user != read.user || back->host != read.host ||
        back->program != read.program || back->pid != read.pid || back->since != read.since)
        fuzzfiles::fail("a record written again reads back different");
    return 0;
}
