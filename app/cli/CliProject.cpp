#include "app/cli/CliProject.h"

#include <ostream>

#include "app/cli/CliContext.h"
#include "common/ByteString.h"
#include "storage/ProjectPresence.h"
#include "storage/SearchFolderName.h"
#include "storage/UnreadableSamples.h"

using bytestring::toBytes;

std::unique_ptr<ProjectEngine> openProject(CliContext& c, const QString& root)
{
    std::string why;
    std::unique_ptr<ProjectEngine> project = ProjectEngine::open(toBytes(root), why);
    if (!project) {
        c.err << "morvane-cli: " << why << "\n";
        return project;
    }
    const std::string note = project->takeRecoveryNote();
    if (!note.empty())
        c.err << "morvane-cli: " << note << "\n";
    const std::string folder = project->files().root;
    // A read-only copy gets nothing written into it, this record neither.
    if (!project->readOnly())
        c.presence = std::make_shared<ProjectPresence>(folder, toBytes(c.arguments.front()));
    const std::vector<ProjectPresence::Record> others = ProjectPresence::others(folder);
    for (std::size_t k = 0; k < others.size(); ++k)
        c.err << (k == 0 ? "morvane-cli: Also open: " : "; ")
              << ProjectPresence::describe(others[k]);
    if (!others.empty())
        c.err << "\n";
    return project;
}

std::unique_ptr<ProjectEngine> openProjectToWrite(CliContext& c, const QString& root)
{
    std::unique_ptr<ProjectEngine> project = openProject(c, root);
    if (project && project->readOnly()) {
        c.err << "morvane-cli: " << project->files().readOnlyText() << "\n";
        return nullptr;
    }
    return project;
}

std::vector<std::filesystem::path> searchFolders(const FilesManager& files)
{
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    for (std::filesystem::directory_iterator it(files.resultsPath, error), end; !error && it != end;
         it.increment(error)) {
        // Only the searches' dated folders: the logs, the trash, the thumbnails and whatever else the
        // results folder keeps are not searches.
        if (it->is_directory(error) && !it->is_symlink(error) &&
            SearchFolderName::parse(it->path().filename().string()))
            folders.push_back(it->path());
    }
    return folders;
}

std::vector<std::string> unreadableLabels(const FilesManager& files,
                                          const std::vector<std::string>& paths)
{
    return UnreadableSamples::labels(files.repositoryPath, paths);
}
