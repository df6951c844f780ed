#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spot/Point2D.h"
#include "spot/SpotPair.h"
#include "storage/PhotoReader.h"

// One annotated spot-pattern sample: three reference points, the spots between them, the
// values its last comparison left behind, and its ".fgp" sample file.
class FingerPrint
{
public:
    static constexpr int MaxNameLength = 40;
    // Score of a comparison that paired nothing beyond the references.
    static constexpr double NoMatchScore = 1e6;
    // The refinement of a comparison tries every triple of paired spots, so its cost grows with
    // the fifth power of the spots: two samples of 100 spots that pair them all take about 0.2 s
    // on a two-core laptop, 120 already 0.7 s. A sample holds at most this many, at save and at
    // load.
    static constexpr int MaxSpots = 100;
    // Every stored coordinate is Point2D::Unset or a finite number no further from the origin
    // than the largest photograph's side.
    static constexpr double MaxCoordinate = PhotoReader::MaxSide;
    static bool isStorableCoordinate(double value);

    FingerPrint();

    std::string getName() const { return name; }
    bool setName(const std::string& newName);

    bool insertPoint(double x, double y);
    bool deletePoint(int index);
    bool setRef1(double x, double y);
    bool setRef2(double x, double y);
    bool setRef3(double x, double y);
    void resetRef1() { ref1 = Point2D(); }
    void resetRef2() { ref2 = Point2D(); }
    void resetRef3() { ref3 = Point2D(); }
    bool isRef1Unset() const { return ref1.isUnset(); }
    bool isRef2Unset() const { return ref2.isUnset(); }
    bool isRef3Unset() const { return ref3.isUnset(); }

    Point2D getOrig(int index) const;
    Point2D getFpp(int index) const;
    double getScore() const { return score; }

    // Spot index, npoints + 0/1/2 for ref1/ref2/ref3, or -1 when nothing is closer than 10 px.
    int findNearestPoint(int x, int y) const;
    // 1 savable; 0 fewer than 12 spots; -1 a reference missing.
    int isValid() const;

    // Writes folder + name + ".fgp". Returns isValid(), TooManySpots above MaxSpots, or
    // WriteFailed when the file could not be written.
    int SaveToFile(const std::string& folder) const;
    static constexpr int WriteFailed = -2;
    static constexpr int TooManySpots = -3;
    // A truncated or inconsistent file, one with more than MaxSpots spots or a coordinate out
    // of bounds, fails like a missing one: the record stays unchanged.
    bool ReadFromFile(const std::string& path, int newId);
    // The same, handing back the bytes of the file that were decoded (empty when refused).
    bool ReadFromFile(const std::string& path, int newId, std::string& bytes);
    // Decodes bytes that ReadFromFile handed back, as if read from the file at path, without a
    // word on the standard output when they are refused.
    bool ReadFromBytes(std::string_view bytes, const std::string& path, int newId);
    // The most a sample file holds that ReadFromFile reads.
    static constexpr std::int64_t MaxFileBytes = 52 + 32 * MaxSpots;

    // Comparison support.
    void appendRefsAsPoints();
    // fpp[i] = (c[0]x + c[1]y + c[2], c[3]x + c[4]y + c[5]) of orig[i]; null c does nothing.
    void transform(const double* c);
    // Pairs this sample's fpp spots with other's orig spots; pairs grows to npoints if smaller.
    double match(const FingerPrint& other, std::vector<SpotPair>& pairs, int& n, int extra);

    // Sorts the n pairs by capture spot (ties by repository spot, so the outcome is
    // reproducible) and keeps, for each capture spot, only its closest pair.
    static void removeConflicts(SpotPair* pairs, int& n);
    // The sum of the distances that removeConflicts keeps of the n pairs with a capture of
    // count points, and in kept how many pairs it keeps; closest is the caller's buffer. Every
    // comparison sums its pairs here, capture point by capture point in one order, so that two
    // that pair alike give the same bits however else they differ. The kept distances are only
    // added, never taken back out of a sum of every pair: a sum taken back can fall below zero
    // or far below the distances left in it, which no bound of a score could foresee.
    static double keptSum(const SpotPair* pairs, int n, int count, std::vector<double>& closest,
                          int& kept);
    // Mean pair distance divided by the pair count, with the small-count bonuses.
    static double scoreOf(double sum, int n, int extra);

    std::string name;
    std::vector<Point2D> fpp;
    std::vector<Point2D> orig;
    Point2D ref1;
    Point2D ref2;
    Point2D ref3;
    std::int32_t npoints = 0;
    double score = -1e9;
    std::int32_t nmatches = -1;
    std::int32_t id = -1;

private:
    // size: the length of the whole file, of which bytes holds the start.
    bool decode(std::string_view bytes, std::int64_t size, const std::string& path, int newId,
                bool report);
};
