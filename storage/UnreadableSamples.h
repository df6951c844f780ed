#pragma once

#include <string>
#include <vector>

// How the user is told of repository samples that could not be read (damaged, cut short, or
// not readable by this user): such a sample drops out of every search, so its individual may be
// missing from the candidates. The window and the command line say it in the same words.
class UnreadableSamples
{
public:
    UnreadableSamples() = delete;

    // How many are named before the rest are only counted.
    static constexpr std::size_t Named = 5;

    // The place of path below the repository folder, "Ind3/S1.fgp"; path as it is when it does
    // not lie below it.
    static std::string label(const std::string& repository, const std::string& path);
    static std::vector<std::string> labels(const std::string& repository,
                                           const std::vector<std::string>& paths);
    // "2 samples of the repository could not be read: Ind3/S1.fgp, Ind7/S2.fgp", the first
    // Named of them and "and N more"; empty when there are none.
    static std::string describe(const std::vector<std::string>& labels);
};
