#pragma once

#include <cstdint>
#include <string>

// One pattern cell of a sample: the cell image's file name and where the cell lies in the region
// image. Stored as a 68-byte block of a pattern record.
struct PatternCell
{
    static constexpr int NAME_FIELD = 52;
    static constexpr int SIZE = 68;

    PatternCell();

    // Writes the 68 bytes at out; a name longer than the field holds is cut to 51 bytes.
    void toBytes(char* out) const;
    // Reads the 68 bytes at in; a name without terminator is cut at its field size.
    void fromBytes(const char* in);

    std::string name;
    std::int32_t x;
    std::int32_t y;
    std::int32_t height;
    std::int32_t width;
};
