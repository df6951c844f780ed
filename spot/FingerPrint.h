#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "spot/Point2D.h"
#include "spot/SpotPair.h"

// One annotated spot-pattern sample: three reference points, the spots between them, the
// values its last comparison left behind, and its ".fgp" sample file.
class FingerPrint
{
public:
    static constexpr int MaxNameLength = 40;
    // Score of a comparison that paired nothing beyond the references.
    static constexpr double NoMatchScore = 1e6;

    FingerPrint();

    std::string getName() const { return name; }
    bool setName(const std::string& newName);

    bool insertPoint(int x, int y);
    bool deletePoint(int index);
    bool setRef1(int x, int y);
    bool setRef2(int x, int y);
    bool setRef3(int x, int y);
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

    // Writes folder + name + ".fgp". Returns isValid(), or WriteFailed when the file could not
    // be written.
    int SaveToFile(const std::string& folder) const;
    static constexpr int WriteFailed = -2;
    // A truncated or inconsistent file fails like a missing one: the record stays unchanged.
    bool ReadFromFile(const std::string& path, int newId);

    // Comparison support.
    void appendRefsAsPoints();
    // fpp[i] = (c[0]x + c[1]y + c[2], c[3]x + c[4]y + c[5]) of orig[i]; null c does nothing.
    void transform(const double* c);
    // Pairs this sample's fpp spots with other's orig spots; pairs grows to npoints if smaller.
    double match(const FingerPrint& other, std::vector<SpotPair>& pairs, int& n, int extra);

    // Sorts the n pairs by capture spot (ties by repository spot, so the outcome is
    // reproducible) and keeps, for each capture spot, only its closest pair; the dropped
    // distances leave sum.
    static void removeConflicts(SpotPair* pairs, int& n, double& sum);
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
};
