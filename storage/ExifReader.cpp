#include "storage/ExifReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <set>
#include <vector>

#include <sys/stat.h>

#include "common/Diagnostics.h"

namespace {

// Photographs come from anywhere, so every offset and length below is taken as hostile: all
// arithmetic on them is done in 64 bits and compared with the bytes actually held.

constexpr std::size_t kMaxDateLength = 19;
constexpr std::size_t kMaxKeptSections = 19;
// Real files nest three directories at most (IFD0, EXIF, interoperability) plus a short chain
// of next-IFD links; the cap only has to stop a crafted file from exhausting the stack.
constexpr int kMaxDirectoryDepth = 32;

constexpr int kMarkerSos = 0xDA;
constexpr int kMarkerEoi = 0xD9;
constexpr int kMarkerApp0 = 0xE0;
constexpr int kMarkerApp1 = 0xE1;
constexpr int kMarkerCom = 0xFE;

constexpr std::uint16_t kTagDateTimeOriginal = 0x9003;
constexpr std::uint16_t kTagExifDirectory = 0x8769;
constexpr std::uint16_t kTagInteropDirectory = 0xA005;

// Bytes per value of the TIFF/EXIF formats 0 to 12.
constexpr std::uint64_t kFormatSizes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
constexpr std::uint16_t kMaxFormat = 12;

struct Section
{
    std::vector<unsigned char> data; // starts with the two length bytes
    int marker = 0;
    unsigned length = 0;
};

struct ExifRecord
{
    std::string exifDate;
    std::vector<Section> sections;

    void clear()
    {
        exifDate.clear();
        sections.clear();
    }
};

// One per thread: a window reads a repository's dates on a worker while the annotation window
// reads the date of the capture it shows.
thread_local ExifRecord record;

void errorLine(const char* message)
{
    Diagnostics::err() << "Error : " << message << std::endl;
}

// The TIFF block of one EXIF segment: offsets are relative to its byte-order mark and every read
// stays inside its length.
class ExifBlock
{
public:
    ExifBlock(const unsigned char* base, std::uint64_t length, bool bigEndian)
        : base_(base), length_(length), bigEndian_(bigEndian)
    {
    }

    bool fits(std::uint64_t offset, std::uint64_t size) const
    {
        return offset <= length_ && size <= length_ - offset;
    }

    std::uint16_t get16(std::uint64_t offset) const
    {
        const unsigned char* p = base_ + offset;
        return bigEndian_ ? std::uint16_t((p[0] << 8) | p[1]) : std::uint16_t((p[1] << 8) | p[0]);
    }

    std::uint32_t get32(std::uint64_t offset) const
    {
        const unsigned char* p = base_ + offset;
        if (bigEndian_)
            return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                   (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
        return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) |
               (std::uint32_t(p[1]) << 8) | std::uint32_t(p[0]);
    }

    void walk(std::uint64_t start) { walkDirectory(start, 0); }

private:
    // A link beyond the block, back to a directory already walked (a loop, or a crafted file
    // fanning out), or deeper than any real file is refused.
    bool acceptLink(std::uint64_t target, int depth) const
    {
        if (target > length_ || depth >= kMaxDirectoryDepth || visited_.count(target) != 0) {
            errorLine("Illegal subdirectory link");
            return false;
        }
        return true;
    }

    void walkDirectory(std::uint64_t start, int depth)
    {
        visited_.insert(start);
        if (!fits(start, 2)) {
            errorLine("Illegally sized directory");
            return;
        }
        const std::uint64_t entryCount = get16(start);
        const std::uint64_t entriesEnd = start + 2 + 12 * entryCount;
        if (entriesEnd > length_) {
            errorLine("Illegally sized directory");
            return;
        }

        for (std::uint64_t i = 0; i < entryCount; ++i) {
            const std::uint64_t entry = start + 2 + 12 * i;
            const std::uint16_t tag = get16(entry);
            const std::uint16_t format = get16(entry + 2);
            const std::uint64_t count = get32(entry + 4);
            if (format > kMaxFormat) {
                errorLine("Illegal format code in EXIF dir");
                return;
            }
            const std::uint64_t size = count * kFormatSizes[format];
            std::uint64_t valueOffset = entry + 8;
            if (size > 4) {
                valueOffset = get32(entry + 8);
                if (!fits(valueOffset, size)) {
                    Diagnostics::out() << "Offset " << valueOffset << " bytes " << size
                                       << " ExifLen " << length_ << std::endl;
                    errorLine("Illegal pointer offset value in EXIF");
                    return;
                }
            }

            if (tag == kTagDateTimeOriginal) {
                // Bounded by the value's own size: a short value must not pull in the bytes
                // after it.
                const char* text = reinterpret_cast<const char*>(base_ + valueOffset);
                const std::size_t limit =
                    size < kMaxDateLength ? std::size_t(size) : kMaxDateLength;
                record.exifDate.assign(text, std::find(text, text + limit, '\0'));
            } else if (tag == kTagExifDirectory || tag == kTagInteropDirectory) {
                const std::uint64_t target = get32(entry + 8);
                if (!acceptLink(target, depth + 1))
                    return;
                walkDirectory(target, depth + 1);
            }
        }

        // The link to the next directory is read as 16 bits; a directory whose link would lie
        // past the block's end simply has none.
        if (!fits(entriesEnd, 2))
            return;
        const std::uint64_t link = get16(entriesEnd);
        if (link != 0 && acceptLink(link, depth + 1))
            walkDirectory(link, depth + 1);
    }

    const unsigned char* base_;
    std::uint64_t length_;
    bool bigEndian_;
    std::set<std::uint64_t> visited_;
};

// d starts with the segment's two length bytes; length counts them.
void parseExifSegment(const unsigned char* d, std::uint64_t length)
{
    static const unsigned char kExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
    if (length < 8 || std::memcmp(d + 2, kExifHeader, sizeof kExifHeader) != 0) {
        errorLine("Incorrect Exif header");
        return;
    }
    // The TIFF block follows the length bytes and "Exif\0\0".
    const std::uint64_t tiffLength = length - 8;
    bool bigEndian = false;
    if (tiffLength >= 2 && d[8] == 'I' && d[9] == 'I') {
        bigEndian = false;
    } else if (tiffLength >= 2 && d[8] == 'M' && d[9] == 'M') {
        bigEndian = true;
    } else {
        errorLine("Invalid Exif alignment marker.");
        return;
    }
    ExifBlock block(d + 8, tiffLength, bigEndian);
    if (!block.fits(0, 8) || block.get16(2) != 42 || block.get32(4) != 8) {
        errorLine("Invalid Exif start (1)");
        return;
    }
    block.walk(8);
}

// Walks the marker segments up to the start of scan, keeping the ones the record holds and
// parsing the EXIF block on the way.
bool readSections(std::istream& in)
{
    if (in.get() != 0xFF || in.get() != 0xD8)
        return false;

    bool haveComment = false;
    for (;;) {
        if (record.sections.size() >= kMaxKeptSections)
            return true;

        int marker = 0;
        for (int padding = 0;; ++padding) {
            marker = in.get();
            if (marker != 0xFF)
                break;
            if (padding >= 6) {
                Diagnostics::out() << "too many padding bytes" << std::endl;
                return false;
            }
        }

        const int high = in.get();
        const int low = in.get();
        if (marker == std::char_traits<char>::eof() || high == std::char_traits<char>::eof() ||
            low == std::char_traits<char>::eof() || ((high << 8) | low) < 2) {
            errorLine("invalid marker");
            return false;
        }
        const unsigned length = unsigned((high << 8) | low);

        Section section;
        section.marker = marker;
        section.length = length;
        try {
            section.data.resize(std::size_t(length) + 1);
        } catch (const std::bad_alloc&) {
            errorLine("Could not allocate memory");
            return false;
        }
        section.data[0] = static_cast<unsigned char>(high);
        section.data[1] = static_cast<unsigned char>(low);
        const std::streamsize remaining = std::streamsize(length) - 2;
        in.read(reinterpret_cast<char*>(section.data.data() + 2), remaining);
        if (in.gcount() != remaining) {
            errorLine("reading from file");
            return false;
        }

        switch (marker) {
        case kMarkerEoi:
            Diagnostics::out() << "No image in jpeg!" << std::endl;
            return false;
        case kMarkerSos:
            record.sections.push_back(std::move(section));
            return true;
        case kMarkerApp0:
            break;
        case kMarkerApp1:
            if (length >= 6 && std::memcmp(section.data.data() + 2, "Exif", 4) == 0) {
                record.sections.push_back(std::move(section));
                const Section& kept = record.sections.back();
                parseExifSegment(kept.data.data(), kept.length);
            }
            break;
        case kMarkerCom:
            if (!haveComment) {
                haveComment = true;
                record.sections.push_back(std::move(section));
            }
            break;
        default:
            record.sections.push_back(std::move(section));
            break;
        }
    }
}

} // namespace

void ExifReader::readExif(const std::string& path)
{
    record.clear();

    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        errorLine("No such file");
        return;
    }
    // A FIFO or a device under a photograph's name would keep the reader waiting for good.
    if (!S_ISREG(status.st_mode))
        return;

    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Diagnostics::err() << ": can't open '" << path << "'" << std::endl;
        return;
    }

    if (!readSections(in)) {
        Diagnostics::out() << "Not JPEG: " << path << std::endl;
        record.clear();
    }
}

QString ExifReader::getExifDate()
{
    return QString::fromLocal8Bit(record.exifDate.data(), qsizetype(record.exifDate.size()));
}
