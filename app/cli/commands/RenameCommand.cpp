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

int renameCommand(CliContext& c)
{
    CliCommand command("Renames an individual; its old name is kept as an alias.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("INDIVIDUAL", "The individual.");
    command.parser.addPositionalArgument("NEWNAME", "Its new name.");
    command.parser.addOption({"json", "Prints JSON."});
    if (auto end = parse(c, command, 3, false))
        return *end;
    const QStringList positionals = command.parser.positionalArguments();
    const auto project = openProjectToWrite(c, positionals.front());
    if (!project)
        return CommandLine::Failed;
    const ProjectEngine::Outcome renamed =
        project->renameIndividual(toBytes(positionals.at(1)), toBytes(positionals.at(2)));
    return reportCorrection(c, "rename", *project, renamed, command.parser.isSet("json"));
}
