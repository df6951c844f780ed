#include "storage/UnreadableSamples.h"

#include <filesystem>

std::string UnreadableSamples::label(const std::string& repository, const std::string& path)
{
    const std::filesystem::path relative =
        std::filesystem::path(path).lexically_relative(repository);
    const std::string text = relative.generic_string();
    if (text.empty() || text == "." || text.rfind("..", 0) == 0)
        return path;
    return text;
}

std::vector<std::string> UnreadableSamples::labels(const std::string& repository,
                                                   const std::vector<std::string>& paths)
{
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const std::string& path : paths)
        out.push_back(label(repository, path));
    return out;
}

std::string UnreadableSamples::describe(const std::vector<std::string>& labels)
{
    if (labels.empty())
        return {};
    std::string text = std::to_string(labels.size()) +
                       (labels.size() == 1 ? " sample" : " samples") +
                       " of the repository could not be read: ";
    for (std::size_t k = 0; k < labels.size() && k < Named; ++k)
        text += (k == 0 ? "" : ", ") + labels[k];
    if (labels.size() > Named)
        text += " and " + std::to_string(labels.size() - Named) + " more";
    return text;
}
