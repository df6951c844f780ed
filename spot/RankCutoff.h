#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// The score above which a sample cannot enter a ranking of the nBest lowest scores, as far as
// the scores known so far tell. The workers of one comparison share it: each lowers a sample's
// score as it finds a better one, and reads the cutoff, whenever it likes, to skip work.
//
// Every score given is at least the sample's final one, and the cutoff is the nBest-th lowest of
// the latest: nBest samples end at or below it, so a sample that ends above it ranks after them
// all. Scores only fall, and the cutoff with them, so a value read late is only lower and still
// above every final score of the ranking. When the ranking is wanted only down to the best of some
// watched samples, the cutoff is also no higher than their lowest latest score, which is at least
// their final best: a sample that ends above it ranks after that best.
class RankCutoff
{
public:
    // scores: a first score of every sample. watched: samples after whose best the ranking is
    // not wanted; the cutoff is then never above the lowest of their scores.
    RankCutoff(const std::vector<double>& scores, int nBest, const std::vector<int>& watched = {});

    double value() const { return cutoff_.load(std::memory_order_relaxed); }
    // The sample's score is now score, when that is lower than before.
    void lower(int sample, double score);

private:
    std::mutex mutex_;
    std::vector<double> scores_;
    std::set<std::pair<double, int>> best_; // the nBest lowest (score, sample)
    std::atomic<double> cutoff_;
    bool ranked_ = false; // false when the nBest-th is fixed: nothing or everything is ranked
    double fixed_;        // the nBest-th then
    std::vector<bool> watched_;
    double watchedBest_;
};
