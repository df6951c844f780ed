// Measures compareAll (refinement on) of one capture against synthetic repositories, beside
// the straightforward single-threaded comparison, and the rank of the true individual.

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

// Every iteration compares the same capture, so that the paths are measured on equal work.
void run(benchmark::State& state, bool straightforward, int threads)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    f.compare.setThreadCount(threads);
    FingerPrint* best[NBest];
    long long refined = 0;
    long long triples = 0;
    double refineSeconds = 0.0;
    int done = 0;
    for (auto _ : state) {
        if (straightforward)
            f.compare.compareAllStraightforward(f.captures[0], best, NBest, true);
        else
            f.compare.compareAll(f.captures[0], best, NBest, true);
        refined += f.compare.lastStats().refined;
        triples += f.compare.lastStats().triples;
        refineSeconds += f.compare.lastStats().refineSeconds;
        ++done;
    }
    const double samples = static_cast<double>(f.compare.nfpa) * done;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["refined_share"] = refined / samples;
    state.counters["triples_per_refined"] = refined ? double(triples) / refined : 0.0;
    state.counters["refine_cpu_s"] = refineSeconds / done;
    state.counters["rank_of_target"] = targetRank(f.compare, best);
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

void BM_CompareAll(benchmark::State& state)
{
    run(state, false, 0);
}
void BM_CompareAllOneThread(benchmark::State& state)
{
    run(state, false, 1);
}
void BM_CompareAllStraightforward(benchmark::State& state)
{
    run(state, true, 1);
}

} // namespace

BENCHMARK(BM_CompareAll)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CompareAllOneThread)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CompareAllStraightforward)
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_RankOne)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK_MAIN();
