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

int moveCommand(CliContext& c)
{
    CliCommand command("Moves a sample filed into the wrong individual to another one, or to a new "
                       "individual.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("INDIVIDUAL/SAMPLE", "The sample.");
    command.parser.addOption({"to", "Moves it into this individual.", "INDIVIDUAL"});
    command.parser.addOption(
        {"new", "Moves it into a new individual: NAME, or the name New proposes."});
    command.parser.addOption({"json", "Prints JSON."});
    if (auto end = parse(c, command, 2, true))
        return *end;
    const QStringList positionals = command.parser.positionalArguments();
    const bool asNew = command.parser.isSet("new");
    if (asNew == command.parser.isSet("to") || positionals.size() > (asNew ? 3 : 2))
        return wrongUsage(c, "give either --to INDIVIDUAL or --new [NAME]", command.parser);
    const auto sample = sampleArgument(positionals.at(1));
    if (!sample)
        return wrongUsage(c, "name the sample as INDIVIDUAL/SAMPLE", command.parser);
    const auto project = openProjectToWrite(c, positionals.front());
    if (!project)
        return CommandLine::Failed;
    const ProjectEngine::Outcome moved =
        asNew ? project->moveSampleToNew(sample->first, sample->second,
                                         positionals.size() > 2 ? toBytes(positionals.at(2))
                                                                : std::string())
              : project->moveSample(sample->first, sample->second,
                                    toBytes(command.parser.value("to")));
    return reportCorrection(c, "move", *project, moved, command.parser.isSet("json"));
}
