#pragma once
// Generated photographs of spot patterns with known spot centres, for measuring the spot
// detector: spots drawn on a furry texture inside the triangle of three references, then turned,
// scaled, blurred, shaded unevenly, made noisy and saved as JPEG, as a camera in the field would.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "spot/Point2D.h"

namespace syntheticspots {

struct SceneSettings
{
    double angle = 0.0;  // degrees
    double scale = 1.0;  // of the whole photograph
    double blur = 0.0;   // Gaussian sigma, pixels of the result
    double shade = 0.0;  // 0: even light; 0.6: one side lit at 40 % of the other
    double noise = 0.0;  // Gaussian, grey levels
    int jpegQuality = 0; // 0: no JPEG round trip
    int spots = 30;
    double radius = 14.0;  // mean spot radius before scaling
    double contrast = 110; // grey levels between coat and spot
    bool lightSpots = false;
    std::uint64_t seed = 1;
    // The animal: where its spots are and their shapes. 0: taken from seed. Two scenes of one
    // layout are two photographs of one individual.
    std::uint64_t layoutSeed = 0;
};

struct Scene
{
    cv::Mat image; // 8-bit BGR
    Point2D left, right, bottom;
    std::vector<cv::Point2d> spots; // centres, pixels of image
    double radius = 0.0;            // mean spot radius, pixels of image
};

// What a camera in the field does to a grey picture of a coat (float, 0–255): blur, light falling
// off across the frame with a soft dark patch as under leaves, sensor noise drawn from rng, then
// 8 bits in colour and, with a quality, a JPEG's loss.
inline cv::Mat photographed(cv::Mat grey, double blur, double shade, double noise,
                            int jpegQuality, cv::RNG& rng)
{
    if (blur > 0.0)
        cv::GaussianBlur(grey, grey, cv::Size(), blur);
    if (shade > 0.0) {
        cv::Mat light(grey.size(), CV_32F);
        for (int y = 0; y < light.rows; ++y)
            for (int x = 0; x < light.cols; ++x) {
                const double across = static_cast<double>(x + y) / (light.cols + light.rows);
                const double patch = std::exp(
                    -(std::pow(x - 0.3 * light.cols, 2) + std::pow(y - 0.6 * light.rows, 2)) /
                    (2.0 * std::pow(0.15 * light.cols, 2)));
                light.at<float>(y, x) =
                    static_cast<float>(1.0 - shade * (0.7 * across + 0.3 * patch));
            }
        grey = grey.mul(light);
    }
    if (noise > 0.0) {
        cv::Mat grain(grey.size(), CV_32F);
        rng.fill(grain, cv::RNG::NORMAL, 0.0, noise);
        grey += grain;
    }
    cv::Mat grey8;
    grey.convertTo(grey8, CV_8U);
    cv::Mat image;
    cv::cvtColor(grey8, image, cv::COLOR_GRAY2BGR);
    if (jpegQuality > 0) {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", image, bytes, {cv::IMWRITE_JPEG_QUALITY, jpegQuality});
        image = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    return image;
}

inline Scene makeScene(const SceneSettings& s)
{
    cv::RNG rng(s.seed);
    const int size = 1000;
    const Point2D refs[3] = {{150.0, 300.0}, {850.0, 300.0}, {500.0, 850.0}};
    const double coat = s.lightSpots ? 90.0 : 175.0;
    const double spot = s.lightSpots ? coat + s.contrast : coat - s.contrast;

    // A coat: fine grain over slow changes of tone.
    cv::Mat fine(size, size, CV_32F), coarse(size / 25, size / 25, CV_32F);
    rng.fill(fine, cv::RNG::NORMAL, 0.0, 22.0);
    cv::GaussianBlur(fine, fine, cv::Size(), 1.5);
    rng.fill(coarse, cv::RNG::NORMAL, 0.0, 12.0);
    cv::resize(coarse, coarse, fine.size(), 0, 0, cv::INTER_CUBIC);
    cv::Mat canvas = fine + coarse + coat;

    // Spots apart from each other, inside the triangle shrunk a little about its centre.
    cv::RNG animal(s.layoutSeed != 0 ? s.layoutSeed : s.seed + 0x9e3779b9u);
    const double cx = (refs[0].x + refs[1].x + refs[2].x) / 3.0;
    const double cy = (refs[0].y + refs[1].y + refs[2].y) / 3.0;
    std::vector<cv::Point2d> centres;
    for (int attempt = 0; static_cast<int>(centres.size()) < s.spots && attempt < 20000;
         ++attempt) {
        double a = animal.uniform(0.0, 1.0), b = animal.uniform(0.0, 1.0);
        if (a + b > 1.0) {
            a = 1.0 - a;
            b = 1.0 - b;
        }
        const double x = refs[0].x + a * (refs[1].x - refs[0].x) + b * (refs[2].x - refs[0].x);
        const double y = refs[0].y + a * (refs[1].y - refs[0].y) + b * (refs[2].y - refs[0].y);
        const cv::Point2d p(cx + 0.88 * (x - cx), cy + 0.88 * (y - cy));
        const bool crowded = std::any_of(centres.begin(), centres.end(), [&](const cv::Point2d& q) {
            return std::hypot(p.x - q.x, p.y - q.y) < 3.2 * s.radius;
        });
        if (!crowded)
            centres.push_back(p);
    }
    for (const cv::Point2d& c : centres) {
        const double r = s.radius * animal.uniform(0.8, 1.2);
        const cv::Size axes(static_cast<int>(std::lround(r * 16)),
                            static_cast<int>(std::lround(r * animal.uniform(0.75, 1.0) * 16)));
        cv::ellipse(canvas,
                    cv::Point(static_cast<int>(std::lround(c.x * 16)),
                              static_cast<int>(std::lround(c.y * 16))),
                    axes, animal.uniform(0.0, 180.0), 0, 360,
                    cv::Scalar(spot + animal.uniform(-12, 12)), cv::FILLED, cv::LINE_AA, 4);
    }
    cv::GaussianBlur(canvas, canvas, cv::Size(), 0.8);

    // Turned and scaled about the centre, into a frame that holds it all.
    cv::Mat turn = cv::getRotationMatrix2D(cv::Point2f(size / 2.0f, size / 2.0f), s.angle, s.scale);
    const double c = std::fabs(std::cos(s.angle * CV_PI / 180.0)) * s.scale;
    const double d = std::fabs(std::sin(s.angle * CV_PI / 180.0)) * s.scale;
    const int out = static_cast<int>(std::ceil(size * (c + d)));
    turn.at<double>(0, 2) += (out - size) / 2.0;
    turn.at<double>(1, 2) += (out - size) / 2.0;
    cv::Mat turned;
    cv::warpAffine(canvas, turned, turn, cv::Size(out, out), cv::INTER_LINEAR, cv::BORDER_REFLECT);
    auto map = [&](double x, double y) {
        return cv::Point2d(
            turn.at<double>(0, 0) * x + turn.at<double>(0, 1) * y + turn.at<double>(0, 2),
            turn.at<double>(1, 0) * x + turn.at<double>(1, 1) * y + turn.at<double>(1, 2));
    };

    Scene scene;
    scene.image = photographed(turned, s.blur, s.shade, s.noise, s.jpegQuality, rng);
    const cv::Point2d l = map(refs[0].x, refs[0].y), r = map(refs[1].x, refs[1].y),
                      b = map(refs[2].x, refs[2].y);
    scene.left = {l.x, l.y};
    scene.right = {r.x, r.y};
    scene.bottom = {b.x, b.y};
    for (const cv::Point2d& p : centres)
        scene.spots.push_back(map(p.x, p.y));
    scene.radius = s.radius * s.scale;
    return scene;
}

struct Quality
{
    double precision = 0.0;
    double recall = 0.0;
    double meanError = 0.0; // pixels, over the spots found
    double maxError = 0.0;
};

// Each spot is found by the nearest proposal within half its radius that no closer spot took.
template <typename Proposals> Quality measure(const Scene& scene, const Proposals& proposals)
{
    const double tolerance = std::max(3.0, 0.6 * scene.radius);
    std::vector<bool> used(proposals.size(), false);
    int found = 0;
    double errors = 0.0, worst = 0.0;
    for (const cv::Point2d& spot : scene.spots) {
        int nearest = -1;
        double best = tolerance;
        for (std::size_t k = 0; k < proposals.size(); ++k) {
            const double e = std::hypot(proposals[k].x - spot.x, proposals[k].y - spot.y);
            if (!used[k] && e <= best) {
                best = e;
                nearest = static_cast<int>(k);
            }
        }
        if (nearest >= 0) {
            used[static_cast<std::size_t>(nearest)] = true;
            ++found;
            errors += best;
            worst = std::max(worst, best);
        }
    }
    Quality q;
    q.precision = proposals.empty() ? 0.0 : double(found) / proposals.size();
    q.recall = scene.spots.empty() ? 0.0 : double(found) / scene.spots.size();
    q.meanError = found > 0 ? errors / found : 0.0;
    q.maxError = worst;
    return q;
}

} // namespace syntheticspots
