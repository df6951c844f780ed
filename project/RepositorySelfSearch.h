#pragma once

#include <string>
#include <vector>

#include "common/SearchProgress.h"
#include "storage/SearchFilter.h"
#include "study/LabelledSet.h"

// The repository searched against itself, whichever method ranks it: each sample of an
// individual with another sample is searched against all the others. Made ready by the
// project (its repository loaded), then run; progress() may be followed and stopped from
// another thread (and a signal handler) while run() works.
class RepositorySelfSearch
{
public:
    struct Result
    {
        std::vector<LabelledSet::Query> queries;
        // The samples that could be searched; fewer queries than this means it was stopped.
        std::size_t wanted = 0;
        // Spot-pattern scores are distances, template scores correlations.
        bool lowerIsBetter = true;
        // The repository samples that could not be read: in no query and no ranking.
        std::vector<std::string> unreadable;
        // Why it failed; empty when it did not.
        std::string failure;
    };

    virtual ~RepositorySelfSearch() = default;
    RepositorySelfSearch(const RepositorySelfSearch&) = delete;
    RepositorySelfSearch& operator=(const RepositorySelfSearch&) = delete;

    // The individuals of the repository.
    virtual int individualCount() const = 0;
    virtual SearchProgress& progress() = 0;
    virtual Result run() = 0;

protected:
    RepositorySelfSearch() = default;
    // The samples of individuals with at least two samples: the only ones whose own individual
    // can be found again.
    template <typename Set> static std::vector<int> labelledSamples(const Set& set)
    {
        std::vector<int> samples;
        for (int k = 0; k < set.sampleCount(); ++k) {
            if (set.samplesOfIndividual(k) >= 2)
                samples.push_back(k);
        }
        return samples;
    }
    // Of those, the ones whose individual has another sample of a side theirs can match (a
    // left flank cannot find its animal again from the right flank alone). suffix: what the
    // method's sample file adds to the sample's name.
    template <typename Set>
    static std::vector<int> labelledSamplesBySide(const Set& set, const std::string& suffix)
    {
        std::vector<SightingFile::Side> sides;
        std::vector<std::string> individuals;
        for (int k = 0; k < set.sampleCount(); ++k) {
            sides.push_back(
                SearchFilter::sideIn(SearchFilter::sightingPathOf(set.samplePath(k), suffix)));
            individuals.push_back(LabelledSet::individualOf(set.samplePath(k)));
        }
        std::vector<int> samples;
        for (const int k : labelledSamples(set)) {
            const auto at = static_cast<std::size_t>(k);
            for (std::size_t other = 0; other < sides.size(); ++other) {
                if (other != at && individuals[other] == individuals[at] &&
                    SearchFilter::compatible(sides[at], sides[other])) {
                    samples.push_back(k);
                    break;
                }
            }
        }
        return samples;
    }
};
