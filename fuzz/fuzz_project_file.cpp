// Feeds the project file (.mvk) to every reader of it: the method tag and the default name, and
// the counter update that rewrites the file from what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "storage/FilesManager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzfiles::writeInput("project.mvk", data, size);
    const std::string tag = FilesManager::getMethod(path);

    FilesManager files;
    files.projectFile = path;
    const std::string name = files.getDefaultName();
    files.updateDefaultName();
    // The rewrite keeps the method: a project must never change method by naming an individual.
    if (!name.empty() && FilesManager::getMethod(path) != tag)
        fuzzfiles::fail("updateDefaultName changed the project's method");
    return 0;
}
