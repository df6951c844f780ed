// Measures the leave-one-out search behind morvane-cli check and evaluate: a repository of 500 or
// 2,000 spot samples (shaped as the field makes them: one to five samples an individual, 15 to
// 60 spots, strangers sharing some spots by chance) loaded once, then queries each searched
// against all the other samples, in full (the reference) and pruned, in every vector version this
// processor has. A whole evaluate is every sample of such a repository a query, so its time
// (evaluate_minutes) is the per-query time times the sample count. The processor time of a query,
// all threads together, is reported beside it: other work on the machine lengthens the real time,
// much less that. The template method is measured
// whole: every sample of a repository of 200 region images searched against the others.

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include "SyntheticIndividuals.h"
#include "VectorWidth.h"
#include "core/TemplateFixture.h"
#include "spot/LeaveOneOut.h"
#include "spot/PairingGrid.h"
#include "spot/SpotMatcher.h"
#include "template/TemplateLeaveOneOut.h"

namespace {

struct Fixture
{
    explicit Fixture(int size)
    {
        synthetic::Random rnd(4242u + static_cast<unsigned>(size));
        const synthetic::CaptureNoise noise;
        // Shaped as the field makes them; the queries are every sample in turn.
        const synthetic::Individual none = synthetic::makeIndividual(rnd);
        const StringList paths =
            synthetic::writeShapedRepository(dir.path().toStdString() + "/", rnd, none, 0, size,
                                             synthetic::RepositoryShape(), noise);
        std::cout.setstate(std::ios::failbit); // the loader's per-file lines are not wanted here
        set = std::make_unique<LeaveOneOut>(paths);
        std::cout.clear();
    }

    QTemporaryDir dir;
    std::unique_ptr<LeaveOneOut> set;
};

Fixture& fixture(int size)
{
    static std::map<int, std::unique_ptr<Fixture>> cache;
    auto& slot = cache[size];
    if (!slot)
        slot = std::make_unique<Fixture>(size);
    return *slot;
}

// User and system time of the process so far, every thread's.
double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// range(1): the vector version (0 plain, 1 AVX2, 2 AVX-512); range(2): 1 pruned, 0 in full.
void BM_LeaveOneOutQuery(benchmark::State& state)
{
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    const PairingGrid::Version version[] = {PairingGrid::Version::Plain, PairingGrid::Version::Avx2,
                                            PairingGrid::Version::Avx512};
    if (!SpotMatcher::useVersion(version[state.range(1)])) {
        state.SkipWithError("this processor lacks the version's instructions");
        return;
    }
    state.SetLabel(std::string(state.range(1) == 0   ? "plain"
                               : state.range(1) == 1 ? "AVX2"
                                                     : "AVX-512") +
                   (state.range(2) ? ", pruned" : ", in full"));
    f.set->setPruning(state.range(2) != 0);
    const int count = f.set->sampleCount();
    int query = 0;
    int hits = 0;
    int queries = 0;
    long long refined = 0, triples = 0, skipped = 0;
    double refineSeconds = 0.0;
    const double startCpu = processSeconds();
    double seconds = 0.0;
    for (auto _ : state) {
        std::cout.setstate(std::ios::failbit);
        const auto start = std::chrono::steady_clock::now();
        const LeaveOneOut::Query result = f.set->search(query);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout.clear();
        hits += result.ownRank == 1 ? 1 : 0;
        refined += f.set->lastStats().refined;
        triples += f.set->lastStats().triples;
        skipped += f.set->lastStats().skipped;
        refineSeconds += f.set->lastStats().refineSeconds;
        ++queries;
        query = (query + 37) % count;
    }
    state.counters["comparisons_per_s"] =
        benchmark::Counter(double(count) * queries, benchmark::Counter::kIsRate);
    state.counters["rank1"] = double(hits) / queries;
    state.counters["samples"] = count;
    state.counters["refined_per_query"] = double(refined) / queries;
    state.counters["trials_per_query"] = double(triples) / queries;
    state.counters["bounded_share"] = triples > 0 ? double(skipped) / triples : 0.0;
    state.counters["cpu_ms_per_query"] = (processSeconds() - startCpu) * 1e3 / queries;
    // Refinement's time per trial, most of it the bound's: the threads' clocks, summed.
    state.counters["refine_ns_per_trial"] = triples > 0 ? refineSeconds * 1e9 / triples : 0.0;
    // A whole evaluate: every sample a query, at the rate measured.
    state.counters["evaluate_minutes"] = seconds / queries * count / 60.0;
    f.set->setPruning(true);
    SpotMatcher::useVersion(PairingGrid::Version::Chosen);
}

// A repository of region images: individuals of two to four samples, each sample its
// individual's texture moved by a few pixels, lit a little differently and saved as JPEG again.
struct TemplateFixture
{
    explicit TemplateFixture(int size)
    {
        cv::RNG rng(77);
        for (int i = 0; written < size; ++i) {
            const cv::Mat base =
                templatetest::texture(480, 460, 900 + static_cast<std::uint64_t>(i));
            const std::string folder = dir.path().toStdString() + "/I" + std::to_string(i) + "/";
            std::filesystem::create_directories(folder);
            for (int j = 0, n = rng.uniform(2, 5); j < n && written < size; ++j, ++written) {
                const cv::Rect window(rng.uniform(0, 21), rng.uniform(0, 24), 459, 436);
                cv::Mat region;
                base(window).convertTo(region, -1, rng.uniform(0.85, 1.15), rng.uniform(-15, 15));
                const std::string path =
                    folder + "S" + std::to_string(i) + "_" + std::to_string(j) + "_pr.jpg";
                cv::imwrite(path, region);
                regions.append(path);
            }
        }
    }

    QTemporaryDir dir;
    StringList regions;
    int written = 0;
};

// One whole evaluate per iteration: every sample of an individual with two or more, searched
// against all the others in one search, as the command runs it.
void BM_TemplateEvaluate(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    TemplateFixture f(size);
    int queries = 0;
    int hits = 0;
    for (auto _ : state) {
        std::cout.setstate(std::ios::failbit);
        TemplateLeaveOneOut set(f.regions, f.dir.path().toStdString());
        std::vector<int> samples;
        for (int k = 0; k < set.sampleCount(); ++k) {
            if (set.samplesOfIndividual(k) >= 2)
                samples.push_back(k);
        }
        std::string why;
        const std::vector<LeaveOneOut::Query> result = set.searchAll(samples, why);
        std::cout.clear();
        if (!why.empty())
            state.SkipWithError(why.c_str());
        queries += static_cast<int>(result.size());
        for (const LeaveOneOut::Query& query : result)
            hits += query.ownRank == 1 ? 1 : 0;
    }
    state.counters["queries"] = double(queries) / static_cast<double>(state.iterations());
    state.counters["rank1"] = queries > 0 ? double(hits) / queries : 0.0;
    state.counters["comparisons_per_s"] =
        benchmark::Counter(double(size) * queries / static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_TemplateEvaluate)->Arg(200)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// Before and after: each version in full, then pruned to what a query's ranking needs.
BENCHMARK(BM_LeaveOneOutQuery)
    ->ArgsProduct({{2000}, {0, 1, 2}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();
BENCHMARK(BM_LeaveOneOutQuery)
    ->ArgsProduct({{500, 2000}, {0, 1, 2}, {1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(40)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->UseRealTime();

int main(int argc, char** argv)
{
    return runNamingVectorWidth(argc, argv);
}
