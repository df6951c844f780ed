#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "study/LabelledSet.h"

class ProjectEngine;
struct CliCommand;
struct CliContext;

// The leave-one-out searches of check and evaluate: the project's repository loaded once, the
// samples given searched in turn with a progress bar; Ctrl+C stops them (nothing is written).
struct LabelledSearch
{
    std::vector<LabelledSet::Query> queries;
    int individuals = 0; // in the repository
    // Spot-pattern scores are distances, template scores correlations.
    bool lowerIsBetter = true;
    // The repository samples that could not be read, by their place in the repository: in no
    // query and no ranking.
    std::vector<std::string> unreadable;
};

// The common start of check and evaluate: their options, the project, the searches.
std::optional<int> parseAndSearchLabelledSearch(CliContext& c, CliCommand& command,
                                                std::unique_ptr<ProjectEngine>& project,
                                                LabelledSearch& labelled);
