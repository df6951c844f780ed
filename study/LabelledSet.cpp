#include "study/LabelledSet.h"

#include <filesystem>

std::string LabelledSet::individualOf(const std::string& samplePath)
{
    return std::filesystem::path(samplePath).parent_path().filename().string();
}
