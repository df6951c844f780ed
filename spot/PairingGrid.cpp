#include "spot/PairingGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "common/ParallelFor.h"
#include "spot/FingerPrint.h"

namespace {

// A cell holds a code in its low byte: the capture point its spots may pair with, or Shared or
// None. A cell of one point has the Sure bit set when each of its spots pairs with that point;
// any cell but None holds, in bits 9 to 14, how close its spots can be to the point they pair
// with, in whole pixels rounded down (at most 63), and has its top bit set.
constexpr int Shared = 254;
constexpr int None = 255;
constexpr int MaxPoints = Shared;
constexpr int Pairable = 1 << 15;
constexpr int Sure = 1 << 8; // of a cell whose every spot pairs with its point
constexpr int LowerShift = 9;
constexpr int MaxLower = 63;

// FingerPrint::match pairs a spot only when its closest squared distance is below this.
constexpr double PairLimit = 5000.0;
// Beyond this distance from every capture point (more than the square root of PairLimit)
// nothing pairs: the grid ends there, with a border of one cell.
constexpr double Reach = 72.0;
// A capture point further out than this is not in any photograph (an unset reference, say).
constexpr double Far = 1e7;

// Cells are made as small as this budget allows: the smaller the cell, the fewer the cells
// that cannot tell which capture point their spots pair with, or whether they pair at all.
// Half a megabyte of codes still stays in a core's second-level cache.
constexpr long long MaxCells = 1 << 18;
constexpr double MinCell = 1.0;
constexpr int BlockCells = 8; // cells per side of the blocks that share one list of points

// Every test below holds with this much to spare, relative, far above the few roundings of the
// pairing's squared distances (which differ from exact ones by some 1e-15 of themselves); so
// the grid and the bound hold whatever rounding the pairing or this file's compiler uses.
constexpr double Slack = 1e-9;
// A cell is tested a little larger than it is: a spot put in it by the rounded division of
// scoresAbove is at most this far out of it.
constexpr double Edge = 1e-3;

constexpr double Unpaired = std::numeric_limits<double>::infinity();

// The widest version of the bound stores whole vectors: its buffers reach this far past the
// spots.
constexpr int Lanes = 16;

double nearSquared(double ax, double ay, double bx, double by, double px, double py)
{
    const double dx = std::max({ax - px, 0.0, px - bx});
    const double dy = std::max({ay - py, 0.0, py - by});
    return dx * dx + dy * dy;
}

double farSquared(double ax, double ay, double bx, double by, double px, double py)
{
    const double dx = std::max(std::fabs(ax - px), std::fabs(bx - px));
    const double dy = std::max(std::fabs(ay - py), std::fabs(by - py));
    return dx * dx + dy * dy;
}

// What the bound reads of a grid.
struct Frame
{
    double x0, y0, inverse, lastX, lastY;
    int width;
};

struct Grid
{
    const std::uint16_t* cells; // followed by one more, read by the gathers of the widest version
    const std::uint8_t* lowers; // per cell: its spots' lower distance, or NoLower
    const double* px;
    const double* py;
    Frame frame;
    int points;
};

// Sorts v[0..8) with nineteen compare-exchanges and no branch.
constexpr int Network = 8;
void sortEight(double* v)
{
    static constexpr int pairs[19][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6},
                                         {3, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}, {2, 4}, {3, 5},
                                         {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}};
    for (const auto& p : pairs) {
        const double a = v[p[0]];
        const double b = v[p[1]];
        v[p[0]] = std::min(a, b);
        v[p[1]] = std::max(a, b);
    }
}

// Whether total is above the limit for k pairs; counts below 4 (no score) or above the capture's
// points (not possible) are left out.
inline bool scoreAbove(double total, int k, int points, double level)
{
    const double t = k - 3;
    const double bonus = k == 4 ? 2.0 : (k == 5 ? 0.5 : 0.0);
    return (k < 4) | (k > points) | (total > (level - bonus) * t * t);
}

// p[i] = v[0] + ... + v[i], added as a tree (each step adds what lies 1, 2, then 4 places
// before), the order in which the widest version adds them.
inline void prefixSums(const double* v, double* p)
{
    double a[Network], b[Network];
    for (int i = 0; i < Network; ++i)
        a[i] = v[i] + (i >= 1 ? v[i - 1] : 0.0);
    for (int i = 0; i < Network; ++i)
        b[i] = a[i] + (i >= 2 ? a[i - 2] : 0.0);
    for (int i = 0; i < Network; ++i)
        p[i] = b[i] + (i >= 4 ? b[i - 4] : 0.0);
}

// True when, for every m from 0 to maybe, the sum plus the m smallest of e[0..maybe) is above the
// limit for sureCount + m pairs. e has room for eight more.
inline bool countsAbove(double sum, int sureCount, double* e, int maybe, int points, double level)
{
    bool holds = scoreAbove(sum, sureCount, points, level);
    if (maybe <= Network) {
        // The usual case, with no branch on the values: past maybe the checks count for nothing.
        for (int k = maybe; k < maybe + Network; ++k)
            e[k] = Unpaired;
        sortEight(e);
        double prefix[Network];
        prefixSums(e, prefix);
        for (int m = 1; m <= Network; ++m)
            holds &= (m > maybe) | scoreAbove(sum + prefix[m - 1], sureCount + m, points, level);
        return holds;
    }
    std::sort(e, e + maybe);
    for (int m = 1; m <= maybe && holds; ++m) {
        sum += e[m - 1];
        holds = scoreAbove(sum, sureCount + m, points, level);
    }
    return holds;
}

// The same for at most eight entries held in the lanes of e (the others +infinity), in
// registers, with the same bits.
__attribute__((target("avx512f"), always_inline)) inline __m512d
exchange8(__m512d v, const long long (&partner)[Network], unsigned takeMax)
{
    // (The masked forms, all lanes set, keep GCC 12 from warning of the unset vector the plain
    // forms start from.)
    const __m512d p = _mm512_maskz_permutexvar_pd(0xff, _mm512_loadu_si512(partner), v);
    return _mm512_mask_blend_pd(static_cast<__mmask8>(takeMax), _mm512_maskz_min_pd(0xff, v, p),
                                _mm512_maskz_max_pd(0xff, v, p));
}

__attribute__((target("avx512f"), always_inline)) inline bool
countsAboveAvx512(double sum, int sureCount, __m512d e, int maybe, int points, double level)
{
    // A bitonic network: each step pairs lanes i and i ^ j, the lower lane keeping the smaller
    // value in ascending runs of k lanes and the larger in descending ones.
    static constexpr long long x1[Network] = {1, 0, 3, 2, 5, 4, 7, 6};
    static constexpr long long x2[Network] = {2, 3, 0, 1, 6, 7, 4, 5};
    static constexpr long long x4[Network] = {4, 5, 6, 7, 0, 1, 2, 3};
    e = exchange8(e, x1, 0x66); // k 2
    e = exchange8(e, x2, 0x3c); // k 4
    e = exchange8(e, x1, 0x5a);
    e = exchange8(e, x4, 0xf0); // k 8
    e = exchange8(e, x2, 0xcc);
    e = exchange8(e, x1, 0xaa);
    const __m512d zero = _mm512_setzero_pd();
    const __m512i shift1 = _mm512_set_epi64(6, 5, 4, 3, 2, 1, 0, 0);
    const __m512i shift2 = _mm512_set_epi64(5, 4, 3, 2, 1, 0, 0, 0);
    const __m512i shift4 = _mm512_set_epi64(3, 2, 1, 0, 0, 0, 0, 0);
    e = _mm512_add_pd(e, _mm512_mask_permutexvar_pd(zero, 0xfe, shift1, e));
    e = _mm512_add_pd(e, _mm512_mask_permutexvar_pd(zero, 0xfc, shift2, e));
    e = _mm512_add_pd(e, _mm512_mask_permutexvar_pd(zero, 0xf0, shift4, e));
    const __m512d total = _mm512_add_pd(_mm512_set1_pd(sum), e);
    // Lane l holds m = l + 1 of them: k = sureCount + l + 1 pairs.
    const __m256i k8 = _mm256_add_epi32(_mm256_set1_epi32(sureCount + 1),
                                        _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0));
    const __m512i k = _mm512_castsi256_si512(k8); // the upper lanes are not looked at
    const __m512d t = _mm512_sub_pd(_mm512_maskz_cvtepi32_pd(0xff, k8), _mm512_set1_pd(3.0));
    const __mmask8 four =
        static_cast<__mmask8>(_mm512_mask_cmpeq_epi32_mask(0xff, k, _mm512_set1_epi32(4)));
    const __mmask8 five =
        static_cast<__mmask8>(_mm512_mask_cmpeq_epi32_mask(0xff, k, _mm512_set1_epi32(5)));
    __m512d bonus = _mm512_mask_blend_pd(five, zero, _mm512_set1_pd(0.5));
    bonus = _mm512_mask_blend_pd(four, bonus, _mm512_set1_pd(2.0));
    const __m512d need =
        _mm512_mul_pd(_mm512_mul_pd(_mm512_sub_pd(_mm512_set1_pd(level), bonus), t), t);
    const __mmask8 checked =
        static_cast<__mmask8>(_mm512_mask_cmpge_epi32_mask(0xff, k, _mm512_set1_epi32(4)) &
                              _mm512_mask_cmple_epi32_mask(0xff, k, _mm512_set1_epi32(points))) &
        static_cast<__mmask8>((1u << maybe) - 1);
    const __mmask8 above = _mm512_cmp_pd_mask(total, need, _CMP_GT_OQ);
    return scoreAbove(sum, sureCount, points, level) && (checked & ~above) == 0;
}

// The loose bound, from the cells alone: a spot pairs, if at all, no closer to its point than
// its cell's lower distance, and each spot and each point pairs once, so k pairs sum to at least
// the k smallest lower distances of the spots in pairing cells. Those are only counted, below
// each of a few thresholds (a spot counts as the highest threshold it reaches), which a vector
// does for many spots at once; the sum of the k smallest is then a whole number, piecewise
// linear in k, with a corner at each count. For k from 6 on, (that sum) / (k - 3)^2 has no
// minimum inside a straight piece, so the score bound is checked at the corners, at both ends
// and at 4 and 5, where the bonus changes. Most trials far from the limit are settled by it,
// before any capture point is looked at.
constexpr int Thresholds = 11;
constexpr int threshold[Thresholds] = {1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48};
constexpr int NoLower = MaxLower + 1; // a spot whose cell does not pair

// threshold[j] - threshold[j - 1], threshold[-1] being 0: what a spot adds for each threshold
// it reaches.
struct ThresholdSteps
{
    int of[Thresholds];
};

constexpr ThresholdSteps makeSteps()
{
    ThresholdSteps steps{};
    for (int j = 0; j < Thresholds; ++j)
        steps.of[j] = threshold[j] - (j > 0 ? threshold[j - 1] : 0);
    return steps;
}

constexpr ThresholdSteps step = makeSteps();

// below[j]: the spots whose lower distance is below threshold[j]; spots: those that may pair.
// k pairs sum to at least the sum over j of step.of[j] max(0, k - below[j]).
inline int lowerSum(int k, const int (&below)[Thresholds])
{
    int sum = 0;
    for (int j = 0; j < Thresholds; ++j)
        sum += step.of[j] * std::max(0, k - below[j]);
    return sum;
}

// The sixteen counts are checked side by side, with no branch: loops over them that the
// compiler turns into vector operations.
constexpr int LooseChecks = 16;

__attribute__((always_inline)) inline bool looseAbove(const int (&below)[Thresholds], int spots,
                                                      int points, double level)
{
    const int most = std::min(spots, points);
    const int least = 4;
    int k[LooseChecks] = {below[0], below[1], below[2], below[3], below[4],  below[5],
                          below[6], below[7], below[8], below[9], below[10], 4,
                          5,        6,        most,     most};
    for (int c = 0; c < LooseChecks; ++c)
        k[c] = std::clamp(k[c], least, std::max(most, least));
    int sum[LooseChecks] = {};
    for (int j = 0; j < Thresholds; ++j) {
        for (int c = 0; c < LooseChecks; ++c)
            sum[c] += step.of[j] * std::max(0, k[c] - below[j]);
    }
    bool holds = true;
    for (int c = 0; c < LooseChecks; ++c)
        holds &= scoreAbove(sum[c], k[c], points, level) | (k[c] > most);
    return holds;
}

// scoreAbove for eight counts k and sums, in the same arithmetic; four and five mark the lanes of
// those counts.
__attribute__((target("avx512f"), always_inline)) inline __mmask8
looseAbove8(__m256i k, __m256i sum, __mmask8 four, __mmask8 five, double level)
{
    const __m512d t = _mm512_sub_pd(_mm512_maskz_cvtepi32_pd(0xff, k), _mm512_set1_pd(3.0));
    __m512d bonus = _mm512_maskz_mov_pd(five, _mm512_set1_pd(0.5));
    bonus = _mm512_mask_mov_pd(bonus, four, _mm512_set1_pd(2.0));
    const __m512d need =
        _mm512_mul_pd(_mm512_mul_pd(_mm512_sub_pd(_mm512_set1_pd(level), bonus), t), t);
    return _mm512_cmp_pd_mask(_mm512_maskz_cvtepi32_pd(0xff, sum), need, _CMP_GT_OQ);
}

// The same for the at most 64 spots whose lower distances, or NoLower, are the bytes of lower:
// the sixteen counts where the bound is checked are the lanes of one vector.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline bool
looseAboveAvx512(__m512i lower, int spots, int points, double level)
{
    const int most = std::min(spots, points);
    if (most < 4)
        return true;
    int below[Thresholds];
    for (int j = 0; j < Thresholds; ++j)
        below[j] = __builtin_popcountll(
            _mm512_cmplt_epu8_mask(lower, _mm512_set1_epi8(static_cast<char>(threshold[j]))));
    __m512i k =
        _mm512_set_epi32(most, 6, 5, 4, most, below[10], below[9], below[8], below[7], below[6],
                         below[5], below[4], below[3], below[2], below[1], below[0]);
    k = _mm512_maskz_min_epi32(0xffff, _mm512_maskz_max_epi32(0xffff, k, _mm512_set1_epi32(4)),
                               _mm512_set1_epi32(most));
    __m512i sum = _mm512_setzero_si512();
    for (int j = 0; j < Thresholds; ++j) {
        const __m512i over = _mm512_maskz_max_epi32(
            0xffff, _mm512_sub_epi32(k, _mm512_set1_epi32(below[j])), _mm512_setzero_si512());
        sum = _mm512_add_epi32(sum, _mm512_mullo_epi32(over, _mm512_set1_epi32(step.of[j])));
    }
    // scoreAbove for each lane, in the same arithmetic.
    const __mmask16 four = _mm512_cmpeq_epi32_mask(k, _mm512_set1_epi32(4));
    const __mmask16 five = _mm512_cmpeq_epi32_mask(k, _mm512_set1_epi32(5));
    const __mmask8 low = looseAbove8(
        _mm512_maskz_extracti64x4_epi64(0xff, k, 0), _mm512_maskz_extracti64x4_epi64(0xff, sum, 0),
        static_cast<__mmask8>(four), static_cast<__mmask8>(five), level);
    const __mmask8 high = looseAbove8(
        _mm512_maskz_extracti64x4_epi64(0xff, k, 1), _mm512_maskz_extracti64x4_epi64(0xff, sum, 1),
        static_cast<__mmask8>(four >> 8), static_cast<__mmask8>(five >> 8), level);
    return (low & high) == 0xff;
}

// The bound itself. The pairing keeps, of the spots that pair, the closest to each capture point;
// the score is their sum over (k - 3)^2 for k pairs, plus a bonus when k is 4 or 5. A capture
// point that a spot of a Sure cell lands on is paired whatever else happens, at its closest
// candidate's distance at least; a point reached only from cells where spots may or may not
// pair is paired or not. Of the scores that leaves possible, the lowest for each count takes
// the sure points and the m closest of the others: the trial scores above limit when each of
// those, m from 0 to all, is above it. level is the limit raised by the slack.
//
// A spot in a Shared cell pairs with a point the grid does not know, perhaps a sure one, whose
// kept distance it may then shorten: when a trial has any, no point is taken as sure, and each
// kept pair is still matched by an entry of its own no longer than its distance (its point's
// closest candidate, or the Shared spot's lower bound).
//
// A candidate is kept as a key: its squared distance's bits, the lowest one set when its cell is
// not Sure. Distances are not negative, so keys order as distances do, and the smallest key of
// a point is its closest candidate's; read back with the lowest bit cleared, the distance is
// no longer than it was. A point counts as sure when its closest candidate is.
constexpr std::uint64_t NotSure = 1;
constexpr std::uint64_t NoKey = 0x7ff0000000000000u; // +infinity's bits

inline std::uint64_t keyOf(double d2, int cell)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d2, sizeof bits);
    return (bits & ~NotSure) | static_cast<std::uint64_t>((cell & Sure) == 0);
}

inline double distanceOf(std::uint64_t key)
{
    const std::uint64_t bits = key & ~NotSure;
    double d2;
    std::memcpy(&d2, &bits, sizeof d2);
    return std::sqrt(d2);
}

// The points come last: closest holds, per cell code, the key of its closest candidate. The sure
// points' distances are summed in eight running sums, point j's into j mod 8, so that every
// version adds them in the same order; the others' distances go to e, after the maybe lower
// bounds of the Shared spots already there (e has room for every point and eight more). The
// table is left as it was found: every point unreached.
inline bool sumsAbove(const Grid& g, std::uint64_t* closest, double* e, int maybe, double level)
{
    const bool trusted = maybe == 0;
    closest[Shared] = NoKey;
    double part[Network] = {};
    int sureCount = 0;
    for (int j0 = 0; j0 < g.points; j0 += Network) {
        for (int l = 0; l < Network; ++l) {
            const std::uint64_t key = closest[j0 + l];
            const double d = distanceOf(key);
            const bool live = key < NoKey;
            const bool isSure = live && trusted && (key & NotSure) == 0;
            part[l] += isSure ? d : 0.0;
            sureCount += isSure;
            e[maybe] = d;
            maybe += live && !isSure;
            closest[j0 + l] = NoKey;
        }
    }
    const double sum =
        ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
    return countsAbove(sum, sureCount, e, maybe, g.points, level);
}

// The same with AVX2, eight points a step in two vectors: each lane keeps the running sum of the
// points of its place, so the sum has the same bits; the square roots are taken four at a time.
__attribute__((target("avx2"))) bool sumsAboveAvx2(const Grid& g, std::uint64_t* closest, double* e,
                                                   int maybe, double level)
{
    const __m256i trusted = _mm256_set1_epi64x(maybe == 0 ? -1 : 0);
    closest[Shared] = NoKey;
    const __m256i noKey = _mm256_set1_epi64x(static_cast<long long>(NoKey));
    const __m256i notSure = _mm256_set1_epi64x(static_cast<long long>(NotSure));
    __m256d part[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()};
    int sureCount = 0;
    for (int j0 = 0; j0 < g.points; j0 += Network) {
        for (int h = 0; h < 2; ++h) {
            std::uint64_t* at = closest + j0 + 4 * h;
            const __m256i key = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
            const __m256d d =
                _mm256_sqrt_pd(_mm256_castsi256_pd(_mm256_andnot_si256(notSure, key)));
            // Keys are the bits of distances that are not negative: as signed numbers they order
            // as the distances do.
            const __m256i live = _mm256_cmpgt_epi64(noKey, key);
            const __m256i isSure = _mm256_and_si256(
                _mm256_and_si256(live, trusted),
                _mm256_cmpeq_epi64(_mm256_and_si256(key, notSure), _mm256_setzero_si256()));
            part[h] = _mm256_add_pd(part[h], _mm256_and_pd(_mm256_castsi256_pd(isSure), d));
            const unsigned sure =
                static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(isSure)));
            const unsigned maybes =
                static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(live))) & ~sure;
            sureCount += __builtin_popcount(sure);
            double lanes[4];
            _mm256_storeu_pd(lanes, d);
            for (int l = 0; l < 4; ++l) {
                e[maybe] = lanes[l];
                maybe += (maybes >> l) & 1;
            }
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), noKey);
        }
    }
    double lanes[Network];
    _mm256_storeu_pd(lanes, part[0]);
    _mm256_storeu_pd(lanes + 4, part[1]);
    const double sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
                       ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    return countsAbove(sum, sureCount, e, maybe, g.points, level);
}

__attribute__((target("avx512f"), always_inline)) inline bool
sumsAboveAvx512(const Grid& g, std::uint64_t* closest, double* e, int maybe, double level)
{
    const __mmask8 trusted = maybe == 0 ? 0xff : 0;
    closest[Shared] = NoKey;
    const __m512i noKey = _mm512_set1_epi64(static_cast<long long>(NoKey));
    const __m512i notSure = _mm512_set1_epi64(static_cast<long long>(NotSure));
    const __m512d unpaired = _mm512_set1_pd(Unpaired);
    __m512d part = _mm512_setzero_pd();
    // The first eight entries are also kept in a register, for the usual case; the Shared
    // spots' bounds come first.
    __m512d first = _mm512_mask_loadu_pd(
        unpaired, static_cast<__mmask8>((1u << std::min(maybe, Network)) - 1), e);
    int sureCount = 0;
    for (int j = 0; j < g.points; j += Network) {
        const __m512i key = _mm512_loadu_si512(closest + j);
        const __m512d d = _mm512_maskz_sqrt_pd(
            0xff, _mm512_castsi512_pd(_mm512_maskz_andnot_epi64(0xff, notSure, key)));
        const __mmask8 live = _mm512_cmplt_epu64_mask(key, noKey);
        const __mmask8 isSure = _mm512_mask_testn_epi64_mask(live & trusted, key, notSure);
        const __mmask8 isMaybe = live & static_cast<__mmask8>(~isSure);
        part = _mm512_mask_add_pd(part, isSure, part, d);
        sureCount += __builtin_popcount(isSure);
        const __m512d kept = _mm512_maskz_compress_pd(isMaybe, d);
        const int count = __builtin_popcount(isMaybe);
        _mm512_storeu_pd(e + maybe, kept);
        if (maybe < Network) {
            const unsigned into = ((1u << count) - 1) << maybe;
            first = _mm512_mask_expand_pd(first, static_cast<__mmask8>(into), kept);
        }
        maybe += count;
        _mm512_storeu_si512(closest + j, noKey);
    }
    double lanes[Network];
    _mm512_storeu_pd(lanes, part);
    const double sum = ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) +
                       ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
    if (maybe <= Network)
        return countsAboveAvx512(sum, sureCount, first, maybe, g.points, level);
    return countsAbove(sum, sureCount, e, maybe, g.points, level);
}

// The n points (x, y) carried by map (rounded as SpotMatcher rounds it) into s.x and s.y, or as
// they are without one, and each one's cell into s.at. Whatever falls outside the grid, or is not
// a number, is held to its border, where nothing pairs.
__attribute__((always_inline)) inline void placeBy(const Grid& g, const double* map,
                                                   const double* x, const double* y, int n,
                                                   PairingGrid::Scratch& s, const double*& tx,
                                                   const double*& ty)
{
    tx = x;
    ty = y;
    if (map != nullptr) {
        double* __restrict mx = s.x.data();
        double* __restrict my = s.y.data();
        for (int i = 0; i < n; ++i)
            mx[i] = map[0] * x[i] + map[1] * y[i] + map[2];
        for (int i = 0; i < n; ++i)
            my[i] = map[3] * x[i] + map[4] * y[i] + map[5];
        tx = mx;
        ty = my;
    }
    const Frame& f = g.frame;
    int* __restrict at = s.at.data();
    for (int i = 0; i < n; ++i) {
        double fx = (tx[i] - f.x0) * f.inverse;
        double fy = (ty[i] - f.y0) * f.inverse;
        fx = fx > 0.0 ? fx : 0.0;
        fy = fy > 0.0 ? fy : 0.0;
        fx = fx < f.lastX ? fx : f.lastX;
        fy = fy < f.lastY ? fy : f.lastY;
        at[i] = static_cast<int>(fy) * f.width + static_cast<int>(fx);
    }
}

// Counts a spot in a cell of code cell into spots, if it may pair, and into below.
inline void countLower(int cell, int& spots, int (&below)[Thresholds])
{
    const int lower = (cell & Pairable) != 0 ? (cell >> LowerShift) & MaxLower : NoLower;
    spots += lower < NoLower;
    for (int j = 0; j < Thresholds; ++j)
        below[j] += lower < threshold[j];
}

// Per cell code without its point (its top seven bits): how many thresholds the lower distance
// of its spots reaches, or Thresholds + 1 for a cell where nothing pairs.
struct BucketTable
{
    unsigned char of[128];
};

constexpr BucketTable makeBuckets()
{
    BucketTable table{};
    for (int code = 0; code < 128; ++code) {
        const int lower = (code & (Pairable >> LowerShift)) != 0 ? code & MaxLower : NoLower;
        int reached = 0;
        for (int j = 0; j < Thresholds; ++j)
            reached += threshold[j] <= lower;
        table.of[code] = static_cast<unsigned char>(lower < NoLower ? reached : Thresholds + 1);
    }
    return table;
}

constexpr BucketTable bucketOf = makeBuckets();

// The same codes' lower distance, or NoLower where nothing pairs.
constexpr BucketTable makeLowers()
{
    BucketTable table{};
    for (int code = 0; code < 128; ++code)
        table.of[code] = static_cast<unsigned char>(
            (code & (Pairable >> LowerShift)) != 0 ? code & MaxLower : NoLower);
    return table;
}

constexpr BucketTable lowerOf = makeLowers();

// The loose bound of the n spots in the cells at. Each cell read goes straight into a count, on
// no branch: a branch on a cell just read waits for the read, and its outcome follows the spots'
// random places, so it is mispredicted about every other time; reads that nothing waits for
// overlap one another. Four sets of counts take turns, so that spots in one bucket do not wait
// on one another's additions.
__attribute__((always_inline)) inline bool looseOfCells(const Grid& g, const int* at, int n,
                                                        double level)
{
    constexpr int Buckets = Thresholds + 2;
    int counts[4][Buckets] = {};
    for (int i = 0; i < n; ++i)
        ++counts[i & 3][bucketOf.of[g.cells[at[i]] >> LowerShift]];
    int below[Thresholds];
    int spots = 0;
    for (int b = 0; b <= Thresholds; ++b) {
        spots += counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
        if (b < Thresholds)
            below[b] = spots;
    }
    return looseAbove(below, spots, g.points, level);
}

template <int Width>
__attribute__((always_inline)) inline bool looseBy(const Grid& g, const double* map,
                                                   const double* x, const double* y, int n,
                                                   double level, PairingGrid::Scratch& s)
{
    const double *tx, *ty;
    placeBy(g, map, x, y, n, s, tx, ty);
    return looseOfCells(g, s.at.data(), n, level);
}

// The bound past its loose part, for the n spots placed at tx, ty in the cells s.at; SumsAbove
// is sumsAbove in the version's instructions.
template <bool (*SumsAbove)(const Grid&, std::uint64_t*, double*, int, double)>
__attribute__((always_inline)) inline bool pairedAbove(const Grid& g, const double* tx,
                                                       const double* ty, int n, double level,
                                                       PairingGrid::Scratch& s)
{
    // The spots that may pair are gathered first.
    int* pairing = s.pairing.data();
    int* cellOf = s.at.data();
    const int* at = s.at.data();
    int candidates = 0;
    for (int i = 0; i < n; ++i) {
        const int cell = g.cells[at[i]];
        cellOf[i] = cell;
        pairing[candidates] = i;
        candidates += cell >> 15;
    }
    std::uint64_t* closest = s.closest.data();
    double* e = s.entries.data();
    int maybe = 0;
    for (int k = 0; k < candidates; ++k) {
        const int i = pairing[k];
        const int cell = cellOf[i];
        const int code = cell & 0xff;
        const double dx = tx[i] - g.px[code];
        const double dy = ty[i] - g.py[code];
        const double d2 = dx * dx + dy * dy;
        closest[code] = std::min(closest[code], keyOf(d2, cell));
        if (__builtin_expect(code == Shared, 0))
            e[maybe++] = (cell >> LowerShift) & MaxLower;
    }
    return SumsAbove(g, closest, e, maybe, level);
}

// The bound itself, the loose one first.
//
// The loops run over all the spots or all the capture points where they can, rather than over
// what a trial leaves: a loop whose length changes from trial to trial ends on a mispredicted
// branch, which costs more than its work. Plain arithmetic, which the compiler vectorizes, in a
// version for each instruction set below.
template <int Width>
__attribute__((always_inline)) inline bool boundBy(const Grid& g, const double* map,
                                                   const double* x, const double* y, int n,
                                                   double level, PairingGrid::Scratch& s)
{
    const double *tx, *ty;
    placeBy(g, map, x, y, n, s, tx, ty);
    if (looseOfCells(g, s.at.data(), n, level))
        return true;
    return pairedAbove<sumsAbove>(g, tx, ty, n, level, s);
}

// The eight points from i on that live marks, carried by map when there is one, rounded as
// SpotMatcher rounds it.
__attribute__((target("avx512f"), always_inline)) inline void
carried8(const double* map, const double* x, const double* y, int i, __mmask8 live, __m512d& tx,
         __m512d& ty)
{
    const __m512d ox = _mm512_maskz_loadu_pd(live, x + i);
    const __m512d oy = _mm512_maskz_loadu_pd(live, y + i);
    if (map == nullptr) {
        tx = ox;
        ty = oy;
        return;
    }
    tx = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(map[0]), ox),
                                     _mm512_mul_pd(_mm512_set1_pd(map[1]), oy)),
                       _mm512_set1_pd(map[2]));
    ty = _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(map[3]), ox),
                                     _mm512_mul_pd(_mm512_set1_pd(map[4]), oy)),
                       _mm512_set1_pd(map[5]));
}

// Their cells, as boundBy finds them: of two operands max and min return the second when the
// first is not a number. (The masked forms, all lanes set, keep GCC 12 from taking the unset
// vector the plain forms start from for an uninitialized one.)
__attribute__((target("avx512f"), always_inline)) inline __m256i cells8(const Frame& f, __m512d tx,
                                                                        __m512d ty)
{
    const __mmask8 all = 0xff;
    const __m512d zero = _mm512_setzero_pd();
    const __m512d fx = _mm512_maskz_min_pd(
        all,
        _mm512_maskz_max_pd(
            all, _mm512_mul_pd(_mm512_sub_pd(tx, _mm512_set1_pd(f.x0)), _mm512_set1_pd(f.inverse)),
            zero),
        _mm512_set1_pd(f.lastX));
    const __m512d fy = _mm512_maskz_min_pd(
        all,
        _mm512_maskz_max_pd(
            all, _mm512_mul_pd(_mm512_sub_pd(ty, _mm512_set1_pd(f.y0)), _mm512_set1_pd(f.inverse)),
            zero),
        _mm512_set1_pd(f.lastY));
    return _mm256_add_epi32(
        _mm256_mullo_epi32(_mm512_maskz_cvttpd_epi32(all, fy), _mm256_set1_epi32(f.width)),
        _mm512_maskz_cvttpd_epi32(all, fx));
}

// The spots from i on of n, at most sixteen.
inline __mmask16 liveOf(int n, int i)
{
    const int left = n - i;
    return left >= 16 ? 0xffff : static_cast<__mmask16>((1u << left) - 1);
}

// The sixteen spots from i on (those of live), carried by map when there is one to tx0, ty0 (the
// first eight) and tx1, ty1: their cells' codes, each with the next cell's in its upper half.
__attribute__((target("avx512f"), always_inline)) inline __m512i
codes16(const Grid& g, const double* map, const double* x, const double* y, int i, __mmask16 live,
        __m512d& tx0, __m512d& ty0, __m512d& tx1, __m512d& ty1)
{
    carried8(map, x, y, i, static_cast<__mmask8>(live), tx0, ty0);
    carried8(map, x, y, i + 8, static_cast<__mmask8>(live >> 8), tx1, ty1);
    const __m512i at = _mm512_maskz_inserti64x4(
        0xff, _mm512_castsi256_si512(cells8(g.frame, tx0, ty0)), cells8(g.frame, tx1, ty1), 1);
    return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), live, at, g.cells, 2);
}

// The loose bound for at most 64 spots, carried by map when there is one.
__attribute__((target("avx512f,avx512bw"), always_inline)) inline bool
looseAvx512(const Grid& g, const double* map, const double* x, const double* y, int n, double level)
{
    __m512i lower = _mm512_set1_epi8(NoLower);
    int spots = 0;
    for (int i = 0; i < n; i += 16) {
        const __mmask16 live = liveOf(n, i);
        __m512d tx0, ty0, tx1, ty1;
        const __m512i code = codes16(g, map, x, y, i, live, tx0, ty0, tx1, ty1);
        const __mmask16 pairs = _mm512_test_epi32_mask(code, _mm512_set1_epi32(Pairable));
        const __m128i bytes = _mm512_maskz_cvtepi32_epi8(
            0xffff, _mm512_mask_blend_epi32(
                        pairs, _mm512_set1_epi32(NoLower),
                        _mm512_and_si512(_mm512_maskz_srli_epi32(0xffff, code, LowerShift),
                                         _mm512_set1_epi32(MaxLower))));
        lower = _mm512_mask_broadcast_i32x4(lower, static_cast<__mmask16>(0xf << i / 4), bytes);
        spots += __builtin_popcount(pairs);
    }
    return looseAboveAvx512(lower, spots, g.points, level);
}

// The same with AVX-512, sixteen spots at a time: the cells' codes are gathered, and the spots
// that may pair are packed to the front, in order, with their codes. Vectors are stored whole,
// past what they hold; the buffers have room (Lanes).
__attribute__((target("avx512f,avx512bw"))) bool boundAvx512(const Grid& g, const double* map,
                                                             const double* x, const double* y,
                                                             int n, double level,
                                                             PairingGrid::Scratch& s)
{
    if (n <= 64 && looseAvx512(g, map, x, y, n, level))
        return true;
    const __m512d zero = _mm512_setzero_pd();
    double* sx = s.x.data();
    double* sy = s.y.data();
    int* codes = s.at.data();
    int candidates = 0;
    for (int i = 0; i < n; i += 16) {
        const __mmask16 live = liveOf(n, i);
        __m512d tx0, ty0, tx1, ty1;
        const __m512i code = _mm512_and_si512(codes16(g, map, x, y, i, live, tx0, ty0, tx1, ty1),
                                              _mm512_set1_epi32(0xffff));
        const __mmask16 pairs = _mm512_test_epi32_mask(code, _mm512_set1_epi32(Pairable));
        const __mmask8 low = static_cast<__mmask8>(pairs);
        const __mmask8 high = static_cast<__mmask8>(pairs >> 8);
        const int lowCount = __builtin_popcount(low);
        _mm512_storeu_si512(codes + candidates, _mm512_maskz_compress_epi32(pairs, code));
        _mm512_storeu_pd(sx + candidates, _mm512_maskz_compress_pd(low, tx0));
        _mm512_storeu_pd(sy + candidates, _mm512_maskz_compress_pd(low, ty0));
        _mm512_storeu_pd(sx + candidates + lowCount, _mm512_maskz_compress_pd(high, tx1));
        _mm512_storeu_pd(sy + candidates + lowCount, _mm512_maskz_compress_pd(high, ty1));
        candidates += lowCount + __builtin_popcount(high);
    }
    if (n > 64) {
        int spots = 0;
        int below[Thresholds] = {};
        for (int k = 0; k < candidates; ++k)
            countLower(codes[k], spots, below);
        if (looseAbove(below, spots, g.points, level))
            return true;
    }
    std::uint64_t* closest = s.closest.data();
    double* e = s.entries.data();
    std::uint64_t* keys = s.keys.data();
    int maybe = 0;
    for (int k = 0; k < candidates; k += 8) {
        const int left = candidates - k;
        const __mmask8 live = left >= 8 ? 0xff : static_cast<__mmask8>((1u << left) - 1);
        const __m256i code = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(codes + k));
        const __m256i point = _mm256_and_si256(code, _mm256_set1_epi32(0xff));
        const __m512d dx = _mm512_sub_pd(_mm512_loadu_pd(sx + k),
                                         _mm512_mask_i32gather_pd(zero, live, point, g.px, 8));
        const __m512d dy = _mm512_sub_pd(_mm512_loadu_pd(sy + k),
                                         _mm512_mask_i32gather_pd(zero, live, point, g.py, 8));
        const __m512i bits =
            _mm512_castpd_si512(_mm512_add_pd(_mm512_mul_pd(dx, dx), _mm512_mul_pd(dy, dy)));
        // (The masked forms, all lanes set, keep GCC 12 from warning of the unset vector the
        // plain forms start from.)
        const __m512i notSure = _mm512_maskz_cvtepu32_epi64(
            0xff, _mm256_srli_epi32(_mm256_andnot_si256(code, _mm256_set1_epi32(Sure)), 8));
        _mm512_storeu_si512(
            keys + k,
            _mm512_maskz_or_epi64(
                0xff, _mm512_maskz_andnot_epi64(0xff, _mm512_set1_epi64(NotSure), bits), notSure));
        const __mmask8 shared = _mm512_mask_cmpeq_epi32_mask(live, _mm512_castsi256_si512(point),
                                                             _mm512_set1_epi32(Shared));
        if (__builtin_expect(shared != 0, 0)) {
            const __m512d lower = _mm512_maskz_cvtepi32_pd(
                shared,
                _mm256_and_si256(_mm256_srli_epi32(code, LowerShift), _mm256_set1_epi32(MaxLower)));
            _mm512_storeu_pd(e + maybe, _mm512_maskz_compress_pd(shared, lower));
            maybe += __builtin_popcount(shared);
        }
    }
    for (int k = 0; k < candidates; ++k) {
        const int point = codes[k] & 0xff;
        closest[point] = std::min(closest[point], keys[k]);
    }
    return sumsAboveAvx512(g, closest, e, maybe, level);
}

// looseAbove with AVX2: the sixteen counts in two vectors, their scores compared four at a time
// in the same arithmetic.
__attribute__((target("avx2"), always_inline)) inline bool
looseAboveAvx2(const int (&below)[Thresholds], int spots, int points, double level)
{
    const int most = std::min(spots, points);
    const __m256i least = _mm256_set1_epi32(4);
    const __m256i highest = _mm256_set1_epi32(std::max(most, 4));
    __m256i k[2] = {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(below)),
                    _mm256_setr_epi32(below[8], below[9], below[10], 4, 5, 6, most, most)};
    __m256i sum[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    for (int h = 0; h < 2; ++h)
        k[h] = _mm256_min_epi32(_mm256_max_epi32(k[h], least), highest);
    for (int j = 0; j < Thresholds; ++j) {
        const __m256i at = _mm256_set1_epi32(below[j]);
        const __m256i by = _mm256_set1_epi32(step.of[j]);
        for (int h = 0; h < 2; ++h)
            sum[h] = _mm256_add_epi32(
                sum[h], _mm256_mullo_epi32(by, _mm256_max_epi32(_mm256_sub_epi32(k[h], at),
                                                                _mm256_setzero_si256())));
    }
    unsigned holds = 0;
    for (int h = 0; h < 2; ++h) {
        // The lanes that hold whatever their sum: no score (k < 4 cannot be after the clamp),
        // more pairs than the capture has points, or more than may pair.
        const __m256i fixed = _mm256_or_si256(_mm256_cmpgt_epi32(k[h], _mm256_set1_epi32(points)),
                                              _mm256_cmpgt_epi32(k[h], _mm256_set1_epi32(most)));
        unsigned lanes = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(fixed)));
        for (int q = 0; q < 2; ++q) {
            const __m128i kq =
                q == 0 ? _mm256_castsi256_si128(k[h]) : _mm256_extracti128_si256(k[h], 1);
            const __m128i sq =
                q == 0 ? _mm256_castsi256_si128(sum[h]) : _mm256_extracti128_si256(sum[h], 1);
            const __m256d t = _mm256_cvtepi32_pd(_mm_sub_epi32(kq, _mm_set1_epi32(3)));
            const __m256d four =
                _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpeq_epi32(kq, _mm_set1_epi32(4))));
            const __m256d five =
                _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpeq_epi32(kq, _mm_set1_epi32(5))));
            const __m256d bonus = _mm256_blendv_pd(_mm256_and_pd(five, _mm256_set1_pd(0.5)),
                                                   _mm256_set1_pd(2.0), four);
            const __m256d need =
                _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(level), bonus), t), t);
            const __m256d above = _mm256_cmp_pd(_mm256_cvtepi32_pd(sq), need, _CMP_GT_OQ);
            lanes |= static_cast<unsigned>(_mm256_movemask_pd(above)) << (4 * q);
        }
        holds |= lanes << (8 * h);
    }
    return holds == 0xffff;
}

// The loose bound with AVX2: the spots are carried and placed in their cells four at a time,
// rounded as placeBy rounds them (of two operands max and min return the second when the first
// is not a number); each cell's lower distance is then read into a byte, and the thresholds'
// counts are a compare and a bit count for every 32 spots. Leaves the spots' places in tx, ty
// (s.x and s.y when there is a map) and their cells in s.at, as placeBy does.
__attribute__((target("avx2"))) bool looseAvx2(const Grid& g, const double* map, const double* x,
                                               const double* y, int n, double level,
                                               PairingGrid::Scratch& s, const double*& tx,
                                               const double*& ty)
{
    const Frame& f = g.frame;
    double* sx = s.x.data();
    double* sy = s.y.data();
    int* at = s.at.data();
    unsigned char* lower = s.lower.data();
    const __m256d zero = _mm256_setzero_pd();
    const __m256d x0 = _mm256_set1_pd(f.x0), y0 = _mm256_set1_pd(f.y0);
    const __m256d inverse = _mm256_set1_pd(f.inverse);
    const __m256d lastX = _mm256_set1_pd(f.lastX), lastY = _mm256_set1_pd(f.lastY);
    const __m128i width = _mm_set1_epi32(f.width);
    const __m256i lane = _mm256_set_epi64x(3, 2, 1, 0);
    for (int i = 0; i < n; i += 4) {
        const __m256i live = _mm256_cmpgt_epi64(_mm256_set1_epi64x(n - i), lane);
        __m256d px = _mm256_maskload_pd(x + i, live);
        __m256d py = _mm256_maskload_pd(y + i, live);
        if (map != nullptr) {
            const __m256d cx =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(map[0]), px),
                                            _mm256_mul_pd(_mm256_set1_pd(map[1]), py)),
                              _mm256_set1_pd(map[2]));
            const __m256d cy =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(map[3]), px),
                                            _mm256_mul_pd(_mm256_set1_pd(map[4]), py)),
                              _mm256_set1_pd(map[5]));
            _mm256_storeu_pd(sx + i, cx);
            _mm256_storeu_pd(sy + i, cy);
            px = cx;
            py = cy;
        }
        __m256d fx = _mm256_mul_pd(_mm256_sub_pd(px, x0), inverse);
        __m256d fy = _mm256_mul_pd(_mm256_sub_pd(py, y0), inverse);
        fx = _mm256_min_pd(_mm256_max_pd(fx, zero), lastX);
        fy = _mm256_min_pd(_mm256_max_pd(fy, zero), lastY);
        const __m128i cell =
            _mm_add_epi32(_mm_mullo_epi32(_mm256_cvttpd_epi32(fy), width), _mm256_cvttpd_epi32(fx));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + i), cell);
    }
    // The cells are read one by one: a gather's reads wait for one another, these do not.
    for (int i = 0; i < n; ++i)
        lower[i] = g.lowers[at[i]];
    tx = map != nullptr ? sx : x;
    ty = map != nullptr ? sy : y;
    // Past the spots, up to the next 32, nothing pairs (the buffer has room for 32 more).
    const int rounded = (n + 31) / 32 * 32;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower + n), _mm256_set1_epi8(NoLower));
    int spots = 0;
    int below[Thresholds] = {};
    for (int i = 0; i < rounded; i += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lower + i));
        spots += __builtin_popcount(static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpgt_epi8(_mm256_set1_epi8(NoLower), v))));
        for (int j = 0; j < Thresholds; ++j)
            below[j] += __builtin_popcount(static_cast<unsigned>(_mm256_movemask_epi8(
                _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(threshold[j])), v))));
    }
    return looseAboveAvx2(below, spots, g.points, level);
}

__attribute__((target("avx2"))) bool boundAvx2(const Grid& g, const double* map, const double* x,
                                               const double* y, int n, double level,
                                               PairingGrid::Scratch& s)
{
    const double *tx, *ty;
    if (looseAvx2(g, map, x, y, n, level, s, tx, ty))
        return true;
    return pairedAbove<sumsAboveAvx2>(g, tx, ty, n, level, s);
}

bool boundBase(const Grid& g, const double* map, const double* x, const double* y, int n,
               double level, PairingGrid::Scratch& s)
{
    return boundBy<2>(g, map, x, y, n, level, s);
}

typedef bool (*Bound)(const Grid&, const double*, const double*, const double*, int, double,
                      PairingGrid::Scratch&);

// The widest version also needs the byte and word instructions of AVX-512.
bool hasAvx512()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
#else
    return false;
#endif
}

Bound chooseBound()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (hasAvx512())
        return boundAvx512;
    if (__builtin_cpu_supports("avx2"))
        return boundAvx2;
#endif
    return boundBase;
}

Bound boundOf = chooseBound();

// The loose bound alone, in the version of each bound.
__attribute__((target("avx512f,avx512bw"))) bool looseOnlyAvx512(const Grid& g, const double* map,
                                                                 const double* x, const double* y,
                                                                 int n, double level,
                                                                 PairingGrid::Scratch& s)
{
    return n <= 64 ? looseAvx512(g, map, x, y, n, level) : looseBy<8>(g, map, x, y, n, level, s);
}

__attribute__((target("avx2"))) bool looseOnlyAvx2(const Grid& g, const double* map,
                                                   const double* x, const double* y, int n,
                                                   double level, PairingGrid::Scratch& s)
{
    const double *tx, *ty;
    return looseAvx2(g, map, x, y, n, level, s, tx, ty);
}

bool looseOnlyBase(const Grid& g, const double* map, const double* x, const double* y, int n,
                   double level, PairingGrid::Scratch& s)
{
    return looseBy<2>(g, map, x, y, n, level, s);
}

Bound looseOf(Bound bound)
{
    if (bound == boundAvx512)
        return looseOnlyAvx512;
    return bound == boundAvx2 ? looseOnlyAvx2 : looseOnlyBase;
}

} // namespace

bool PairingGrid::useVersion(Version version)
{
    Bound chosen = nullptr;
    switch (version) {
    case Version::Chosen:
        chosen = chooseBound();
        break;
    case Version::Plain:
        chosen = boundBase;
        break;
#if defined(__x86_64__) || defined(__i386__)
    case Version::Avx512:
        if (hasAvx512())
            chosen = boundAvx512;
        break;
    case Version::Avx2:
        if (__builtin_cpu_supports("avx2"))
            chosen = boundAvx2;
        break;
#else
    default:
        break;
#endif
    }
    if (chosen == nullptr)
        return false;
    boundOf = chosen;
    return true;
}

PairingGrid::PairingGrid(const std::vector<double>& x, const std::vector<double>& y, int threads)
    : x_(x), y_(y)
{
    const int n = static_cast<int>(x.size());
    if (n == 0 || n > MaxPoints || y.size() != x.size())
        return;
    double minX = x[0], maxX = x[0], minY = y[0], maxY = y[0];
    for (int j = 0; j < n; ++j) {
        if (!(std::fabs(x[j]) <= Far && std::fabs(y[j]) <= Far))
            return;
        minX = std::min(minX, x[j]);
        maxX = std::max(maxX, x[j]);
        minY = std::min(minY, y[j]);
        maxY = std::max(maxY, y[j]);
    }
    const double spanX = maxX - minX + 2.0 * Reach;
    const double spanY = maxY - minY + 2.0 * Reach;
    cell_ = std::max(MinCell, std::sqrt(spanX * spanY / static_cast<double>(MaxCells)));
    for (;;) {
        width_ = static_cast<int>(spanX / cell_) + 3;
        height_ = static_cast<int>(spanY / cell_) + 3;
        if (static_cast<long long>(width_) * height_ <= MaxCells)
            break;
        cell_ *= 1.0625;
    }
    x0_ = minX - Reach - cell_;
    y0_ = minY - Reach - cell_;
    inverse_ = 1.0 / cell_;
    // One cell more than the grid holds: the widest bound reads two codes from the last one.
    cells_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) + 1, None);
    // The points by code; None and Shared read anything finite.
    px_.assign(256, 0.0);
    py_.assign(256, 0.0);
    std::copy(x_.begin(), x_.begin() + n, px_.begin());
    std::copy(y_.begin(), y_.begin() + n, py_.begin());

    // Blocks are classified independently, each writing its own cells: rows of them on each core.
    struct Buffers
    {
        std::vector<int> near;
        std::vector<double> d2near, d2far;
    };
    const std::size_t rows = static_cast<std::size_t>((height_ + BlockCells - 1) / BlockCells);
    const int workers = ParallelFor::workers(rows, 1, threads);
    std::vector<Buffers> buffers(static_cast<std::size_t>(workers));
    ParallelFor::run(rows, 1, workers, [&](int worker, std::size_t begin, std::size_t end) {
        Buffers& b = buffers[static_cast<std::size_t>(worker)];
        for (int by = static_cast<int>(begin); by < static_cast<int>(end); ++by) {
            for (int bx = 0; bx * BlockCells < width_; ++bx)
                classifyBlock(bx, by, b.near, b.d2near, b.d2far);
        }
    });
    // The loose bound reads a byte a cell: half the memory of the codes, which the cache keeps
    // better.
    lowers_.resize(cells_.size());
    for (std::size_t c = 0; c < cells_.size(); ++c)
        lowers_[c] = lowerOf.of[cells_[c] >> LowerShift];
}

void PairingGrid::classifyBlock(int bx, int by, std::vector<int>& near, std::vector<double>& d2near,
                                std::vector<double>& d2far)
{
    const int cx0 = bx * BlockCells;
    const int cy0 = by * BlockCells;
    const int cx1 = std::min(cx0 + BlockCells, width_);
    const int cy1 = std::min(cy0 + BlockCells, height_);
    const double ax = x0_ + cx0 * cell_ - Edge;
    const double ay = y0_ + cy0 * cell_ - Edge;
    const double bxr = x0_ + cx1 * cell_ + Edge;
    const double byr = y0_ + cy1 * cell_ + Edge;

    // Within the block, every spot has a capture point no further than the block's closest
    // farthest one. A point further than twice that from the whole block can neither be a
    // spot's closest nor the earlier point that makes its pairing ambiguous, so the block's
    // cells only look at the others.
    const int n = static_cast<int>(x_.size());
    double closestFar = Unpaired;
    for (int j = 0; j < n; ++j)
        closestFar = std::min(closestFar, farSquared(ax, ay, bxr, byr, x_[j], y_[j]));
    const double reach = 4.0 * (closestFar * (1.0 + Slack) + Slack);
    near.clear();
    double closestNear = Unpaired;
    for (int j = 0; j < n; ++j) {
        const double d2 = nearSquared(ax, ay, bxr, byr, x_[j], y_[j]);
        closestNear = std::min(closestNear, d2);
        if (d2 < reach)
            near.push_back(j);
    }
    if (closestNear >= PairLimit * (1.0 + Slack))
        return; // nothing in the block pairs: its cells stay None
    d2near.resize(near.size());
    d2far.resize(near.size());
    for (int cy = cy0; cy < cy1; ++cy) {
        for (int cx = cx0; cx < cx1; ++cx) {
            cells_[static_cast<std::size_t>(cy) * width_ + cx] = classifyCell(
                x0_ + cx * cell_ - Edge, y0_ + cy * cell_ - Edge, x0_ + (cx + 1) * cell_ + Edge,
                y0_ + (cy + 1) * cell_ + Edge, reach, near, d2near, d2far);
        }
    }
}

std::uint16_t PairingGrid::classifyCell(double ax, double ay, double bx, double by, double reach,
                                        const std::vector<int>& near, std::vector<double>& d2near,
                                        std::vector<double>& d2far) const
{
    const int count = static_cast<int>(near.size());
    double closestFar = Unpaired;
    for (int k = 0; k < count; ++k) {
        d2near[k] = nearSquared(ax, ay, bx, by, x_[near[k]], y_[near[k]]);
        d2far[k] = farSquared(ax, ay, bx, by, x_[near[k]], y_[near[k]]);
        closestFar = std::min(closestFar, d2far[k]);
    }
    // A spot pairs, if at all, with its closest capture point j, the first of equal ones, and
    // only when j is closer than PairLimit and no earlier point is within twice j's distance
    // (match's "second" is the closest point before j). Each point that may be the closest is
    // tested for both from anywhere in the cell.
    const double closestLimit = closestFar * (1.0 + Slack) + Slack;
    int pairable = 0;
    int owner = None;
    int ownerAt = -1;
    double nearest = Unpaired;
    for (int k = 0; k < count; ++k) {
        if (d2near[k] > closestLimit)
            continue; // never the closest from inside the cell
        bool rejected = d2near[k] >= PairLimit * (1.0 + Slack);
        const double ambiguous = 4.0 * d2near[k] * (1.0 - Slack);
        for (int e = 0; e < k && !rejected; ++e)
            rejected = d2far[e] * (1.0 + Slack) + Slack < ambiguous;
        if (rejected)
            continue;
        ++pairable;
        owner = near[k];
        ownerAt = k;
        nearest = std::min(nearest, d2near[k]);
    }
    if (pairable == 0)
        return None;
    const double pixels = std::floor(std::sqrt(nearest) * (1.0 - Slack));
    const int lower = static_cast<int>(std::min(pixels, double(MaxLower))) << LowerShift;
    if (pairable == 1) {
        // Every spot of the cell pairs with the owner when, from anywhere in it, the owner is
        // within PairLimit, each earlier point at least twice as far and each later one no
        // closer. The points left out of near are further than reach from the whole block.
        const double far = d2far[ownerAt] * (1.0 + Slack) + Slack;
        bool sure = far < PairLimit * (1.0 - Slack) && 4.0 * far <= reach * (1.0 - Slack);
        for (int k = 0; k < count && sure; ++k) {
            if (k != ownerAt)
                sure = d2near[k] * (1.0 - Slack) >= (near[k] < owner ? 4.0 * far : far);
        }
        return static_cast<std::uint16_t>(Pairable | lower | (sure ? Sure : 0) | owner);
    }
    return static_cast<std::uint16_t>(Pairable | lower | Shared);
}

bool PairingGrid::scoresAbove(const double* tx, const double* ty, int n, double limit, Scratch& s,
                              double positionError) const
{
    return scoresAbove(nullptr, tx, ty, n, limit, s, positionError);
}

bool PairingGrid::scoresAbove(const double* map, const double* x, const double* y, int n,
                              double limit, Scratch& s, double positionError) const
{
    return bound(false, map, x, y, n, limit, s, positionError);
}

bool PairingGrid::looseAbove(const double map[6], const double* x, const double* y, int n,
                             double limit, Scratch& s, double positionError) const
{
    return bound(true, map, x, y, n, limit, s, positionError);
}

bool PairingGrid::bound(bool looseOnly, const double* map, const double* x, const double* y, int n,
                        double limit, Scratch& s, double positionError) const
{
    static_assert(MaxPositionError * 10.0 <= Edge, "a displaced point must stay in its cell");
    // A point off by e is in its cell grown by e, which Edge covers, and pairs at a distance at
    // most e shorter: k pairs sum to at most k e less, and k e <= 4 e (k - 3)^2 for every k
    // from 4, so the bound holds for the limit raised by 4 e.
    if (!(positionError <= MaxPositionError))
        return false;
    limit += 4.0 * std::max(positionError, 0.0);
    if (limit < 0.0)
        return true; // no score is negative
    if (!(limit < FingerPrint::NoMatchScore))
        return false; // what pairs three spots or fewer scores no more than this
    n = std::max(n, 0);
    const std::size_t spots = static_cast<std::size_t>(n) + Lanes;
    if (s.at.size() < spots || s.entries.size() < x_.size() + spots) {
        s.at.resize(spots);
        s.pairing.resize(spots);
        s.x.resize(spots);
        s.y.resize(spots);
        s.keys.resize(spots);
        s.lower.resize(spots + 32);
        s.entries.resize(x_.size() + spots + Network);
    }
    if (s.closest.empty())
        s.closest.assign(256, NoKey);
    const Grid grid{cells_.data(),
                    lowers_.data(),
                    px_.data(),
                    py_.data(),
                    Frame{x0_, y0_, inverse_, width_ - 1.0, height_ - 1.0, width_},
                    static_cast<int>(x_.size())};
    const Bound chosen = looseOnly ? looseOf(boundOf) : boundOf;
    return chosen(grid, map, x, y, n, limit * (1.0 + 2.0 * Slack), s);
}
