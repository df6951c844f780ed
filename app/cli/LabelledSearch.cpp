#include "app/cli/LabelledSearch.h"

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliOutput.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "app/cli/InterruptStops.h"
#include "app/cli/ProgressBar.h"
#include "project/ProjectEngine.h"
#include "common/SearchProgress.h"
#include "project/RepositorySelfSearch.h"

namespace {

std::optional<int> searchLabelledSet(CliContext& c, ProjectEngine& project, int threads,
                                     LabelledSearch& result)
{
    const std::unique_ptr<RepositorySelfSearch> search = project.selfSearch(threads);
    result.individuals = search->individualCount();
    RepositorySelfSearch::Result found;
    {
        InterruptStops stops(search->progress());
        ProgressBar bar(search->progress(), c.err, "sample");
        found = search->run();
    }
    result.queries = std::move(found.queries);
    result.lowerIsBetter = found.lowerIsBetter;
    result.unreadable = unreadableLabels(project.files(), found.unreadable);
    tellUnreadable(c, result.unreadable);
    if (!found.failure.empty())
        return failed(c, found.failure);
    if (result.queries.size() < found.wanted)
        return failed(c, "Stopped after " + std::to_string(result.queries.size()) + " of " +
                             std::to_string(found.wanted) + " samples; nothing was written.");
    return std::nullopt;
}

} // namespace

std::optional<int> parseAndSearchLabelledSearch(CliContext& c, CliCommand& command,
                                                std::unique_ptr<ProjectEngine>& project,
                                                LabelledSearch& labelled)
{
    addThreadsOption(command);
    if (auto end = parse(c, command, 1, false))
        return end;
    int threads = 0;
    if (auto end = threadsOption(c, command, threads))
        return end;
    project = openProject(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    return searchLabelledSet(c, *project, threads, labelled);
}
