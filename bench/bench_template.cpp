// Measures the template method's searches before and after its cells were prepared, side by side:
// "Before" matches every cell by cv::matchTemplate (the shared path as it was, still there as
// Matching::setPreparedCells(false)); "After" prepares the cells, in each vector version this
// processor runs (plain, AVX2, the widest; the label names it). Measured: one saved sample
// against repositories of region images on disk (up to 10,000), a batch of three samples (with
// the peak resident memory: the windows a batch keeps are bounded), and a whole evaluate (every
// sample of a repository searched against the others, up to 1,000 regions). The literal path
// (every cell decodes every image again) is there too, at 100 and 500.
//
// Before timing, every path is run once on each repository and what it writes (match files,
// match log, results lists and text lists) compared byte for byte with the reference; a
// difference ends the program.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include "TestUtils.h"
#include "VectorWidth.h"
#include "core/TemplateFixture.h"
#include "study/LabelledSet.h"
#include "template/CellCorrelation.h"
#include "template/ITM.h"
#include "template/Matching.h"
#include "template/TemplateLeaveOneOut.h"

namespace {

using Version = CellCorrelation::Version;

// Peak resident memory since the last reset, in MB (Linux: VmHWM, reset through clear_refs).
// What earlier runs freed is handed back first, so that the peak starts from what is in use.
void resetPeakMemory()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

double peakMemoryMb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0.0;
}

// Region-sized views of real photographs, moved, rescaled and flipped so that no two are the
// same; textures when the photographs are not there.
cv::Mat repositoryRegion(const std::vector<cv::Mat>& photos, int i)
{
    if (photos.empty())
        return templatetest::texture(459, 436, 5000 + static_cast<std::uint64_t>(i));
    cv::RNG rng(static_cast<std::uint64_t>(7919 * (i + 1)));
    const cv::Mat& photo = photos[static_cast<std::size_t>(i) % photos.size()];
    const double scale = rng.uniform(0.7, 1.4);
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(), scale, scale, cv::INTER_LINEAR);
    const int x = rng.uniform(0, std::max(1, scaled.cols - 459));
    const int y = rng.uniform(0, std::max(1, scaled.rows - 436));
    cv::Mat region =
        scaled(cv::Rect(x, y, std::min(459, scaled.cols), std::min(436, scaled.rows))).clone();
    if (i % 2)
        cv::flip(region, region, 1);
    return region;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// How a run matches: the literal path, the shared one with OpenCV's matching ("before"), or
// with the prepared cells in a version ("after").
struct Path
{
    bool reuse = true;
    bool prepared = true;
    Version version = Version::Plain;

    void apply(Matching& matching) const
    {
        matching.setReuseDecodedImages(reuse);
        matching.setPreparedCells(prepared);
        CellCorrelation::useVersion(version);
    }
};

const char* const captureNames[] = {"Capture", "Second", "Third"};

// A project with three saved samples and a repository of `size` individuals.
struct Fixture
{
    explicit Fixture(int size)
    {
        std::cout.setstate(std::ios::failbit);
        engine.Init(temp.path() + "/", "bench");
        std::vector<cv::Mat> photos;
        for (const char* name : {"cheetah.jpg", "tiger.jpg", "tabby-cat.jpg"}) {
            const cv::Mat photo = cv::imread(std::string(PHOTOS_DIR) + "/" + name);
            if (!photo.empty())
                photos.push_back(photo);
        }
        for (int i = 0; i < size; ++i) {
            const std::string folder = engine.files.repositoryPath + "Ind" + std::to_string(i);
            std::filesystem::create_directories(folder);
            cv::imwrite(folder + "/S" + std::to_string(i) + "_pr.jpg", repositoryRegion(photos, i));
        }
        saved = true;
        for (int c = 0; c < 3; ++c) {
            const std::string capture = temp.path() + "/capture" + std::to_string(c) + ".jpg";
            cv::imwrite(capture, photos.empty()
                                     ? templatetest::texture(1024, 768, 1 + c)
                                     : photos[static_cast<std::size_t>(c) % photos.size()]);
            engine.OpenImage(capture);
            engine.InsertPoint(330, 440);
            engine.InsertPoint(640, 400);
            saved = saved && engine.Save(captureNames[c], false) == 1;
        }
        engine.RefreshRepositoryPatterns();
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 6; ++k) {
                const std::string cell =
                    engine.files.patternsPath + captureNames[c] + std::to_string(k) + ".jpg";
                if (c == 0)
                    single.append(cell);
                batch.append(cell);
            }
        }
        std::cout.clear();
    }

    // A fresh results folder for one run.
    FilesManager runFolder()
    {
        FilesManager files = engine.files;
        files.datedPath = temp.path() + "/run" + std::to_string(runs++) + "/";
        files.datedLogsPath = files.datedPath + "logs/";
        std::filesystem::create_directories(files.datedLogsPath);
        return files;
    }

    bool run(const Path& path, const FilesManager& files, const StringList& cells)
    {
        Matching matching(files, engine.repositoryPatterns, cells);
        path.apply(matching);
        std::cout.setstate(std::ios::failbit);
        const bool ok = matching.MatchProcess();
        std::cout.clear();
        return ok;
    }

    // Everything one run of the single sample writes. The match files are deleted once the list
    // is built, so a second name of each is made beforehand: the run's writes stay readable.
    std::vector<std::string> written(const Path& path)
    {
        const FilesManager files = runFolder();
        const std::string kept = files.datedPath + "kept/";
        std::filesystem::create_directories(kept);
        for (int k = 0; k < 6; ++k) {
            const std::string name = "Capture" + std::to_string(k) + ".bin";
            testutils::writeFile(files.datedLogsPath + name, "");
            std::filesystem::create_hard_link(files.datedLogsPath + name, kept + name);
        }
        if (!run(path, files, single))
            return {};
        std::vector<std::string> log =
            lines(testutils::readFile(files.datedPath + "log_match.txt"));
        log.erase(log.begin() + 1); // the date
        log.pop_back();             // the time taken
        std::string logText;
        for (const std::string& line : log)
            logText += line + "\n";
        std::vector<std::string> out = {
            logText, testutils::readFile(files.datedLogsPath + "Capture.scl"),
            testutils::readFile(files.datedLogsPath + "ListaPrincipalCapture.jpg.txt")};
        for (int k = 0; k < 6; ++k)
            out.push_back(testutils::readFile(kept + "Capture" + std::to_string(k) + ".bin"));
        std::filesystem::remove_all(files.datedPath);
        return out;
    }

    // The three lists of a batch run.
    std::vector<std::string> batchLists(const Path& path)
    {
        const FilesManager files = runFolder();
        std::vector<std::string> out;
        if (run(path, files, batch)) {
            for (const char* name : captureNames) {
                out.push_back(testutils::readFile(files.datedLogsPath + name + ".scl"));
                out.push_back(testutils::readFile(files.datedLogsPath + "ListaPrincipal" + name +
                                                  ".jpg.txt"));
            }
        }
        std::filesystem::remove_all(files.datedPath);
        return out;
    }

    testutils::TempFolder temp;
    ITM engine;
    StringList single;
    StringList batch;
    bool saved = false;
    int runs = 0;
};

std::vector<Version> versions()
{
    std::vector<Version> out;
    for (Version v : {Version::Plain, Version::Avx2, Version::Avx512}) {
        if (CellCorrelation::supported(v))
            out.push_back(v);
    }
    return out;
}

Path before()
{
    Path path;
    path.prepared = false;
    path.version = CellCorrelation::widestVersion();
    return path;
}

Path after(Version version)
{
    Path path;
    path.version = version;
    return path;
}

Fixture& fixture(int size)
{
    static std::map<int, std::unique_ptr<Fixture>> cache;
    auto& slot = cache[size];
    if (!slot) {
        slot = std::make_unique<Fixture>(size);
        // The reference: the literal path where it takes seconds, else OpenCV's shared one.
        Path reference = before();
        if (size <= 500)
            reference.reuse = false;
        const std::vector<std::string> expected = slot->written(reference);
        bool same = slot->saved && !expected.empty() &&
                    expected[3].size() == 340u * static_cast<std::size_t>(size);
        if (size <= 1000) {
            same = same && slot->written(before()) == expected;
            const std::vector<std::string> batchExpected = slot->batchLists(before());
            for (Version version : versions())
                same = same && slot->written(after(version)) == expected &&
                       slot->batchLists(after(version)) == batchExpected;
        } else {
            same = same && slot->written(after(CellCorrelation::widestVersion())) == expected;
        }
        std::cerr << "Repository of " << size << ": every path and version writes "
                  << (same ? "identical" : "DIFFERENT")
                  << " match files, match logs, results lists and text lists" << std::endl;
        if (!same)
            std::exit(1);
    }
    return *slot;
}

void perSample(benchmark::State& state, int size)
{
    state.counters["per_sample"] = benchmark::Counter(
        size, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One search per iteration, each into a fresh dated folder.
void search(benchmark::State& state, const Path& path, bool batch)
{
    const int size = static_cast<int>(state.range(0));
    Fixture& f = fixture(size);
    state.SetLabel(path.reuse ? path.prepared ? CellCorrelation::versionName(path.version)
                                              : "matchTemplate"
                              : "literal");
    resetPeakMemory();
    for (auto _ : state) {
        state.PauseTiming();
        const FilesManager files = f.runFolder();
        state.ResumeTiming();
        benchmark::DoNotOptimize(f.run(path, files, batch ? f.batch : f.single));
        state.PauseTiming();
        std::filesystem::remove_all(files.datedPath);
        state.ResumeTiming();
    }
    perSample(state, size);
    state.counters["peak_rss_mb"] = peakMemoryMb();
    CellCorrelation::useVersion(CellCorrelation::widestVersion());
}

void BM_SearchLiteral(benchmark::State& state)
{
    Path path = before();
    path.reuse = false;
    search(state, path, false);
}

void BM_SearchBefore(benchmark::State& state)
{
    search(state, before(), false);
}

void BM_SearchAfter(benchmark::State& state)
{
    search(state, after(static_cast<Version>(state.range(1))), false);
}

void BM_BatchOfThreeBefore(benchmark::State& state)
{
    search(state, before(), true);
}

void BM_BatchOfThreeAfter(benchmark::State& state)
{
    search(state, after(static_cast<Version>(state.range(1))), true);
}

// A repository of region images for an evaluate: individuals of two to four samples, each sample
// its individual's texture moved by a few pixels, lit a little differently and saved as JPEG
// again.
struct EvaluateFixture
{
    explicit EvaluateFixture(int size)
    {
        cv::RNG rng(77);
        for (int i = 0; written < size; ++i) {
            const cv::Mat base =
                templatetest::texture(480, 460, 900 + static_cast<std::uint64_t>(i));
            const std::string folder = temp.path() + "/I" + std::to_string(i) + "/";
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

    testutils::TempFolder temp;
    StringList regions;
    int written = 0;
};

EvaluateFixture& evaluateFixture(int size)
{
    static std::map<int, std::unique_ptr<EvaluateFixture>> cache;
    auto& slot = cache[size];
    if (!slot)
        slot = std::make_unique<EvaluateFixture>(size);
    return *slot;
}

// One whole evaluate: every sample of an individual with two or more searched against all the
// others in one search, as the command runs it. The rankings are kept for the comparison of the
// paths.
std::vector<LabelledSet::Query> evaluate(EvaluateFixture& f, const Path& path, std::string& why)
{
    CellCorrelation::useVersion(path.version);
    std::cout.setstate(std::ios::failbit);
    TemplateLeaveOneOut set(f.regions, f.temp.path());
    set.setPreparedCells(path.prepared);
    std::vector<int> samples;
    for (int k = 0; k < set.sampleCount(); ++k) {
        if (set.samplesOfIndividual(k) >= 2)
            samples.push_back(k);
    }
    std::vector<LabelledSet::Query> result = set.searchAll(samples, why);
    std::cout.clear();
    return result;
}

std::string rankingText(const std::vector<LabelledSet::Query>& queries)
{
    std::ostringstream text;
    text.precision(17);
    for (const LabelledSet::Query& query : queries) {
        text << query.individual << " " << query.sample << " " << query.ownRank << ":";
        for (const auto& entry : query.ranking)
            text << " " << entry.individual << "/" << entry.sample << "=" << entry.score;
        text << "\n";
    }
    return text.str();
}

// The rankings each evaluate gave, by repository size: the first path run is the reference.
std::map<int, std::string>& evaluateRankings()
{
    static std::map<int, std::string> rankings;
    return rankings;
}

void evaluateBench(benchmark::State& state, const Path& path)
{
    const int size = static_cast<int>(state.range(0));
    EvaluateFixture& f = evaluateFixture(size);
    state.SetLabel(path.prepared ? CellCorrelation::versionName(path.version) : "matchTemplate");
    int queries = 0;
    int hits = 0;
    resetPeakMemory();
    for (auto _ : state) {
        std::string why;
        const std::vector<LabelledSet::Query> result = evaluate(f, path, why);
        if (!why.empty())
            state.SkipWithError(why.c_str());
        queries += static_cast<int>(result.size());
        for (const LabelledSet::Query& query : result)
            hits += query.ownRank == 1 ? 1 : 0;
        state.PauseTiming();
        const std::string text = rankingText(result);
        auto known = evaluateRankings().find(size);
        if (known == evaluateRankings().end()) {
            evaluateRankings()[size] = text;
        } else if (known->second != text) {
            std::cerr << "Evaluate of " << size << " regions: the rankings DIFFER" << std::endl;
            std::exit(1);
        }
        state.ResumeTiming();
    }
    state.counters["queries"] = double(queries) / static_cast<double>(state.iterations());
    state.counters["rank1"] = queries > 0 ? double(hits) / queries : 0.0;
    state.counters["peak_rss_mb"] = peakMemoryMb();
    CellCorrelation::useVersion(CellCorrelation::widestVersion());
}

void BM_EvaluateBefore(benchmark::State& state)
{
    evaluateBench(state, before());
}

void BM_EvaluateAfter(benchmark::State& state)
{
    evaluateBench(state, after(static_cast<Version>(state.range(1))));
}

// The versions this processor runs, as benchmark arguments.
void eachVersion(benchmark::internal::Benchmark* bench, const std::vector<int>& sizes)
{
    for (int size : sizes) {
        for (Version version : versions())
            bench->Args({size, static_cast<int>(version)});
    }
}

} // namespace

BENCHMARK(BM_SearchLiteral)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);
BENCHMARK(BM_SearchBefore)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5);
BENCHMARK(BM_SearchAfter)
    ->Apply([](benchmark::internal::Benchmark* b) {
        eachVersion(b, {100, 500, 1000});
    })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5);
BENCHMARK(BM_SearchBefore)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);
BENCHMARK(BM_SearchAfter)
    ->Args({10000, static_cast<int>(CellCorrelation::widestVersion())})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);
BENCHMARK(BM_BatchOfThreeBefore)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);
BENCHMARK(BM_BatchOfThreeAfter)
    ->Apply([](benchmark::internal::Benchmark* b) { eachVersion(b, {1000}); })
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(2);
BENCHMARK(BM_EvaluateBefore)
    ->Arg(200)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);
BENCHMARK(BM_EvaluateAfter)
    ->Apply([](benchmark::internal::Benchmark* b) { eachVersion(b, {200}); })
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);
BENCHMARK(BM_EvaluateAfter)
    ->Args({1000, static_cast<int>(CellCorrelation::widestVersion())})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1);

int main(int argc, char** argv)
{
    return runNamingVectorWidth(argc, argv);
}
