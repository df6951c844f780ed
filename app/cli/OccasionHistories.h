#pragma once

#include "study/SamplingOccasions.h"

class ProjectEngine;
struct CliContext;

// The repository's captures, grouped; those without a date dated by their search when asked,
// and placed counting how many were.
SamplingOccasions::Histories historiesOf(const ProjectEngine& project,
                                         const SamplingOccasions::Rule& rule, bool bySearchDate,
                                         int& placed);
// One line on out for each capture the grouping left out: undated, or in no occasion.
void printLeftOut(CliContext& c, const SamplingOccasions::Histories& histories);
