#pragma once

#include <cstdint>
#include <vector>

#include "spot/SpotPair.h"

class FingerPrint;

// Scores repository samples against one capture, with buffers reused from sample to sample.
// Each score is computed by the same arithmetic, in the same order, as the FingerPrint
// operations (appendRefsAsPoints, transform, match) and Compare::refineMatch, so both give the
// same bits; only the memory layout and the nearest-neighbour pass differ.
class SpotMatcher
{
public:
    explicit SpotMatcher(const FingerPrint& capture);

    // Sets sample.score and sample.nmatches; refines below the threshold when asked.
    // Returns true when the sample was refined.
    bool scoreSample(FingerPrint& sample, bool refine, double threshold);
    // Time spent refining so far, seconds.
    double refineSeconds() const { return refineSeconds_; }
    // Trial transforms evaluated by refinement so far.
    long long triples() const { return triples_; }

private:
    // Matches the transformed spots (tx_, ty_) against the capture into pairs; returns the score
    // and the pair count n.
    double matchTransformed(SpotPair* pairs, int& n);
    // Matches the transformed spots into work_; true, with the score and pair count, when
    // the score is below bestScore.
    bool trialBeats(double bestScore, double& score, int& count);
    // The score of the n pairs in work_ (summing to sum) once each capture spot keeps only its
    // closest pair; n becomes the pairs kept.
    double resolveConflicts(int& n, double sum);
    void transformSample(const double* c);
    // Tries the transform of every triple of the current pairs; keeps the best score.
    void refineSample(double& score, int& nmatches);

    int nA_ = 0;                         // repository spots plus its three references
    int nB_ = 0;                         // capture spots plus its three references
    std::vector<double> ux_, uy_;        // capture spots then references
    std::vector<double> ox_, oy_;        // repository spots then references
    std::vector<double> tx_, ty_;        // repository spots in the capture's frame, padded
    std::vector<SpotPair> pairs_, work_; // pairs of the reference transform; of a trial
    std::vector<double> closest_;        // per capture spot: its closest pair's distance in a trial
    std::vector<unsigned> stamp_;        // per capture spot: the trial that last paired it
    std::vector<int> survivor_;          // per capture spot: its closest pair in that trial
    std::vector<std::uint64_t> shared_;  // bit set: capture spots that lost a pair
    std::vector<int> droppedHead_, droppedTail_; // per capture spot: its chain of drops
    std::vector<double> droppedDist_;            // per drop: the distance that leaves the sum
    std::vector<int> droppedNext_;               // per drop: the next drop on the same spot
    unsigned epoch_ = 0;                         // the current trial
    double refineSeconds_ = 0.0;
    long long triples_ = 0;
};
