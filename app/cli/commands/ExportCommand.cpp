#include "app/cli/commands/Commands.h"

#include <optional>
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
#include "storage/SightingFile.h"
#include "study/HistoryExport.h"
#include "study/SamplingOccasions.h"
#include "study/StudyExport.h"
#include "study/UndatedCaptures.h"

using bytestring::fromBytes;
using bytestring::toBytes;

int exportCommand(CliContext& c)
{
    CliCommand command("Writes the repository's encounter histories over sampling occasions for "
                       "mark-recapture programs: Program MARK (.inp), RMark (import.chdata), a "
                       "0/1 matrix CSV or secr; and every photograph as a table (captures.csv) "
                       "or as Darwin Core occurrences (occurrence.txt, meta.xml).");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"occasion",
                              "day, a number of days such as 7d, month, or ranges:FILE (lines "
                              "first,last[,label], dates as YYYY-MM-DD).",
                              "RULE"});
    command.parser.addOption({"format",
                              "mark, rmark, matrix, secr, captures or dwc; may be given more "
                              "than once.",
                              "FORMAT"});
    command.parser.addOption({"group",
                              "mark: one group column per value of this feature; rmark and "
                              "secr: a covariate column of it (may be given more than once).",
                              "FEATURE"});
    command.parser.addOption(
        {"side", "Only the photographs of this side of the animal: left or right.", "SIDE"});
    command.parser.addOption({"radius",
                              "secr: photographs without a site within this many metres of the "
                              "earliest one are taken at one site (default 50).",
                              "M", "50"});
    addUndatedOption(command);
    command.parser.addOption(
        {{"o", "output"}, "Folder for the files (default: the current one).", "DIR", "."});
    if (auto end = parse(c, command, 1, false))
        return *end;
    if (!command.parser.isSet("format"))
        return wrongUsage(c, "--format is needed", command.parser);
    UndatedCaptures::Choice undated = UndatedCaptures::Choice::Leave;
    if (auto end = undatedOption(c, command, undated))
        return *end;
    StudyExport::Choice choice;
    for (const QString& name : command.parser.values("format")) {
        HistoryExport::Format format;
        if (name == QLatin1String("secr"))
            choice.secr = true;
        else if (name == QLatin1String("captures"))
            choice.captures = true;
        else if (name == QLatin1String("dwc"))
            choice.darwinCore = true;
        else if (HistoryExport::parseFormat(name, format))
            choice.formats.push_back(format);
        else
            return wrongUsage(c,
                              "--format must be mark, rmark, matrix, secr, captures or dwc, not " +
                                  toBytes(name),
                              command.parser);
    }
    // The photographs' own formats need no occasions; the histories do.
    if ((!choice.formats.empty() || choice.secr) && !command.parser.isSet("occasion"))
        return wrongUsage(c, "--occasion is needed for mark, rmark, matrix and secr",
                          command.parser);
    for (const QString& feature : command.parser.values("group"))
        choice.features.push_back(toBytes(feature));
    const QString refused = StudyExport::refusal(choice);
    if (!refused.isEmpty())
        return wrongUsage(c, "--group: " + toBytes(refused), command.parser);
    std::optional<SightingFile::Side> side;
    if (command.parser.isSet("side")) {
        SightingFile::Side chosen = SightingFile::Side::Unknown;
        if (!SightingFile::parseSide(toBytes(command.parser.value("side")), chosen) ||
            chosen == SightingFile::Side::Unknown)
            return wrongUsage(c, "--side must be left or right", command.parser);
        side = chosen;
    }
    bool radiusOk = false;
    choice.radius = command.parser.value("radius").toDouble(&radiusOk);
    if (!radiusOk || !(choice.radius > 0.0))
        return wrongUsage(c, "--radius takes a distance in metres above 0", command.parser);
    SamplingOccasions::Rule rule;
    QString why;
    if (command.parser.isSet("occasion") &&
        !SamplingOccasions::parseRule(command.parser.value("occasion"), rule, why))
        return failed(c, toBytes(why));
    const QDir output(command.parser.value("output"));
    if (!output.exists())
        return failed(c, "The output folder " + toBytes(output.path()) + " does not exist.");

    const auto project = openProject(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    int placed = 0;
    std::vector<SamplingOccasions::Capture> captures =
        SamplingOccasions::readRepository(project->files().repositoryPath);
    if (side)
        captures = SamplingOccasions::ofSide(std::move(captures), *side);
    const SamplingOccasions::Histories histories = UndatedCaptures::group(
        std::move(captures), UndatedCaptures::searchDates(project->files(), undated), rule, undated,
        placed);
    const std::string ofSide =
        side ? " of the " + SightingFile::sideName(*side) + " side" : std::string();
    if (histories.all.empty())
        return failed(c, "The repository " + project->files().repositoryPath +
                             " holds no photograph" + ofSide + ": there is nothing to export.");
    if ((!choice.formats.empty() || choice.secr) && histories.individuals.empty())
        return failed(c, "No dated capture" + ofSide + " of " + project->files().repositoryPath +
                             " falls on an occasion: there is nothing to export.");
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
    // The table and the occurrences hold every photograph: only the histories leave some out.
    if (!choice.formats.empty() || choice.secr)
        printLeftOut(c, histories);
    if (!outcome.secrFailed.isEmpty())
        return failed(c, toBytes(outcome.secrFailed));
    return CommandLine::Done;
}
