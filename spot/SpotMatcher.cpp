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

// The transformed arrays are padded to a multiple of the widest vector, with +infinity, which
// never pairs.
constexpr int Padding = 8;

// Runs FingerPrint::match's loop over the capture spots for Count vectors of Width repository
// spots from base on, and appends their accepted pairs in spot order. Each vector lane runs
// match's own loop for one repository spot, visiting the capture spots in order (best, second
// and bestIndex change exactly when match's do), so the outcome is the same bit for bit,
// without branches. Count independent vectors keep the vector units busy.
template <int Width, int Count>
__attribute__((always_inline)) inline int
nearestPairsOf(const double* tx, const double* ty, int base, const double* ux, const double* uy,
               int nB, SpotPair* pairs, int n)
{
    typedef double Vec __attribute__((vector_size(Width * sizeof(double))));
    const Vec zero = {};
    Vec x[Count], y[Count], best[Count], second[Count], bestIndex[Count];
    for (int c = 0; c < Count; ++c) {
        std::memcpy(&x[c], tx + base + c * Width, sizeof(Vec));
        std::memcpy(&y[c], ty + base + c * Width, sizeof(Vec));
        best[c] = zero + 1e9;
        second[c] = best[c];
        bestIndex[c] = zero - 1.0;
    }
    double index = 0.0;
    for (int j = 0; j < nB; ++j, index += 1.0) {
        const double u = ux[j];
        const double v = uy[j];
        for (int c = 0; c < Count; ++c) {
            const Vec dx = x[c] - u;
            const Vec dy = y[c] - v;
            const Vec d = dx * dx + dy * dy;
            const auto improves = best[c] > d;
            second[c] = improves ? best[c] : second[c];
            best[c] = improves ? d : best[c];
            bestIndex[c] = improves ? zero + index : bestIndex[c];
        }
    }
    unsigned accepted = 0;
    double bestOf[Count * Width];
    double indexOf[Count * Width];
    for (int c = 0; c < Count; ++c) {
        const auto ok = (second[c] >= 4.0 * best[c]) & (best[c] < 5000.0);
        for (int l = 0; l < Width; ++l)
            accepted |= static_cast<unsigned>(ok[l] != 0) << (c * Width + l);
        std::memcpy(bestOf + c * Width, &best[c], sizeof(Vec));
        std::memcpy(indexOf + c * Width, &bestIndex[c], sizeof(Vec));
    }
    for (; accepted != 0; accepted &= accepted - 1) {
        const int l = __builtin_ctz(accepted);
        pairs[n] = SpotPair{base + l, static_cast<int>(indexOf[l]), std::sqrt(bestOf[l])};
        ++n;
    }
    return n;
}

// The nearest-neighbour pass of FingerPrint::match over flat arrays, two vectors at a time.
template <int Width>
__attribute__((always_inline)) inline int nearestPairsBy(const double* tx, const double* ty, int nA,
                                                         const double* ux, const double* uy, int nB,
                                                         SpotPair* pairs)
{
    int n = 0;
    int base = 0;
    for (; base + Width < nA; base += 2 * Width)
        n = nearestPairsOf<Width, 2>(tx, ty, base, ux, uy, nB, pairs, n);
    if (base < nA)
        n = nearestPairsOf<Width, 1>(tx, ty, base, ux, uy, nB, pairs, n);
    return n;
}

// One version per instruction set, each with the vector width that fits its registers.
// Contraction into fused multiply-adds is kept off for this file by the build (for gcc and clang
// alike), so that every version rounds as the plain code does.
typedef int (*NearestPairs)(const double*, const double*, int, const double*, const double*, int,
                            SpotPair*);

__attribute__((target("avx512f"))) int nearestPairsAvx512(const double* tx, const double* ty,
                                                          int nA, const double* ux,
                                                          const double* uy, int nB, SpotPair* pairs)
{
    return nearestPairsBy<8>(tx, ty, nA, ux, uy, nB, pairs);
}

__attribute__((target("avx2"))) int nearestPairsAvx2(const double* tx, const double* ty, int nA,
                                                     const double* ux, const double* uy, int nB,
                                                     SpotPair* pairs)
{
    return nearestPairsBy<4>(tx, ty, nA, ux, uy, nB, pairs);
}

int nearestPairsBase(const double* tx, const double* ty, int nA, const double* ux, const double* uy,
                     int nB, SpotPair* pairs)
{
    return nearestPairsBy<2>(tx, ty, nA, ux, uy, nB, pairs);
}

// Of a function's versions, the one for the widest vectors this processor has.
template <typename Function> Function chooseVersion(Function avx512, Function avx2, Function base)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f"))
        return avx512;
    if (__builtin_cpu_supports("avx2"))
        return avx2;
#endif
    return base;
}

NearestPairs nearestPairs =
    chooseVersion<NearestPairs>(nearestPairsAvx512, nearestPairsAvx2, nearestPairsBase);

// The affine maps carrying the sample's points a, b, c of the pairs onto the capture's p, q, r,
// for the pairs c from first to last - 1, by Cramer's rule: a few dozen operations, where
// Compare::computeAffine's elimination with full pivoting takes several times as long. Their
// coefficients differ from those of the elimination in the last bits. map[r][c] is coefficient
// r; error[c] a bound of how far apart the two put any of the points (spots within scale of the
// origin); usable[c] whether that bound is small and the triangle not too thin to trust either.
// Width triples at a time: the arrays have room for a vector past last, and the points past the
// pairs repeat the last pair.
template <int Width>
__attribute__((always_inline)) inline void
quickMapsBy(const double* x, const double* y, const double* qx, const double* qy, int a, int b,
            int first, int last, double scale, double* const map[6], double* error,
            unsigned char* usable)
{
    typedef double Vec __attribute__((vector_size(Width * sizeof(double))));
    typedef long long Mask __attribute__((vector_size(Width * sizeof(long long))));
    const double ax = x[a], ay = y[a], px = qx[a], py = qy[a];
    const double e1x = x[b] - ax, e1y = y[b] - ay;
    const double f1x = qx[b] - px, f1y = qy[b] - py;
    const double fixed = scale + std::fabs(px) + std::fabs(py) + std::fabs(ax) + std::fabs(ay) +
                         std::fabs(qx[b]) + std::fabs(qy[b]);
    for (int c = first; c < last; c += Width) {
        Vec cx, cy, rx, ry;
        std::memcpy(&cx, x + c, sizeof(Vec));
        std::memcpy(&cy, y + c, sizeof(Vec));
        std::memcpy(&rx, qx + c, sizeof(Vec));
        std::memcpy(&ry, qy + c, sizeof(Vec));
        const Vec e2x = cx - ax;
        const Vec e2y = cy - ay;
        const Vec det = e1x * e2y - e1y * e2x;
        // One division, the rest multiplications: a division costs as much as several of them.
        const Vec inverse = 1.0 / det;
        // How far the triangle is from flat: the reciprocal bounds how much the solve amplifies
        // the roundings of its input.
        const Vec spread =
            (e1x * e1x + e1y * e1y + e2x * e2x + e2y * e2y) * (inverse < 0.0 ? -inverse : inverse);
        const Vec f2x = rx - px;
        const Vec f2y = ry - py;
        const Vec m00 = (f1x * e2y - f2x * e1y) * inverse;
        const Vec m01 = (f2x * e1x - f1x * e2x) * inverse;
        const Vec m10 = (f1y * e2y - f2y * e1y) * inverse;
        const Vec m11 = (f2y * e1x - f1y * e2x) * inverse;
        const Vec m02 = px - (m00 * ax + m01 * ay);
        const Vec m12 = py - (m10 * ax + m11 * ay);
        const Vec* coefficient[6] = {&m00, &m01, &m02, &m10, &m11, &m12};
        for (int r = 0; r < 6; ++r)
            std::memcpy(map[r] + c, coefficient[r], sizeof(Vec));
        // Both solutions are within some tens of roundings, times the spread, of the exact map,
        // at every point within scale of the origin; a thousand roundings is ample for both.
        Vec largest = m00 * 0.0 + 1.0;
        for (const Vec& m : {m00, m01, m10, m11}) {
            const Vec magnitude = m < 0.0 ? -m : m;
            largest = largest < magnitude ? magnitude : largest;
        }
        const Vec size = largest * (fixed + (rx < 0.0 ? -rx : rx) + (ry < 0.0 ? -ry : ry));
        const Vec bound = 1000.0 * std::numeric_limits<double>::epsilon() * spread * size;
        std::memcpy(error + c, &bound, sizeof(Vec));
        const Mask ok = (spread < 1e6) & (bound <= PairingGrid::MaxPositionError);
        long long lanes[Width];
        std::memcpy(lanes, &ok, sizeof lanes);
        for (int l = 0; l < Width; ++l)
            usable[c + l] = static_cast<unsigned char>(lanes[l] != 0);
    }
}

typedef void (*QuickMaps)(const double*, const double*, const double*, const double*, int, int, int,
                          int, double, double* const[6], double*, unsigned char*);

__attribute__((target("avx512f"))) void quickMapsAvx512(const double* x, const double* y,
                                                        const double* qx, const double* qy, int a,
                                                        int b, int first, int last, double scale,
                                                        double* const map[6], double* error,
                                                        unsigned char* usable)
{
    quickMapsBy<8>(x, y, qx, qy, a, b, first, last, scale, map, error, usable);
}

__attribute__((target("avx2"))) void quickMapsAvx2(const double* x, const double* y,
                                                   const double* qx, const double* qy, int a, int b,
                                                   int first, int last, double scale,
                                                   double* const map[6], double* error,
                                                   unsigned char* usable)
{
    quickMapsBy<4>(x, y, qx, qy, a, b, first, last, scale, map, error, usable);
}

void quickMapsBase(const double* x, const double* y, const double* qx, const double* qy, int a,
                   int b, int first, int last, double scale, double* const map[6], double* error,
                   unsigned char* usable)
{
    quickMapsBy<2>(x, y, qx, qy, a, b, first, last, scale, map, error, usable);
}

QuickMaps quickMaps = chooseVersion<QuickMaps>(quickMapsAvx512, quickMapsAvx2, quickMapsBase);

template <typename T> void ensureSize(std::vector<T>& v, int size)
{
    if (v.size() < static_cast<size_t>(size))
        v.resize(static_cast<size_t>(size));
}

} // namespace

bool SpotMatcher::useVersion(PairingGrid::Version version)
{
    if (!PairingGrid::useVersion(version))
        return false;
    switch (version) {
    case PairingGrid::Version::Chosen:
        nearestPairs =
            chooseVersion<NearestPairs>(nearestPairsAvx512, nearestPairsAvx2, nearestPairsBase);
        quickMaps = chooseVersion<QuickMaps>(quickMapsAvx512, quickMapsAvx2, quickMapsBase);
        break;
    case PairingGrid::Version::Avx512:
        nearestPairs = nearestPairsAvx512;
        quickMaps = quickMapsAvx512;
        break;
    case PairingGrid::Version::Avx2:
        nearestPairs = nearestPairsAvx2;
        quickMaps = quickMapsAvx2;
        break;
    case PairingGrid::Version::Plain:
        nearestPairs = nearestPairsBase;
        quickMaps = quickMapsBase;
        break;
    }
    return true;
}

void SpotMatcher::capturePoints(const FingerPrint& capture, std::vector<double>& x,
                                std::vector<double>& y)
{
    const int spots = capture.orig.empty() ? 0 : std::max(capture.npoints, 0);
    x.resize(static_cast<size_t>(spots + 3));
    y.resize(static_cast<size_t>(spots + 3));
    for (int j = 0; j < spots; ++j) {
        x[j] = capture.orig[j].x;
        y[j] = capture.orig[j].y;
    }
    const Point2D refs[3] = {capture.ref1, capture.ref2, capture.ref3};
    for (int r = 0; r < 3; ++r) {
        x[spots + r] = refs[r].x;
        y[spots + r] = refs[r].y;
    }
}

SpotMatcher::SpotMatcher(const FingerPrint& capture, const PairingGrid* grid)
    : grid_(grid != nullptr && grid->usable() ? grid : nullptr)
{
    capturePoints(capture, ux_, uy_);
    nB_ = static_cast<int>(ux_.size());
    closest_.assign(static_cast<size_t>((nB_ + 1) / 2 * 2), 0.0);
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
    n = nearestPairs(tx_.data(), ty_.data(), nA_, ux_.data(), uy_.data(), nB_, pairs);
    int kept = 0;
    const double sum = FingerPrint::keptSum(pairs, n, nB_, closest_, kept);
    FingerPrint::removeConflicts(pairs, n);
    return FingerPrint::scoreOf(sum, n, -3);
}

bool SpotMatcher::trialBeats(double bestScore, double& score, int& count)
{
    // Only the score of a trial transform is kept, so its pairs need not be sorted: the sum of
    // the closest pair of every capture spot is its score's, bit for bit.
    const int n =
        nearestPairs(tx_.data(), ty_.data(), nA_, ux_.data(), uy_.data(), nB_, work_.data());
    const double sum = FingerPrint::keptSum(work_.data(), n, nB_, closest_, count);
    score = FingerPrint::scoreOf(sum, count, -3);
    return bestScore > score;
}

bool SpotMatcher::scoreSample(FingerPrint& sample, bool refine, double threshold, double cutoff)
{
    const int spots = sample.orig.empty() ? 0 : std::max(sample.npoints, 0);
    nA_ = spots + 3;
    const int padded = (nA_ + Padding - 1) / Padding * Padding;
    for (auto* v : {&ox_, &oy_, &tx_, &ty_})
        ensureSize(*v, padded);
    std::fill(tx_.begin() + nA_, tx_.begin() + padded, std::numeric_limits<double>::infinity());
    std::fill(ty_.begin() + nA_, ty_.begin() + padded, std::numeric_limits<double>::infinity());
    for (auto* v : {&pairs_, &work_})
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
    sampleScale_ = 0.0;
    for (int i = 0; i < nA_; ++i)
        sampleScale_ = std::max(sampleScale_, std::fabs(ox_[i]) + std::fabs(oy_[i]));
    if (!std::isfinite(sampleScale_))
        sampleScale_ = std::numeric_limits<double>::infinity();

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
        refineSample(score, nmatches, cutoff);
        refineSeconds_ +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    sample.score = score;
    sample.nmatches = nmatches;
    return refined;
}

void SpotMatcher::refineSample(double& score, int& nmatches, double cutoff)
{
    // pairs_ holds the pairs of the reference transform; they seed every triple.
    //
    // The best falls only to a trial that scores strictly below it, so the final best and its
    // pair count are those of the first trial to reach it. A trial sure to score above the
    // best, or above cutoff, is skipped. When the final best is at most cutoff, the trial that
    // first reaches it is never skipped and every earlier one scored above it, so the outcome
    // is the same bits; otherwise it stays above cutoff, at or above the exact best.
    const int n = nmatches;
    double bestScore = score;
    int bestCount = nmatches;
    // Quick maps are made a vector at a time: the pairs' points are followed by copies of the
    // last pair's, which make no triangle the pairs do not.
    const int padded = n + Padding;
    for (auto* v : {&fromX_, &fromY_, &toX_, &toY_, &quickError_})
        ensureSize(*v, padded);
    for (std::vector<double>& v : quickMap_)
        ensureSize(v, padded);
    ensureSize(quickUsable_, padded);
    for (int k = 0; k < padded; ++k) {
        const SpotPair& pair = pairs_[std::min(k, n - 1)];
        fromX_[k] = ox_[pair.i];
        fromY_[k] = oy_[pair.i];
        toX_[k] = ux_[pair.j];
        toY_[k] = uy_[pair.j];
    }
    double* const map[6] = {quickMap_[0].data(), quickMap_[1].data(), quickMap_[2].data(),
                            quickMap_[3].data(), quickMap_[4].data(), quickMap_[5].data()};
    // Most trials are settled by the grid's bound, which needs no more than a close enough
    // transform; the exact one is made for those it does not settle.
    const bool quick = grid_ != nullptr && sampleScale_ <= MaxQuickScale;
    for (int a = 0; a < n - 2; ++a) {
        for (int b = a + 1; b < n - 1; ++b) {
            if (quick)
                quickMaps(fromX_.data(), fromY_.data(), toX_.data(), toY_.data(), a, b, b + 1, n,
                          sampleScale_, map, quickError_.data(), quickUsable_.data());
            for (int c = b + 1; c < n; ++c) {
                ++triples_;
                const double limit = std::min(bestScore, cutoff);
                const bool bounded = quick && quickUsable_[c] != 0;
                if (bounded) {
                    const double coefficients[6] = {map[0][c], map[1][c], map[2][c],
                                                    map[3][c], map[4][c], map[5][c]};
                    if (grid_->scoresAbove(coefficients, ox_.data(), oy_.data(), nA_, limit,
                                           gridScratch_, quickError_[c])) {
                        ++skipped_;
                        continue;
                    }
                }
                const Point2D from[3] = {
                    {fromX_[a], fromY_[a]}, {fromX_[b], fromY_[b]}, {fromX_[c], fromY_[c]}};
                const Point2D to[3] = {{toX_[a], toY_[a]}, {toX_[b], toY_[b]}, {toX_[c], toY_[c]}};
                double coefficients[6];
                if (!Compare::computeAffine(from[0], from[1], from[2], to[0], to[1], to[2],
                                            coefficients))
                    continue;
                transformSample(coefficients);
                if (!bounded && grid_ != nullptr &&
                    grid_->scoresAbove(tx_.data(), ty_.data(), nA_, limit, gridScratch_)) {
                    ++skipped_;
                    continue;
                }
                double trialScore;
                int count;
                if (trialBeats(bestScore, trialScore, count)) {
                    bestScore = trialScore;
                    bestCount = count;
                }
            }
        }
    }
    score = bestScore;
    nmatches = bestCount;
}
