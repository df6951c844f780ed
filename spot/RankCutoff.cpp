#include "spot/RankCutoff.h"

#include <algorithm>
#include <iterator>
#include <limits>

RankCutoff::RankCutoff(const std::vector<double>& scores, int nBest,
                       const std::vector<int>& watched)
    : scores_(scores), cutoff_(std::numeric_limits<double>::infinity()),
      fixed_(std::numeric_limits<double>::infinity()), watched_(scores.size(), false),
      watchedBest_(std::numeric_limits<double>::infinity())
{
    const int count = static_cast<int>(scores_.size());
    for (int k : watched) {
        watched_[static_cast<std::size_t>(k)] = true;
        watchedBest_ = std::min(watchedBest_, scores_[static_cast<std::size_t>(k)]);
    }
    if (nBest <= 0) {
        fixed_ = -std::numeric_limits<double>::infinity(); // nothing is ranked
    } else if (nBest < count) {
        std::vector<std::pair<double, int>> all;
        all.reserve(scores_.size());
        for (int k = 0; k < count; ++k)
            all.emplace_back(scores_[k], k);
        std::nth_element(all.begin(), all.begin() + (nBest - 1), all.end());
        best_.insert(all.begin(), all.begin() + nBest);
        ranked_ = true;
    }
    cutoff_ = std::min(ranked_ ? best_.rbegin()->first : fixed_, watchedBest_);
}

void RankCutoff::lower(int sample, double score)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    double& known = scores_[static_cast<std::size_t>(sample)];
    if (!(score < known))
        return;
    // A sample among the nBest stays among them; one that falls below the highest of them
    // takes its place.
    if (ranked_) {
        if (best_.erase({known, sample}) == 1) {
            best_.emplace(score, sample);
        } else if (std::make_pair(score, sample) < *best_.rbegin()) {
            best_.erase(std::prev(best_.end()));
            best_.emplace(score, sample);
        }
    }
    known = score;
    if (watched_[static_cast<std::size_t>(sample)])
        watchedBest_ = std::min(watchedBest_, score);
    cutoff_.store(std::min(ranked_ ? best_.rbegin()->first : fixed_, watchedBest_),
                  std::memory_order_relaxed);
}
