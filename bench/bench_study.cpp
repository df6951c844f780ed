// Grouping a catalogue's photographs into sampling occasions, as Tools → Statistics, the export
// and morvane-cli stats and export do after reading the repository: 10,000 and 100,000
// photographs of a third as many individuals over a year, weekly occasions, two features each.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <QDate>

#include "VectorWidth.h"
#include "study/SamplingOccasions.h"

namespace {

std::vector<SamplingOccasions::Capture> catalogue(int photographs)
{
    std::vector<SamplingOccasions::Capture> captures;
    captures.reserve(static_cast<std::size_t>(photographs));
    const int individuals = photographs / 3;
    const QDate first(2026, 1, 1);
    unsigned state = 12345;
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return (state >> 8) & 0xffffff;
    };
    for (int k = 0; k < photographs; ++k) {
        SamplingOccasions::Capture capture;
        capture.individual = "I" + std::to_string(next() % static_cast<unsigned>(individuals));
        capture.capture = "IMG_" + std::to_string(k);
        capture.date = first.addDays(static_cast<int>(next() % 365));
        capture.features = {{"sex", next() % 3 == 0 ? "Unknown" : next() % 2 ? "F" : "M"},
                            {"age", next() % 2 ? "adult" : "juvenile"}};
        captures.push_back(std::move(capture));
    }
    return captures;
}

void BM_GroupWeekly(benchmark::State& state)
{
    const std::vector<SamplingOccasions::Capture> captures =
        catalogue(static_cast<int>(state.range(0)));
    SamplingOccasions::Rule weekly;
    weekly.kind = SamplingOccasions::Rule::Kind::Days;
    weekly.days = 7;
    std::size_t individuals = 0;
    for (auto _ : state) {
        const SamplingOccasions::Histories histories = SamplingOccasions::group(captures, weekly);
        individuals = histories.individuals.size();
        benchmark::DoNotOptimize(individuals);
    }
    state.counters["individuals"] = static_cast<double>(individuals);
}

} // namespace

BENCHMARK(BM_GroupWeekly)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return runNamingVectorWidth(argc, argv);
}
