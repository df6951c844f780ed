#pragma once

#include <string>
#include <vector>

#include <QJsonArray>

#include "study/SamplingOccasions.h"

struct CliContext;

// A score or a rate as the commands print it: up to nine digits, a point for the decimals
// whatever the locale.
std::string formatScore(double score);
// texts as a JSON array of strings.
QJsonArray jsonArrayOf(const std::vector<std::string>& texts);
// They are missing from every search: one line on stderr says which, when there are any.
void tellUnreadable(CliContext& c, const std::vector<std::string>& labels);
// One line on out for each capture the grouping left out: undated, or in no occasion.
void printLeftOut(CliContext& c, const SamplingOccasions::Histories& histories);
