#include "spot/SpotDetector.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace {

// The smallest radius looked for is this many pixels at the working scale: enough for the
// smallest blob filter to see it, small enough to keep the work bounded.
constexpr double WorkingMinRadius = 2.0;
// Scales per doubling of the radius.
constexpr double ScalesPerOctave = 4.0;
// A blob's curvatures along and across: beyond this ratio it is a line or an edge, not a mark.
constexpr double MostElongation = 8.0;
// A larger answer around smaller ones is the whole mark (a rosette about its ring, a patch about
// its corners) when it reaches this share of their strength; it covers what lies within this
// many of its radii.
constexpr double WholeOverParts = 0.3;
constexpr double WholeReach = 1.6;
// Texture: answers weaker than this share of the clear marks' (the strength of the
// ClearMarks-th strongest), at the middle sensitivity.
constexpr double RelativeFloor = 0.3;
constexpr std::size_t ClearMarks = 8;
// Marks are kept within this factor of the typical mark's radius, either way.
constexpr double SizeSpread = 1.8;
// A mark's region is sought when its centre is darker than its surroundings by this share of
// their spread...
constexpr double RegionContrast = 0.3;
// ... within this many of its radii.
constexpr double MarkReach = 5.0;
// Gaps between marks of the other polarity: an answer is dropped when, within this many of its
// radii, an answer of the other sign is stronger than it by this factor.
constexpr double Surround = 2.5;
constexpr double OtherKindOver = 1.9;

double distance(const Point2D& a, const Point2D& b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

struct Candidate
{
    cv::Point2d at; // working pixels
    double radius;  // working pixels
    double strength;
    int scale; // the answer's index among the scales
};

} // namespace

std::vector<SpotDetector::Proposal> SpotDetector::detect(const cv::Mat& photo, const Point2D& left,
                                                         const Point2D& right,
                                                         const Point2D& bottom)
{
    return propose(photo, left, right, bottom, Settings()).proposals;
}

std::vector<SpotDetector::Proposal> SpotDetector::detect(const cv::Mat& photo, const Point2D& left,
                                                         const Point2D& right,
                                                         const Point2D& bottom,
                                                         const Settings& settings)
{
    return propose(photo, left, right, bottom, settings).proposals;
}

SpotDetector::Result SpotDetector::propose(const cv::Mat& photo, const Point2D& left,
                                           const Point2D& right, const Point2D& bottom,
                                           const Settings& settings)
{
    Result result;
    if (photo.empty() || photo.depth() != CV_8U || left.isUnset() || right.isUnset() ||
        bottom.isUnset())
        return result;
    const Point2D refs[3] = {left, right, bottom};
    const double side =
        (distance(left, right) + distance(right, bottom) + distance(bottom, left)) / 3.0;
    const double area = std::fabs((right.x - left.x) * (bottom.y - left.y) -
                                  (right.y - left.y) * (bottom.x - left.x)) /
                        2.0;
    if (!(side > 10.0) || !(area > 0.01 * side * side))
        return result;

    // The areas searched: the grown triangle, and the flank's outline when there is one.
    const double cx = (left.x + right.x + bottom.x) / 3.0;
    const double cy = (left.y + right.y + bottom.y) / 3.0;
    const double grow = 1.0 + std::max(settings.margin, 0.0);
    std::vector<std::vector<cv::Point2f>> areas(1);
    for (const Point2D& p : refs)
        areas[0].emplace_back(static_cast<float>(cx + grow * (p.x - cx)),
                              static_cast<float>(cy + grow * (p.y - cy)));
    if (settings.outline.size() >= 3) {
        std::vector<cv::Point2f> outline;
        for (const Point2D& p : settings.outline)
            if (!p.isUnset() && std::isfinite(p.x) && std::isfinite(p.y))
                outline.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        if (outline.size() >= 3)
            areas.push_back(outline);
    }
    const double minRadius = settings.minRadius * side;
    const double maxRadius = std::max(settings.maxRadius * side, minRadius * 1.5);
    cv::Rect bounds = cv::boundingRect(areas[0]);
    for (const auto& a : areas)
        bounds |= cv::boundingRect(a);
    const int pad = static_cast<int>(std::ceil(3.0 * maxRadius));
    const cv::Rect region =
        cv::Rect(bounds.x - pad, bounds.y - pad, bounds.width + 2 * pad, bounds.height + 2 * pad) &
        cv::Rect(0, 0, photo.cols, photo.rows);
    if (region.width < 8 || region.height < 8)
        return result;

    // Reduced first, then grey: the colour conversion runs on the few pixels that are left.
    const double scale = std::min(1.0, WorkingMinRadius / minRadius);
    cv::Mat reduced;
    cv::resize(photo(region), reduced, cv::Size(), scale, scale, cv::INTER_AREA);
    cv::Mat grey;
    if (reduced.channels() == 3)
        cv::cvtColor(reduced, grey, cv::COLOR_BGR2GRAY);
    else if (reduced.channels() == 4)
        cv::cvtColor(reduced, grey, cv::COLOR_BGRA2GRAY);
    else
        grey = reduced;
    cv::Mat image;
    grey.convertTo(image, CV_32F);
    if (settings.polarity == Polarity::Light)
        image = 255.0f - image;

    // Local contrast: each pixel against the mean and spread of its surroundings, wide enough
    // to hold a few of the largest spots, so that shade and glare count for nothing.
    const double window = 4.0 * maxRadius * scale;
    cv::Mat mean, meanSquare;
    cv::GaussianBlur(image, mean, cv::Size(), window);
    cv::GaussianBlur(image.mul(image), meanSquare, cv::Size(), window);
    cv::Mat spread;
    cv::sqrt(cv::max(meanSquare - mean.mul(mean), 0.0), spread);
    cv::Mat normalised = (image - mean) / (spread + 4.0);

    // Scale-normalised Laplacian of Gaussian: a dark blob of radius r gives its strongest
    // positive answer at sigma = r / sqrt(2), at its centre. Blurred step by step, each scale
    // from the one before.
    const double r0 = minRadius * scale;
    const double r1 = maxRadius * scale;
    const int scales =
        std::max(3, static_cast<int>(std::ceil(ScalesPerOctave * std::log2(r1 / r0))) + 1);
    std::vector<double> sigmas(static_cast<std::size_t>(scales));
    std::vector<cv::Mat> answers(sigmas.size()), blurs(sigmas.size());
    cv::Mat blurred = normalised;
    double blurredSigma = 0.0;
    for (int k = 0; k < scales; ++k) {
        const double r = r0 * std::pow(r1 / r0, static_cast<double>(k) / (scales - 1));
        const double sigma = r / std::sqrt(2.0);
        const double step = std::sqrt(std::max(sigma * sigma - blurredSigma * blurredSigma, 0.01));
        cv::GaussianBlur(blurred, blurred, cv::Size(), step);
        blurredSigma = sigma;
        cv::Mat laplacian;
        cv::Laplacian(blurred, laplacian, CV_32F);
        laplacian *= static_cast<float>(sigma * sigma);
        sigmas[static_cast<std::size_t>(k)] = sigma;
        answers[static_cast<std::size_t>(k)] = laplacian;
        blurs[static_cast<std::size_t>(k)] = blurred.clone();
    }

    const double sensitivity = std::clamp(settings.sensitivity, 0.0, 1.0);
    const double floorFactor = std::pow(2.0, 1.0 - 2.0 * sensitivity);
    const double floor = settings.minStrength * floorFactor;

    // Extrema over place and scale.
    std::vector<Candidate> candidates;
    for (int k = 0; k < scales; ++k) {
        const cv::Mat& here = answers[static_cast<std::size_t>(k)];
        cv::Mat dilated;
        cv::dilate(here, dilated, cv::Mat::ones(3, 3, CV_8U));
        cv::Mat peaks = (here >= dilated) & (here > floor);
        if (k > 0)
            peaks &= here >= answers[static_cast<std::size_t>(k - 1)];
        if (k + 1 < scales)
            peaks &= here > answers[static_cast<std::size_t>(k + 1)];
        std::vector<cv::Point> at;
        cv::findNonZero(peaks, at);
        const cv::Mat& b = blurs[static_cast<std::size_t>(k)];
        for (const cv::Point& p : at) {
            if (p.x < 1 || p.y < 1 || p.x >= here.cols - 1 || p.y >= here.rows - 1)
                continue;
            // Lines and edges curve one way only.
            const double dxx =
                b.at<float>(p.y, p.x - 1) - 2.0 * b.at<float>(p) + b.at<float>(p.y, p.x + 1);
            const double dyy =
                b.at<float>(p.y - 1, p.x) - 2.0 * b.at<float>(p) + b.at<float>(p.y + 1, p.x);
            const double dxy =
                0.25 * (b.at<float>(p.y + 1, p.x + 1) - b.at<float>(p.y + 1, p.x - 1) -
                        b.at<float>(p.y - 1, p.x + 1) + b.at<float>(p.y - 1, p.x - 1));
            const double trace = dxx + dyy, det = dxx * dyy - dxy * dxy;
            const double limit = (MostElongation + 1.0) * (MostElongation + 1.0) / MostElongation;
            if (!(det > 0.0) || trace * trace / det > limit)
                continue;
            // A parabola through the peak and its neighbours puts the centre between pixels.
            auto offset = [](float before, float v, float after) {
                const double curve = before - 2.0 * v + after;
                return curve < 0.0 ? std::clamp(0.5 * (before - after) / curve, -0.5, 0.5) : 0.0;
            };
            const float v = here.at<float>(p);
            const double dx = offset(here.at<float>(p.y, p.x - 1), v, here.at<float>(p.y, p.x + 1));
            const double dy = offset(here.at<float>(p.y - 1, p.x), v, here.at<float>(p.y + 1, p.x));
            // The coat between marks of the other kind (dark gaps among light spots) answers
            // too, but weakly beside the marks around it, whose answers are of the other sign.
            const int around = static_cast<int>(
                std::ceil(Surround * sigmas[static_cast<std::size_t>(k)] * std::sqrt(2.0)));
            const cv::Rect near =
                cv::Rect(p.x - around, p.y - around, 2 * around + 1, 2 * around + 1) &
                cv::Rect(0, 0, here.cols, here.rows);
            double least = 0.0;
            cv::minMaxLoc(here(near), &least);
            if (-least > OtherKindOver * v)
                continue;
            candidates.push_back({cv::Point2d(p.x + dx, p.y + dy),
                                  sigmas[static_cast<std::size_t>(k)] * std::sqrt(2.0), v, k});
        }
    }
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.strength > b.strength; });

    // The parts of a mark (a rosette's ring, a patch's corners) answer at their own smaller
    // scales: a mark's answer covers them when it is not much weaker.
    std::vector<Candidate> whole;
    for (const Candidate& c : candidates) {
        const bool part =
            std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& q) {
                return q.radius > 1.5 * c.radius && q.strength >= WholeOverParts * c.strength &&
                       std::hypot(c.at.x - q.at.x, c.at.y - q.at.y) < WholeReach * q.radius;
            });
        if (!part)
            whole.push_back(c);
    }
    // A mark answers at one place only: of two answers closer than the larger one's radius,
    // the weaker goes.
    std::vector<Candidate> kept;
    for (const Candidate& c : whole) {
        const bool near = std::any_of(kept.begin(), kept.end(), [&](const Candidate& q) {
            return std::hypot(c.at.x - q.at.x, c.at.y - q.at.y) < std::max(c.radius, q.radius);
        });
        if (!near)
            kept.push_back(c);
    }

    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const Candidate& c) {
                                  const cv::Point2f centre(
                                      static_cast<float>(region.x + (c.at.x + 0.5) / scale - 0.5),
                                      static_cast<float>(region.y + (c.at.y + 0.5) / scale - 0.5));
                                  return std::none_of(
                                      areas.begin(), areas.end(), [&](const auto& a) {
                                          return cv::pointPolygonTest(a, centre, false) >= 0;
                                      });
                              }),
               kept.end());
    // Marks stand out from the coat's texture: what is much weaker than the clear marks of this
    // photograph is texture, however strong the texture is.
    if (!kept.empty()) {
        const double clear = kept[std::min<std::size_t>(kept.size(), ClearMarks) - 1].strength;
        const double least = RelativeFloor * floorFactor * clear;
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const Candidate& c) { return c.strength < least; }),
                   kept.end());
    }
    // The marks of one coat are of a size: the references imply the range, the stronger half
    // of the marks the size; answers far from it are the coat's shading or its grain.
    if (kept.size() >= 3) {
        std::vector<double> radii;
        for (std::size_t k = 0; k < std::max<std::size_t>(3, kept.size() / 2); ++k)
            radii.push_back(kept[k].radius);
        std::nth_element(radii.begin(), radii.begin() + radii.size() / 2, radii.end());
        const double typical = radii[radii.size() / 2];
        kept.erase(std::remove_if(kept.begin(), kept.end(),
                                  [&](const Candidate& c) {
                                      return c.radius > SizeSpread * typical ||
                                             c.radius * SizeSpread < typical;
                                  }),
                   kept.end());
    }
    {
        // A mark is the region about its answer darker than half its own darkness: its centre
        // is that region's centre, and two answers in one region (the halves of a long patch)
        // are one mark. A region that runs on past twice the mark's size is not its shape: the
        // answer stays where it is.
        const cv::Mat& fine = blurs[0];
        cv::Mat claimed(fine.size(), CV_8U, cv::Scalar(0));
        std::vector<Candidate> marks;
        for (Candidate c : kept) {
            const cv::Point p(static_cast<int>(std::lround(c.at.x)),
                              static_cast<int>(std::lround(c.at.y)));
            if (!p.inside(cv::Rect(0, 0, fine.cols, fine.rows)))
                continue;
            if (claimed.at<unsigned char>(p))
                continue;
            const float darkness = fine.at<float>(p);
            const int reach = static_cast<int>(std::ceil(MarkReach * c.radius)) + 1;
            const cv::Rect box = cv::Rect(p.x - reach, p.y - reach, 2 * reach + 1, 2 * reach + 1) &
                                 cv::Rect(0, 0, fine.cols, fine.rows);
            if (darkness < -RegionContrast) {
                cv::Mat dark = fine(box) < 0.5f * darkness;
                cv::Mat labels, stats, centroids;
                cv::connectedComponentsWithStats(dark, labels, stats, centroids, 8, CV_32S);
                const int label = labels.at<int>(p - box.tl());
                const cv::Rect extent(stats.at<int>(label, cv::CC_STAT_LEFT),
                                      stats.at<int>(label, cv::CC_STAT_TOP),
                                      stats.at<int>(label, cv::CC_STAT_WIDTH),
                                      stats.at<int>(label, cv::CC_STAT_HEIGHT));
                const bool bounded = extent.x > 0 && extent.y > 0 && extent.br().x < box.width &&
                                     extent.br().y < box.height;
                if (label > 0 && bounded) {
                    c.at = cv::Point2d(box.x + centroids.at<double>(label, 0),
                                       box.y + centroids.at<double>(label, 1));
                    claimed(box).setTo(cv::Scalar(255), labels == label);
                }
            }
            marks.push_back(c);
        }
        kept = marks;
    }
    for (const Candidate& c : kept) {
        Proposal proposal;
        proposal.x = region.x + (c.at.x + 0.5) / scale - 0.5;
        proposal.y = region.y + (c.at.y + 0.5) / scale - 0.5;
        proposal.radius = c.radius / scale;
        proposal.strength = c.strength;
        const cv::Point2f centre(static_cast<float>(proposal.x), static_cast<float>(proposal.y));
        const bool inside = std::any_of(areas.begin(), areas.end(), [&](const auto& a) {
            return cv::pointPolygonTest(a, centre, false) >= 0;
        });
        if (inside)
            result.proposals.push_back(proposal);
    }
    result.tooFew = static_cast<int>(result.proposals.size()) < SpotsNeeded;
    return result;
}
