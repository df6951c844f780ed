#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/SearchProgress.h"
#include "common/StringList.h"
#include "spot/Compare.h"
#include "study/LabelledSet.h"

// The repository as a labelled set: every sample searched against all the others, with the
// repository loaded once, as the window's search ranks them (the best BEST_SIZE samples, one
// per individual). What catalogue checks and accuracy reports are made of.
class LeaveOneOut
{
public:
    using Candidate = LabelledSet::Candidate;
    using Query = LabelledSet::Query;

    // samplePaths: the repository's sample files (.fgp), each in its individual's folder.
    explicit LeaveOneOut(const StringList& samplePaths);
    // The individual of a repository sample: the name of the folder it is in.
    static std::string individualOf(const std::string& samplePath);
    ~LeaveOneOut();
    LeaveOneOut(const LeaveOneOut&) = delete;
    LeaveOneOut& operator=(const LeaveOneOut&) = delete;

    int sampleCount() const;
    // The file of loaded sample k.
    const std::string& samplePath(int k) const;
    // The samples given that could not be read, in their order: they are in no query and no
    // ranking.
    std::vector<std::string> unreadableSamples() const;
    // How many samples the individual of sample k has.
    int samplesOfIndividual(int k) const;
    // How many individuals the loaded samples are of.
    int individualCount() const;
    void setThreadCount(int threads);
    // Off, every sample is refined in full, as the comparison without pruning does: the
    // reference the pruned search is measured against.
    void setPruning(bool on);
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
    std::vector<std::string> paths;       // per loaded sample
};
