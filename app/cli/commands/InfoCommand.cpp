#include "app/cli/commands/Commands.h"

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliOutput.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "project/ProjectEngine.h"
#include "common/ByteString.h"

using bytestring::fromBytes;

namespace {

int individualsOf(const FilesManager& files)
{
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(files.repositoryPath, error), end;
         !error && it != end; it.increment(error))
        count += it->is_directory(error) && !it->is_symlink(error) ? 1 : 0;
    return count;
}

} // namespace

int infoCommand(CliContext& c)
{
    CliCommand command("What a project holds.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"json", "Prints JSON."});
    if (auto end = parse(c, command, 1, false))
        return *end;
    const auto project = openProject(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    const FilesManager& files = project->files();
    const std::string method = ProjectEngine::methodName(project->method());
    const int individuals = individualsOf(files);
    const int samples = project->repositorySamplePaths().cnt;
    const std::vector<std::string> unreadable =
        unreadableLabels(files, project->unreadableSamples());
    const int captures = static_cast<int>(project->captures().size());
    const int searches = static_cast<int>(searchFolders(files).size());
    const std::vector<ProjectEngine::Alias> aliases = project->aliases();
    tellUnreadable(c, unreadable);
    if (command.parser.isSet("json")) {
        QJsonArray aliasList;
        for (const ProjectEngine::Alias& alias : aliases)
            aliasList.append(QJsonObject{{"alias", fromBytes(alias.alias)},
                                         {"individual", fromBytes(alias.individual)}});
        QJsonObject json{{"project", fromBytes(files.root)},
                         {"method", fromBytes(method)},
                         {"individuals", individuals},
                         {"samples", samples},
                         {"unreadableSamples", static_cast<int>(unreadable.size())},
                         {"unreadable", jsonArrayOf(unreadable)},
                         {"capturesWaiting", captures},
                         {"searches", searches},
                         {"aliases", aliasList},
                         {"inTrash", static_cast<int>(project->trash().size())}};
        c.out << QJsonDocument(json).toJson(QJsonDocument::Indented).toStdString();
    } else {
        c.out << "project: " << files.root << "\nmethod: " << method
              << "\nindividuals: " << individuals << "\nsamples: " << samples
              << "\nunreadable samples: " << unreadable.size() << "\ncaptures waiting: " << captures
              << "\nsearches: " << searches << "\n";
        for (const ProjectEngine::Alias& alias : aliases)
            c.out << "alias: " << alias.alias << " -> " << alias.individual << "\n";
    }
    return CommandLine::Done;
}
