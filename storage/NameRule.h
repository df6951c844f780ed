#pragma once

#include <cstddef>
#include <string>

// The rule every new sample and individual name obeys in both methods: it becomes a file or
// folder name inside the project, a field of the capture-history CSV files and a name in the
// mark-recapture programs' files, so it must be a plain file name that a spreadsheet, MARK and
// secr read back as typed.
class NameRule
{
public:
    NameRule() = delete;

    // what names the thing in the message ("sample name", "individual's name"); maxLength 0
    // sets no limit. False, with why for the user, when the name cannot be used.
    static bool check(const std::string& name, const std::string& what, std::size_t maxLength,
                      std::string& why);
    // The part of the rule that keeps a path inside its folder: what a name found on disk (an
    // individual's folder made by an earlier version) must obey before anything is filed there.
    static bool isSafeFileName(const std::string& name);
};
