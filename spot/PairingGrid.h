#pragma once

#include <cstdint>
#include <vector>

// A grid over one capture's points that tells, for any place a repository spot may be carried
// to, whether FingerPrint::match could pair it there and with which capture point. It gives a
// lower bound of a trial transform's score for one look-up per spot, where the pairing itself
// measures every spot against every capture point.
class PairingGrid
{
public:
    // Buffers of one thread.
    struct Scratch
    {
        std::vector<int> at;             // per spot: its cell's index, then the cell; or the cells
                                         // of those that may pair
        std::vector<int> pairing;        // spots whose cell pairs them
        std::vector<double> x, y;        // spots carried by a map, or those that may pair
        std::vector<std::uint64_t> keys; // of those that may pair: distance and sureness
        std::vector<std::uint64_t> closest; // per cell code: its closest spot's key
        std::vector<double> entries;        // distances that may or may not enter the score
        std::vector<unsigned char> lower;   // per spot: its cell's lower distance, or none
    };

    // x, y: the capture's points, numbered as the pairing numbers them (SpotMatcher's order).
    // threads: how many cores make it (0 for all).
    PairingGrid(const std::vector<double>& x, const std::vector<double>& y, int threads = 1);

    // False when the capture's points do not fit a grid (too many, or far out of any photograph);
    // scoresAbove must not be called then.
    bool usable() const { return !cells_.empty(); }

    // Positions may be off by this much, in pixels, from those the pairing will see.
    static constexpr double MaxPositionError = 1e-4;

    // True only when the score (FingerPrint::scoreOf with extra -3) that FingerPrint::match
    // gives the n points (tx, ty) against the capture is above limit, whatever its rounding.
    // The points may each be up to positionError (at most MaxPositionError) away from those
    // that match is given: a transform computed more cheaply than the pairing's own.
    bool scoresAbove(const double* tx, const double* ty, int n, double limit, Scratch& scratch,
                     double positionError = 0.0) const;
    // The same for the points (x, y) carried by map to (map[0] x + map[1] y + map[2],
    // map[3] x + map[4] y + map[5]), each rounded in that order, as SpotMatcher rounds it.
    bool scoresAbove(const double map[6], const double* x, const double* y, int n, double limit,
                     Scratch& scratch, double positionError = 0.0) const;

    // The first and loose part of scoresAbove alone, from the cells only: when it is true, so is
    // scoresAbove. What tests check that part by.
    bool looseAbove(const double map[6], const double* x, const double* y, int n, double limit,
                    Scratch& scratch, double positionError = 0.0) const;

    // The bound's versions: the one chosen for this processor, or one named; tests set a version
    // to compare them. False, leaving the choice as it was, when the processor lacks the
    // instructions the version needs.
    enum class Version
    {
        Chosen,
        Avx512,
        Avx2,
        Plain
    };
    static bool useVersion(Version version);

private:
    // scoresAbove, or its loose part alone.
    bool bound(bool looseOnly, const double* map, const double* x, const double* y, int n,
               double limit, Scratch& scratch, double positionError) const;
    void classifyBlock(int bx, int by, std::vector<int>& near, std::vector<double>& d2near,
                       std::vector<double>& d2far);
    std::uint16_t classifyCell(double ax, double ay, double bx, double by, double reach,
                               const std::vector<int>& near, std::vector<double>& d2near,
                               std::vector<double>& d2far) const;

    std::vector<double> x_, y_;
    std::vector<double> px_, py_; // the same, for every cell code
    double x0_ = 0.0, y0_ = 0.0;  // corner of cell (0, 0)
    double cell_ = 1.0;           // side of a cell, pixels
    double inverse_ = 1.0;        // 1 / cell_
    int width_ = 0, height_ = 0;  // cells
    // Per cell: the capture point its spots pair with, if any, or that they may pair with more
    // than one, and then how close at least (see the codes in the source).
    std::vector<std::uint16_t> cells_;
    std::vector<std::uint8_t> lowers_; // per cell: the lower distance of the loose bound
};
