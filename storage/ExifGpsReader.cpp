#include "storage/ExifGpsReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "storage/FilesManager.h"

namespace {

constexpr std::uint16_t TagGpsDirectory = 0x8825;
constexpr std::uint16_t TagLatitudeRef = 1;
constexpr std::uint16_t TagLatitude = 2;
constexpr std::uint16_t TagLongitudeRef = 3;
constexpr std::uint16_t TagLongitude = 4;
constexpr std::uint16_t FormatAscii = 2;
constexpr std::uint16_t FormatRational = 5;

// The TIFF block of the EXIF segment; every read is checked against its length, in 64 bits.
class Block
{
public:
    Block(const unsigned char* base, std::uint64_t length) : base_(base), length_(length) {}

    bool fits(std::uint64_t offset, std::uint64_t size) const
    {
        return offset <= length_ && size <= length_ - offset;
    }
    std::uint16_t get16(std::uint64_t at) const
    {
        return bigEndian_ ? std::uint16_t(base_[at] << 8 | base_[at + 1])
                          : std::uint16_t(base_[at + 1] << 8 | base_[at]);
    }
    std::uint32_t get32(std::uint64_t at) const
    {
        return bigEndian_ ? std::uint32_t(get16(at)) << 16 | get16(at + 2)
                          : std::uint32_t(get16(at + 2)) << 16 | get16(at);
    }
    bool start()
    {
        if (!fits(0, 8))
            return false;
        if (base_[0] == 'I' && base_[1] == 'I')
            bigEndian_ = false;
        else if (base_[0] == 'M' && base_[1] == 'M')
            bigEndian_ = true;
        else
            return false;
        return get16(2) == 42;
    }

    // The entry of tag in the directory at offset: its format, count and the offset of its
    // value (inline when it fits in four bytes).
    struct Entry
    {
        std::uint16_t format = 0;
        std::uint32_t count = 0;
        std::uint64_t value = 0;
    };
    std::optional<Entry> find(std::uint64_t directory, std::uint16_t tag) const
    {
        if (!fits(directory, 2))
            return std::nullopt;
        const std::uint16_t entries = get16(directory);
        if (!fits(directory + 2, std::uint64_t(entries) * 12))
            return std::nullopt;
        for (std::uint16_t k = 0; k < entries; ++k) {
            const std::uint64_t at = directory + 2 + std::uint64_t(k) * 12;
            if (get16(at) != tag)
                continue;
            Entry entry{get16(at + 2), get32(at + 4), at + 8};
            const std::uint64_t size =
                std::uint64_t(entry.count) * (entry.format == FormatRational ? 8 : 1);
            if (size > 4)
                entry.value = get32(at + 8);
            if (!fits(entry.value, size))
                return std::nullopt;
            return entry;
        }
        return std::nullopt;
    }

    // Degrees from three rationals (degrees, minutes, seconds).
    std::optional<double> degrees(const Entry& entry) const
    {
        if (entry.format != FormatRational || entry.count != 3)
            return std::nullopt;
        double value = 0.0;
        const double unit[3] = {1.0, 60.0, 3600.0};
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t numerator = get32(entry.value + 8 * k);
            const std::uint32_t denominator = get32(entry.value + 8 * k + 4);
            if (denominator == 0)
                return std::nullopt;
            value += double(numerator) / double(denominator) / unit[k];
        }
        return value;
    }

    std::optional<char> letter(const Entry& entry) const
    {
        if (entry.format != FormatAscii || entry.count < 1)
            return std::nullopt;
        return static_cast<char>(base_[entry.value]);
    }

private:
    const unsigned char* base_;
    std::uint64_t length_;
    bool bigEndian_ = false;
};

std::optional<ExifGpsReader::Position> fromTiff(const unsigned char* tiff, std::uint64_t length)
{
    Block block(tiff, length);
    if (!block.start())
        return std::nullopt;
    const std::uint64_t ifd0 = block.get32(4);
    const auto pointer = block.find(ifd0, TagGpsDirectory);
    if (!pointer || pointer->count != 1)
        return std::nullopt;
    const std::uint64_t gps = block.get32(pointer->value);
    const auto latitudeRef = block.find(gps, TagLatitudeRef);
    const auto latitude = block.find(gps, TagLatitude);
    const auto longitudeRef = block.find(gps, TagLongitudeRef);
    const auto longitude = block.find(gps, TagLongitude);
    if (!latitudeRef || !latitude || !longitudeRef || !longitude)
        return std::nullopt;
    const auto north = block.letter(*latitudeRef);
    const auto east = block.letter(*longitudeRef);
    auto lat = block.degrees(*latitude);
    auto lon = block.degrees(*longitude);
    if (!north || !east || !lat || !lon || (*north != 'N' && *north != 'S') ||
        (*east != 'E' && *east != 'W'))
        return std::nullopt;
    if (!(*lat <= 90.0) || !(*lon <= 180.0))
        return std::nullopt;
    return ExifGpsReader::Position{*north == 'S' ? -*lat : *lat, *east == 'W' ? -*lon : *lon};
}

} // namespace

std::optional<ExifGpsReader::Position> ExifGpsReader::parse(const unsigned char* data,
                                                            std::size_t size)
{
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return std::nullopt;
    // The marker segments before the image data; the EXIF block is in an APP1 among them.
    std::uint64_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return std::nullopt;
        const int marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return std::nullopt; // image data: no EXIF block came before it
        const std::uint64_t length = std::uint64_t(data[at + 2]) << 8 | data[at + 3];
        if (length < 2 || at + 2 + length > size)
            return std::nullopt;
        if (marker == 0xE1 && length >= 8 &&
            std::equal(data + at + 4, data + at + 10, "Exif\0\0")) {
            if (auto position = fromTiff(data + at + 10, length - 8))
                return position;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<ExifGpsReader::Position> ExifGpsReader::read(const std::string& path)
{
    if (!FilesManager::isRegularFile(path))
        return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::vector<unsigned char> header(MaxHeaderBytes);
    file.read(reinterpret_cast<char*>(header.data()), static_cast<std::streamsize>(header.size()));
    header.resize(static_cast<std::size_t>(file.gcount()));
    return parse(header.data(), header.size());
}
