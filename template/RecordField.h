#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include <QtEndian>

// Reads and writes the fixed-size fields of the template method's binary records: little-endian
// 32-bit values and zero-terminated names in fields of fixed size.
class RecordField
{
public:
    RecordField() = delete;

    // The field is zero-filled; a name that does not fit is cut so the terminator still fits.
    static void putName(char* out, int field, const std::string& name)
    {
        std::memset(out, 0, static_cast<std::size_t>(field));
        std::memcpy(out, name.data(), std::min(name.size(), static_cast<std::size_t>(field - 1)));
    }

    // A name without terminator is cut at the field size.
    static std::string getName(const char* in, int field)
    {
        return std::string(in, std::find(in, in + field, '\0'));
    }

    static void putInt(char* out, std::int32_t value) { qToLittleEndian(value, out); }
    static std::int32_t getInt(const char* in) { return qFromLittleEndian<std::int32_t>(in); }
    static void putFloat(char* out, float value) { qToLittleEndian(value, out); }
    static float getFloat(const char* in) { return qFromLittleEndian<float>(in); }
};
