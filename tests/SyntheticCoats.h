#pragma once
// Generated photographs of the coats the spot detector meets, with the centres a person would
// click: solid spots, soft elongated low-contrast spots, rosettes (clicked at their centre),
// large blotches between pale borders, spots under a strong fur texture, spots behind a straight
// branch, and a sparse flank whose triangle of references holds too few spots. Each is then seen
// as a camera in the field would: in perspective, turned, scaled, shaded, blurred, noisy and
// saved as JPEG. Two coats of one layout seed are two photographs of one animal.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "SyntheticSpots.h"
#include "spot/Point2D.h"

namespace syntheticcoats {

enum class Coat
{
    Spotted,  // solid round spots, high contrast
    Soft,     // soft, elongated, low-contrast spots
    Rosettes, // broken rings about a slightly darker centre
    Blotches, // large dark patches between pale borders
    Furry,    // spots under a strong, streaked fur texture
    Branch,   // spots with a thin straight branch in front
    Sparse,   // few spots over a long flank: the triangle alone holds too few
};

inline const char* name(Coat coat)
{
    switch (coat) {
    case Coat::Spotted: return "spotted";
    case Coat::Soft: return "soft elongated";
    case Coat::Rosettes: return "rosettes";
    case Coat::Blotches: return "blotches";
    case Coat::Furry: return "furry";
    case Coat::Branch: return "branch";
    case Coat::Sparse: return "sparse flank";
    }
    return "";
}

struct View
{
    double angle = 0.0;       // degrees
    double scale = 1.0;       // of the whole photograph
    double perspective = 0.0; // corners moved by up to this share of the size
    double blur = 0.0;        // Gaussian sigma, pixels of the result
    double shade = 0.0;       // 0: even light; 0.6: one side lit at 40 % of the other
    double noise = 0.0;       // Gaussian, grey levels
    int jpegQuality = 0;      // 0: no JPEG round trip
    std::uint64_t seed = 1;   // the camera's randomness (noise, perspective)
};

// Moderate field conditions, as the detector must cope with them well.
inline View moderate(std::uint64_t seed, double angle = 15.0, double scale = 0.9)
{
    View v;
    v.angle = angle;
    v.scale = scale;
    v.perspective = 0.06;
    v.blur = 1.0;
    v.shade = 0.4;
    v.noise = 7.0;
    v.jpegQuality = 85;
    v.seed = seed;
    return v;
}

struct Photo
{
    cv::Mat image; // 8-bit BGR
    Point2D left, right, bottom;
    std::vector<cv::Point2d> marks;   // every mark's centre, pixels of image
    std::vector<cv::Point2d> outline; // the flank, pixels of image
    double radius = 0.0;              // a mark's typical radius, pixels of image
    cv::Matx33d toPhoto;              // canvas to image
};

namespace detail {

constexpr int Size = 1000;

inline std::vector<cv::Point2d> flank(Coat coat)
{
    if (coat == Coat::Sparse)
        return {{30, 230}, {970, 230}, {970, 930}, {30, 930}};
    return {{60, 200}, {940, 200}, {940, 920}, {60, 920}};
}

inline bool inside(const std::vector<cv::Point2d>& polygon, const cv::Point2d& p)
{
    std::vector<cv::Point2f> f;
    for (const cv::Point2d& q : polygon)
        f.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
    return cv::pointPolygonTest(f, cv::Point2f(static_cast<float>(p.x), static_cast<float>(p.y)),
                                false) >= 0;
}

// Centres at least `apart` from each other, inside the polygon shrunk by `border`.
inline std::vector<cv::Point2d> scatter(cv::RNG& rng, const std::vector<cv::Point2d>& polygon,
                                        double apart, double border)
{
    std::vector<cv::Point2f> corners;
    for (const cv::Point2d& p : polygon)
        corners.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
    const cv::Rect2d box = cv::boundingRect(corners);
    std::vector<cv::Point2d> centres;
    for (int attempt = 0; attempt < 30000; ++attempt) {
        const cv::Point2d p(rng.uniform(box.x + border, box.x + box.width - border),
                            rng.uniform(box.y + border, box.y + box.height - border));
        if (!inside(polygon, p))
            continue;
        const bool crowded = std::any_of(centres.begin(), centres.end(), [&](const cv::Point2d& q) {
            return std::hypot(p.x - q.x, p.y - q.y) < apart;
        });
        if (!crowded)
            centres.push_back(p);
    }
    return centres;
}

inline void blob(cv::Mat& canvas, const cv::Point2d& c, double a, double b, double angle,
                 double tone)
{
    cv::ellipse(canvas,
                cv::Point(static_cast<int>(std::lround(c.x * 16)),
                          static_cast<int>(std::lround(c.y * 16))),
                cv::Size(static_cast<int>(std::lround(a * 16)), static_cast<int>(std::lround(b * 16))),
                angle, 0, 360, cv::Scalar(tone), cv::FILLED, cv::LINE_AA, 4);
}

} // namespace detail

inline cv::Point2d apply(const cv::Matx33d& h, const cv::Point2d& p)
{
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1.0);
    return {q[0] / q[2], q[1] / q[2]};
}

// layoutSeed: the animal (where its marks are and their shapes).
inline Photo makeCoat(Coat coat, std::uint64_t layoutSeed, const View& view)
{
    using namespace detail;
    cv::RNG animal(layoutSeed * 7919u + static_cast<std::uint64_t>(coat) + 1);
    cv::RNG camera(view.seed * 104729u + 17);
    const cv::Point2d refs[3] = {{150.0, 300.0}, {850.0, 300.0}, {500.0, 850.0}};
    const std::vector<cv::Point2d> body = flank(coat);
    const double coatTone = 170.0;

    // Coat grain over slow changes of tone; the furry coat has long streaks of hair on top.
    cv::Mat fine(Size, Size, CV_32F), coarse(Size / 25, Size / 25, CV_32F);
    animal.fill(fine, cv::RNG::NORMAL, 0.0, 18.0);
    cv::GaussianBlur(fine, fine, cv::Size(), 1.5);
    animal.fill(coarse, cv::RNG::NORMAL, 0.0, 10.0);
    cv::resize(coarse, coarse, fine.size(), 0, 0, cv::INTER_CUBIC);
    cv::Mat canvas = fine + coarse + coatTone;
    if (coat == Coat::Furry) {
        cv::Mat hair(Size, Size, CV_32F);
        animal.fill(hair, cv::RNG::NORMAL, 0.0, 60.0);
        cv::Mat streak = cv::Mat::zeros(15, 15, CV_32F);
        cv::line(streak, {2, 4}, {12, 10}, cv::Scalar(1.0), 1, cv::LINE_AA);
        streak /= cv::sum(streak)[0];
        cv::filter2D(hair, hair, -1, streak);
        canvas += hair * 2.2;
        // Tufts: small dark and light flecks, as fur catches the light.
        for (int k = 0; k < 2500; ++k)
            detail::blob(canvas, {animal.uniform(0.0, 1000.0), animal.uniform(0.0, 1000.0)},
                         animal.uniform(3.0, 7.0), animal.uniform(1.5, 3.0),
                         animal.uniform(20.0, 50.0), coatTone + animal.uniform(-80.0, 40.0));
    }

    std::vector<cv::Point2d> marks;
    double radius = 14.0;
    switch (coat) {
    case Coat::Spotted:
    case Coat::Furry:
    case Coat::Branch:
    case Coat::Sparse: {
        radius = 14.0;
        const double contrast = coat == Coat::Furry ? 60.0 : 110.0;
        marks = scatter(animal, body, coat == Coat::Sparse ? 9.0 * radius : 3.2 * radius, radius);
        for (const cv::Point2d& c : marks) {
            const double r = radius * animal.uniform(0.8, 1.2);
            blob(canvas, c, r, r * animal.uniform(0.75, 1.0), animal.uniform(0.0, 180.0),
                 coatTone - contrast + animal.uniform(-12.0, 12.0));
        }
        break;
    }
    case Coat::Soft: {
        radius = 16.0;
        marks = scatter(animal, body, 3.6 * radius, radius);
        cv::Mat soft = cv::Mat::zeros(canvas.size(), CV_32F);
        for (const cv::Point2d& c : marks) {
            const double r = radius * animal.uniform(0.8, 1.25);
            blob(soft, c, r, r * animal.uniform(0.45, 0.65), animal.uniform(-30.0, 30.0),
                 animal.uniform(40.0, 55.0));
        }
        cv::GaussianBlur(soft, soft, cv::Size(), 4.0);
        canvas -= soft;
        break;
    }
    case Coat::Rosettes: {
        radius = 22.0;
        marks = scatter(animal, body, 3.0 * radius, radius);
        for (const cv::Point2d& c : marks) {
            const double ring = radius * animal.uniform(0.75, 0.95);
            blob(canvas, c, ring * 0.8, ring * 0.7, animal.uniform(0.0, 180.0), coatTone - 30.0);
            const int pieces = animal.uniform(4, 7);
            const double start = animal.uniform(0.0, 6.3);
            for (int k = 0; k < pieces; ++k) {
                const double a = start + 6.283 * k / pieces + animal.uniform(-0.2, 0.2);
                blob(canvas, {c.x + ring * std::cos(a), c.y + ring * std::sin(a)},
                     animal.uniform(5.0, 8.0), animal.uniform(3.5, 5.5), a * 57.3 + 90.0,
                     coatTone - 115.0 + animal.uniform(-10.0, 10.0));
            }
        }
        break;
    }
    case Coat::Blotches: {
        // Patches are the cells about seeds on a jittered grid; the borders are where two cells
        // meet. Each patch is clicked at the centre of its dark part.
        const double pitch = 100.0;
        radius = 0.42 * pitch;
        cv::Mat seeds(Size, Size, CV_8U, cv::Scalar(255));
        std::vector<cv::Point2d> centres;
        for (double y = -pitch / 2; y < Size + pitch; y += pitch)
            for (double x = -pitch / 2 + (std::lround(y / pitch) % 2) * pitch / 2;
                 x < Size + pitch; x += pitch) {
                const cv::Point p(static_cast<int>(x + animal.uniform(-0.3, 0.3) * pitch),
                                  static_cast<int>(y + animal.uniform(-0.3, 0.3) * pitch));
                if (p.inside(cv::Rect(0, 0, Size, Size)))
                    seeds.at<unsigned char>(p) = 0;
            }
        cv::Mat distance, labels;
        cv::distanceTransform(seeds, distance, labels, cv::DIST_L2, 5, cv::DIST_LABEL_PIXEL);
        cv::Mat cells, grown, shrunk;
        labels.convertTo(cells, CV_32F);
        cv::dilate(cells, grown, cv::Mat());
        cv::erode(cells, shrunk, cv::Mat());
        cv::Mat border = grown != shrunk;
        cv::dilate(border, border, cv::getStructuringElement(cv::MORPH_ELLIPSE, {11, 11}));
        double most = 0.0;
        cv::minMaxLoc(labels, nullptr, &most);
        std::vector<cv::Point2d> sum(static_cast<std::size_t>(most) + 1);
        std::vector<int> count(sum.size(), 0);
        std::vector<float> tone(sum.size());
        for (float& t : tone)
            t = static_cast<float>(coatTone - animal.uniform(75.0, 100.0));
        for (int y = 0; y < Size; ++y)
            for (int x = 0; x < Size; ++x) {
                const int label = labels.at<int>(y, x);
                if (border.at<unsigned char>(y, x)) {
                    canvas.at<float>(y, x) += 35.0f;
                    continue;
                }
                canvas.at<float>(y, x) = tone[label] + fine.at<float>(y, x) * 0.8f;
                sum[label] += cv::Point2d(x, y);
                ++count[label];
            }
        for (std::size_t k = 0; k < sum.size(); ++k) {
            if (count[k] < 0.3 * pitch * pitch)
                continue;
            const cv::Point2d c = sum[k] / count[k];
            // Patches cut by the frame have no centre a person would click.
            if (c.x > pitch && c.y > pitch && c.x < Size - pitch && c.y < Size - pitch)
                marks.push_back(c);
        }
        break;
    }
    }

    if (coat == Coat::Branch) {
        // A thin dark branch straight across the flank, with a lighter edge where the sun is.
        const double y0 = animal.uniform(380.0, 480.0), y1 = animal.uniform(520.0, 720.0);
        cv::line(canvas, cv::Point(0, static_cast<int>(y0)), cv::Point(Size, static_cast<int>(y1)),
                 cv::Scalar(coatTone - 130.0), 9, cv::LINE_AA);
        cv::line(canvas, cv::Point(0, static_cast<int>(y0) - 6),
                 cv::Point(Size, static_cast<int>(y1) - 6), cv::Scalar(coatTone + 40.0), 3,
                 cv::LINE_AA);
    }

    // Away from the animal: a plain, darker background.
    {
        cv::Mat mask(canvas.size(), CV_8U, cv::Scalar(0));
        std::vector<cv::Point> poly;
        for (const cv::Point2d& p : body)
            poly.emplace_back(static_cast<int>(p.x), static_cast<int>(p.y));
        cv::fillConvexPoly(mask, poly, cv::Scalar(255));
        cv::Mat background = coarse * 2.0 + 95.0;
        background.copyTo(canvas, mask == 0);
        if (coat == Coat::Blotches || coat == Coat::Sparse || coat == Coat::Spotted) {
            // the marks that lie off the animal are not on the photograph
        }
        std::vector<cv::Point2d> kept;
        for (const cv::Point2d& m : marks)
            if (inside(body, m))
                kept.push_back(m);
        marks = kept;
    }
    cv::GaussianBlur(canvas, canvas, cv::Size(), 0.8);

    // The camera: turned and scaled about the centre, then seen in perspective, into a frame
    // that holds it all.
    const cv::Matx23d turn = cv::getRotationMatrix2D(cv::Point2f(Size / 2.0f, Size / 2.0f),
                                                     view.angle, view.scale);
    cv::Matx33d h(turn(0, 0), turn(0, 1), turn(0, 2), turn(1, 0), turn(1, 1), turn(1, 2), 0, 0, 1);
    if (view.perspective > 0.0) {
        const cv::Point2f from[4] = {{0, 0}, {Size, 0}, {Size, Size}, {0, Size}};
        cv::Point2f to[4];
        for (int k = 0; k < 4; ++k)
            to[k] = from[k] + cv::Point2f(static_cast<float>(camera.uniform(-1.0, 1.0) *
                                                             view.perspective * Size),
                                          static_cast<float>(camera.uniform(-1.0, 1.0) *
                                                             view.perspective * Size));
        h = h * cv::Matx33d(cv::getPerspectiveTransform(from, to));
    }
    std::vector<cv::Point2d> corners;
    for (const cv::Point2d& p : std::vector<cv::Point2d>{{0, 0}, {Size, 0}, {Size, Size}, {0, Size}})
        corners.push_back(apply(h, p));
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    for (const cv::Point2d& p : corners) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    h = cv::Matx33d(1, 0, -x0, 0, 1, -y0, 0, 0, 1) * h;
    cv::Mat seen;
    cv::warpPerspective(canvas, seen,
                        cv::Mat(h), cv::Size(static_cast<int>(std::ceil(x1 - x0)),
                                              static_cast<int>(std::ceil(y1 - y0))),
                        cv::INTER_LINEAR, cv::BORDER_REFLECT);

    Photo photo;
    photo.image =
        syntheticspots::photographed(seen, view.blur, view.shade, view.noise, view.jpegQuality,
                                     camera);
    const cv::Point2d l = apply(h, refs[0]), r = apply(h, refs[1]), b = apply(h, refs[2]);
    photo.left = {l.x, l.y};
    photo.right = {r.x, r.y};
    photo.bottom = {b.x, b.y};
    for (const cv::Point2d& m : marks)
        photo.marks.push_back(apply(h, m));
    for (const cv::Point2d& p : body)
        photo.outline.push_back(apply(h, p));
    photo.radius = radius * view.scale;
    photo.toPhoto = h;
    return photo;
}

// The triangle of the references grown about its centre by `margin` of its size: where
// proposals are sought without an outline.
inline std::vector<cv::Point2d> grownTriangle(const Photo& photo, double margin)
{
    const double cx = (photo.left.x + photo.right.x + photo.bottom.x) / 3.0;
    const double cy = (photo.left.y + photo.right.y + photo.bottom.y) / 3.0;
    std::vector<cv::Point2d> t;
    for (const Point2D& p : {photo.left, photo.right, photo.bottom})
        t.emplace_back(cx + (1.0 + margin) * (p.x - cx), cy + (1.0 + margin) * (p.y - cy));
    return t;
}

struct Quality
{
    double precision = 0.0;
    double recall = 0.0;
    int proposals = 0;
    int marks = 0; // inside the area searched
};

// A mark is found by the nearest free proposal within 0.6 of its radius. Recall counts the marks
// inside the area searched; a proposal is right when it finds any mark, inside or just outside.
template <typename Proposals>
Quality measure(const Photo& photo, const std::vector<cv::Point2d>& area,
                const Proposals& proposals)
{
    const double tolerance = std::max(3.0, 0.6 * photo.radius);
    std::vector<bool> used(proposals.size(), false);
    int found = 0, right = 0, wanted = 0;
    for (const cv::Point2d& mark : photo.marks) {
        const bool counted = detail::inside(area, mark);
        wanted += counted;
        int nearest = -1;
        double best = tolerance;
        for (std::size_t k = 0; k < proposals.size(); ++k) {
            const double e = std::hypot(proposals[k].x - mark.x, proposals[k].y - mark.y);
            if (!used[k] && e <= best) {
                best = e;
                nearest = static_cast<int>(k);
            }
        }
        if (nearest >= 0) {
            used[static_cast<std::size_t>(nearest)] = true;
            ++right;
            found += counted;
        }
    }
    Quality q;
    q.proposals = static_cast<int>(proposals.size());
    q.marks = wanted;
    q.precision = proposals.empty() ? 0.0 : double(right) / proposals.size();
    q.recall = wanted == 0 ? 0.0 : double(found) / wanted;
    return q;
}

} // namespace syntheticcoats
