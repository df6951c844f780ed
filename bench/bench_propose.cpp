// Measures the spot proposals: their time for a photograph of 24 megapixels or more (about 30;
// the pattern is a third of its width; the detector works on the area searched reduced to the
// scale of its marks, so its time should not follow the photograph's size), their precision and
// recall on every kind of generated coat under moderate field conditions, and, end to end, how
// often re-sightings annotated with nothing but the accepted proposals rank their individual
// first, against the same photographs annotated with their true marks.

#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "SyntheticCoats.h"
#include "SyntheticSpots.h"
#include "TestUtils.h"
#include "VectorWidth.h"
#include "common/StringList.h"
#include "spot/Compare.h"
#include "spot/FingerPrint.h"
#include "spot/SpotDetector.h"

namespace {

using syntheticcoats::Coat;

const Coat coats[] = {Coat::Spotted, Coat::Soft,   Coat::Rosettes, Coat::Blotches,
                      Coat::Furry,   Coat::Branch, Coat::Sparse};

SpotDetector::Settings settingsFor(const syntheticcoats::Photo& photo, Coat coat)
{
    SpotDetector::Settings settings;
    // The sparse flank is outlined, as its triangle holds too few spots.
    if (coat == Coat::Sparse)
        for (const cv::Point2d& p : photo.outline)
            settings.outline.push_back({p.x, p.y});
    return settings;
}

void BM_Propose(benchmark::State& state)
{
    syntheticspots::SceneSettings settings;
    settings.scale = static_cast<double>(state.range(0)) / 1000.0;
    settings.angle = 12.0;
    settings.blur = 1.0;
    settings.shade = 0.4;
    settings.noise = 8.0;
    settings.jpegQuality = 85;
    const syntheticspots::Scene scene = syntheticspots::makeScene(settings);
    std::vector<SpotDetector::Proposal> proposals;
    for (auto _ : state) {
        proposals = SpotDetector::detect(scene.image, scene.left, scene.right, scene.bottom);
        benchmark::DoNotOptimize(proposals.data());
    }
    const syntheticspots::Quality quality = syntheticspots::measure(scene, proposals);
    state.counters["megapixels"] = scene.image.total() / 1e6;
    state.counters["precision"] = quality.precision;
    state.counters["recall"] = quality.recall;
    state.counters["mean_error_px"] = quality.meanError;
}

// Each coat as a 30-megapixel photograph: the time, and precision and recall over six views.
void BM_ProposeCoat(benchmark::State& state)
{
    const Coat coat = coats[state.range(0)];
    state.SetLabel(syntheticcoats::name(coat));
    const syntheticcoats::Photo big =
        syntheticcoats::makeCoat(coat, 1, syntheticcoats::moderate(1, 12.0, 4.6));
    const SpotDetector::Settings bigSettings = settingsFor(big, coat);
    for (auto _ : state) {
        SpotDetector::Result result =
            SpotDetector::propose(big.image, big.left, big.right, big.bottom, bigSettings);
        benchmark::DoNotOptimize(result.proposals.data());
    }
    double precision = 0.0, recall = 0.0, count = 0.0, marks = 0.0;
    const int views = 6;
    for (int seed = 1; seed <= views; ++seed) {
        const syntheticcoats::Photo photo = syntheticcoats::makeCoat(
            coat, static_cast<std::uint64_t>(seed),
            syntheticcoats::moderate(static_cast<std::uint64_t>(seed), -30.0 + 11.0 * seed,
                                     0.75 + 0.08 * seed));
        const SpotDetector::Settings settings = settingsFor(photo, coat);
        const auto proposals =
            SpotDetector::detect(photo.image, photo.left, photo.right, photo.bottom, settings);
        const std::vector<cv::Point2d> area = coat == Coat::Sparse
                                                  ? photo.outline
                                                  : syntheticcoats::grownTriangle(photo, 0.10);
        const syntheticcoats::Quality q = syntheticcoats::measure(photo, area, proposals);
        precision += q.precision / views;
        recall += q.recall / views;
        count += static_cast<double>(q.proposals) / views;
        marks += static_cast<double>(q.marks) / views;
    }
    state.counters["megapixels"] = big.image.total() / 1e6;
    state.counters["precision"] = precision;
    state.counters["recall"] = recall;
    state.counters["proposals"] = count;
    state.counters["marks"] = marks;
}

// A sample as saved: the references and the given spots (at most a sample's worth, strongest
// first); none when there are fewer than a sample needs.
bool sampleOf(const syntheticcoats::Photo& photo, const std::vector<cv::Point2d>& spots,
              const std::string& name, FingerPrint& fp)
{
    if (static_cast<int>(spots.size()) < SpotDetector::SpotsNeeded)
        return false;
    fp = FingerPrint();
    fp.setName(name);
    fp.ref1 = photo.left;
    fp.ref2 = photo.right;
    fp.ref3 = photo.bottom;
    for (std::size_t k = 0; k < spots.size() && k < FingerPrint::MaxSpots; ++k)
        fp.orig.push_back({spots[k].x, spots[k].y});
    fp.fpp = fp.orig;
    fp.npoints = static_cast<std::int32_t>(fp.orig.size());
    return true;
}

std::vector<cv::Point2d> trueMarks(const syntheticcoats::Photo& photo, Coat coat)
{
    const std::vector<cv::Point2d> area =
        coat == Coat::Sparse ? photo.outline : syntheticcoats::grownTriangle(photo, 0.10);
    std::vector<cv::Point2d> marks;
    for (const cv::Point2d& m : photo.marks)
        if (syntheticcoats::detail::inside(area, m))
            marks.push_back(m);
    return marks;
}

std::vector<cv::Point2d> accepted(const syntheticcoats::Photo& photo, Coat coat)
{
    std::vector<cv::Point2d> spots;
    for (const SpotDetector::Proposal& p : SpotDetector::detect(
             photo.image, photo.left, photo.right, photo.bottom, settingsFor(photo, coat)))
        spots.emplace_back(p.x, p.y);
    return spots;
}

// Rank 1 of re-sightings: every coat, 8 individuals each filed from one photograph, each seen
// again in two other photographs; once annotated with the true marks, once with every
// proposal accepted (filed samples too). A photograph that cannot make a sample counts as a
// miss.
void BM_EndToEnd(benchmark::State& state)
{
    const int individuals = 8, sightings = 2;
    int byMarks = 0, byProposals = 0, total = 0, unsaved = 0;
    for (auto _ : state) {
        byMarks = byProposals = total = unsaved = 0;
        for (const Coat coat : coats) {
            for (const bool proposed : {false, true}) {
                testutils::TempFolder repository;
                StringList samples;
                std::vector<int> filedAs(individuals, -1);
                int filedCount = 0;
                for (int i = 0; i < individuals; ++i) {
                    const auto layout = static_cast<std::uint64_t>(100 + i);
                    const syntheticcoats::Photo filed = syntheticcoats::makeCoat(
                        coat, layout, syntheticcoats::moderate(layout, 0.0, 1.0));
                    FingerPrint fp;
                    const std::string name = "S" + std::to_string(i);
                    if (!sampleOf(filed, proposed ? accepted(filed, coat) : trueMarks(filed, coat),
                                  name, fp))
                        continue;
                    const std::string folder = repository.path() + "/I" + std::to_string(i) + "/";
                    std::filesystem::create_directories(folder);
                    testutils::StreamCapture quiet;
                    if (fp.SaveToFile(folder) != 1)
                        continue;
                    filedAs[static_cast<std::size_t>(i)] = filedCount++;
                    samples.append(folder + name + ".fgp");
                }
                Compare compare;
                {
                    testutils::StreamCapture quiet;
                    if (filedCount == 0 || !compare.init(samples))
                        continue;
                }
                for (int i = 0; i < individuals; ++i)
                    for (int s = 0; s < sightings; ++s) {
                        const auto layout = static_cast<std::uint64_t>(100 + i);
                        const syntheticcoats::Photo again = syntheticcoats::makeCoat(
                            coat, layout,
                            syntheticcoats::moderate(1000 + 10 * layout + s, s == 0 ? -25.0 : 20.0,
                                                     s == 0 ? 0.8 : 1.2));
                        total += proposed;
                        FingerPrint query;
                        if (!sampleOf(again, proposed ? accepted(again, coat) : trueMarks(again, coat),
                                      "query", query)) {
                            unsaved += proposed;
                            continue;
                        }
                        std::vector<FingerPrint*> best(10, nullptr);
                        compare.compareAll(query, best.data(), 10, true);
                        const bool first = best[0] != nullptr &&
                                           filedAs[static_cast<std::size_t>(i)] >= 0 &&
                                           best[0]->id == filedAs[static_cast<std::size_t>(i)];
                        (proposed ? byProposals : byMarks) += first;
                    }
            }
        }
    }
    state.counters["resightings"] = total;
    state.counters["rank1_true_marks"] = static_cast<double>(byMarks) / total;
    state.counters["rank1_proposals"] = static_cast<double>(byProposals) / total;
    state.counters["proposals_over_marks"] =
        byMarks > 0 ? static_cast<double>(byProposals) / byMarks : 0.0;
    state.counters["unsaved_with_proposals"] = unsaved;
}

} // namespace

// 1,000 pixels a side times 1.0, 2.5 and 4.6 (the last, turned, is about 30 megapixels).
BENCHMARK(BM_Propose)->Arg(1000)->Arg(2500)->Arg(4600)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProposeCoat)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EndToEnd)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    return runNamingVectorWidth(argc, argv);
}
