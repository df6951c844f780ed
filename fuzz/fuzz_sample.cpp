// Feeds a sample file (.fgp) to FingerPrint::ReadFromFile, then takes what was read through
// everything a repository sample or a capture goes through: the search's comparison (both
// implementations), the point editing and a save and read back.
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/StringList.h"
#include "fuzz/FuzzFiles.h"
#include "spot/Compare.h"
#include "spot/FingerPrint.h"

namespace {

// Refinement tries every triple of pairs: beyond this many spots one input takes seconds, which
// says nothing about the file.
constexpr int MaxRefinedSpots = 16;

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The viewers draw every spot as static_cast<int>(x - 3.0) to that + 6, and place the view by
// static_cast<int>(ref.x): a value read from a file must survive that conversion.
bool drawable(double v)
{
    return std::isfinite(v) && v - 3.0 > double(INT_MIN) && v + 6.0 < double(INT_MAX);
}

void checkDrawable(const FingerPrint& fp)
{
    for (const Point2D* ref : {&fp.ref1, &fp.ref2, &fp.ref3})
        if (!drawable(ref->x) || !drawable(ref->y))
            fuzzfiles::fail("a reference read from the sample cannot be drawn (int conversion)");
    for (int i = 0; i < fp.npoints; ++i) {
        const Point2D p = fp.getFpp(i);
        if (!drawable(p.x) || !drawable(p.y))
            fuzzfiles::fail("a spot read from the sample cannot be drawn (int conversion)");
    }
}

// A small valid sample, the other repository sample of every comparison.
const std::string& otherSample()
{
    static const std::string path = [] {
        FingerPrint fp;
        fp.setName("other");
        fp.setRef1(10, 20);
        fp.setRef2(300, 25);
        fp.setRef3(150, 400);
        for (int k = 0; k < 12; ++k)
            fp.insertPoint(20 + 13 * k, 50 + 29 * (k % 5));
        if (fp.SaveToFile(fuzzfiles::scratch().path() + "/") != 1)
            fuzzfiles::fail("cannot write the fixed sample");
        return fuzzfiles::scratch().file("other.fgp");
    }();
    return path;
}

// compareAll promises the scores and ranking of compareAllStraightforward, bit for bit.
void compareBothWays(const std::string& path, const FingerPrint& capture)
{
    StringList paths;
    paths.append(path);
    paths.append(otherSample());
    Compare compare;
    compare.setThreadCount(1);
    if (!compare.init(paths))
        return;
    const bool refine = capture.npoints <= MaxRefinedSpots;
    FingerPrint* fast[2] = {nullptr, nullptr};
    compare.compareAll(capture, fast, 2, refine);
    std::vector<double> scores;
    std::vector<int> matches;
    for (const FingerPrint& sample : compare.fpa) {
        scores.push_back(sample.score);
        matches.push_back(sample.nmatches);
    }
    FingerPrint* plain[2] = {nullptr, nullptr};
    compare.compareAllStraightforward(capture, plain, 2, refine);
    for (std::size_t k = 0; k < compare.fpa.size(); ++k)
        if (!sameBits(scores[k], compare.fpa[k].score) || matches[k] != compare.fpa[k].nmatches)
            fuzzfiles::fail("compareAll and compareAllStraightforward disagree");
    for (int r = 0; r < 2; ++r)
        if (fast[r] != plain[r])
            fuzzfiles::fail("compareAll and compareAllStraightforward rank differently");
    StringList kept;
    compare.sieveBest(plain, 2, kept);
}

// What SaveToFile writes, ReadFromFile gives back unchanged.
void saveAndReadBack(const FingerPrint& fp)
{
    if (fp.isValid() != 1)
        return;
    const std::string folder = fuzzfiles::scratch().path() + "/";
    if (fp.SaveToFile(folder) != 1)
        return;
    FingerPrint back;
    if (!back.ReadFromFile(folder + fp.getName() + ".fgp", fp.id))
        fuzzfiles::fail("a saved sample cannot be read back");
    bool same = back.npoints == fp.npoints;
    for (const auto& [a, b] : {std::pair{fp.ref1, back.ref1}, {fp.ref2, back.ref2},
                               {fp.ref3, back.ref3}})
        same = same && sameBits(a.x, b.x) && sameBits(a.y, b.y);
    for (int i = 0; same && i < fp.npoints; ++i)
        same = sameBits(fp.orig[i].x, back.orig[i].x) && sameBits(fp.orig[i].y, back.orig[i].y) &&
               sameBits(fp.fpp[i].x, back.fpp[i].x) && sameBits(fp.fpp[i].y, back.fpp[i].y);
    if (!same)
        fuzzfiles::fail("a saved sample reads back different");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzfiles::writeInput("sample.fgp", data, size);
    FingerPrint fp;
    if (!fp.ReadFromFile(path, 0))
        return 0;
    checkDrawable(fp);
    compareBothWays(path, fp);

    // A click on the sample as it is shown, then the editing a review allows.
    const int nearest = fp.findNearestPoint(20, 50);
    if (nearest >= 0 && nearest < fp.npoints)
        fp.deletePoint(nearest);
    fp.insertPoint(40, 60);
    saveAndReadBack(fp);
    return 0;
}
