// Measures compareAll (refinement on) against synthetic repositories, pruned and in full on the
// same threads, beside the straightforward single-threaded comparison, and the rank of the true
// individual. The evaluation of a repository of 2,000 searches each sample against all others:
// minutes_2000x2000 extrapolates the rate to its 4 million comparisons.

#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "SyntheticIndividuals.h"
#include "spot/Compare.h"

namespace {

constexpr int NBest = 150;
constexpr int TrueMatches = 3;
constexpr int Captures = 10; // captures of the target

// A repository of `size` samples written to disk and loaded once, with captures of the
// individual that has TrueMatches samples in it.
struct Fixture
{
    explicit Fixture(int size)
    {
        synthetic::Random rnd(1234567u + static_cast<unsigned>(size));
        const synthetic::Individual target = synthetic::makeIndividual(rnd);
        const StringList paths = synthetic::writeRepository(
            dir.path().toStdString() + "/", rnd, target, TrueMatches, size - TrueMatches, noise);
        for (int k = 0; k < Captures; ++k)
            captures.push_back(synthetic::makeCapture(target, rnd, noise, "capture"));
        std::cout.setstate(std::ios::failbit); // init's per-file lines are not wanted here
        compare.init(paths);
        std::cout.clear();
    }

    QTemporaryDir dir;
    synthetic::CaptureNoise noise;
    std::vector<FingerPrint> captures;
    Compare compare;
};

Fixture& fixture(int size)
{
    static std::map<int, std::unique_ptr<Fixture>> cache;
    auto& slot = cache[size];
    if (!slot)
        slot = std::make_unique<Fixture>(size);
    return *slot;
}

// Rank (1-based, after the sieve) of the first sample of the target's folder.
int targetRank(Compare& compare, FingerPrint** best)
{
    StringList names;
    compare.sieveBest(best, NBest, names);
    int rank = 0;
    for (int r = 0; r < NBest; ++r) {
        if (best[r] == nullptr || best[r]->id == -1)
            continue;
        ++rank;
        if (compare.paths.getNode(best[r]->id).find("/Target/") != std::string::npos)
            return rank;
    }
    return NBest + 1;
}

// Iteration k compares capture k (of the Captures), so that the paths see the same work.
void run(benchmark::State& state, bool straightforward, bool pruned, int threads)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    f.compare.setThreadCount(threads);
    f.compare.setPruning(pruned);
    FingerPrint* best[NBest];
    long long refined = 0;
    long long triples = 0;
    long long skipped = 0;
    double refineSeconds = 0.0;
    double seconds = 0.0;
    int done = 0;
    for (auto _ : state) {
        const FingerPrint& capture = f.captures[static_cast<std::size_t>(done % Captures)];
        const auto start = std::chrono::steady_clock::now();
        if (straightforward)
            f.compare.compareAllStraightforward(capture, best, NBest, true);
        else
            f.compare.compareAll(capture, best, NBest, true);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        refined += f.compare.lastStats().refined;
        triples += f.compare.lastStats().triples;
        skipped += f.compare.lastStats().skipped;
        refineSeconds += f.compare.lastStats().refineSeconds;
        ++done;
    }
    f.compare.setPruning(true);
    const double samples = static_cast<double>(f.compare.nfpa) * done;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["refined_share"] = refined / samples;
    state.counters["triples_per_refined"] = refined ? double(triples) / refined : 0.0;
    state.counters["skipped_share"] = triples ? double(skipped) / triples : 0.0;
    state.counters["refine_cpu_s"] = refineSeconds / done;
    state.counters["rank_of_target"] = targetRank(f.compare, best);
    // The 4 million comparisons at the rate measured.
    state.counters["minutes_2000x2000"] = 2000.0 * 2000.0 / (samples / seconds) / 60.0;
}

// Rank of the target's individual for each of the fixture's captures.
void BM_RankOne(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    f.compare.setThreadCount(0);
    FingerPrint* best[NBest];
    int first = 0;
    int done = 0;
    for (auto _ : state) {
        for (const FingerPrint& capture : f.captures) {
            f.compare.compareAll(capture, best, NBest, true);
            first += targetRank(f.compare, best) == 1;
            ++done;
        }
    }
    state.counters["captures"] = done;
    state.counters["rank1_rate"] = static_cast<double>(first) / done;
}

// Before and after: every core, refinement in full, then pruned to what the ranking needs.
void BM_CompareAllUnpruned(benchmark::State& state)
{
    run(state, false, false, 0);
}
void BM_CompareAll(benchmark::State& state)
{
    run(state, false, true, 0);
}
void BM_CompareAllOneThread(benchmark::State& state)
{
    run(state, false, true, 1);
}
void BM_CompareAllStraightforward(benchmark::State& state)
{
    run(state, true, false, 1);
}

} // namespace

BENCHMARK(BM_CompareAllUnpruned)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(Captures);
BENCHMARK(BM_CompareAll)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(Captures);
BENCHMARK(BM_CompareAllOneThread)
    ->Arg(500)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(Captures);
BENCHMARK(BM_CompareAllStraightforward)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_RankOne)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
