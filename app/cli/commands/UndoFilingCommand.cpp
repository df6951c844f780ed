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

int undoFilingCommand(CliContext& c)
{
    CliCommand command("Undoes the last filing, or the filing of CAPTURE: the capture waits in the "
                       "captures folder again, searched, to be filed again.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("CAPTURE",
                                         "The capture, as it is named in the "
                                         "repository (the last filing when not given).",
                                         "[CAPTURE]");
    command.parser.addOption({"json", "Prints JSON."});
    addThreadsOption(command);
    if (auto end = parse(c, command, 1, true))
        return *end;
    const QStringList positionals = command.parser.positionalArguments();
    if (positionals.size() > 2)
        return wrongUsage(c, "give at most one capture", command.parser);
    int threads = 0;
    if (auto end = threadsOption(c, command, threads))
        return *end;
    const auto project = openProjectToWrite(c, positionals.front());
    if (!project)
        return CommandLine::Failed;
    project->setThreadCount(threads);
    const ProjectEngine::Outcome undone =
        project->undoFiling(positionals.size() > 1 ? toBytes(positionals.at(1)) : std::string());
    return reportCorrection(c, "undo-filing", *project, undone, command.parser.isSet("json"));
}
