// Measures the look for a duplicate photograph at Save: a repository of photographs all of the
// camera's size (so that the sizes tell none apart and every one has its pixels hashed once),
// looked through with no cache (the first look in a project) and with the cache the first look
// left (every later one).

#include <filesystem>
#include <string>

#include <QImage>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <benchmark/benchmark.h>

#include "storage/DuplicatePhotos.h"
#include "storage/FilesManager.h"

namespace {

constexpr int Side = 1000;

// A project whose repository holds count different textured photographs of 1500 x 1000 pixels,
// one individual each, and the photograph brought: another of that size.
struct Project
{
    explicit Project(int count)
    {
        files.setMethod("v3a");
        files.setProjectRoot(dir.path().toStdString() + "/Lagoon");
        for (int k = 0; k <= count; ++k) {
            cv::Mat small(Side / 8, Side * 3 / 16, CV_8UC3);
            cv::randu(small, 0, 255);
            cv::Mat image;
            cv::resize(small, image, cv::Size(Side * 3 / 2, Side), 0, 0, cv::INTER_CUBIC);
            const std::string folder = k < count
                                           ? files.repositoryPath + "I" + std::to_string(k) + "/"
                                           : dir.path().toStdString() + "/";
            std::filesystem::create_directories(folder);
            cv::imwrite(folder + "p" + std::to_string(k) + ".jpg", image,
                        {cv::IMWRITE_JPEG_QUALITY, 92});
        }
        std::filesystem::create_directories(files.capturesPath);
        photo = dir.path().toStdString() + "/p" + std::to_string(count) + ".jpg";
    }
    QTemporaryDir dir;
    FilesManager files;
    std::string photo;
};

void BM_FirstLook(benchmark::State& state)
{
    Project project(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::filesystem::remove(project.files.root + "/" + DuplicatePhotos::CACHE);
        DuplicatePhotos photos(project.files);
        benchmark::DoNotOptimize(photos.find(project.photo, true));
    }
    state.counters["photographs"] = static_cast<double>(state.range(0));
}

void BM_LaterLook(benchmark::State& state)
{
    Project project(static_cast<int>(state.range(0)));
    DuplicatePhotos(project.files).find(project.photo, true);
    for (auto _ : state) {
        DuplicatePhotos photos(project.files);
        benchmark::DoNotOptimize(photos.find(project.photo, true));
    }
    state.counters["photographs"] = static_cast<double>(state.range(0));
}

} // namespace

BENCHMARK(BM_FirstLook)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LaterLook)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
