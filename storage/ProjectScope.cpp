#include "storage/ProjectScope.h"

#include <system_error>

#include "storage/NameRule.h"
#include "storage/SearchResultsLog.h"

namespace {

const char* const logNames[] = {"Rename.csv",         "Chains.csv",  "Dates.csv",
                                "DatesAndChains.csv", "Changes.csv", "Aliases.csv"};

} // namespace

ProjectScope::ProjectScope(const std::string& projectRoot) : root(resolved(projectRoot)) {}

std::filesystem::path ProjectScope::resolved(const std::string& path)
{
    std::error_code error;
    std::filesystem::path real =
        std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
    return error ? std::filesystem::path() : real;
}

bool ProjectScope::below(const std::filesystem::path& folder, const std::filesystem::path& path)
{
    if (folder.empty() || path.empty())
        return false;
    auto f = folder.begin();
    auto p = path.begin();
    for (; f != folder.end(); ++f, ++p) {
        // A trailing separator leaves an empty last component.
        if (f->empty())
            continue;
        if (p == path.end() || *f != *p)
            return false;
    }
    return true;
}

bool ProjectScope::contains(const std::string& path) const
{
    return below(root, resolved(path));
}

bool ProjectScope::containsIn(const std::string& folder, const std::string& path) const
{
    const std::filesystem::path real = resolved(path);
    const std::filesystem::path inner = root / folder;
    return below(inner, real) && real != inner;
}

bool ProjectScope::isLog(const std::string& path) const
{
    const std::filesystem::path real = resolved(path);
    if (!below(root / "results", real))
        return false;
    const std::filesystem::path relative = real.lexically_relative(root / "results");
    const std::string folder = relative.parent_path().string();
    const std::string name = relative.filename().string();
    if (relative.parent_path().has_parent_path() || !NameRule::isSafeFileName(folder))
        return false;
    if (folder == "logs") {
        for (const char* log : logNames)
            if (name == log)
                return true;
        return false;
    }
    return name == SearchResultsLog::FileName;
}

bool ProjectScope::isIndividualFolder(const std::string& path) const
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::filesystem::path real = resolved(trimmed);
    return !real.empty() && real.parent_path() == root / "repositorio" &&
           NameRule::isSafeFileName(real.filename().string());
}

bool ProjectScope::isTrashFolder(const std::string& path) const
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    const std::filesystem::path real = resolved(trimmed);
    return below(root / "results" / "trash", real);
}
