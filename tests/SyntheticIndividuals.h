#pragma once
// Deterministic synthetic individuals and captures of them, for the comparison's tests and
// benchmarks.
//
// An individual is a random set of spots inside its reference triangle. A capture of it maps
// the references and spots through a random affine change (rotation, scale, shear and shift
// about the triangle's centre), adds pixel jitter, rounds to whole pixels as a click would,
// drops a few spots and adds a few stray ones. All numbers come from std::mt19937 through
// the distributions written out below, so a seed gives the same data with any standard
// library.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "common/StringList.h"
#include "spot/FingerPrint.h"
#include "spot/Point2D.h"

namespace synthetic {

class Random
{
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}

    // Uniform in [0, 1) with 53 random bits.
    double uniform()
    {
        const std::uint64_t high = engine_() >> 5; // 27 bits
        const std::uint64_t low = engine_() >> 6;  // 26 bits
        return (static_cast<double>(high) * 67108864.0 + static_cast<double>(low)) /
               9007199254740992.0;
    }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // Uniform integer in [lo, hi].
    int integer(int lo, int hi)
    {
        return lo + static_cast<int>(std::floor(uniform() * (hi - lo + 1)));
    }
    // Standard normal (Box-Muller, one value per call).
    double normal()
    {
        const double u1 = 1.0 - uniform(); // (0, 1]
        const double u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    }

private:
    std::mt19937 engine_;
};

struct Individual
{
    Point2D ref1, ref2, ref3;
    std::vector<Point2D> spots;
};

struct CaptureNoise
{
    double jitter = 1.5;       // pixel noise, standard deviation
    int maxMissing = 3;        // spots of the individual not marked
    int maxExtra = 3;          // stray spots marked
    double maxRotation = 0.26; // radians (about 15 degrees)
    double minScale = 0.85;
    double maxScale = 1.2;
    double maxShear = 0.06;
    double maxShift = 40.0; // pixels
};

// A point uniformly inside the triangle, kept away from its edges.
inline Point2D insideTriangle(Random& rnd, const Point2D& a, const Point2D& b, const Point2D& c)
{
    double r1 = rnd.uniform();
    double r2 = rnd.uniform();
    if (r1 + r2 > 1.0) {
        r1 = 1.0 - r1;
        r2 = 1.0 - r2;
    }
    const double cx = (a.x + b.x + c.x) / 3.0;
    const double cy = (a.y + b.y + c.y) / 3.0;
    const double x = a.x + r1 * (b.x - a.x) + r2 * (c.x - a.x);
    const double y = a.y + r1 * (b.y - a.y) + r2 * (c.y - a.y);
    return {cx + 0.92 * (x - cx), cy + 0.92 * (y - cy)};
}

inline Individual makeIndividual(Random& rnd, int minSpots = 20, int maxSpots = 60)
{
    Individual ind;
    ind.ref1 = {rnd.uniform(80, 120), rnd.uniform(180, 220)};
    ind.ref2 = {rnd.uniform(680, 720), rnd.uniform(180, 220)};
    ind.ref3 = {rnd.uniform(380, 420), rnd.uniform(630, 670)};
    const int count = rnd.integer(minSpots, maxSpots);
    for (int k = 0; k < count; ++k)
        ind.spots.push_back(insideTriangle(rnd, ind.ref1, ind.ref2, ind.ref3));
    return ind;
}

// One annotated photograph of the individual, named name.
inline FingerPrint makeCapture(const Individual& ind, Random& rnd, const CaptureNoise& noise,
                               const std::string& name)
{
    const double angle = rnd.uniform(-noise.maxRotation, noise.maxRotation);
    const double scale = rnd.uniform(noise.minScale, noise.maxScale);
    const double shear = rnd.uniform(-noise.maxShear, noise.maxShear);
    const double shiftX = rnd.uniform(-noise.maxShift, noise.maxShift);
    const double shiftY = rnd.uniform(-noise.maxShift, noise.maxShift);
    const double cx = (ind.ref1.x + ind.ref2.x + ind.ref3.x) / 3.0;
    const double cy = (ind.ref1.y + ind.ref2.y + ind.ref3.y) / 3.0;
    const double ca = scale * std::cos(angle);
    const double sa = scale * std::sin(angle);
    // scale * rotation * shear, about the centre of the triangle.
    const double m00 = ca, m01 = ca * shear - sa, m10 = sa, m11 = sa * shear + ca;
    auto mark = [&](const Point2D& p) {
        const double x = p.x - cx;
        const double y = p.y - cy;
        const double X = cx + shiftX + m00 * x + m01 * y + noise.jitter * rnd.normal();
        const double Y = cy + shiftY + m10 * x + m11 * y + noise.jitter * rnd.normal();
        return Point2D{std::round(std::max(X, 0.0)), std::round(std::max(Y, 0.0))};
    };

    FingerPrint fp;
    fp.setName(name);
    fp.ref1 = mark(ind.ref1);
    fp.ref2 = mark(ind.ref2);
    fp.ref3 = mark(ind.ref3);
    std::vector<Point2D> spots;
    for (const Point2D& p : ind.spots)
        spots.push_back(mark(p));
    const int missing = rnd.integer(0, noise.maxMissing);
    for (int k = 0; k < missing && spots.size() > 12; ++k)
        spots.erase(spots.begin() + rnd.integer(0, static_cast<int>(spots.size()) - 1));
    const int extra = rnd.integer(0, noise.maxExtra);
    for (int k = 0; k < extra; ++k) {
        const Point2D p = insideTriangle(rnd, fp.ref1, fp.ref2, fp.ref3);
        spots.push_back(Point2D{std::round(p.x), std::round(p.y)});
    }
    // Spots are marked in no particular order.
    for (int k = static_cast<int>(spots.size()) - 1; k > 0; --k)
        std::swap(spots[k], spots[rnd.integer(0, k)]);
    fp.orig = spots;
    fp.fpp = spots;
    fp.npoints = static_cast<std::int32_t>(spots.size());
    return fp;
}

// Writes a repository under folder (which ends with "/"): matches captures of target in
// folder/Target/, and others samples of new individuals, each in its own folder, the matches
// at random places among them. Returns the sample paths in repository order.
inline StringList writeRepository(const std::string& folder, Random& rnd, const Individual& target,
                                  int matches, int others,
                                  const CaptureNoise& noise = CaptureNoise())
{
    std::vector<std::string> order;
    for (int k = 0; k < others; ++k) {
        const std::string name = "Ind" + std::to_string(k);
        std::filesystem::create_directories(folder + name);
        makeCapture(makeIndividual(rnd), rnd, noise, name + "_1").SaveToFile(folder + name + "/");
        order.push_back(folder + name + "/" + name + "_1.fgp");
    }
    std::filesystem::create_directories(folder + "Target");
    for (int k = 1; k <= matches; ++k) {
        const std::string name = "Target_" + std::to_string(k);
        makeCapture(target, rnd, noise, name).SaveToFile(folder + "Target/");
        const int at = rnd.integer(0, static_cast<int>(order.size()));
        order.insert(order.begin() + at, folder + "Target/" + name + ".fgp");
    }
    StringList paths;
    for (const std::string& path : order)
        paths.append(path);
    return paths;
}

// The shape of a repository as the field makes it: each individual photographed a few times,
// coats of few and of many spots, and strangers whose coats share some spots with another's by
// chance (at the same places between the references), which clean noise alone never gives.
struct RepositoryShape
{
    int minSamples = 1; // per individual
    int maxSamples = 5;
    int minSpots = 15;
    int maxSpots = 60;
    double lookAlikes = 0.3; // share of individuals that share spots with an earlier one
    double minShared = 0.15; // of their spots
    double maxShared = 0.35;
};

// The point at p's place between a's references, carried to b's.
inline Point2D carried(const Individual& a, const Individual& b, const Point2D& p)
{
    const double ux = a.ref2.x - a.ref1.x, uy = a.ref2.y - a.ref1.y;
    const double vx = a.ref3.x - a.ref1.x, vy = a.ref3.y - a.ref1.y;
    const double det = ux * vy - uy * vx;
    const double s = ((p.x - a.ref1.x) * vy - (p.y - a.ref1.y) * vx) / det;
    const double t = (ux * (p.y - a.ref1.y) - uy * (p.x - a.ref1.x)) / det;
    return {b.ref1.x + s * (b.ref2.x - b.ref1.x) + t * (b.ref3.x - b.ref1.x),
            b.ref1.y + s * (b.ref2.y - b.ref1.y) + t * (b.ref3.y - b.ref1.y)};
}

// A new individual of the shape; a look-alike takes some of its spots from one of earlier
// (the target among them, as strangers do resemble the animal searched for).
inline Individual makeStranger(Random& rnd, const RepositoryShape& shape,
                               const std::vector<Individual>& earlier)
{
    Individual ind = makeIndividual(rnd, shape.minSpots, shape.maxSpots);
    if (earlier.empty() || rnd.uniform() >= shape.lookAlikes)
        return ind;
    const Individual& like =
        earlier[static_cast<std::size_t>(rnd.integer(0, static_cast<int>(earlier.size()) - 1))];
    const int shared = static_cast<int>(std::round(rnd.uniform(shape.minShared, shape.maxShared) *
                                                   static_cast<double>(ind.spots.size())));
    for (int k = 0; k < shared && k < static_cast<int>(like.spots.size()); ++k) {
        const Point2D& p = like.spots[static_cast<std::size_t>(
            rnd.integer(0, static_cast<int>(like.spots.size()) - 1))];
        ind.spots[static_cast<std::size_t>(k)] = carried(like, ind, p);
    }
    return ind;
}

// Writes `samples` samples under folder (which ends with "/") in the shape: targetSamples
// captures of target in folder/Target/, the others of new individuals, each with its own folder
// I<n>/ and its samples I<n>_<k>.fgp. Returns the sample paths, the target's at random places.
inline StringList writeShapedRepository(const std::string& folder, Random& rnd,
                                        const Individual& target, int targetSamples, int samples,
                                        const RepositoryShape& shape = RepositoryShape(),
                                        const CaptureNoise& noise = CaptureNoise())
{
    std::vector<std::string> order;
    std::vector<Individual> recent = {target};
    for (int i = 0; static_cast<int>(order.size()) < samples - targetSamples; ++i) {
        const Individual ind = makeStranger(rnd, shape, recent);
        if (recent.size() < 200)
            recent.push_back(ind);
        else
            recent[static_cast<std::size_t>(1 + i % 199)] = ind;
        const std::string name = "I" + std::to_string(i);
        std::filesystem::create_directories(folder + name);
        const int count = rnd.integer(shape.minSamples, shape.maxSamples);
        for (int k = 0; k < count && static_cast<int>(order.size()) < samples - targetSamples;
             ++k) {
            const std::string sample = name + "_" + std::to_string(k);
            makeCapture(ind, rnd, noise, sample).SaveToFile(folder + name + "/");
            order.push_back(folder + name + "/" + sample + ".fgp");
        }
    }
    std::filesystem::create_directories(folder + "Target");
    for (int k = 1; k <= targetSamples; ++k) {
        const std::string name = "Target_" + std::to_string(k);
        makeCapture(target, rnd, noise, name).SaveToFile(folder + "Target/");
        const int at = rnd.integer(0, static_cast<int>(order.size()));
        order.insert(order.begin() + at, folder + "Target/" + name + ".fgp");
    }
    StringList paths;
    for (const std::string& path : order)
        paths.append(path);
    return paths;
}

} // namespace synthetic
