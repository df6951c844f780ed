// Measures opening a large photograph for annotation: the viewers' decode (reduced above the
// display limit) beside the full decode, of generated 24, 50 and 100 MP JPEGs, with the
// process's peak memory during each.

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include "storage/PhotoReader.h"
#include "template/ITM.h"

namespace {

// A camera-like JPEG of the given megapixels (3:2), textured so that it does not compress to
// nothing, written once per size.
std::string photograph(int megapixels)
{
    static QTemporaryDir dir;
    static std::map<int, std::string> made;
    auto& path = made[megapixels];
    if (path.empty()) {
        const int height = static_cast<int>(std::sqrt(megapixels * 1e6 / 1.5));
        const int width = height * 3 / 2;
        cv::Mat small(height / 8, width / 8, CV_8UC3);
        cv::randu(small, 0, 255);
        cv::Mat image;
        cv::resize(small, image, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
        path = dir.path().toStdString() + "/p" + std::to_string(megapixels) + ".jpg";
        cv::imwrite(path, image, {cv::IMWRITE_JPEG_QUALITY, 92});
    }
    return path;
}

// Starts the peak below over from the memory in use now (Linux: "5" to clear_refs), so that it
// tells the decode's peak, not the making of the photograph.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The process's peak resident memory since the last resetPeak, in MB (VmHWM).
double peakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            status >> kb;
            return kb / 1024.0;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

void BM_OpenForDisplay(benchmark::State& state)
{
    const QString path = QString::fromStdString(photograph(static_cast<int>(state.range(0))));
    QSize full;
    resetPeak();
    for (auto _ : state) {
        const QImage shown = PhotoReader::readForDisplay(path, &full);
        benchmark::DoNotOptimize(shown.constBits());
        state.counters["shown_MP"] = shown.width() * double(shown.height()) / 1e6;
    }
    state.counters["peak_MB"] = peakMegabytes();
}

void BM_DecodeWhole(benchmark::State& state)
{
    const QString path = QString::fromStdString(photograph(static_cast<int>(state.range(0))));
    resetPeak();
    for (auto _ : state) {
        const QImage image = PhotoReader::read(path);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["peak_MB"] = peakMegabytes();
}

// A template-method photograph opened as the window opens it: the engine starts its whole decode
// on a worker thread and the view decodes its reduced copy meanwhile. The time is what the GUI
// thread spends before the photograph is on screen; ready_ms is when the engine has the whole
// photograph, which only saving the capture waits for.
void BM_TemplateOpen(benchmark::State& state)
{
    const std::string file = photograph(static_cast<int>(state.range(0)));
    const QString path = QString::fromStdString(file);
    using Clock = std::chrono::steady_clock;
    double readyMs = 0.0;
    resetPeak();
    for (auto _ : state) {
        ITM engine;
        const auto start = Clock::now();
        if (!engine.OpenImage(file))
            state.SkipWithError("the photograph was refused");
        QSize full;
        const QImage shown = PhotoReader::readForDisplay(path, &full);
        benchmark::DoNotOptimize(shown.constBits());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        benchmark::DoNotOptimize(engine.photograph().data);
        readyMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }
    state.counters["ready_ms"] = readyMs;
    state.counters["peak_MB"] = peakMegabytes();
}

} // namespace

BENCHMARK(BM_TemplateOpen)
    ->Arg(24)
    ->Arg(50)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_OpenForDisplay)
    ->Arg(24)
    ->Arg(50)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_DecodeWhole)->Arg(24)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
