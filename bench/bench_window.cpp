// The window with real catalogue sizes and camera photographs.
// Tools → Individuals on a repository of 10,000 individuals, one 24 MP photograph each (hard
// links to one generated photograph, so that the repository fits any disk): how long until the
// first screen of thumbnails is shown, the first time (nothing in the project's thumbnail cache)
// and afterwards; how long a scroll through every individual takes once the cache holds them;
// the cost of filling the cache, per photograph; and the memory held.
// A review stepping from candidate to candidate, each with its own 24 MP photograph: a step to
// a candidate decoded ahead (the usual step, to the next or the previous one), and one to a
// candidate never shown (a jump down the list), beside decoding the whole photograph as every
// step did before.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "VectorWidth.h"
#include "storage/ThumbnailCache.h"
#include "storage/PhotoReader.h"
#include "viewers/DisplayImageCache.h"
#include "viewers/IndividualsView.h"
#include "viewers/SubQGraphicsView.h"

namespace {

constexpr int Individuals = 10000;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

struct Repository
{
    Repository()
    {
        repository = dir.path().toStdString() + "/repositorio/";
        cache = dir.path().toStdString() + "/results/thumbnails";
        std::filesystem::create_directories(dir.path().toStdString() + "/results");
        // A camera-like photograph: smooth colour with grain, 6000 x 4000.
        cv::Mat coarse(400, 600, CV_8UC3);
        cv::randu(coarse, 0, 255);
        cv::Mat photo;
        cv::resize(coarse, photo, cv::Size(6000, 4000), 0, 0, cv::INTER_CUBIC);
        cv::Mat grain(photo.size(), CV_8UC3);
        cv::randn(grain, 0, 12);
        photo += grain;
        const std::string original = dir.path().toStdString() + "/original.jpg";
        cv::imwrite(original, photo, {cv::IMWRITE_JPEG_QUALITY, 90});
        for (int k = 1; k <= Individuals; ++k) {
            const std::string folder = repository + "Ind" + std::to_string(k);
            std::filesystem::create_directories(folder);
            if (::link(original.c_str(), (folder + "/IMG_0001.jpg").c_str()) != 0)
                std::filesystem::copy_file(original, folder + "/IMG_0001.jpg");
        }
    }
    std::shared_ptr<const ThumbnailCache> thumbnails() const
    {
        return std::make_shared<const ThumbnailCache>(cache, repository, true);
    }

    QTemporaryDir dir;
    std::string repository;
    std::string cache;
};

Repository& repository()
{
    static Repository made;
    return made;
}

// Seconds until the view is there with its first screen of thumbnails.
double openFirstScreen(IndividualsView& view)
{
    const Clock::time_point start = Clock::now();
    view.resize(1000, 700);
    view.show();
    view.waitForThumbnails();
    return secondsSince(start);
}

void scrollToEnd(IndividualsView& view)
{
    QScrollBar* bar = view.individualsList()->verticalScrollBar();
    while (bar->value() < bar->maximum()) {
        bar->setValue(std::min(bar->maximum(), bar->value() + bar->pageStep()));
        QCoreApplication::processEvents();
        view.waitForThumbnails();
    }
}

void BM_IndividualsView(benchmark::State& state)
{
    Repository& made = repository();
    for (auto _ : state) {
        std::filesystem::remove_all(made.cache);
        double cold = 0, warm = 0, scrollWarm = 0, fillPerPhotograph = 0;
        {
            IndividualsView view(made.repository, nullptr, made.thumbnails());
            cold = openFirstScreen(view);
        }
        {
            IndividualsView view(made.repository, nullptr, made.thumbnails());
            warm = openFirstScreen(view);
        }
        {
            // Filling the cache: a few pages' worth of photographs decoded for the first time.
            const std::shared_ptr<const ThumbnailCache> kept = made.thumbnails();
            const ThumbnailCache& cache = *kept;
            const Clock::time_point start = Clock::now();
            constexpr int Sample = 60;
            for (int k = Individuals - Sample + 1; k <= Individuals; ++k)
                cache.thumbnail(made.repository + "Ind" + std::to_string(k) + "/IMG_0001.jpg",
                                IndividualsView::ThumbnailSide);
            fillPerPhotograph = secondsSince(start) / Sample;
        }
        {
            // Every entry in the cache (the same thumbnail written under each photograph's
            // name, as decoding them all would take many minutes), then a scroll through all.
            const std::shared_ptr<const ThumbnailCache> kept = made.thumbnails();
            const std::string first = made.repository + "Ind1/IMG_0001.jpg";
            kept->thumbnail(first, IndividualsView::ThumbnailSide);
            const std::string entry = kept->entryOf(first, IndividualsView::ThumbnailSide);
            for (int k = 2; k <= Individuals; ++k) {
                const std::string other = kept->entryOf(
                    made.repository + "Ind" + std::to_string(k) + "/IMG_0001.jpg",
                    IndividualsView::ThumbnailSide);
                std::filesystem::create_directories(std::filesystem::path(other).parent_path());
                std::filesystem::copy_file(entry, other,
                                           std::filesystem::copy_options::overwrite_existing);
            }
            IndividualsView view(made.repository, nullptr, made.thumbnails());
            const Clock::time_point start = Clock::now();
            openFirstScreen(view);
            scrollToEnd(view);
            scrollWarm = secondsSince(start);
        }
        state.SetIterationTime(cold);
        state.counters["first_screen_cold_s"] = cold;
        state.counters["first_screen_warm_s"] = warm;
        state.counters["scroll_all_cached_s"] = scrollWarm;
        state.counters["decode_24MP_thumbnail_ms"] = fillPerPhotograph * 1000.0;
        state.counters["peak_rss_MB"] = peakMegabytes();
    }
}
BENCHMARK(BM_IndividualsView)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_CandidateSteps(benchmark::State& state)
{
    Repository& made = repository();
    constexpr int Steps = 8;
    const auto photographOf = [&made](int k) {
        return made.repository + "Ind" + std::to_string(k) + "/IMG_0001.jpg";
    };
    for (auto _ : state) {
        DisplayImageCache::instance().clear();
        SubQGraphicsView view;
        view.resize(900, 800);
        view.show();
        QCoreApplication::processEvents();
        double ahead = 0, jump = 0, whole = 0;
        for (int k = 1; k <= Steps; ++k) {
            // Shown while the next one is decoded ahead, as the review does; the user looks at
            // a candidate for longer than that takes.
            view.prefetch({photographOf(k + 1)});
            DisplayImageCache::instance().waitForPrefetches();
            QFile next(QString::fromStdString(photographOf(k + 1)));
            Clock::time_point start = Clock::now();
            view.loadImage(&next, SubQGraphicsView::FingerPrintOverlay);
            view.fitToWindow();
            QCoreApplication::processEvents();
            ahead += secondsSince(start);

            QFile far(QString::fromStdString(photographOf(1000 + k)));
            start = Clock::now();
            view.loadImage(&far, SubQGraphicsView::FingerPrintOverlay);
            view.fitToWindow();
            QCoreApplication::processEvents();
            jump += secondsSince(start);

            start = Clock::now();
            QSize full;
            const QImage decoded =
                PhotoReader::readForDisplay(QString::fromStdString(photographOf(2000 + k)), &full);
            benchmark::DoNotOptimize(decoded.constBits());
            whole += secondsSince(start);
        }
        state.SetIterationTime(ahead / Steps);
        state.counters["step_decoded_ahead_ms"] = 1000.0 * ahead / Steps;
        state.counters["step_not_ahead_ms"] = 1000.0 * jump / Steps;
        state.counters["whole_photograph_decode_ms"] = 1000.0 * whole / Steps;
    }
}
BENCHMARK(BM_CandidateSteps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return runNamingVectorWidth(argc, argv);
}
