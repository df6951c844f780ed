// Measures the reading part of a search of a repository of 100,000 samples (the shapes of
// bench_compare): Compare::init reading every sample file ("files"), and reading them through a
// current repository index ("index": the listing's paths stat'ed, the index read and checked,
// the samples decoded). The page cache cannot be dropped here, so both read from memory: the
// figures compare the work of opening and reading 100,000 files with that of one file, not a
// cold disk's. BM_Rebuild writes the index anew, as the first search after a change does.
#include <chrono>
#include <ctime>
#include <iostream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "SyntheticIndividuals.h"
#include "VectorWidth.h"
#include "spot/Compare.h"
#include "spot/RepositoryIndex.h"

namespace {

constexpr int Samples = 100000;

struct Fixture
{
    Fixture()
    {
        synthetic::Random rnd(98765u);
        const synthetic::Individual target = synthetic::makeIndividual(rnd, 15, 60);
        paths = synthetic::writeShapedRepository(repository(), rnd, target, 3, Samples,
                                                 synthetic::RepositoryShape(), noise);
        RepositoryIndex::Counts counts;
        load(true, counts);
        // Written a moment ago, its entries would be checked against their files: an index is
        // normally written well after the samples it holds.
        timespec times[2];
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = ::time(nullptr) + 60;
        times[1].tv_nsec = 0;
        ::utimensat(AT_FDCWD, indexFile().c_str(), times, 0);
    }
    std::string root() const { return dir.path().toStdString() + "/"; }
    std::string repository() const { return root() + "repositorio/"; }
    std::string indexFile() const { return root() + "results/samples.idx"; }

    // The seconds Compare::init takes (the copy of the list it is handed and the freeing of
    // the samples are left out: they are the same either way).
    double load(bool withIndex, RepositoryIndex::Counts& counts)
    {
        Compare compare;
        if (withIndex)
            compare.setIndex(RepositoryIndex(indexFile(), repository(), root()));
        StringList list = paths;
        std::cout.setstate(std::ios::failbit);
        const auto start = std::chrono::steady_clock::now();
        compare.init(std::move(list));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::cout.clear();
        loaded = compare.nfpa;
        counts = compare.indexCounts();
        return seconds;
    }

    QTemporaryDir dir;
    synthetic::CaptureNoise noise;
    StringList paths;
    int loaded = 0;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_Read(benchmark::State& state)
{
    Fixture& f = fixture();
    const bool withIndex = state.range(0) != 0;
    RepositoryIndex::Counts counts;
    for (auto _ : state)
        state.SetIterationTime(f.load(withIndex, counts));
    state.SetLabel(withIndex ? "index" : "files");
    state.counters["samples"] = f.loaded;
    state.counters["from_index"] = counts.fromIndex;
    struct stat status;
    if (::stat(f.indexFile().c_str(), &status) == 0)
        state.counters["index_MB"] = static_cast<double>(status.st_size) / 1e6;
}
BENCHMARK(BM_Read)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Rebuild(benchmark::State& state)
{
    Fixture& f = fixture();
    RepositoryIndex::Counts counts;
    for (auto _ : state) {
        std::remove(f.indexFile().c_str());
        state.SetIterationTime(f.load(true, counts));
    }
    state.counters["written"] = counts.written;
}
BENCHMARK(BM_Rebuild)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return runNamingVectorWidth(argc, argv);
}
