#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/SearchProgress.h"
#include "common/StringList.h"
#include "spot/FingerPrint.h"
#include "spot/Point2D.h"
#include "spot/RepositoryIndex.h"
#include "spot/SpotPair.h"

// Loads the repository's samples, scores each against a capture through the affine transform
// of their reference points, ranks them, keeps one sample per individual and writes the ranked
// results list.
class Compare
{
public:
    static constexpr double RefineThreshold = 10.0;

    // What the last compareAll did, for measurements.
    struct Stats
    {
        int compared = 0;
        int refined = 0;
        long long triples = 0;      // trial transforms tried by refinement
        long long skipped = 0;      // of them, settled by a lower bound without pairing
        double refineSeconds = 0.0; // summed over the threads
    };

    Compare();
    ~Compare();
    Compare(const Compare&) = delete;
    Compare& operator=(const Compare&) = delete;

    // Loads every readable sample of the list; false only when the list is empty.
    bool init(StringList samplePaths);
    // Has init take the samples whose files have not changed from the index, and bring the
    // index up to date: the samples loaded are those the files give.
    void setIndex(const RepositoryIndex& repositoryIndex) { index.emplace(repositoryIndex); }
    // What the last init did with the index (all zero without one).
    RepositoryIndex::Counts indexCounts() const
    {
        return index ? index->counts() : RepositoryIndex::Counts();
    }
    // The samples the last init could not read (damaged, cut short, not readable by this user),
    // in list order: they are in no ranking.
    std::vector<std::string> unreadableSamples() const { return unreadable; }
    // Scores every loaded sample and ranks them into Best (null where there is no result).
    // Samples are spread over the processor's cores; equal scores keep repository order.
    // With pruning (the default) refinement skips what cannot reach the nBest ranked: the
    // ranking and the scores and pair counts of its samples are those of a full comparison,
    // and every other sample keeps the score and pair count of its reference transform alone.
    bool compareAll(const FingerPrint& capture, FingerPrint** Best, int nBest, bool refine);
    // The same comparison done sample by sample with the plain FingerPrint operations on one
    // thread. It gives the same scores and ranking as compareAll and is kept as the yardstick
    // that compareAll is checked and measured against.
    bool compareAllStraightforward(const FingerPrint& capture, FingerPrint** Best, int nBest,
                                   bool refine);
    // Keeps the best-ranked sample of each individual (folder); the others get id -1. out gets
    // every path, those of the others blanked.
    void sieveBest(FingerPrint** Best, int nBest, StringList& out);
    // The same sieve; it hands back only what a results list names: per position of Best, the
    // path SaveResults writes for it (empty where it writes none), without copying the others.
    std::vector<std::string> sieveBest(FingerPrint** Best, int nBest);
    // Writes folder + captureName + ".txt" and the results list folder + captureName + ".scl",
    // of at most maxResults entries (no more than ResultsListFile::MaxEntries). False when either
    // could not be written.
    bool SaveResults(FingerPrint** Best, int nBest, const std::string& captureName,
                     const std::string& folder, StringList names, int maxResults);
    // The same with the names the sieve handed back by position.
    bool SaveResults(FingerPrint** Best, int nBest, const std::string& captureName,
                     const std::string& folder, const std::vector<std::string>& rankedNames,
                     int maxResults);

    // Coefficients (a, b, c, d, e, f) of the affine map carrying p1, p2, p3 onto q1, q2, q3.
    // False when the source points are collinear (a zero pivot) or the result is not finite;
    // the coefficients are then meaningless and nothing may be paired through them.
    static bool computeAffine(const Point2D& p1, const Point2D& p2, const Point2D& p3,
                              const Point2D& q1, const Point2D& q2, const Point2D& q3,
                              double coefficients[6]);
    // Re-estimates D's transform from every triple of its n pairs with U, keeping the best.
    static void refineMatch(FingerPrint& D, const FingerPrint& U, std::vector<SpotPair>& pairs,
                            int& n);

    // Threads used by compareAll; 0 (the default) uses every core.
    void setThreadCount(int count) { threads = count; }
    // Off, compareAll refines every sample in full, as compareAllStraightforward does.
    void setPruning(bool on) { pruning = on; }
    // Samples (repository indices) down to whose best the ranking of compareAll is wanted, and
    // no further: with pruning, the samples ranked before it and it are scored as in full, and
    // every sample scoring above it keeps the score of its reference transform, which puts it
    // after. Empty (the default): the whole ranking.
    void setRankedThrough(std::vector<int> samples) { rankedThrough = std::move(samples); }
    // Where compareAll counts the samples it has scored; once its stop is requested, compareAll
    // stops at its next chunk of samples and returns false.
    void setProgress(SearchProgress* searchProgress) { progress = searchProgress; }
    const Stats& lastStats() const { return stats; }
    // Ranks the loaded samples by the scores they hold into Best, as compareAll does at its end.
    void rank(FingerPrint** Best, int nBest);

    StringList paths;
    std::vector<FingerPrint> fpa;
    int nfpa = 0;

private:
    struct FirstScore
    {
        double score = 0.0;
        int nmatches = 0;
    };

    void restoreIds();
    // Scores every sample in full. False when stopped.
    bool scoreEvery(const FingerPrint& capture, bool refine);
    // Scores every sample, exactly as far as a ranking of nBest needs; first gets each sample's
    // reference-transform score. False when stopped.
    bool scoreForRanking(const FingerPrint& capture, int nBest, std::vector<FirstScore>& first);

    int threads = 0;
    bool pruning = true;
    std::vector<int> rankedThrough;
    SearchProgress* progress = nullptr;
    Stats stats;
    std::vector<std::string> unreadable;
    std::optional<RepositoryIndex> index;
};
