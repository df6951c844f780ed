#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// The earlier names of individuals (results/logs/Aliases.csv): a row is written when an
// individual is renamed (its old name) or merged into another (the name that disappears), so
// that names in field notes, old exports and the searches' logs still lead to the animal.
class AliasLog
{
public:
    static constexpr char FileName[] = "Aliases.csv";
    static constexpr char Header[] = "ALIAS,INDIVIDUAL\n";

    struct Alias
    {
        std::string alias;
        // The individual the name was given to then (it may have been renamed since).
        std::string individual;
    };

    AliasLog() = delete;

    // The log in the capture-history folder (results/logs/, with its final "/").
    static std::string pathIn(const std::string& logsFolder);
    // Appends one row, the header first when the log is new; all of it or nothing.
    static bool append(const std::string& path, const Alias& alias);
    // The rows after the header, in file order; nothing when path is no regular file that can be
    // opened or is larger than CsvLog::MaxFileBytes. A log not made yet has no rows. Rows without
    // both names are left out.
    static std::optional<std::vector<Alias>> read(const std::string& path);
    // Every earlier name with the individual it leads to now, following later renames and
    // merges (A renamed B, then B merged into C: both A and B lead to C). A name that leads back
    // to itself (renamed and renamed back) is no alias.
    static std::map<std::string, std::string> resolve(const std::vector<Alias>& rows);
};
