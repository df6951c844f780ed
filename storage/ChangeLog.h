#pragma once

#include <optional>
#include <string>
#include <vector>

// The log of the corrections made to a catalogue (results/logs/Changes.csv): one row a change,
// appended as the change is made, saying when (ISO 8601, with the offset from UTC), who (the
// system user), what (the command's word: move, merge, rename, remove, restore, undo-filing)
// and the names before and after. Both front ends read it back to show the project's history.
class ChangeLog
{
public:
    static constexpr char FileName[] = "Changes.csv";
    static constexpr char Header[] = "WHEN,WHO,WHAT,FROM,TO\n";

    struct Change
    {
        std::string when;
        std::string who;
        std::string what;
        std::string from;
        std::string to;
    };

    ChangeLog() = delete;

    // The log in the capture-history folder (results/logs/, with its final "/").
    static std::string pathIn(const std::string& logsFolder);
    // A change made now by the user running this program.
    static Change now(const std::string& what, const std::string& from, const std::string& to);
    // Appends change, writing the header first when the log is new; a row that cannot be
    // written whole leaves none of its bytes behind.
    static bool append(const std::string& path, const Change& change);
    // The rows after the header, in file order; nothing when path is no regular file that can be
    // opened or is larger than CsvLog::MaxFileBytes. A log that does not exist yet has no rows.
    // Fields a row lacks read as empty.
    static std::optional<std::vector<Change>> read(const std::string& path);
    // The system user this program runs as; "unknown" when the system does not say.
    static std::string systemUser();
};
