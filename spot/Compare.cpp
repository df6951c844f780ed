#include "spot/Compare.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <fstream>
#include <limits>
#include <numeric>
#include <optional>
#include <utility>

#include "common/Diagnostics.h"
#include "common/ParallelFor.h"
#include "spot/PairingGrid.h"
#include "spot/RankCutoff.h"
#include "spot/SpotMatcher.h"
#include "storage/FilesManager.h"
#include "storage/ResultsListFile.h"

namespace {

// Samples a worker takes at a time: large enough to keep the shared counter quiet, small
// enough to even out samples that refine and samples that do not.
constexpr std::size_t ChunkSize = 16;

// A matcher's buffers serve one thread: each worker makes its own on its first chunk. Each
// worker has cache lines of its own: a matcher writes its counters at every trial, and a line
// shared with its neighbour would pass between the cores as often.
struct alignas(64) Worker
{
    std::optional<SpotMatcher> matcher;
    int refined = 0;
};

void addStats(Compare::Stats& stats, const std::vector<Worker>& workers)
{
    for (const Worker& worker : workers) {
        stats.refined += worker.refined;
        if (worker.matcher) {
            stats.refineSeconds += worker.matcher->refineSeconds();
            stats.triples += worker.matcher->triples();
            stats.skipped += worker.matcher->skipped();
        }
    }
}

} // namespace

Compare::Compare() = default;

Compare::~Compare()
{
    fpa.clear();
    paths.clear();
}

bool Compare::init(StringList samplePaths)
{
    fpa.clear();
    nfpa = 0;
    unreadable.clear();
    paths = std::move(samplePaths);
    if (paths.cnt == 0)
        return false;

    fpa.resize(static_cast<size_t>(paths.cnt));
    if (index)
        index->begin();
    StringNode* node = paths.first;
    while (node != nullptr) {
        StringNode* next = node->next;
        const bool read = index ? index->read(node->item, fpa[nfpa], nfpa)
                                : fpa[nfpa].ReadFromFile(node->item, nfpa);
        if (read) {
            ++nfpa;
        } else {
            Diagnostics::out() << "Compare:init(): Error al leer el Fingerprint " << node->item
                               << ". No se ha cargado en fpa[]" << std::endl;
            unreadable.push_back(node->item);
            // Keeps paths aligned with fpa: the next file reuses this slot.
            paths.removeNode(node);
        }
        node = next;
    }
    if (index)
        index->finish();
    return true;
}

bool Compare::computeAffine(const Point2D& p1, const Point2D& p2, const Point2D& p3,
                            const Point2D& q1, const Point2D& q2, const Point2D& q3,
                            double coefficients[6])
{
    // Gauss-Jordan elimination with full pivoting. The pivots depend on the matrix alone, so
    // the two right-hand sides (the targets' x and y) go through one elimination: each column
    // of b sees exactly the operations it would see on its own. Only the columns not yet
    // pivoted on are carried along: the others would only build up the inverse, which is not
    // wanted, and never feed the solution.
    double a[3][3] = {{p1.x, p1.y, 1.0}, {p2.x, p2.y, 1.0}, {p3.x, p3.y, 1.0}};
    double b[3][2] = {{q1.x, q1.y}, {q2.x, q2.y}, {q3.x, q3.y}};
    bool pivoted[3] = {false, false, false};

    for (int step = 0; step < 3; ++step) {
        double big = 0.0;
        int irow = -1;
        int icol = -1;
        for (int j = 0; j < 3; ++j) {
            if (pivoted[j])
                continue;
            for (int k = 0; k < 3; ++k) {
                // A later element of equal magnitude replaces an earlier one.
                if (!pivoted[k] && std::fabs(a[j][k]) >= big) {
                    big = std::fabs(a[j][k]);
                    irow = j;
                    icol = k;
                }
            }
        }
        // Collinear sources leave only zeros to pivot on; dividing by them would only
        // produce infinities and NaNs that pair nothing.
        if (icol < 0 || big == 0.0)
            return false;
        pivoted[icol] = true;
        if (irow != icol) {
            std::swap(a[irow], a[icol]);
            std::swap(b[irow], b[icol]);
        }
        const double pivot = a[icol][icol];
        for (int l = 0; l < 3; ++l) {
            if (!pivoted[l])
                a[icol][l] /= pivot;
        }
        b[icol][0] /= pivot;
        b[icol][1] /= pivot;
        for (int ll = 0; ll < 3; ++ll) {
            if (ll == icol)
                continue;
            const double dum = a[ll][icol];
            for (int l = 0; l < 3; ++l) {
                if (!pivoted[l])
                    a[ll][l] -= a[icol][l] * dum;
            }
            b[ll][0] -= b[icol][0] * dum;
            b[ll][1] -= b[icol][1] * dum;
        }
    }
    // The column interchanges would be undone here to unscramble the inverse; the solutions
    // in b need no such step.

    const double result[6] = {b[0][0], b[1][0], b[2][0], b[0][1], b[1][1], b[2][1]};
    for (int k = 0; k < 6; ++k) {
        if (!std::isfinite(result[k]))
            return false;
        coefficients[k] = result[k];
    }
    return true;
}

void Compare::refineMatch(FingerPrint& D, const FingerPrint& U, std::vector<SpotPair>& pairs,
                          int& n)
{
    FingerPrint best = D;
    std::vector<SpotPair> bestPairs(pairs.size());
    int bestCount = 0;
    FingerPrint W = D;
    std::vector<SpotPair> work(pairs.size());

    for (int a = 0; a < n - 2; ++a) {
        for (int b = a + 1; b < n - 1; ++b) {
            for (int c = b + 1; c < n; ++c) {
                double coefficients[6];
                // A collinear triple pairs nothing (score 1e6) and cannot beat best.
                if (!computeAffine(W.orig[pairs[a].i], W.orig[pairs[b].i], W.orig[pairs[c].i],
                                   U.orig[pairs[a].j], U.orig[pairs[b].j], U.orig[pairs[c].j],
                                   coefficients))
                    continue;
                W.transform(coefficients);
                std::fill(work.begin(), work.end(), SpotPair());
                int count = 0;
                W.match(U, work, count, -3);
                if (best.score > W.score) {
                    bestPairs = work;
                    bestCount = count;
                    best = W;
                }
            }
        }
    }

    D = best;
    if (bestCount != 0) {
        n = bestCount;
        std::copy(bestPairs.begin(), bestPairs.begin() + bestCount, pairs.begin());
    }
}

void Compare::restoreIds()
{
    // A sieve marks the samples it drops with id -1; the next capture ranks them all again.
    for (int k = 0; k < nfpa; ++k)
        fpa[k].id = k;
}

bool Compare::compareAllStraightforward(const FingerPrint& capture, FingerPrint** Best, int nBest,
                                        bool refine)
{
    stats = Stats();
    restoreIds();
    FingerPrint U = capture;
    U.appendRefsAsPoints();

    for (int k = 0; k < nfpa; ++k) {
        FingerPrint& sample = fpa[k];
        std::vector<SpotPair> buffer(static_cast<size_t>(std::max(sample.npoints, 0) + 3));
        int n = 0;
        double coefficients[6];
        FingerPrint D = sample;
        D.appendRefsAsPoints();
        if (computeAffine(sample.ref1, sample.ref2, sample.ref3, U.ref1, U.ref2, U.ref3,
                          coefficients)) {
            D.transform(coefficients);
            D.match(U, buffer, n, -3);
        } else {
            D.score = FingerPrint::scoreOf(0.0, 0, -3);
            D.nmatches = 0;
        }
        sample.score = D.score;
        sample.nmatches = D.nmatches;

        if (refine && sample.score < RefineThreshold) {
            const auto start = std::chrono::steady_clock::now();
            stats.triples += static_cast<long long>(n) * (n - 1) * (n - 2) / 6;
            refineMatch(D, U, buffer, n);
            sample.score = D.score;
            sample.nmatches = D.nmatches;
            stats.refineSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++stats.refined;
        }
    }
    stats.compared = nfpa;
    rank(Best, nBest);
    return true;
}

bool Compare::compareAll(const FingerPrint& capture, FingerPrint** Best, int nBest, bool refine)
{
    stats = Stats();
    restoreIds();
    if (progress)
        progress->setSamples(static_cast<std::int64_t>(std::max(nfpa, 0)));
    if (!pruning || !refine) {
        if (!scoreEvery(capture, refine))
            return false;
        stats.compared = nfpa;
        rank(Best, nBest);
        return true;
    }

    std::vector<FirstScore> first;
    if (!scoreForRanking(capture, nBest, first))
        return false;
    stats.compared = nfpa;
    if (!rankedThrough.empty()) {
        // Past the best of them, scores are refined as far as the schedule of the workers went;
        // each gets the score of its reference transform, which is no lower.
        double through = std::numeric_limits<double>::infinity();
        for (int k : rankedThrough)
            through = std::min(through, fpa[static_cast<std::size_t>(k)].score);
        for (std::size_t k = 0; k < first.size(); ++k) {
            if (fpa[k].score > through) {
                fpa[k].score = first[k].score;
                fpa[k].nmatches = first[k].nmatches;
            }
        }
    }
    rank(Best, nBest);
    // Below the ranking a sample's score may or may not have been refined, as the schedule of
    // the workers went; each gets the score of its reference transform, so that no score
    // depends on the schedule.
    std::vector<bool> ranked(first.size(), false);
    for (int r = 0; r < nBest; ++r) {
        if (Best[r] != nullptr)
            ranked[static_cast<std::size_t>(Best[r] - fpa.data())] = true;
    }
    for (std::size_t k = 0; k < first.size(); ++k) {
        if (!ranked[k]) {
            fpa[k].score = first[k].score;
            fpa[k].nmatches = first[k].nmatches;
        }
    }
    return true;
}

bool Compare::scoreEvery(const FingerPrint& capture, bool refine)
{
    const std::size_t count = static_cast<std::size_t>(std::max(nfpa, 0));
    std::vector<Worker> workers(
        static_cast<std::size_t>(ParallelFor::workers(count, ChunkSize, threads)));
    ParallelFor::run(
        count, ChunkSize, static_cast<int>(workers.size()),
        [&](int index, std::size_t begin, std::size_t end) {
            Worker& worker = workers[static_cast<std::size_t>(index)];
            if (!worker.matcher)
                worker.matcher.emplace(capture);
            for (std::size_t k = begin; k < end; ++k) {
                if (worker.matcher->scoreSample(fpa[k], refine, RefineThreshold))
                    ++worker.refined;
            }
            if (progress)
                progress->addSamples(static_cast<std::int64_t>(end - begin));
        },
        progress ? progress->stopFlag() : nullptr);
    addStats(stats, workers);
    return !(progress && progress->stopRequested());
}

bool Compare::scoreForRanking(const FingerPrint& capture, int nBest, std::vector<FirstScore>& first)
{
    const std::size_t count = static_cast<std::size_t>(std::max(nfpa, 0));
    std::vector<double> x, y;
    SpotMatcher::capturePoints(capture, x, y);
    const PairingGrid grid(x, y, threads);
    std::vector<Worker> workers(
        static_cast<std::size_t>(ParallelFor::workers(count, ChunkSize, threads)));
    auto matcherOf = [&](int index) -> SpotMatcher& {
        Worker& worker = workers[static_cast<std::size_t>(index)];
        if (!worker.matcher)
            worker.matcher.emplace(capture, &grid);
        return *worker.matcher;
    };
    const std::atomic<bool>* stop = progress ? progress->stopFlag() : nullptr;

    // The reference transform alone, for every sample: a score that refinement can only lower,
    // at a small share of its cost.
    first.assign(count, FirstScore());
    ParallelFor::run(
        count, ChunkSize, static_cast<int>(workers.size()),
        [&](int index, std::size_t begin, std::size_t end) {
            SpotMatcher& matcher = matcherOf(index);
            for (std::size_t k = begin; k < end; ++k) {
                matcher.scoreSample(fpa[k], false, RefineThreshold);
                first[k] = {fpa[k].score, fpa[k].nmatches};
            }
        },
        stop);
    if (progress && progress->stopRequested())
        return false;

    // Then refinement, most promising samples first: they lower the cutoff soonest, and the
    // costliest of them (true matches pair the most spots) are not left for the end.
    std::vector<double> scores(count);
    for (std::size_t k = 0; k < count; ++k)
        scores[k] = first[k].score;
    RankCutoff cutoff(scores, nBest, rankedThrough);
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return scores[a] < scores[b]; });
    // The samples the ranking is wanted through come first: their scores bound the others'.
    std::vector<bool> through(count, false);
    for (int k : rankedThrough)
        through[static_cast<std::size_t>(k)] = true;
    std::stable_partition(order.begin(), order.end(),
                          [&](int k) { return through[static_cast<std::size_t>(k)]; });
    ParallelFor::run(
        count, ChunkSize, static_cast<int>(workers.size()),
        [&](int index, std::size_t begin, std::size_t end) {
            SpotMatcher& matcher = matcherOf(index);
            for (std::size_t r = begin; r < end; ++r) {
                const int k = order[r];
                if (!(scores[k] < RefineThreshold))
                    continue;
                matcher.scoreSample(fpa[k], true, RefineThreshold, cutoff.value());
                ++workers[static_cast<std::size_t>(index)].refined;
                cutoff.lower(k, fpa[k].score);
            }
            if (progress)
                progress->addSamples(static_cast<std::int64_t>(end - begin));
        },
        stop);
    addStats(stats, workers);
    return !(progress && progress->stopRequested());
}

void Compare::rank(FingerPrint** Best, int nBest)
{
    // Only the first nBest of the order are wanted: they are picked out and sorted alone. Equal
    // scores keep repository order, so a ranking never depends on the thread schedule.
    std::vector<std::pair<double, int>> order;
    order.reserve(static_cast<size_t>(std::max(nfpa, 0)));
    for (int k = 0; k < nfpa; ++k) {
        if (fpa[k].score < FingerPrint::NoMatchScore)
            order.emplace_back(fpa[k].score, k);
    }
    const std::size_t wanted = static_cast<std::size_t>(std::max(nBest, 0));
    if (order.size() > wanted)
        std::nth_element(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(wanted),
                         order.end());
    const std::size_t ranked = std::min(order.size(), wanted);
    std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(ranked));
    for (int r = 0; r < nBest; ++r)
        Best[r] = static_cast<std::size_t>(r) < ranked ? &fpa[order[r].second] : nullptr;
}

void Compare::sieveBest(FingerPrint** Best, int nBest, StringList& out)
{
    out = paths;
    for (int r = 0; r < nBest; ++r) {
        if (Best[r] == nullptr)
            continue;
        const int idx = Best[r]->id;
        const std::string name = out.getNode(idx);
        if (!name.empty())
            out.blank_name_except(FilesManager::getFolder(name), idx);
        else
            Best[r]->id = -1;
    }
}

std::vector<std::string> Compare::sieveBest(FingerPrint** Best, int nBest)
{
    // As the sieve over the whole list, whose paths are only ever read where the ranking points:
    // the ranked paths alone are looked at, and blanked as that sieve blanks them.
    std::vector<const std::string*> pathOf;
    pathOf.reserve(static_cast<std::size_t>(std::max(paths.cnt, 0)));
    for (const StringNode* node = paths.first; node != nullptr; node = node->next)
        pathOf.push_back(&node->item);
    // A ranking whose samples are not numbered as loaded (a sieve already ran over it) is
    // sieved over every path, as it always was.
    for (int r = 0; r < nBest; ++r) {
        if (Best[r] != nullptr &&
            (Best[r]->id < 0 || static_cast<std::size_t>(Best[r]->id) >= pathOf.size())) {
            StringList out;
            sieveBest(Best, nBest, out);
            std::vector<std::string> names(static_cast<std::size_t>(std::max(nBest, 0)));
            for (int p = 0; p < nBest; ++p) {
                if (Best[p] != nullptr && Best[p]->id != -1)
                    names[p] = out.getNode(Best[p]->id);
            }
            return names;
        }
    }
    std::vector<int> index(static_cast<std::size_t>(std::max(nBest, 0)), -1);
    std::vector<std::string> name(index.size());
    for (int r = 0; r < nBest; ++r) {
        if (Best[r] == nullptr)
            continue;
        index[r] = Best[r]->id;
        name[r] = *pathOf[static_cast<std::size_t>(index[r])];
    }
    for (int r = 0; r < nBest; ++r) {
        if (Best[r] == nullptr)
            continue;
        if (name[r].empty()) {
            Best[r]->id = -1;
            continue;
        }
        const std::string folder = FilesManager::getFolder(name[r]);
        for (int other = 0; other < nBest; ++other) {
            if (Best[other] != nullptr && index[other] != index[r] &&
                name[other].find(folder) != std::string::npos)
                name[other].clear();
        }
    }
    for (int r = 0; r < nBest; ++r) {
        if (Best[r] == nullptr || Best[r]->id == -1)
            name[r].clear();
    }
    return name;
}

bool Compare::SaveResults(FingerPrint** Best, int nBest, const std::string& captureName,
                          const std::string& folder, StringList names, int maxResults)
{
    std::vector<const std::string*> nameOf;
    for (const StringNode* node = names.first; node != nullptr; node = node->next)
        nameOf.push_back(&node->item);
    std::vector<std::string> ranked(static_cast<std::size_t>(std::max(nBest, 0)));
    for (int r = 0; r < nBest; ++r) {
        if (Best[r] == nullptr || Best[r]->id == -1)
            continue;
        ranked[r] = Best[r]->id >= 0 && static_cast<std::size_t>(Best[r]->id) < nameOf.size()
                        ? *nameOf[static_cast<std::size_t>(Best[r]->id)]
                        : names.getNode(Best[r]->id);
    }
    return SaveResults(Best, nBest, captureName, folder, ranked, maxResults);
}

bool Compare::SaveResults(FingerPrint** Best, int nBest, const std::string& captureName,
                          const std::string& folder, const std::vector<std::string>& rankedNames,
                          int maxResults)
{
    const std::string textPath = folder + captureName + ".txt";
    const std::string listPath = folder + captureName + ".scl";
    std::ofstream text(textPath, std::ios::out | std::ios::trunc);
    Diagnostics::out() << "EL FILE NAME ES: " << listPath << std::endl;
    Diagnostics::out() << "RUTA:  " << folder << std::endl;
    Diagnostics::out() << "Captura: " << captureName << std::endl;

    text << "Resultado de: " << captureName << std::endl;

    std::vector<ResultsListFile::Entry> entries;
    for (int r = 0; r < nBest && static_cast<int>(entries.size()) < maxResults; ++r) {
        text << r << ". ";
        if (Best[r] == nullptr) {
            text << "No hay resultados para esta entrada en el vector Best" << std::endl;
        } else if (Best[r]->id == -1) {
            text << "Entrada eliminada en la criba de Best" << std::endl;
        } else {
            const std::string& name = rankedNames[static_cast<std::size_t>(r)];
            text << name << " : " << Best[r]->score << std::endl;
            entries.push_back({name, Best[r]->score});
        }
    }
    const bool listWritten = ResultsListFile::write(listPath, entries);

    Diagnostics::out() << "se han introducido en el scl " << entries.size() << " resultados."
                       << std::endl;
    Diagnostics::out() << "NumResults vale " << entries.size() << std::endl;
    text.close();
    return listWritten && bool(text);
}
