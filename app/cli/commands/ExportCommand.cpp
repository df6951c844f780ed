#include "app/cli/commands/Commands.h"

#include <ostream>
#include <string>
#include <vector>

#include <QDir>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "app/cli/CliOutput.h"
#include "project/ProjectEngine.h"
#include "common/ByteString.h"
#include "study/HistoryExport.h"
#include "study/SamplingOccasions.h"
#include "study/StudyExport.h"
#include "study/UndatedCaptures.h"

using bytestring::fromBytes;
using bytestring::toBytes;

int exportCommand(CliContext& c)
{
    CliCommand command("Writes the repository's encounter histories over sampling occasions for "
                       "mark-recapture programs: Program MARK (.inp), RMark (import.chdata) or a "
                       "0/1 matrix CSV.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"occasion",
                              "day, a number of days such as 7d, month, or ranges:FILE (lines "
                              "first,last[,label], dates as YYYY-MM-DD).",
                              "RULE"});
    command.parser.addOption(
        {"format", "mark, rmark, matrix or secr; may be given more than once.", "FORMAT"});
    command.parser.addOption({"group",
                              "mark: one group column per value of this feature; rmark: a "
                              "covariate column of it.",
                              "FEATURE"});
    command.parser.addOption({"radius",
                              "secr: photographs within this many metres of a site's first one "
                              "are taken at that site (default 50).",
                              "M", "50"});
    addUndatedOption(command);
    command.parser.addOption(
        {{"o", "output"}, "Folder for the files (default: the current one).", "DIR", "."});
    if (auto end = parse(c, command, 1, false))
        return *end;
    if (!command.parser.isSet("occasion") || !command.parser.isSet("format"))
        return wrongUsage(c, "--occasion and --format are needed", command.parser);
    UndatedCaptures::Choice undated = UndatedCaptures::Choice::Leave;
    if (auto end = undatedOption(c, command, undated))
        return *end;
    StudyExport::Choice choice;
    for (const QString& name : command.parser.values("format")) {
        HistoryExport::Format format;
        if (name == QLatin1String("secr"))
            choice.secr = true;
        else if (HistoryExport::parseFormat(name, format))
            choice.formats.push_back(format);
        else
            return wrongUsage(c,
                              "--format must be mark, rmark, matrix or secr, not " + toBytes(name),
                              command.parser);
    }
    bool radiusOk = false;
    choice.radius = command.parser.value("radius").toDouble(&radiusOk);
    if (!radiusOk || !(choice.radius > 0.0))
        return wrongUsage(c, "--radius takes a distance in metres above 0", command.parser);
    SamplingOccasions::Rule rule;
    QString why;
    if (!SamplingOccasions::parseRule(command.parser.value("occasion"), rule, why))
        return failed(c, toBytes(why));
    const QDir output(command.parser.value("output"));
    if (!output.exists())
        return failed(c, "The output folder " + toBytes(output.path()) + " does not exist.");

    const auto project = openProject(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    int placed = 0;
    const SamplingOccasions::Histories histories =
        UndatedCaptures::read(project->files(), rule, undated, placed);
    if (histories.individuals.empty())
        return failed(c, "No dated capture of " + project->files().repositoryPath +
                             " falls on an occasion: there is nothing to export.");
    choice.feature = toBytes(command.parser.value("group"));
    const StudyExport::Outcome outcome = StudyExport::write(
        histories, choice, fromBytes(FilesManager::getFileName(project->files().root)),
        output.path());
    for (const QString& line : StudyExport::lines(outcome))
        c.out << toBytes(line) << "\n";
    // A history file that failed ends the run; secr's failure is told after what the others did.
    if (!outcome.failed.isEmpty())
        return failed(c, toBytes(outcome.failed));
    if (undated == UndatedCaptures::Choice::BySearchDate)
        c.out << toBytes(UndatedCaptures::describePlaced(placed)) << "\n";
    printLeftOut(c, histories);
    if (!outcome.secrFailed.isEmpty())
        return failed(c, toBytes(outcome.secrFailed));
    return CommandLine::Done;
}
