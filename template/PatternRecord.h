#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <opencv2/core/types.hpp>

#include "template/CvPoint.h"
#include "template/PatternCell.h"

// Where a sample's region image and its six pattern cells lie: the 480-byte record stored beside
// the region image in the captures area.
class PatternRecord
{
public:
    static constexpr int SIZE = 480;
    static constexpr int NAME_FIELD = 52;
    static constexpr int CELLS = 6;
    // The region image is scaled to this width and is never taller than wide; every cell lies
    // inside it.
    static constexpr std::int32_t REGION_SIDE = 460;

    // Every name "no_name_filled", every integer 0.
    PatternRecord();

    std::array<char, SIZE> toBytes() const;
    // False (record unchanged) unless SIZE bytes or more are given and every cell lies inside
    // the region: a cell out of it would only send the search's window arithmetic astray.
    bool fromBytes(const char* bytes, std::size_t size);

    // Creates or truncates the file. False when it cannot be written whole.
    bool WriteToFile(const std::string& path) const;
    // False (record unchanged) when the file cannot be opened, is shorter than a record or
    // fromBytes refuses it.
    bool ReadFromFile(const std::string& path);

    // Lookups by cell file name: exact byte-wise comparison, first match wins.
    bool HasPattern(const std::string& cellName) const;
    // (x, y) of the cell; (0, 0) when no cell has the name.
    CvPoint GetLocPatron(const std::string& cellName) const;
    // (width, height) of the cell; (0, 0) when no cell has the name.
    cv::Size GetSizePatron(const std::string& cellName) const;

    std::string roiName;
    CvPoint leftRef;
    CvPoint rightRef;
    std::array<PatternCell, CELLS> cells;
    std::int32_t reserved;

private:
    const PatternCell* find(const std::string& cellName) const;
};
