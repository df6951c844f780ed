#pragma once

#include <filesystem>
#include <string>

// Tells whether a path lies inside one project folder once every link on the way is followed.
// Whatever a project's own files name (a filing journal, a results list) is checked here before
// anything is deleted, moved or truncated: a project is shared, copied and restored, so a path
// it holds may have been made to lead anywhere.
class ProjectScope
{
public:
    explicit ProjectScope(const std::string& root);

    // True when path, resolved, is the project folder or lies below it. A path that cannot be
    // resolved (its folder missing) counts as outside.
    bool contains(const std::string& path) const;
    // True when path, resolved, lies below the named folder of the project (say "repositorio").
    bool containsIn(const std::string& folder, const std::string& path) const;
    // One of the capture-history logs that a filing appends to: a search's Results.csv
    // (results/<search>/Results.csv) or one of results/logs/.
    bool isLog(const std::string& path) const;
    // A folder directly inside the repository: where a filing may make an individual.
    bool isIndividualFolder(const std::string& path) const;
    // The project's trash (results/trash/) or a folder inside it: where removed samples wait.
    bool isTrashFolder(const std::string& path) const;

    // The path with every link followed; the last components may be missing.
    static std::filesystem::path resolved(const std::string& path);

private:
    static bool below(const std::filesystem::path& folder, const std::filesystem::path& path);

    std::filesystem::path root;
};
