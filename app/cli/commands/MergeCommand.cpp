#include "app/cli/commands/Commands.h"

#include <string>

#include "app/cli/CliCatalogue.h"
#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "common/ByteString.h"
#include "project/ProjectEngine.h"

using bytestring::toBytes;

int mergeCommand(CliContext& c)
{
    CliCommand command("Merges an individual into another: one animal filed under two names. The "
                       "name that disappears is kept as an alias.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("INDIVIDUAL", "The individual that disappears.");
    command.parser.addOption({"into", "The individual that receives its samples.", "INDIVIDUAL"});
    command.parser.addOption({"json", "Prints JSON."});
    if (auto end = parse(c, command, 2, false))
        return *end;
    if (!command.parser.isSet("into"))
        return wrongUsage(c, "give --into INDIVIDUAL", command.parser);
    const QStringList positionals = command.parser.positionalArguments();
    const auto project = openProjectToWrite(c, positionals.front());
    if (!project)
        return CommandLine::Failed;
    const ProjectEngine::Outcome merged = project->mergeIndividuals(
        toBytes(positionals.at(1)), toBytes(command.parser.value("into")));
    return reportCorrection(c, "merge", *project, merged, command.parser.isSet("json"));
}
