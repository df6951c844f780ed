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

int restoreCommand(CliContext& c)
{
    CliCommand command("Puts a sample back from the project's trash where it was removed from.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("INDIVIDUAL/SAMPLE", "The sample, as it was removed.");
    command.parser.addOption({"json", "Prints JSON."});
    if (auto end = parse(c, command, 2, false))
        return *end;
    const QStringList positionals = command.parser.positionalArguments();
    const auto sample = sampleArgument(positionals.at(1));
    if (!sample)
        return wrongUsage(c, "name the sample as INDIVIDUAL/SAMPLE", command.parser);
    const auto project = openProjectToWrite(c, positionals.front());
    if (!project)
        return CommandLine::Failed;
    const ProjectEngine::Outcome restored = project->restoreSample(sample->first, sample->second);
    return reportCorrection(c, "restore", *project, restored, command.parser.isSet("json"));
}
