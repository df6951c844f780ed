#pragma once

#include <limits>
#include <vector>

#include "spot/PairingGrid.h"
#include "spot/SpotPair.h"

class FingerPrint;

// Scores repository samples against one capture, with buffers reused from sample to sample.
// Each score is computed by the same arithmetic, in the same order, as the FingerPrint
// operations (appendRefsAsPoints, transform, match) and Compare::refineMatch, so both give the
// same bits; only the memory layout and the nearest-neighbour pass differ.
class SpotMatcher
{
public:
    // grid, when given, is the capture's (made from capturePoints) and outlives the matcher.
    explicit SpotMatcher(const FingerPrint& capture, const PairingGrid* grid = nullptr);

    // Every vector version of the comparison, the bound's (PairingGrid::useVersion) with the
    // pairing's and the trial maps': the one chosen for this processor, or one named, for tests
    // and measurements. False, changing nothing, when the processor lacks its instructions.
    static bool useVersion(PairingGrid::Version version);

    // The capture's points as the pairing numbers them: its spots, then its three references.
    static void capturePoints(const FingerPrint& capture, std::vector<double>& x,
                              std::vector<double>& y);

    // Sets sample.score and sample.nmatches; refines below the threshold when asked.
    // Returns true when the sample was refined.
    // Refinement skips the trial transforms that cannot score at or below cutoff. The score is
    // exact whenever the exact one is at most cutoff, and never below the exact one otherwise.
    bool scoreSample(FingerPrint& sample, bool refine, double threshold,
                     double cutoff = std::numeric_limits<double>::infinity());
    // Time spent refining so far, seconds.
    double refineSeconds() const { return refineSeconds_; }
    // Trial transforms tried by refinement so far, and of them those that the grid's bound
    // settled without pairing their spots.
    long long triples() const { return triples_; }
    long long skipped() const { return skipped_; }

private:
    // Matches the transformed spots (tx_, ty_) against the capture into pairs; returns the score
    // and the pair count n.
    double matchTransformed(SpotPair* pairs, int& n);
    // Matches the transformed spots into work_; true, with the score and pair count, when
    // the score is below bestScore.
    bool trialBeats(double bestScore, double& score, int& count);
    void transformSample(const double* c);
    // Tries the transform of every triple of the current pairs; keeps the best score, exactly
    // when it ends at most cutoff.
    void refineSample(double& score, int& nmatches, double cutoff);

    // Samples whose points are further out than this (no photograph is that large) are
    // refined with exact transforms only.
    static constexpr double MaxQuickScale = 1e6;

    int nA_ = 0;                             // repository spots plus its three references
    double sampleScale_ = 0.0;               // largest |x| + |y| of the sample's points
    int nB_ = 0;                             // capture spots plus its three references
    std::vector<double> ux_, uy_;            // capture spots then references
    std::vector<double> ox_, oy_;            // repository spots then references
    std::vector<double> tx_, ty_;            // repository spots in the capture's frame, padded
    std::vector<SpotPair> pairs_, work_;     // pairs of the reference transform; of a trial
    std::vector<double> fromX_, fromY_;      // per pair of pairs_: its sample point
    std::vector<double> toX_, toY_;          // and its capture point
    std::vector<double> quickMap_[6];        // per third pair of a triple: its quick map
    std::vector<double> quickError_;         // how far off that may put a point
    std::vector<unsigned char> quickUsable_; // whether it may be used
    std::vector<double> closest_;            // per capture spot: its closest pair's distance
    const PairingGrid* grid_ = nullptr;      // the capture's, shared with other threads
    PairingGrid::Scratch gridScratch_;
    double refineSeconds_ = 0.0;
    long long triples_ = 0;
    long long skipped_ = 0;
};
