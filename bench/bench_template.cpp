// Measures one template-method search of a saved sample against repositories of 100 and 500
// region images on disk (the shared path also 1,000): the literal path (every cell decodes every repository image again)
// beside the shared one (each repository image decoded once, over both cores), and how the time
// of one repository sample splits into JPEG decoding and matching. Before timing, both paths are
// run once and their match files, match logs and lists compared byte for byte.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include "TestUtils.h"
#include "core/TemplateFixture.h"
#include "template/ITM.h"
#include "template/Matching.h"

namespace {

std::string photosDir()
{
    const std::filesystem::path here(__FILE__);
    return (here.parent_path().parent_path().parent_path() / "shared" / "photos").string();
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

// A project with one saved sample and a repository of `size` individuals.
struct Fixture
{
    explicit Fixture(int size)
    {
        std::cout.setstate(std::ios::failbit);
        engine.Init(temp.path() + "/", "bench");
        std::vector<cv::Mat> photos;
        for (const char* name : {"cheetah.jpg", "tiger.jpg", "tabby-cat.jpg"}) {
            const cv::Mat photo = cv::imread(photosDir() + "/" + name);
            if (!photo.empty())
                photos.push_back(photo);
        }
        for (int i = 0; i < size; ++i) {
            const std::string folder = engine.files.repositoryPath + "Ind" + std::to_string(i);
            std::filesystem::create_directories(folder);
            cv::imwrite(folder + "/S" + std::to_string(i) + "_pr.jpg", repositoryRegion(photos, i));
        }
        const std::string capture = temp.path() + "/capture.jpg";
        cv::imwrite(capture, photos.empty() ? templatetest::texture(1024, 768, 1) : photos[0]);
        engine.OpenImage(capture);
        engine.InsertPoint(330, 440);
        engine.InsertPoint(640, 400);
        saved = engine.Save("Capture", false) == 1;
        engine.RefreshRepositoryPatterns();
        for (int k = 0; k < 6; ++k)
            cells.append(engine.files.patternsPath + "Capture" + std::to_string(k) + ".jpg");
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

    bool run(bool reuse, const FilesManager& files)
    {
        Matching matching(files, engine.repositoryPatterns, cells);
        matching.setReuseDecodedImages(reuse);
        std::cout.setstate(std::ios::failbit);
        const bool ok = matching.MatchProcess();
        std::cout.clear();
        return ok;
    }

    // Everything one run writes. The match files are deleted once the list is built, so a
    // second name of each is made beforehand: the run's writes stay readable there.
    std::vector<std::string> written(bool reuse)
    {
        const FilesManager files = runFolder();
        const std::string kept = files.datedPath + "kept/";
        std::filesystem::create_directories(kept);
        for (int k = 0; k < 6; ++k) {
            const std::string name = "Capture" + std::to_string(k) + ".bin";
            testutils::writeFile(files.datedLogsPath + name, "");
            std::filesystem::create_hard_link(files.datedLogsPath + name, kept + name);
        }
        if (!run(reuse, files))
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

    testutils::TempFolder temp;
    ITM engine;
    StringList cells;
    bool saved = false;
    int runs = 0;
};

Fixture& fixture(int size)
{
    static std::map<int, std::unique_ptr<Fixture>> cache;
    auto& slot = cache[size];
    if (!slot) {
        slot = std::make_unique<Fixture>(size);
        const std::vector<std::string> literal = slot->written(false);
        const std::vector<std::string> shared = slot->written(true);
        const bool same = slot->saved && !literal.empty() && literal == shared &&
                          literal[3].size() == 340u * static_cast<std::size_t>(size);
        std::cerr << "Repository of " << size << ": literal and shared runs write "
                  << (same ? "identical" : "DIFFERENT")
                  << " match files, match log, results list and text list" << std::endl;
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

// One search per iteration, each into a fresh dated folder: the literal path or the shared
// decoding.
void search(benchmark::State& state, bool shared)
{
    const int size = static_cast<int>(state.range(0));
    Fixture& f = fixture(size);
    for (auto _ : state) {
        state.PauseTiming();
        const FilesManager files = f.runFolder();
        state.ResumeTiming();
        benchmark::DoNotOptimize(f.run(shared, files));
        state.PauseTiming();
        std::filesystem::remove_all(files.datedPath);
        state.ResumeTiming();
    }
    perSample(state, size);
}

void BM_SearchLiteral(benchmark::State& state)
{
    search(state, false);
}

void BM_SearchShared(benchmark::State& state)
{
    search(state, true);
}

// One core: decoding and greying every repository image once.
void BM_DecodeOnly(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    Fixture& f = fixture(size);
    for (auto _ : state) {
        for (const StringNode* node = f.engine.repositoryPatterns.first; node; node = node->next) {
            cv::Mat grey;
            cv::cvtColor(cv::imread(node->item, cv::IMREAD_COLOR), grey, cv::COLOR_BGR2GRAY);
            benchmark::DoNotOptimize(grey.data);
        }
    }
    perSample(state, size);
}

// One core: the six cells matched against every repository image already decoded.
void BM_MatchOnly(benchmark::State& state)
{
    const int size = static_cast<int>(state.range(0));
    Fixture& f = fixture(size);
    std::vector<cv::Mat> greys;
    for (const StringNode* node = f.engine.repositoryPatterns.first; node; node = node->next) {
        cv::Mat grey;
        cv::cvtColor(cv::imread(node->item, cv::IMREAD_COLOR), grey, cv::COLOR_BGR2GRAY);
        greys.push_back(grey);
    }
    PatternRecord record;
    record.ReadFromFile(f.engine.files.roiPath + "Capture.bin");
    std::vector<cv::Mat> templates;
    for (const PatternCell& cell : record.cells) {
        cv::Mat grey;
        cv::cvtColor(cv::imread(f.engine.files.patternsPath + cell.name), grey, cv::COLOR_BGR2GRAY);
        templates.push_back(grey);
    }
    for (auto _ : state) {
        for (const cv::Mat& grey : greys) {
            for (std::size_t k = 0; k < templates.size(); ++k) {
                const PatternCell& cell = record.cells[k];
                benchmark::DoNotOptimize(Matching::MatchGrey(grey, templates[k], cell.x, cell.y,
                                                             cell.width, cell.height,
                                                             Matching::SEARCH_MARGIN));
            }
        }
    }
    perSample(state, size);
}

} // namespace

BENCHMARK(BM_SearchLiteral)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);
BENCHMARK(BM_SearchShared)
    ->Arg(100)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_DecodeOnly)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_MatchOnly)
    ->Arg(100)
    ->Arg(500)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

BENCHMARK_MAIN();
