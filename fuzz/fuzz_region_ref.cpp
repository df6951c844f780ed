// Feeds a region's references file (.ref, beside a template sample's region image) to
// RegionReferences::read, then takes the two points through what the review does with them:
// ITM::RegionCorners outlines the region on the photograph. A reference read is written again
// and must read back the same.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <opencv2/core/types.hpp>

#include "fuzz/FuzzFiles.h"
#include "storage/PhotoReader.h"
#include "template/ITM.h"
#include "template/RegionReferences.h"

namespace {

bool inPhotograph(const CvPoint& p)
{
    return p.x >= 0 && p.y >= 0 && p.x <= PhotoReader::MaxSide && p.y <= PhotoReader::MaxSide;
}

bool samePoint(const CvPoint& a, const CvPoint& b)
{
    return a.x == b.x && a.y == b.y;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string region = fuzzfiles::scratch().file("IMG_0001_pr.jpg");
    fuzzfiles::writeBytes(RegionReferences::pathFor(region), data, size);
    const std::optional<std::pair<CvPoint, CvPoint>> references = RegionReferences::read(region);
    if (!references)
        return 0;
    const auto& [left, right] = *references;
    if (!inPhotograph(left) || !inPhotograph(right))
        fuzzfiles::fail("a reference read lies outside any photograph");

    // The outline stays about the references: the region reaches 0.85 of their distance above
    // their line and 0.10 below it, from the left one to the right one.
    std::array<cv::Point2f, 4> corners;
    if (ITM::RegionCorners(left, right, corners)) {
        const double d = std::hypot(double(right.x - left.x), double(right.y - left.y));
        for (const cv::Point2f& corner : corners) {
            if (!std::isfinite(corner.x) || !std::isfinite(corner.y) ||
                std::hypot(corner.x - left.x, corner.y - left.y) > 1.5 * d + 2.0)
                fuzzfiles::fail("the region outlined from the references is not about them");
        }
    }

    if (!RegionReferences::write(region, left, right))
        fuzzfiles::fail("references read cannot be written again");
    const std::optional<std::pair<CvPoint, CvPoint>> back = RegionReferences::read(region);
    if (!back || !samePoint(back->first, left) || !samePoint(back->second, right))
        fuzzfiles::fail("references written read back different");
    return 0;
}
