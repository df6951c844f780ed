// Measures one capture searched against repositories shaped as the field makes them (one to five
// samples an individual, 15 to 60 spots, strangers that share some spots with another individual
// by chance), of 10,000 and 100,000 samples, in one run:
//   BM_Load        loading the repository, and the process's peak memory once it is loaded;
//   BM_Search      compareAll as a search runs it (refinement on, every core the process may
//                  use: run it under `taskset -c 0,1` for two), "full" refining every sample in
//                  full (the reference a pruned search must agree with) and "pruned", in each
//                  vector version this processor has (plain, AVX2, AVX-512), named in the
//                  benchmark's name and, for the widest, in the context's vector_width;
//   BM_SpotRich    the same on 2,000 samples of 60 to 95 spots beside 2,000 ordinary ones;
//   BM_Rank        what follows the comparison for 100,000 samples: the ranking, the sieve and
//                  the results list, through every path ("paths") and through the ranked ones
//                  alone ("ranked").
// The searches of 10,000 samples are repeated three times (their medians are the figures to
// read, as other work on the machine shifts single runs); the others take three captures once.

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "SyntheticIndividuals.h"
#include "VectorWidth.h"
#include "spot/Compare.h"
#include "spot/PairingGrid.h"
#include "spot/SpotMatcher.h"

namespace {

constexpr int NBest = 150;
constexpr int TrueMatches = 3;
constexpr int Captures = 3; // captures of the target, taken in turn

struct Fixture
{
    Fixture(int size, const synthetic::RepositoryShape& shape)
    {
        synthetic::Random rnd(1234567u + static_cast<unsigned>(size) +
                              static_cast<unsigned>(shape.minSpots));
        const synthetic::Individual target =
            synthetic::makeIndividual(rnd, shape.minSpots, shape.maxSpots);
        const StringList paths = synthetic::writeShapedRepository(
            dir.path().toStdString() + "/", rnd, target, TrueMatches, size, shape, noise);
        for (int k = 0; k < Captures; ++k)
            captures.push_back(synthetic::makeCapture(target, rnd, noise, "capture"));
        const auto start = std::chrono::steady_clock::now();
        std::cout.setstate(std::ios::failbit); // init's per-file lines are not wanted here
        compare.init(paths);
        std::cout.clear();
        loadSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    QTemporaryDir dir;
    synthetic::CaptureNoise noise;
    std::vector<FingerPrint> captures;
    Compare compare;
    double loadSeconds = 0.0;
};

synthetic::RepositoryShape spotRich()
{
    synthetic::RepositoryShape shape;
    shape.minSpots = 60;
    shape.maxSpots = 95;
    return shape;
}

Fixture& fixture(int size, bool rich = false)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<Fixture>> cache;
    auto& slot = cache[{size, rich}];
    if (!slot)
        slot = std::make_unique<Fixture>(size, rich ? spotRich() : synthetic::RepositoryShape());
    return *slot;
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// Rank (1-based, after the sieve) of the first sample of the target's folder.
int targetRank(Compare& compare, FingerPrint** best)
{
    const std::vector<std::string> names = compare.sieveBest(best, NBest);
    int rank = 0;
    for (int r = 0; r < NBest; ++r) {
        if (names[static_cast<std::size_t>(r)].empty())
            continue;
        ++rank;
        if (names[static_cast<std::size_t>(r)].find("/Target/") != std::string::npos)
            return rank;
    }
    return NBest + 1;
}

struct Version
{
    PairingGrid::Version version;
    const char* name;
};

const Version versions[] = {{PairingGrid::Version::Plain, "plain"},
                            {PairingGrid::Version::Avx2, "AVX2"},
                            {PairingGrid::Version::Avx512, "AVX-512"}};

// Iteration k compares capture k (of the Captures), so that every run sees the same work.
void search(benchmark::State& state, Fixture& f, PairingGrid::Version version, bool pruned)
{
    if (!SpotMatcher::useVersion(version)) {
        state.SkipWithError("this processor lacks the version's instructions");
        return;
    }
    f.compare.setThreadCount(0);
    f.compare.setPruning(pruned);
    FingerPrint* best[NBest];
    Compare::Stats total;
    int done = 0;
    for (auto _ : state) {
        f.compare.compareAll(f.captures[static_cast<std::size_t>(done % Captures)], best, NBest,
                             true);
        const Compare::Stats& stats = f.compare.lastStats();
        total.refined += stats.refined;
        total.triples += stats.triples;
        total.skipped += stats.skipped;
        total.refineSeconds += stats.refineSeconds;
        ++done;
    }
    f.compare.setPruning(true);
    SpotMatcher::useVersion(PairingGrid::Version::Chosen);
    const double samples = static_cast<double>(f.compare.nfpa) * done;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["trials_per_sample"] = static_cast<double>(total.triples) / samples;
    state.counters["bounded_share"] =
        total.triples ? static_cast<double>(total.skipped) / static_cast<double>(total.triples)
                      : 0.0;
    state.counters["ns_per_trial"] =
        total.triples ? total.refineSeconds * 1e9 / static_cast<double>(total.triples) : 0.0;
    state.counters["rank_of_target"] = targetRank(f.compare, best);
}

void BM_Load(benchmark::State& state)
{
    Fixture* f = nullptr;
    for (auto _ : state)
        f = &fixture(static_cast<int>(state.range(0)));
    state.counters["samples"] = f->compare.nfpa;
    state.counters["load_s"] = f->loadSeconds;
    state.counters["peak_rss_mb"] = peakMegabytes();
}

// The ranking of 100,000 samples, the sieve and the results list, as a search ends: through
// every path (a ranking of all the samples sorted, the paths copied and searched), or the
// ranked paths alone.
void BM_Rank(benchmark::State& state, bool ranked)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    f.compare.setThreadCount(0);
    // The scores the last search left.
    FingerPrint* best[NBest];
    const std::string folder = f.dir.path().toStdString() + "/";
    for (auto _ : state) {
        for (int k = 0; k < f.compare.nfpa; ++k)
            f.compare.fpa[static_cast<std::size_t>(k)].id = k;
        std::cout.setstate(std::ios::failbit);
        if (ranked) {
            f.compare.rank(best, NBest);
            const std::vector<std::string> names = f.compare.sieveBest(best, NBest);
            f.compare.SaveResults(best, NBest, "capture", folder, names, 100);
        } else {
            std::vector<FingerPrint*> order;
            for (FingerPrint& sample : f.compare.fpa)
                order.push_back(&sample);
            std::stable_sort(
                order.begin(), order.end(),
                [](const FingerPrint* a, const FingerPrint* b) { return a->score < b->score; });
            for (int r = 0; r < NBest; ++r)
                best[r] = order[static_cast<std::size_t>(r)]->score < FingerPrint::NoMatchScore
                              ? order[static_cast<std::size_t>(r)]
                              : nullptr;
            StringList names;
            f.compare.sieveBest(best, NBest, names);
            f.compare.SaveResults(best, NBest, "capture", folder, names, 100);
        }
        std::cout.clear();
    }
}

void add(const std::string& name, int size, bool rich, PairingGrid::Version version, bool pruned,
         int repetitions)
{
    benchmark::RegisterBenchmark(
        name.c_str(),
        [=](benchmark::State& state) { search(state, fixture(size, rich), version, pruned); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(Captures)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("BM_Load", BM_Load)
        ->Arg(100000)
        ->Arg(10000)
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    for (const int size : {10000, 100000}) {
        for (const Version& v : versions) {
            // The full comparison of 100,000 samples takes minutes in every version: the widest
            // alone stands for them.
            if (size < 100000 || v.version == PairingGrid::Version::Avx512 ||
                (v.version == PairingGrid::Version::Avx2 &&
                 !PairingGrid::useVersion(PairingGrid::Version::Avx512)))
                add("BM_Search/" + std::to_string(size) + "/" + v.name + "/full", size, false,
                    v.version, false, size < 100000 ? 3 : 1);
            add("BM_Search/" + std::to_string(size) + "/" + v.name + "/pruned", size, false,
                v.version, true, size < 100000 ? 3 : 1);
        }
    }
    PairingGrid::useVersion(PairingGrid::Version::Chosen);
    for (const Version& v : versions) {
        add(std::string("BM_SpotRich/2000/") + v.name + "/ordinary", 2000, false, v.version, true,
            1);
        add(std::string("BM_SpotRich/2000/") + v.name + "/spot-rich", 2000, true, v.version, true,
            1);
    }
    benchmark::RegisterBenchmark("BM_Rank/paths", BM_Rank, false)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("BM_Rank/ranked", BM_Rank, true)
        ->Arg(100000)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    return runNamingVectorWidth(argc, argv);
}
