#include "spot/RankCutoff.h"

#include <algorithm>
#include <iterator>
#include <limits>

RankCutoff::RankCutoff(const std::vector<double>& scores, int nBest)
    : scores_(scores), cutoff_(std::numeric_limits<double>::infinity())
{
    const int count = static_cast<int>(scores_.size());
    if (nBest >= count)
        return; // every sample is in the ranking
    if (nBest <= 0) {
        cutoff_ = -std::numeric_limits<double>::infinity(); // nothing is
        return;
    }
    std::vector<std::pair<double, int>> all;
    all.reserve(scores_.size());
    for (int k = 0; k < count; ++k)
        all.emplace_back(scores_[k], k);
    std::nth_element(all.begin(), all.begin() + (nBest - 1), all.end());
    best_.insert(all.begin(), all.begin() + nBest);
    cutoff_ = best_.rbegin()->first;
    ranked_ = true;
}

void RankCutoff::lower(int sample, double score)
{
    if (!ranked_)
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    double& known = scores_[static_cast<std::size_t>(sample)];
    if (!(score < known))
        return;
    // A sample among the nBest stays among them; one that falls below the highest of them
    // takes its place.
    if (best_.erase({known, sample}) == 1) {
        best_.emplace(score, sample);
    } else if (std::make_pair(score, sample) < *best_.rbegin()) {
        best_.erase(std::prev(best_.end()));
        best_.emplace(score, sample);
    }
    known = score;
    cutoff_.store(best_.rbegin()->first, std::memory_order_relaxed);
}
