#include "app/cli/commands/Commands.h"

#include <ostream>
#include <string>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliOutput.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "common/ByteString.h"
#include "project/ProjectEngine.h"

using bytestring::fromBytes;

int historyCommand(CliContext& c)
{
    CliCommand command("The corrections made to the catalogue (results/logs/Changes.csv), the "
                       "individuals' earlier names and the samples in the trash.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"json", "Prints JSON."});
    if (auto end = parse(c, command, 1, false))
        return *end;
    const auto project = openProject(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    const std::vector<ProjectEngine::Change> changes = project->changes();
    const std::vector<ProjectEngine::Alias> aliases = project->aliases();
    const std::vector<ProjectEngine::TrashedSample> trash = project->trash();
    if (command.parser.isSet("json")) {
        QJsonArray changeList;
        for (const ProjectEngine::Change& change : changes)
            changeList.append(QJsonObject{{"when", fromBytes(change.when)},
                                          {"who", fromBytes(change.who)},
                                          {"what", fromBytes(change.what)},
                                          {"from", fromBytes(change.from)},
                                          {"to", fromBytes(change.to)}});
        QJsonArray aliasList;
        for (const ProjectEngine::Alias& alias : aliases)
            aliasList.append(QJsonObject{{"alias", fromBytes(alias.alias)},
                                         {"individual", fromBytes(alias.individual)}});
        QJsonArray trashList;
        for (const ProjectEngine::TrashedSample& sample : trash)
            trashList.append(QJsonObject{{"individual", fromBytes(sample.individual)},
                                         {"sample", fromBytes(sample.sample)},
                                         {"files", jsonArrayOf(sample.files)}});
        c.out << QJsonDocument(QJsonObject{{"project", fromBytes(project->files().root)},
                                           {"changes", changeList},
                                           {"aliases", aliasList},
                                           {"trash", trashList}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
        return CommandLine::Done;
    }
    c.out << "when\twho\twhat\tfrom\tto\n";
    for (const ProjectEngine::Change& change : changes)
        c.out << change.when << "\t" << change.who << "\t" << change.what << "\t" << change.from
              << "\t" << change.to << "\n";
    if (!aliases.empty()) {
        c.out << "\nalias\tindividual\n";
        for (const ProjectEngine::Alias& alias : aliases)
            c.out << alias.alias << "\t" << alias.individual << "\n";
    }
    if (!trash.empty()) {
        c.out << "\nin the trash\n";
        for (const ProjectEngine::TrashedSample& sample : trash)
            c.out << sample.individual << "/" << sample.sample << "\n";
    }
    return CommandLine::Done;
}
