#include "app/cli/commands/Commands.h"

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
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
    if (command.parser.isSet("json"))
        c.out << QJsonDocument(QJsonObject{{"project", fromBytes(files.root)},
                                           {"method", fromBytes(ProjectEngine::methodName(
                                                          project->method()))},
                                           {"searchFolder", fromBytes(files.datedPath)},
                                           {"complete", searched.ok()},
                                           {"unreadable", jsonArrayOf(unreadable)},
                                           {"captures", results}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
    if (!searched.ok())
        return failed(c, "The search did not finish: " + searched.message +
                             " The captures searched keep their results lists in " +
                             files.datedLogsPath + "; the others still wait.");
    return CommandLine::Done;
}
