#pragma once

#include <array>
#include <string>

#include "template/CvPoint.h"

// One template-matching result of a capture cell against a repository pattern image: the
// 340-byte record of the temporary match files.
class MatchRec
{
public:
    static constexpr int SIZE = 340;
    static constexpr int CELL_NAME_FIELD = 50;
    static constexpr int PATTERN_PATH_FIELD = 250;

    // Both names "no_name_filled", everything else 0.
    MatchRec();
    virtual ~MatchRec();

    std::array<char, SIZE> toBytes() const;
    // Reads one record; names without a terminator are cut at their field size.
    void fromBytes(const char* bytes);

    const std::string& GetCellName() const { return cellName; }
    const std::string& GetPatternPath() const { return patternPath; }
    float GetP1() const { return P1; }

    std::string cellName;
    std::string patternPath;
    float P1;
    float P2;
    float P3;
    CvPoint L1;
    CvPoint L2;
    CvPoint L3;
};
