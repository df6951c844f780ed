#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "core/TemplateFixture.h"
#include "template/CellCorrelation.h"
#include "template/Matching.h"

namespace {

using Version = CellCorrelation::Version;

std::vector<Version> supportedVersions()
{
    std::vector<Version> versions;
    for (Version v : {Version::Plain, Version::Avx2, Version::Avx512}) {
        if (CellCorrelation::supported(v))
            versions.push_back(v);
    }
    return versions;
}

// Puts the process back on the widest version whatever the test did.
struct VersionGuard
{
    ~VersionGuard() { CellCorrelation::useVersion(CellCorrelation::widestVersion()); }
};

cv::Mat grey(const cv::Mat& colour)
{
    cv::Mat out;
    cv::cvtColor(colour, out, cv::COLOR_BGR2GRAY);
    return out;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expectSameResult(const Matching::Result& expected, const Matching::Result& got)
{
    EXPECT_TRUE(sameBits(expected.P1, got.P1)) << expected.P1 << " " << got.P1;
    EXPECT_TRUE(sameBits(expected.P3, got.P3)) << expected.P3 << " " << got.P3;
    EXPECT_EQ(expected.L1.x, got.L1.x);
    EXPECT_EQ(expected.L1.y, got.L1.y);
    EXPECT_EQ(expected.L3.x, got.L3.x);
    EXPECT_EQ(expected.L3.y, got.L3.y);
}

struct Case
{
    const char* what;
    cv::Mat pattern;
    cv::Mat cell;
    cv::Rect at;          // where the cell is said to lie in the pattern
    bool prepared = true; // false: left to cv::matchTemplate
};

// Windows of a real photograph and of textures, cut at the image's edges or not, a flat window
// and a flat cell, windows with flat parts, and a cell so small that OpenCV tiles its map.
std::vector<Case> cases()
{
    std::vector<Case> out;
    const cv::Mat photo = cv::imread(std::string(PHOTOS_DIR) + "/tiger.jpg", cv::IMREAD_GRAYSCALE);
    const cv::Mat region = photo.empty() ? grey(templatetest::texture(459, 436, 3))
                                         : photo(cv::Rect(100, 60, 459, 436)).clone();
    const cv::Mat other = grey(templatetest::texture(459, 436, 4));
    cv::RNG rng(11);
    for (int k = 0; k < 6; ++k) {
        const cv::Rect cell(92 + 92 * (k % 3), 208 + 103 * (k / 3), 92, 103);
        out.push_back({"cell of the region itself", region, region(cell).clone(), cell});
        out.push_back({"cell of another region", other, region(cell).clone(), cell});
        const cv::Rect moved(cell.x + rng.uniform(-15, 16), cell.y + rng.uniform(-15, 16), 92, 103);
        out.push_back({"cell moved a little", region, region(moved).clone(), cell});
    }
    out.push_back({"window cut at the right and bottom edges", region,
                   region(cv::Rect(360, 320, 92, 103)).clone(), cv::Rect(360, 320, 92, 103)});
    out.push_back({"window moved to the corner", region, region(cv::Rect(5, 7, 92, 103)).clone(),
                   cv::Rect(10, 30, 92, 103)});
    cv::Mat patchy = region.clone();
    patchy(cv::Rect(60, 180, 140, 150)) = cv::Scalar(200);
    out.push_back({"window partly flat", patchy, region(cv::Rect(92, 208, 92, 103)).clone(),
                   cv::Rect(92, 208, 92, 103)});
    for (int value : {0, 37, 255})
        out.push_back({"flat window", cv::Mat(436, 459, CV_8UC1, cv::Scalar(value)),
                       region(cv::Rect(92, 208, 92, 103)).clone(), cv::Rect(92, 208, 92, 103)});
    out.push_back({"flat cell", region, cv::Mat(103, 92, CV_8UC1, cv::Scalar(90)),
                   cv::Rect(92, 208, 92, 103)});
    out.push_back({"cell image smaller than its record says", region,
                   region(cv::Rect(100, 210, 60, 70)).clone(), cv::Rect(92, 208, 92, 103)});
    out.push_back({"cell of more than 33,025 pixels: sums past 32 bits", region,
                   region(cv::Rect(0, 0, 200, 170)).clone(), cv::Rect(20, 20, 200, 170), false});
    out.push_back({"small cell in a wide window: a tiled map", region,
                   region(cv::Rect(100, 210, 10, 12)).clone(), cv::Rect(20, 20, 400, 300), false});
    return out;
}

} // namespace

// The prepared cell gives cv::matchTemplate's whole maps bit for bit, in every version, whether the
// window is transformed for this cell alone or kept from another cell of its geometry.
TEST(CellCorrelation, GivesOpenCVsResultsBitForBitInEveryVersion)
{
    const VersionGuard guard;
    const std::vector<Case> table = cases();
    for (Version version : supportedVersions()) {
        ASSERT_TRUE(CellCorrelation::useVersion(version));
        for (const Case& c : table) {
            SCOPED_TRACE(std::string(CellCorrelation::versionName(version)) + ": " + c.what);
            const Matching::Result expected =
                Matching::MatchGrey(c.pattern, c.cell, c.at.x, c.at.y, c.at.width, c.at.height,
                                    Matching::SEARCH_MARGIN);
            cv::Rect rect;
            ASSERT_TRUE(Matching::SearchWindow(c.pattern.size(), c.cell.size(), c.at.x, c.at.y,
                                               c.at.width, c.at.height, Matching::SEARCH_MARGIN,
                                               rect));
            const cv::Mat window = c.pattern(rect);
            const CellCorrelation cell(c.cell, rect.size());
            CellCorrelation::Window prepared;
            cell.prepare(window, prepared);
            EXPECT_EQ(cell.prepared(), c.prepared);
            EXPECT_EQ(prepared.spectrum.empty(), !c.prepared);
            expectSameResult(expected, cell.match(prepared, window));
            cv::Mat map;
            cv::matchTemplate(window, c.cell, map, cv::TM_CCOEFF_NORMED);
            const cv::Mat& got = cell.correlate(prepared, window);
            ASSERT_EQ(got.size(), map.size());
            EXPECT_EQ(std::memcmp(got.data, map.data, map.total() * sizeof(float)), 0);

            // The same window met again by a second cell of the same geometry.
            const CellCorrelation again(c.cell.clone(), rect.size());
            ASSERT_TRUE(again.sameGeometry(cell));
            expectSameResult(expected, again.match(prepared, window));
        }
    }
}

// The versions of the normalisation agree bit for bit with the plain one on the awkward
// values: correlations at and past the norm, negative ones, zero windows.
TEST(CellCorrelation, VersionsNormaliseAlike)
{
    cv::RNG rng(5);
    const std::size_t count = 1681;
    std::vector<std::int32_t> sums(count);
    std::vector<std::int32_t> squares(count);
    std::vector<float> corr(count);
    const double invArea = 1.0 / 9476.0;
    const double templMean = 117.25;
    const double templNorm = 4321.5;
    for (std::size_t i = 0; i < count; ++i) {
        const double sum = std::floor(rng.uniform(0.0, 9476.0 * 255.0));
        const double square =
            std::min(std::floor(sum * sum * invArea + rng.uniform(0.0, 4e7) * (i % 7 != 0)), 6e8);
        sums[i] = static_cast<std::int32_t>(sum);
        squares[i] = static_cast<std::int32_t>(square);
        const double num = rng.uniform(-1.2, 1.2) *
                           std::sqrt(std::max(square - sum * sum * invArea, 0.0)) * templNorm;
        corr[i] = static_cast<float>(num + sum * templMean);
    }
    std::vector<float> plain = corr;
    CellCorrelation::normalise(Version::Plain, plain.data(), sums.data(), squares.data(), count,
                               templMean, invArea, templNorm);
    for (Version version : supportedVersions()) {
        SCOPED_TRACE(CellCorrelation::versionName(version));
        std::vector<float> out = corr;
        CellCorrelation::normalise(version, out.data(), sums.data(), squares.data(), count,
                                   templMean, invArea, templNorm);
        EXPECT_EQ(std::memcmp(out.data(), plain.data(), count * sizeof(float)), 0);
    }
}

// The product of spectra agrees with cv::mulSpectrums bit for bit in every version, for even and
// odd sizes (whose packed layouts differ).
TEST(CellCorrelation, SpectrumProductsAreOpenCVsInEveryVersion)
{
    cv::RNG rng(9);
    for (const cv::Size size : {cv::Size(135, 144), cv::Size(136, 143), cv::Size(5, 4),
                                cv::Size(2, 7), cv::Size(81, 81)}) {
        cv::Mat a(size, CV_32F);
        cv::Mat b(size, CV_32F);
        rng.fill(a, cv::RNG::UNIFORM, -1e6, 1e6);
        rng.fill(b, cv::RNG::UNIFORM, -1e6, 1e6);
        cv::Mat expected;
        cv::mulSpectrums(a, b, expected, 0, true);
        for (Version version : supportedVersions()) {
            SCOPED_TRACE(testing::Message() << CellCorrelation::versionName(version) << " "
                                            << size.width << "x" << size.height);
            cv::Mat got(size, CV_32F, cv::Scalar(0));
            CellCorrelation::conjugateProduct(version, a.ptr<float>(), b.ptr<float>(),
                                              got.ptr<float>(), size.height, size.width, a.step1());
            EXPECT_EQ(std::memcmp(got.data, expected.data, got.total() * sizeof(float)), 0);
        }
    }
}
