#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"

#include "SyntheticCoats.h"
#include "SyntheticSpots.h"
#include "spot/Compare.h"
#include "spot/FingerPrint.h"
#include "spot/SpotDetector.h"

using syntheticspots::SceneSettings;

namespace {

struct Case
{
    const char* name;
    SceneSettings scene;
    double precisionFloor;
    double recallFloor;
    double meanErrorCeiling;
};

SceneSettings with(double angle, double scale, double blur, double shade, double noise, int jpeg,
                   bool light = false)
{
    SceneSettings s;
    s.angle = angle;
    s.scale = scale;
    s.blur = blur;
    s.shade = shade;
    s.noise = noise;
    s.jpegQuality = jpeg;
    s.lightSpots = light;
    return s;
}

// Spots little darker than the coat, and fewer pixels across.
SceneSettings faint(SceneSettings s)
{
    s.contrast = 45.0;
    s.radius = 10.0;
    return s;
}

} // namespace

// Generated photographs with known centres, from clean to harsh; the moderate ones must give a
// precision and recall of 0.9 and centres within 2 pixels on average, over several seeds.
TEST(SpotDetector, FindsTheGeneratedSpots)
{
    const std::vector<Case> cases = {
        {"clean", with(0, 1.0, 0, 0, 0, 0), 0.95, 0.95, 1.0},
        {"moderate", with(20, 0.8, 1.0, 0.4, 8, 85), 0.9, 0.9, 2.0},
        {"moderate, turned the other way", with(-35, 1.3, 1.2, 0.4, 8, 85), 0.9, 0.9, 2.0},
        {"moderate, light spots", with(10, 1.0, 1.0, 0.4, 8, 85, true), 0.9, 0.9, 2.0},
        {"harsh", with(45, 0.6, 2.0, 0.6, 16, 60), 0.75, 0.75, 3.0},
        {"faint and small", faint(with(30, 0.6, 1.5, 0.5, 14, 70)), 0.6, 0.6, 3.0},
    };
    for (const Case& c : cases) {
        double precision = 0.0, recall = 0.0, error = 0.0;
        const int seeds = 4;
        for (int seed = 1; seed <= seeds; ++seed) {
            SceneSettings settings = c.scene;
            settings.seed = static_cast<std::uint64_t>(seed);
            const syntheticspots::Scene scene = syntheticspots::makeScene(settings);
            SpotDetector::Settings detector;
            if (settings.lightSpots)
                detector.polarity = SpotDetector::Polarity::Light;
            const auto proposals =
                SpotDetector::detect(scene.image, scene.left, scene.right, scene.bottom, detector);
            const syntheticspots::Quality q = syntheticspots::measure(scene, proposals);
            precision += q.precision / seeds;
            recall += q.recall / seeds;
            error += q.meanError / seeds;
        }
        std::cout << c.name << ": precision " << precision << ", recall " << recall
                  << ", mean centre error " << error << " px" << std::endl;
        EXPECT_GE(precision, c.precisionFloor) << c.name;
        EXPECT_GE(recall, c.recallFloor) << c.name;
        EXPECT_LE(error, c.meanErrorCeiling) << c.name;
    }
}

namespace {

using syntheticcoats::Coat;

// The settings the front ends use, with the flank's outline when the coat's triangle alone holds
// too few marks.
SpotDetector::Settings settingsFor(const syntheticcoats::Photo& photo, bool outline)
{
    SpotDetector::Settings settings;
    if (outline)
        for (const cv::Point2d& p : photo.outline)
            settings.outline.push_back({p.x, p.y});
    return settings;
}

std::vector<cv::Point2d> areaSearched(const syntheticcoats::Photo& photo, bool outline)
{
    return outline ? photo.outline : syntheticcoats::grownTriangle(photo, 0.10);
}

} // namespace

// Every kind of coat, photographed under moderate field conditions (perspective, turn, scale,
// shade, blur, noise, JPEG): the marks a person would click are proposed with a precision and
// recall of 0.9, and a flank holding 15 marks or more yields at least the 12 a sample needs.
TEST(SpotDetector, FindsTheMarksOfEveryCoat)
{
    const struct
    {
        Coat coat;
        bool outline;
    } rows[] = {
        {Coat::Spotted, false}, {Coat::Soft, false},   {Coat::Rosettes, false},
        {Coat::Blotches, false}, {Coat::Furry, false}, {Coat::Branch, false},
        {Coat::Sparse, true},
    };
    for (const auto& row : rows) {
        double precision = 0.0, recall = 0.0;
        const int seeds = 6;
        for (int seed = 1; seed <= seeds; ++seed) {
            const syntheticcoats::Photo photo = syntheticcoats::makeCoat(
                row.coat, static_cast<std::uint64_t>(seed),
                syntheticcoats::moderate(static_cast<std::uint64_t>(seed), -30.0 + 11.0 * seed,
                                         0.75 + 0.08 * seed));
            const SpotDetector::Result result = SpotDetector::propose(
                photo.image, photo.left, photo.right, photo.bottom, settingsFor(photo, row.outline));
            const syntheticcoats::Quality q =
                syntheticcoats::measure(photo, areaSearched(photo, row.outline), result.proposals);
            precision += q.precision / seeds;
            recall += q.recall / seeds;
            if (q.marks >= 15) {
                EXPECT_GE(q.proposals, SpotDetector::SpotsNeeded)
                    << syntheticcoats::name(row.coat) << ", seed " << seed;
                EXPECT_FALSE(result.tooFew) << syntheticcoats::name(row.coat) << ", seed " << seed;
            }
        }
        std::cout << syntheticcoats::name(row.coat) << ": precision " << precision << ", recall "
                  << recall << std::endl;
        EXPECT_GE(precision, 0.9) << syntheticcoats::name(row.coat);
        EXPECT_GE(recall, 0.9) << syntheticcoats::name(row.coat);
    }
}

// A sparse flank: its triangle alone holds fewer spots than a sample needs, and the result says
// so; outlined, the flank gives enough.
TEST(SpotDetector, SaysWhenTooFewAndOutlinedFlankGivesEnough)
{
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        const syntheticcoats::Photo photo =
            syntheticcoats::makeCoat(Coat::Sparse, seed, syntheticcoats::moderate(seed));
        const SpotDetector::Result triangle = SpotDetector::propose(
            photo.image, photo.left, photo.right, photo.bottom, settingsFor(photo, false));
        const SpotDetector::Result flank = SpotDetector::propose(
            photo.image, photo.left, photo.right, photo.bottom, settingsFor(photo, true));
        EXPECT_EQ(triangle.tooFew, triangle.proposals.size() < 12u) << seed;
        EXPECT_TRUE(triangle.tooFew) << seed << ": " << triangle.proposals.size();
        EXPECT_FALSE(flank.tooFew) << seed << ": " << flank.proposals.size();
        EXPECT_GT(flank.proposals.size(), triangle.proposals.size() + 12) << seed;
    }
}

// Two photographs of one animal from other angles, distances and light: the marks proposed in
// one are proposed in the other, so that two samples of it mark the same things.
TEST(SpotDetector, ProposesTheSameMarksFromViewToView)
{
    for (const Coat coat : {Coat::Spotted, Coat::Soft, Coat::Rosettes, Coat::Blotches,
                            Coat::Furry, Coat::Branch}) {
        double agreement = 0.0;
        const int animals = 3;
        for (int animal = 1; animal <= animals; ++animal) {
            const auto layout = static_cast<std::uint64_t>(animal);
            const syntheticcoats::Photo one = syntheticcoats::makeCoat(
                coat, layout, syntheticcoats::moderate(10 + layout, -20.0, 0.8));
            const syntheticcoats::Photo two = syntheticcoats::makeCoat(
                coat, layout, syntheticcoats::moderate(20 + layout, 25.0, 1.1));
            // Both views' proposals, back on the animal.
            auto onAnimal = [](const syntheticcoats::Photo& photo) {
                std::vector<cv::Point2d> points;
                for (const SpotDetector::Proposal& p :
                     SpotDetector::detect(photo.image, photo.left, photo.right, photo.bottom))
                    points.push_back(syntheticcoats::apply(photo.toPhoto.inv(), {p.x, p.y}));
                return points;
            };
            const std::vector<cv::Point2d> a = onAnimal(one), b = onAnimal(two);
            // The triangle both views search, on the animal, a little shrunk: near its edge a
            // mark may fall inside one view's area and outside the other's.
            const std::vector<cv::Point2d> both = {{180, 310}, {820, 310}, {500, 800}};
            int shared = 0, counted = 0;
            for (const cv::Point2d& p : a) {
                if (!syntheticcoats::detail::inside(both, p))
                    continue;
                ++counted;
                shared += std::any_of(b.begin(), b.end(), [&](const cv::Point2d& q) {
                    return std::hypot(p.x - q.x, p.y - q.y) < 0.5 * one.radius / 0.8;
                });
            }
            ASSERT_GT(counted, 0) << syntheticcoats::name(coat);
            agreement += static_cast<double>(shared) / counted / animals;
        }
        std::cout << syntheticcoats::name(coat) << ": " << agreement
                  << " of the proposals found again" << std::endl;
        EXPECT_GE(agreement, 0.85) << syntheticcoats::name(coat);
    }
}

// Fewer and surer, or more: the sensitivity moves the floor both ways.
TEST(SpotDetector, SensitivityGivesFewerOrMore)
{
    const syntheticcoats::Photo photo =
        syntheticcoats::makeCoat(Coat::Soft, 3, syntheticcoats::moderate(3));
    std::vector<std::size_t> counts;
    for (const double sensitivity : {0.0, 0.5, 1.0}) {
        SpotDetector::Settings settings;
        settings.sensitivity = sensitivity;
        counts.push_back(
            SpotDetector::detect(photo.image, photo.left, photo.right, photo.bottom, settings)
                .size());
    }
    EXPECT_LT(counts[0], counts[1]);
    EXPECT_LT(counts[1], counts[2]);
}

// Nothing is proposed without a triangle to look in.
TEST(SpotDetector, ProposesNothingWithoutUsableReferences)
{
    const syntheticspots::Scene scene = syntheticspots::makeScene(SceneSettings());
    const Point2D unset;
    const struct
    {
        const char* name;
        Point2D left, right, bottom;
    } rows[] = {
        {"a reference unset", scene.left, unset, scene.bottom},
        {"collinear", {100, 100}, {500, 100}, {900, 100}},
        {"out of the photograph", {5000, 5000}, {6000, 5000}, {5500, 6000}},
        {"too small", {100, 100}, {104, 100}, {102, 104}},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(SpotDetector::detect(scene.image, row.left, row.right, row.bottom).empty())
            << row.name;
    EXPECT_TRUE(SpotDetector::detect(cv::Mat(), scene.left, scene.right, scene.bottom).empty());
}

namespace {

// A sample as a user would click it: references and spots to the nearest pixel, each off by a
// pixel and a half or so.
FingerPrint clicked(const syntheticspots::Scene& scene, const std::vector<cv::Point2d>& spots,
                    std::mt19937& random, const std::string& name)
{
    std::normal_distribution<double> hand(0.0, 1.5);
    auto click = [&](double x, double y) {
        return Point2D{std::round(x + hand(random)), std::round(y + hand(random))};
    };
    FingerPrint fp;
    fp.setName(name);
    fp.ref1 = click(scene.left.x, scene.left.y);
    fp.ref2 = click(scene.right.x, scene.right.y);
    fp.ref3 = click(scene.bottom.x, scene.bottom.y);
    for (const cv::Point2d& p : spots)
        fp.orig.push_back(click(p.x, p.y));
    fp.fpp = fp.orig;
    fp.npoints = static_cast<std::int32_t>(fp.orig.size());
    return fp;
}

} // namespace

// Re-sightings annotated with nothing but the accepted proposals find their individual first as
// often as the same photographs clicked by hand: the repository holds one clicked photograph of
// each of 15 individuals; each is photographed again from another angle, in other light.
TEST(SpotDetector, AcceptedProposalsIdentifyAsWellAsClicks)
{
    testutils::TempFolder repository;
    std::mt19937 random(7);
    const int individuals = 15;
    StringList samples;
    std::vector<syntheticspots::Scene> again;
    for (int i = 0; i < individuals; ++i) {
        SceneSettings first = with(0, 1.0, 0.8, 0.2, 5, 90);
        first.layoutSeed = 100 + static_cast<std::uint64_t>(i);
        first.seed = 1000 + static_cast<std::uint64_t>(i);
        const syntheticspots::Scene filed = syntheticspots::makeScene(first);
        const std::string folder = repository.path() + "/I" + std::to_string(i) + "/";
        std::filesystem::create_directories(folder);
        testutils::StreamCapture quiet;
        ASSERT_EQ(clicked(filed, filed.spots, random, "S" + std::to_string(i)).SaveToFile(folder),
                  1);
        samples.append(folder + "S" + std::to_string(i) + ".fgp");

        SceneSettings second =
            with(-25.0 + 50.0 * i / individuals, 0.8 + 0.03 * i, 1.0, 0.4, 8, 85);
        second.layoutSeed = first.layoutSeed;
        second.seed = 2000 + static_cast<std::uint64_t>(i);
        again.push_back(syntheticspots::makeScene(second));
    }
    Compare compare;
    {
        testutils::StreamCapture quiet;
        ASSERT_TRUE(compare.init(samples));
    }
    auto firstIs = [&](const FingerPrint& query, int individual) {
        std::vector<FingerPrint*> best(10, nullptr);
        compare.compareAll(query, best.data(), 10, true);
        return best[0] != nullptr && best[0]->id == individual;
    };
    int byHand = 0, byProposals = 0;
    for (int i = 0; i < individuals; ++i) {
        const syntheticspots::Scene& scene = again[static_cast<std::size_t>(i)];
        byHand += firstIs(clicked(scene, scene.spots, random, "hand"), i);
        std::vector<cv::Point2d> accepted;
        for (const SpotDetector::Proposal& p :
             SpotDetector::detect(scene.image, scene.left, scene.right, scene.bottom))
            accepted.emplace_back(p.x, p.y);
        // The user clicks the references; the spots are the proposals, to the nearest pixel.
        FingerPrint proposed = clicked(scene, {}, random, "proposed");
        for (const cv::Point2d& p : accepted)
            proposed.orig.push_back({std::round(p.x), std::round(p.y)});
        proposed.fpp = proposed.orig;
        proposed.npoints = static_cast<std::int32_t>(proposed.orig.size());
        byProposals += firstIs(proposed, i);
    }
    std::cout << "rank 1: clicked by hand " << byHand << " of " << individuals
              << ", accepted proposals " << byProposals << " of " << individuals << std::endl;
    EXPECT_GE(byProposals, byHand);
    EXPECT_GE(byHand, individuals - 1);
}
