#pragma once

#include <string>
#include <vector>

// What searching a repository against itself gives, whichever method ranks it: for each sample
// searched, the other individuals best first and where its own individual stands among them.
struct LabelledSet
{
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

    // The individual of a repository sample: the name of the folder it is in.
    static std::string individualOf(const std::string& samplePath);
};
