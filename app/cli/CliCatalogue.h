#pragma once

#include <optional>
#include <string>
#include <utility>

#include <QString>

#include "project/ProjectEngine.h"

struct CliContext;

// What the commands that correct the catalogue share: a sample named INDIVIDUAL/SAMPLE, and the
// report of a correction.

// The individual and the sample of text; nothing when it is not of that form.
std::optional<std::pair<std::string, std::string>> sampleArgument(const QString& text);
// Ends a correction: its sentence on out (or, with json, the change made as JSON), what the user
// is told anyway on err; a refusal on err, with the exit code of a failure.
int reportCorrection(CliContext& c, const std::string& command, ProjectEngine& project,
                     const ProjectEngine::Outcome& outcome, bool json);
