#include "app/cli/LabelledSearch.h"

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliOutput.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "app/cli/InterruptStops.h"
#include "app/cli/ProgressBar.h"
#include "app/cli/ProjectEngine.h"
#include "common/SearchProgress.h"
#include "template/TemplateLeaveOneOut.h"

namespace {

// The samples of individuals with at least two samples: the only ones whose own individual can
// be found again.
template <typename Set> std::vector<int> labelledSamples(const Set& set)
{
    std::vector<int> samples;
    for (int k = 0; k < set.sampleCount(); ++k) {
        if (set.samplesOfIndividual(k) >= 2)
            samples.push_back(k);
    }
    return samples;
}

std::optional<int> searchLabelledSet(CliContext& c, ProjectEngine& project, int threads,
                                     LabelledSearch& result)
{
    std::size_t wanted = 0;
    if (project.method() == ProjectEngine::Method::Spot) {
        LeaveOneOut set(project.repositorySamplePaths());
        set.setThreadCount(threads);
        const std::vector<int> samples = labelledSamples(set);
        wanted = samples.size();
        result.individuals = set.individualCount();
        SearchProgress progress;
        InterruptStops stops(progress);
        ProgressBar bar(progress, c.err, "sample");
        result.queries = set.searchAll(samples, progress);
        result.unreadable = unreadableLabels(project.files(), set.unreadableSamples());
        tellUnreadable(c, result.unreadable);
    } else {
        TemplateLeaveOneOut set(project.repositorySamplePaths(), project.files().repositoryPath);
        set.setThreadCount(threads);
        const std::vector<int> samples = labelledSamples(set);
        wanted = samples.size();
        result.individuals = set.individualCount();
        std::string why;
        {
            InterruptStops stops(set.progress());
            ProgressBar bar(set.progress(), c.err, "sample");
            if (!samples.empty())
                result.queries = set.searchAll(samples, why);
        }
        result.lowerIsBetter = false;
        result.unreadable = unreadableLabels(project.files(), set.unreadableSamples());
        tellUnreadable(c, result.unreadable);
        if (!why.empty())
            return failed(c, why);
    }
    if (result.queries.size() < wanted)
        return failed(c, "Stopped after " + std::to_string(result.queries.size()) + " of " +
                             std::to_string(wanted) + " samples; nothing was written.");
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
