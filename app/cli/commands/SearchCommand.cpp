#include "app/cli/commands/Commands.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliOutput.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "app/cli/InterruptStops.h"
#include "app/cli/ProgressBar.h"
#include "project/ProjectEngine.h"
#include "storage/SearchFilter.h"
#include "storage/SightingFile.h"
#include "common/ByteString.h"

using bytestring::fromBytes;
using bytestring::toBytes;

int searchCommand(CliContext& c)
{
    CliCommand command("Searches waiting captures against the repository and prints the ranked "
                       "candidates; writes the same results lists as the window.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("CAPTURE", "Captures to search.", "[CAPTURE...]");
    command.parser.addOption({"all", "Every capture waiting."});
    command.parser.addOption({"top", "Candidates printed per capture (default 10).", "K", "10"});
    command.parser.addOption({"json", "Prints JSON."});
    command.parser.addOption(
        {"site", "Only repository samples of this site (as their sighting names it).", "NAME"});
    command.parser.addOption(
        {"from", "Only repository photographs taken on this day or later.", "YYYY-MM-DD"});
    command.parser.addOption(
        {"to", "Only repository photographs taken on this day or earlier.", "YYYY-MM-DD"});
    command.parser.addOption(
        {"side", "Only repository samples of this side: left or right.", "SIDE"});
    command.parser.addOption(
        {"quality", "Only repository samples graded this good or better: 1, 2 or 3.", "N"});
    addThreadsOption(command);
    if (auto end = parse(c, command, 1, true))
        return *end;
    int threads = 0;
    if (auto end = threadsOption(c, command, threads))
        return *end;
    QStringList names = command.parser.positionalArguments();
    names.removeFirst();
    if (names.isEmpty() == !command.parser.isSet("all"))
        return wrongUsage(c, "give the captures to search, or --all", command.parser);
    bool topOk = false;
    const int top = command.parser.value("top").toInt(&topOk);
    if (!topOk || top < 1)
        return wrongUsage(c, "--top takes a whole number from 1", command.parser);

    SearchFilter::Criteria criteria;
    criteria.site = toBytes(command.parser.value("site"));
    criteria.from = toBytes(command.parser.value("from"));
    criteria.to = toBytes(command.parser.value("to"));
    if ((command.parser.isSet("from") && !SearchFilter::validDate(criteria.from)) ||
        (command.parser.isSet("to") && !SearchFilter::validDate(criteria.to)))
        return wrongUsage(c, "--from and --to take a date as YYYY-MM-DD", command.parser);
    if (!criteria.from.empty() && !criteria.to.empty() && criteria.to < criteria.from)
        return wrongUsage(c, "--to must not come before --from", command.parser);
    if (command.parser.isSet("side")) {
        SightingFile::Side side = SightingFile::Side::Unknown;
        if (!SightingFile::parseSide(toBytes(command.parser.value("side")), side) ||
            side == SightingFile::Side::Unknown)
            return wrongUsage(c, "--side must be left or right", command.parser);
        criteria.side = side;
    }
    if (command.parser.isSet("quality")) {
        const QString grade = command.parser.value("quality");
        if (grade != QLatin1String("1") && grade != QLatin1String("2") &&
            grade != QLatin1String("3"))
            return wrongUsage(c, "--quality must be 1, 2 or 3", command.parser);
        criteria.quality = grade.toInt();
    }
    const SearchFilter filter(criteria);

    const auto project = openProjectToWrite(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    project->setThreadCount(threads);
    const std::vector<std::string> waiting = project->captures();
    std::vector<std::string> captures;
    if (command.parser.isSet("all")) {
        captures = waiting;
    } else {
        for (const QString& name : names) {
            const std::string capture = toBytes(name);
            if (std::find(waiting.begin(), waiting.end(), capture) == waiting.end())
                return failed(c, "No capture " + capture + " waits in " +
                                     project->files().capturesPath +
                                     ": see morvane-cli info, or annotate it first.");
            captures.push_back(capture);
        }
    }
    if (captures.empty())
        return failed(c, "No capture waits in " + project->files().capturesPath +
                             ": annotate one first.");
    if (project->repositorySamplePaths().cnt == 0)
        return failed(c, "The repository is empty: file the first individuals with "
                         "morvane-cli file CAPTURE --new NAME.");

    std::optional<std::pair<int, int>> filtered; // samples left, of
    if (filter.active()) {
        const int all = project->repositorySamplePaths().cnt;
        const int left = project->filteredSamplePaths(filter).cnt;
        if (left == 0)
            return failed(c, "The search filter leaves none of the " + std::to_string(all) +
                                 " repository samples: nothing would be compared.");
        filtered = std::make_pair(left, all);
        project->setSearchFilter(filter);
    }

    ProjectEngine::Outcome searched;
    project->progress().reset();
    {
        InterruptStops stops(project->progress());
        ProgressBar bar(project->progress(), c.err, "capture");
        searched = project->search(captures);
    }

    const FilesManager& files = project->files();
    const std::vector<std::string> unreadable =
        unreadableLabels(files, project->lastSearchUnreadable());
    tellUnreadable(c, unreadable);
    QJsonArray results;
    if (filtered && !command.parser.isSet("json"))
        c.out << "Search filter: " << filtered->first << " of " << filtered->second
              << " repository samples compared.\n";
    if (!command.parser.isSet("json"))
        c.out << "capture\trank\tscore\tindividual\tsample\n";
    for (const std::string& capture : captures) {
        const std::string listPath = files.datedLogsPath + capture + ".scl";
        const std::optional<std::vector<ProjectEngine::Candidate>> list =
            project->candidates(listPath);
        if (!list)
            continue;
        QJsonArray candidates;
        const int shown = std::min<int>(top, static_cast<int>(list->size()));
        for (int k = 0; k < shown; ++k) {
            const ProjectEngine::Candidate& candidate = (*list)[static_cast<std::size_t>(k)];
            if (command.parser.isSet("json"))
                candidates.append(QJsonObject{{"rank", candidate.rank},
                                              {"score", candidate.score},
                                              {"individual", fromBytes(candidate.individual)},
                                              {"sample", fromBytes(candidate.sample)}});
            else
                c.out << capture << "\t" << candidate.rank << "\t"
                      << formatScore(candidate.score) << "\t" << candidate.individual << "\t"
                      << candidate.sample << "\n";
        }
        results.append(QJsonObject{{"capture", fromBytes(capture)},
                                   {"resultsList", fromBytes(listPath)},
                                   {"candidates", candidates}});
    }
    if (command.parser.isSet("json")) {
        QJsonObject report{{"project", fromBytes(files.root)},
                           {"method", fromBytes(ProjectEngine::methodName(project->method()))},
                           {"searchFolder", fromBytes(files.datedPath)},
                           {"complete", searched.ok()},
                           {"unreadable", jsonArrayOf(unreadable)},
                           {"captures", results}};
        if (filtered)
            report.insert("filter", QJsonObject{{"samples", filtered->first},
                                                {"repositorySamples", filtered->second}});
        c.out << QJsonDocument(report).toJson(QJsonDocument::Indented).toStdString();
    }
    if (!searched.ok())
        return failed(c, "The search did not finish: " + searched.message +
                             " The captures searched keep their results lists in " +
                             files.datedLogsPath + "; the others still wait.");
    return CommandLine::Done;
}
