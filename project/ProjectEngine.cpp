#include "project/ProjectEngine.h"

#include <filesystem>

#include "project/CaptureDocument.h"
#include "project/SpotProjectEngine.h"
#include "project/TemplateProjectEngine.h"
#include "storage/CaptureSighting.h"

namespace {

// parent (ending with "/") and name of the project folder root.
void splitRoot(const std::string& root, std::string& parent, std::string& name)
{
    const std::filesystem::path path = std::filesystem::absolute(root).lexically_normal();
    std::filesystem::path folder = path;
    if (!folder.has_filename())
        folder = folder.parent_path();
    name = folder.filename().string();
    parent = folder.parent_path().string() + "/";
}

} // namespace

std::unique_ptr<ProjectEngine> ProjectEngine::open(const std::string& root, std::string& why)
{
    std::string parent;
    std::string name;
    splitRoot(root, parent, name);
    const std::string projectFile = parent + name + "/" + name + ".mvk";
    std::error_code error;
    if (!std::filesystem::is_regular_file(projectFile, error)) {
        why = root + " is not a project: it holds no " + name +
              ".mvk. Give the folder that morvane-cli new (or New Project) made.";
        return nullptr;
    }
    const std::string tag = FilesManager::getMethod(projectFile);
    if (tag == "V3A")
        return std::make_unique<SpotProjectEngine>(parent, name);
    if (tag == "ITM")
        return std::make_unique<TemplateProjectEngine>(parent, name);
    why = projectFile + " names no method this program knows (\"" + tag + "\").";
    return nullptr;
}

std::unique_ptr<ProjectEngine> ProjectEngine::create(const std::string& root, Method method)
{
    std::string parent;
    std::string name;
    splitRoot(root, parent, name);
    std::error_code error;
    std::filesystem::create_directories(parent, error);
    if (method == Method::Spot)
        return std::make_unique<SpotProjectEngine>(parent, name);
    return std::make_unique<TemplateProjectEngine>(parent, name);
}

ProjectEngine::Outcome ProjectEngine::annotate(const std::string& photo, const Annotation& points,
                                               const std::string& name,
                                               const SightingFile::Sighting& sighting)
{
    std::string why;
    if (!SightingFile::check(sighting, why))
        return {Code::Failed, why};
    Outcome saved = annotate(photo, points, name);
    if (!saved.ok())
        return saved;
    if (const std::string notKept = CaptureSighting::keep(files(), saved.message, photo, sighting);
        !notKept.empty())
        return {Code::Failed, notKept};
    return saved;
}

ProjectEngine::Outcome ProjectEngine::save(CaptureDocument& document, const std::string& name,
                                           const SightingFile::Sighting& sighting)
{
    Outcome saved = annotate(document.photograph(), document.points(), name, sighting);
    if (saved.ok())
        document.markSaved();
    return saved;
}

std::optional<SightingFile::Sighting> ProjectEngine::sightingOf(const std::string& samplePath) const
{
    std::string sample = FilesManager::getBaseName(samplePath);
    const std::string& suffix = files().patternSuffix;
    // A template sample's region image is named after its photograph.
    if (method() == Method::Template && !suffix.empty() && sample.size() > suffix.size() &&
        sample.compare(sample.size() - suffix.size(), suffix.size(), suffix) == 0)
        sample.resize(sample.size() - suffix.size());
    std::string folder = FilesManager::getFolder(samplePath);
    // The template method waits its regions in the captures area's own folder.
    if (folder == files().roiPath)
        folder = files().capturesPath;
    return SightingFile::read(SightingFile::pathFor(folder, sample));
}

StringList ProjectEngine::filteredSamplePaths(const SearchFilter& filter) const
{
    return filter.apply(repositorySamplePaths(),
                        method() == Method::Template ? files().patternSuffix : std::string());
}

std::vector<std::string> ProjectEngine::baseNames(const StringList& paths)
{
    std::vector<std::string> names;
    for (const StringNode* node = paths.first; node != nullptr; node = node->next)
        names.push_back(FilesManager::getBaseName(node->item));
    return names;
}

std::string ProjectEngine::methodName(Method method)
{
    return method == Method::Spot ? "spot" : "template";
}

std::string ProjectEngine::individualOf(const FilesManager& files, const std::string& samplePath)
{
    std::string folder = files.individualFolderOf(samplePath);
    if (folder.empty())
        return {};
    folder.pop_back();
    return FilesManager::getFileName(folder);
}
