#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/SearchProgress.h"
#include "common/StringList.h"
#include "spot/Compare.h"

// The repository as a labelled set: every sample searched against all the others, with the
// repository loaded once, as the window's search ranks them (the best BEST_SIZE samples, one
// per individual). What catalogue checks and accuracy reports are made of.
class LeaveOneOut
{
public:
    struct Candidate
    {
        std::string individual;
        std::string sample;
        double score = 0.0;
    };
    struct Query
    {
        std::string individual;
        std::string sample;
        // The best sample of each other individual, best first (the query's own individual
        // included, through its other samples), as a results list would hold them down to the
        // query's own individual; after it, the individuals ranked on scores that may be higher
        // than their own (of the reference transform alone). Without another sample of its own,
        // the whole list is as a results list would hold it.
        std::vector<Candidate> ranking;
        // 1-based rank of the query's own individual in ranking; 0 when it is not there.
        int ownRank = 0;
    };

    // samplePaths: the repository's sample files (.fgp), each in its individual's folder.
    explicit LeaveOneOut(const StringList& samplePaths);
    // The individual of a repository sample: the name of the folder it is in.
    static std::string individualOf(const std::string& samplePath);
    ~LeaveOneOut();
    LeaveOneOut(const LeaveOneOut&) = delete;
    LeaveOneOut& operator=(const LeaveOneOut&) = delete;

    int sampleCount() const;
    // The samples given that could not be read, in their order: they are in no query and no
    // ranking.
    std::vector<std::string> unreadableSamples() const;
    // How many samples the individual of sample k has.
    int samplesOfIndividual(int k) const;
    // How many individuals the loaded samples are of.
    int individualCount() const;
    void setThreadCount(int threads);
    // What the last search's comparison did, for measurements.
    const Compare::Stats& lastStats() const;

    // Searches sample k against every other sample.
    Query search(int k);
    // Searches the samples in order, progress counting them as captures; stops early (fewer
    // queries) once progress is asked to stop.
    std::vector<Query> searchAll(const std::vector<int>& samples, SearchProgress& progress);

private:
    std::unique_ptr<Compare> compare;
    std::vector<std::string> individuals; // per loaded sample
    std::vector<std::string> names;       // per loaded sample
};
