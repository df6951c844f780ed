#include "app/cli/commands/Commands.h"

#include <ostream>
#include <string>
#include <vector>

#include <QDir>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "app/cli/OccasionHistories.h"
#include "app/cli/ProjectEngine.h"
#include "common/ByteString.h"
#include "study/HistoryExport.h"
#include "study/SamplingOccasions.h"
#include "study/SecrExport.h"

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
    bool bySearchDate = false;
    if (auto end = undatedOption(c, command, bySearchDate))
        return *end;
    std::vector<HistoryExport::Format> formats;
    bool secr = false;
    for (const QString& name : command.parser.values("format")) {
        HistoryExport::Format format;
        if (name == QLatin1String("secr"))
            secr = true;
        else if (HistoryExport::parseFormat(name, format))
            formats.push_back(format);
        else
            return wrongUsage(c,
                              "--format must be mark, rmark, matrix or secr, not " + toBytes(name),
                              command.parser);
    }
    bool radiusOk = false;
    const double radius = command.parser.value("radius").toDouble(&radiusOk);
    if (!radiusOk || !(radius > 0.0))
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
        historiesOf(*project, rule, bySearchDate, placed);
    if (histories.individuals.empty())
        return failed(c, "No dated capture of " + project->files().repositoryPath +
                             " falls on an occasion: there is nothing to export.");
    const QString name = fromBytes(FilesManager::getFileName(project->files().root));
    for (const HistoryExport::Format format : formats) {
        const QString path = output.filePath(HistoryExport::fileName(name, format));
        if (!HistoryExport::write(histories, format, path, why,
                                  toBytes(command.parser.value("group"))))
            return failed(c, toBytes(why));
        c.out << "Wrote " << toBytes(path) << ": " << histories.individuals.size()
              << " individuals over " << histories.occasions.size() << " occasions\n";
    }
    QString secrWhy;
    if (secr) {
        const QString captures = output.filePath(SecrExport::capturesFileName(name));
        const QString detectors = output.filePath(SecrExport::detectorsFileName(name));
        if (SecrExport::write(histories, radius, name, captures, detectors, secrWhy)) {
            const SecrExport::Layout layout = SecrExport::sites(histories, radius);
            c.out << "Wrote " << toBytes(captures) << " and " << toBytes(detectors) << ": "
                  << layout.detectors.size() << " detectors\n";
            if (layout.withoutPosition > 0)
                c.out << "Left out of secr, no GPS position: " << layout.withoutPosition
                      << " captures\n";
        }
    }
    if (bySearchDate)
        c.out << "Placed by their search date: " << placed << " captures\n";
    printLeftOut(c, histories);
    if (!secrWhy.isEmpty())
        return failed(c, toBytes(secrWhy));
    return CommandLine::Done;
}
