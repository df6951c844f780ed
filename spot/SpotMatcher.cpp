#include "spot/SpotMatcher.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "spot/Compare.h"
#include "spot/FingerPrint.h"

namespace {

// Repository spots handled together by the nearest-neighbour pass: two vectors of eight, so
// that two independent dependency chains keep the vector units busy.
constexpr int Width = 8;
constexpr int Lanes = 2 * Width;
typedef double Vec __attribute__((vector_size(Width * sizeof(double))));

// The nearest-neighbour pass of FingerPrint::match over flat arrays, for Lanes repository
// spots at a time: each lane runs match's own loop over the capture spots in order (best,
// second and bestIndex change exactly when match's do), so the outcome is the same bit for
// bit, without branches. Accepted pairs are emitted in spot order. The transformed arrays are
// padded to a whole number of lanes with +infinity, which never pairs. Contraction into fused
// multiply-adds is kept off so every clone rounds as the plain code does.
__attribute__((target_clones("avx512f", "avx2", "default"), optimize("fp-contract=off"))) int
nearestPairs(const double* tx, const double* ty, int nA, const double* ux, const double* uy, int nB,
             SpotPair* pairs, double& sum)
{
    const Vec zero = {};
    int n = 0;
    double s = sum;
    for (int base = 0; base < nA; base += Lanes) {
        Vec x0, y0, x1, y1;
        std::memcpy(&x0, tx + base, sizeof x0);
        std::memcpy(&y0, ty + base, sizeof y0);
        std::memcpy(&x1, tx + base + Width, sizeof x1);
        std::memcpy(&y1, ty + base + Width, sizeof y1);
        Vec best0 = zero + 1e9, second0 = best0, index0 = zero - 1.0;
        Vec best1 = best0, second1 = best0, index1 = index0;
        double index = 0.0;
        for (int j = 0; j < nB; ++j, index += 1.0) {
            const double u = ux[j];
            const double v = uy[j];
            const Vec dx0 = x0 - u, dy0 = y0 - v;
            const Vec dx1 = x1 - u, dy1 = y1 - v;
            const Vec d0 = dx0 * dx0 + dy0 * dy0;
            const Vec d1 = dx1 * dx1 + dy1 * dy1;
            const auto improves0 = best0 > d0;
            const auto improves1 = best1 > d1;
            second0 = improves0 ? best0 : second0;
            second1 = improves1 ? best1 : second1;
            best0 = improves0 ? d0 : best0;
            best1 = improves1 ? d1 : best1;
            index0 = improves0 ? zero + index : index0;
            index1 = improves1 ? zero + index : index1;
        }
        const auto accepted0 = (second0 >= 4.0 * best0) & (best0 < 5000.0);
        const auto accepted1 = (second1 >= 4.0 * best1) & (best1 < 5000.0);
        const int lanes = std::min(Lanes, nA - base);
        for (int l = 0; l < lanes; ++l) {
            const bool half = l >= Width;
            const int k = half ? l - Width : l;
            if (half ? accepted1[k] : accepted0[k]) {
                const double dist = std::sqrt(half ? best1[k] : best0[k]);
                s += dist;
                pairs[n] = SpotPair{base + l, static_cast<int>(half ? index1[k] : index0[k]), dist};
                ++n;
            }
        }
    }
    sum = s;
    return n;
}

template <typename T> void ensureSize(std::vector<T>& v, int size)
{
    if (v.size() < static_cast<size_t>(size))
        v.resize(static_cast<size_t>(size));
}

} // namespace

SpotMatcher::SpotMatcher(const FingerPrint& capture)
{
    const int spots = capture.orig.empty() ? 0 : std::max(capture.npoints, 0);
    nB_ = spots + 3;
    ux_.resize(static_cast<size_t>(nB_));
    uy_.resize(static_cast<size_t>(nB_));
    for (int j = 0; j < spots; ++j) {
        ux_[j] = capture.orig[j].x;
        uy_[j] = capture.orig[j].y;
    }
    const Point2D refs[3] = {capture.ref1, capture.ref2, capture.ref3};
    for (int r = 0; r < 3; ++r) {
        ux_[spots + r] = refs[r].x;
        uy_[spots + r] = refs[r].y;
    }
    used_.assign(static_cast<size_t>((nB_ + 63) / 64), 0);
    conflicted_.assign(used_.size(), 0);
    survivor_.assign(used_.size() * 64, -1);
}

void SpotMatcher::transformSample(const double* c)
{
    const double* ox = ox_.data();
    const double* oy = oy_.data();
    double* tx = tx_.data();
    double* ty = ty_.data();
    for (int i = 0; i < nA_; ++i)
        tx[i] = c[0] * ox[i] + c[1] * oy[i] + c[2];
    for (int i = 0; i < nA_; ++i)
        ty[i] = c[3] * ox[i] + c[4] * oy[i] + c[5];
}

double SpotMatcher::matchTransformed(SpotPair* pairs, int& n)
{
    double sum = 0.0;
    n = nearestPairs(tx_.data(), ty_.data(), nA_, ux_.data(), uy_.data(), nB_, pairs, sum);
    FingerPrint::removeConflicts(pairs, n, sum);
    return FingerPrint::scoreOf(sum, n, -3);
}

double SpotMatcher::scoreTransformed(int& n)
{
    double sum = 0.0;
    const SpotPair* pairs = work_.data();
    n = nearestPairs(tx_.data(), ty_.data(), nA_, ux_.data(), uy_.data(), nB_, work_.data(), sum);

    // Only the score of a trial transform is kept, so its pairs need not be sorted. Capture
    // spots chosen more than once are found with bit sets, and each is resolved as
    // FingerPrint::removeConflicts would, in ascending spot order and in pair order within a
    // spot, so the same distances leave the sum in the same order.
    std::fill(used_.begin(), used_.end(), 0);
    std::fill(conflicted_.begin(), conflicted_.end(), 0);
    bool anyConflict = false;
    for (int k = 0; k < n; ++k) {
        const int j = pairs[k].j;
        const std::uint64_t bit = std::uint64_t(1) << (j & 63);
        std::uint64_t& word = used_[j >> 6];
        const std::uint64_t again = word & bit;
        conflicted_[j >> 6] |= again;
        anyConflict |= again != 0;
        word |= bit;
    }
    if (!anyConflict)
        return FingerPrint::scoreOf(sum, n, -3);

    for (size_t w = 0; w < conflicted_.size(); ++w) {
        for (std::uint64_t bits = conflicted_[w]; bits != 0; bits &= bits - 1)
            survivor_[w * 64 + __builtin_ctzll(bits)] = -1;
    }
    // One pass in pair order settles every shared spot; removeConflicts takes the spots in
    // ascending order, so the dropped distances are then taken out of the sum in that order
    // (a stable insertion sort keeps pair order within a spot).
    int removed = 0;
    for (int k = 0; k < n; ++k) {
        const int j = pairs[k].j;
        if (((conflicted_[j >> 6] >> (j & 63)) & 1) == 0)
            continue;
        int& survivor = survivor_[j];
        if (survivor < 0) {
            survivor = k;
            continue;
        }
        // Of two equal distances the later pair stays.
        int drop = k;
        if (!(pairs[k].dist > pairs[survivor].dist)) {
            drop = survivor;
            survivor = k;
        }
        int at = removed++;
        for (; at > 0 && dropped_[at - 1].j > j; --at)
            dropped_[at] = dropped_[at - 1];
        dropped_[at] = pairs[drop];
    }
    for (int k = 0; k < removed; ++k)
        sum -= dropped_[k].dist;
    n -= removed;
    return FingerPrint::scoreOf(sum, n, -3);
}

bool SpotMatcher::scoreSample(FingerPrint& sample, bool refine, double threshold)
{
    const int spots = sample.orig.empty() ? 0 : std::max(sample.npoints, 0);
    nA_ = spots + 3;
    const int padded = (nA_ + Lanes - 1) / Lanes * Lanes;
    for (auto* v : {&ox_, &oy_, &tx_, &ty_})
        ensureSize(*v, padded);
    std::fill(tx_.begin() + nA_, tx_.begin() + padded, std::numeric_limits<double>::infinity());
    std::fill(ty_.begin() + nA_, ty_.begin() + padded, std::numeric_limits<double>::infinity());
    for (auto* v : {&pairs_, &work_, &dropped_})
        ensureSize(*v, nA_);
    for (int i = 0; i < spots; ++i) {
        ox_[i] = sample.orig[i].x;
        oy_[i] = sample.orig[i].y;
    }
    const Point2D refs[3] = {sample.ref1, sample.ref2, sample.ref3};
    for (int r = 0; r < 3; ++r) {
        ox_[spots + r] = refs[r].x;
        oy_[spots + r] = refs[r].y;
    }

    const int capSpots = nB_ - 3;
    const Point2D capRefs[3] = {{ux_[capSpots], uy_[capSpots]},
                                {ux_[capSpots + 1], uy_[capSpots + 1]},
                                {ux_[capSpots + 2], uy_[capSpots + 2]}};
    double c[6];
    int n = 0;
    double score = FingerPrint::scoreOf(0.0, 0, -3);
    if (Compare::computeAffine(refs[0], refs[1], refs[2], capRefs[0], capRefs[1], capRefs[2], c)) {
        transformSample(c);
        score = matchTransformed(pairs_.data(), n);
    }
    int nmatches = n;
    const bool refined = refine && score < threshold;
    if (refined) {
        const auto start = std::chrono::steady_clock::now();
        refineSample(score, nmatches);
        refineSeconds_ +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    sample.score = score;
    sample.nmatches = nmatches;
    return refined;
}

void SpotMatcher::refineSample(double& score, int& nmatches)
{
    // pairs_ holds the pairs of the reference transform; they seed every triple.
    int n = nmatches;
    double bestScore = score;
    int bestCount = nmatches;
    for (int a = 0; a < n - 2; ++a) {
        for (int b = a + 1; b < n - 1; ++b) {
            for (int c = b + 1; c < n; ++c) {
                const SpotPair& pa = pairs_[a];
                const SpotPair& pb = pairs_[b];
                const SpotPair& pc = pairs_[c];
                double coefficients[6];
                ++triples_;
                if (!Compare::computeAffine({ox_[pa.i], oy_[pa.i]}, {ox_[pb.i], oy_[pb.i]},
                                            {ox_[pc.i], oy_[pc.i]}, {ux_[pa.j], uy_[pa.j]},
                                            {ux_[pb.j], uy_[pb.j]}, {ux_[pc.j], uy_[pc.j]},
                                            coefficients))
                    continue;
                transformSample(coefficients);
                int count = 0;
                const double s = scoreTransformed(count);
                if (bestScore > s) {
                    bestScore = s;
                    bestCount = count;
                }
            }
        }
    }
    score = bestScore;
    nmatches = bestCount;
}
