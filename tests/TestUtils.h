#pragma once
// Helpers shared by the engine and GUI tests.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

#include "storage/ProjectLock.h"

namespace testutils {

// Little-endian bytes as the program's binary files hold them.
inline std::string le32(std::int32_t value)
{
    std::string bytes(4, '\0');
    for (int k = 0; k < 4; ++k)
        bytes[k] = static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * k)) & 0xff);
    return bytes;
}

inline std::string leDouble(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    std::string bytes(8, '\0');
    for (int k = 0; k < 8; ++k)
        bytes[k] = static_cast<char>((bits >> (8 * k)) & 0xff);
    return bytes;
}

// One entry of a results list as written: the name's length, the name, the score.
inline std::string resultsListEntry(const std::string& name, double score)
{
    return le32(static_cast<std::int32_t>(name.size())) + name + leDouble(score);
}

// Everything written to one standard stream (fd 1 or 2) while the object lives, whether by
// iostreams or stdio, ends up in text().
class StreamCapture
{
public:
    explicit StreamCapture(int fd = STDOUT_FILENO) : fd_(fd)
    {
        flushAll();
        std::FILE* tmp = std::tmpfile();
        saved_ = ::dup(fd_);
        tmpFd_ = ::dup(::fileno(tmp));
        std::fclose(tmp);
        ::dup2(tmpFd_, fd_);
    }
    ~StreamCapture() { restore(); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Stops capturing (if still capturing) and returns what was written.
    std::string text()
    {
        restore();
        return captured_;
    }

private:
    static void flushAll()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    void restore()
    {
        if (saved_ < 0)
            return;
        flushAll();
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
        ::lseek(tmpFd_, 0, SEEK_SET);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(tmpFd_, buf, sizeof buf)) > 0)
            captured_.append(buf, static_cast<size_t>(n));
        ::close(tmpFd_);
    }

    int fd_;
    int saved_ = -1;
    int tmpFd_ = -1;
    std::string captured_;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file below folder (links not followed), by its path relative to folder, with its
// bytes: what a test compares before and after to show that nothing there changed.
inline std::map<std::string, std::string> contentsUnder(const std::string& folder)
{
    std::map<std::string, std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end;
         !error && it != end; it.increment(error))
        if (it->is_regular_file(error) && !it->is_symlink(error))
            files[std::filesystem::relative(it->path(), folder).string()] =
                readFile(it->path().string());
    return files;
}

inline bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bool(out);
}

// A scratch folder removed with everything in it when the object goes.
class TempFolder
{
public:
    // Path with "/" as separator and no trailing "/".
    std::string path() const { return dir_.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }
    bool isValid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
};

// A 16x16 grey baseline JPEG without EXIF (SOI, APP0, DQT, SOF0, two DHT, SOS, data, EOI) that
// any decoder reads.
inline std::string tinyJpeg()
{
    static const char bytes[] =
        "\xff\xd8\xff\xe0\x00\x10\x4a\x46\x49\x46\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00\xff\xdb"
        "\x00\x43\x00\x08\x06\x06\x07\x06\x05\x08\x07\x07\x07\x09\x09\x08\x0a\x0c\x14\x0d\x0c\x0b"
        "\x0b\x0c\x19\x12\x13\x0f\x14\x1d\x1a\x1f\x1e\x1d\x1a\x1c\x1c\x20\x24\x2e\x27\x20\x22\x2c"
        "\x23\x1c\x1c\x28\x37\x29\x2c\x30\x31\x34\x34\x34\x1f\x27\x39\x3d\x38\x32\x3c\x2e\x33\x34"
        "\x32\xff\xc0\x00\x0b\x08\x00\x10\x00\x10\x01\x01\x11\x00\xff\xc4\x00\x16\x00\x01\x01\x01"
        "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x07\x08\xff\xc4\x00\x17\x10\x00"
        "\x03\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x16\x63\xa1\xff\xda\x00"
        "\x08\x01\x01\x00\x00\x3f\x00\xa2\x39\xd7\x43\x9d\x74\xce\xce\x75\xd0\xe7\x5d\x3f\xff\xd9";
    return std::string(bytes, sizeof bytes - 1);
}

// tinyJpeg() with its frame header claiming width x height: a few hundred bytes that would
// decode to as many pixels as they declare.
inline std::string jpegDeclaring(int width, int height)
{
    std::string bytes = tinyJpeg();
    const std::size_t sof = bytes.find("\xff\xc0");
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    return bytes;
}

// One marker segment: 0xFF, the marker, the big-endian length (counting itself), the payload.
inline std::string jpegSegment(unsigned char marker, const std::string& payload)
{
    const std::size_t length = payload.size() + 2;
    std::string segment = {char(0xFF), char(marker), char(length >> 8), char(length & 0xFF)};
    return segment + payload;
}

// What makeExifJpeg puts into its EXIF (APP1) segment. The TIFF block always has this layout,
// offsets counted from its byte-order mark, so that a test can break one field at a time:
//    0  "II" or "MM", 42, firstIfdOffset
//    8  IFD0: ifd0EntryCount, one entry 0x8769 (LONG, 1) holding subIfdOffset, then the 32-bit
//       nextIfdLink
//   26  sub-directory: one entry 0x9003 (dateFormat, dateCount, dateValueOffset), then link 0
//   44  the date text and its terminating zero (the TIFF block is 64 bytes for a 19-char date)
struct ExifJpegOptions
{
    bool bigEndian = false;
    std::string date = "2011:06:05 10:22:31";
    std::uint32_t firstIfdOffset = 8;
    std::uint16_t ifd0EntryCount = 1;
    std::uint32_t subIfdOffset = 26;
    std::uint32_t nextIfdLink = 0;
    std::uint16_t dateFormat = 2; // ASCII
    std::uint32_t dateCount = 0;  // 0: the date's length plus its zero
    std::uint32_t dateValueOffset = 44;
    int segmentsBefore = 0;             // filler segments put before the EXIF segment
    unsigned char segmentMarker = 0xE2; // their marker (APP2 by default)
};

// The APP1 segment "Exif\0\0" + TIFF block described by options.
inline std::string exifSegment(const ExifJpegOptions& options)
{
    std::string tiff;
    auto put16 = [&](std::uint16_t v) {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        tiff += options.bigEndian ? std::string{b[1], b[0]} : std::string{b[0], b[1]};
    };
    auto put32 = [&](std::uint32_t v) {
        put16(std::uint16_t(options.bigEndian ? v >> 16 : v & 0xFFFF));
        put16(std::uint16_t(options.bigEndian ? v & 0xFFFF : v >> 16));
    };
    tiff += options.bigEndian ? "MM" : "II";
    put16(42);
    put32(options.firstIfdOffset);
    put16(options.ifd0EntryCount);
    put16(0x8769);
    put16(4);
    put32(1);
    put32(options.subIfdOffset);
    put32(options.nextIfdLink);
    put16(1);
    put16(0x9003);
    put16(options.dateFormat);
    put32(options.dateCount != 0 ? options.dateCount : std::uint32_t(options.date.size() + 1));
    put32(options.dateValueOffset);
    put32(0);
    tiff += options.date;
    tiff += '\0';
    return jpegSegment(0xE1, std::string("Exif\0\0", 6) + tiff);
}

// What makeGpsJpeg puts into its EXIF segment: a TIFF block whose IFD0 points to a GPS
// directory (at 26) with its references and, from offset 80, latitude and longitude as degrees,
// minutes and seconds (rationals).
struct GpsJpegOptions
{
    bool bigEndian = false;
    std::string latitudeRef = "N";
    std::string longitudeRef = "E";
    std::uint32_t latitude[6] = {2, 1, 30, 1, 1530, 100}; // 2° 30' 15.3"
    std::uint32_t longitude[6] = {34, 1, 49, 1, 0, 1};    // 34° 49' 0"
    bool withLongitude = true;
};

inline std::string gpsTiff(const GpsJpegOptions& g)
{
    std::string out;
    auto put16 = [&](std::uint16_t v) {
        if (g.bigEndian) {
            out += char(v >> 8);
            out += char(v & 0xFF);
        } else {
            out += char(v & 0xFF);
            out += char(v >> 8);
        }
    };
    auto put32 = [&](std::uint32_t v) {
        if (g.bigEndian) {
            put16(std::uint16_t(v >> 16));
            put16(std::uint16_t(v & 0xFFFF));
        } else {
            put16(std::uint16_t(v & 0xFFFF));
            put16(std::uint16_t(v >> 16));
        }
    };
    out += g.bigEndian ? "MM" : "II";
    put16(42);
    put32(8);
    // IFD0 at 8: one entry, the GPS directory at 26.
    put16(1);
    put16(0x8825);
    put16(4);
    put32(1);
    put32(26);
    put32(0);
    // The GPS directory at 26: four entries (2 + 48 + 4 bytes), the rationals from 80 on.
    const std::uint16_t entries = g.withLongitude ? 4 : 3;
    put16(entries);
    auto ascii = [&](std::uint16_t tag, const std::string& letter) {
        put16(tag);
        put16(2);
        put32(2);
        out += letter.substr(0, 1);
        out += std::string(3, '\0');
    };
    auto rationals = [&](std::uint16_t tag, std::uint32_t offset) {
        put16(tag);
        put16(5);
        put32(3);
        put32(offset);
    };
    ascii(1, g.latitudeRef);
    rationals(2, 80);
    ascii(3, g.longitudeRef);
    if (g.withLongitude)
        rationals(4, 104);
    put32(0);
    out.resize(80, '\0');
    for (std::uint32_t v : g.latitude)
        put32(v);
    for (std::uint32_t v : g.longitude)
        put32(v);
    return out;
}

// tinyJpeg() with an EXIF segment holding the position of options.
inline std::string makeGpsJpeg(const GpsJpegOptions& options)
{
    const std::string base = tinyJpeg();
    return base.substr(0, 2) + jpegSegment(0xE1, std::string("Exif\0\0", 6) + gpsTiff(options)) +
           base.substr(2);
}

// base (by default tinyJpeg()) with options.segmentsBefore filler segments and the EXIF segment of
// options inserted after its SOI and APP0. Give it a real photograph to get a dated photograph.
inline std::string makeExifJpeg(const ExifJpegOptions& options = {},
                                const std::string& base = tinyJpeg())
{
    std::size_t at = 2;
    if (base.size() >= 6 && static_cast<unsigned char>(base[2]) == 0xFF &&
        static_cast<unsigned char>(base[3]) == 0xE0)
        at +=
            2 + ((static_cast<unsigned char>(base[4]) << 8) | static_cast<unsigned char>(base[5]));
    std::string inserted;
    for (int i = 0; i < options.segmentsBefore; ++i)
        inserted += jpegSegment(options.segmentMarker, "filler");
    inserted += exifSegment(options);
    return base.substr(0, at) + inserted + base.substr(at);
}

// jpeg with an EXIF block (IFD0, one entry) giving its orientation put right after its SOI: 6
// says the stored image is to be turned a quarter clockwise to be seen upright, 8 anticlockwise.
inline std::string withOrientation(const std::string& jpeg, int orientation)
{
    std::string tiff("II*\0\x08\0\0\0", 8);
    tiff += std::string("\x01\0", 2);                         // one entry
    tiff += std::string("\x12\x01\x03\0\x01\0\0\0", 8);       // 0x0112 SHORT x1
    tiff += std::string{char(orientation), '\0', '\0', '\0'}; // its value
    tiff += std::string(4, '\0');                             // no next directory
    const std::string app1 = jpegSegment(0xE1, std::string("Exif\0\0", 6) + tiff);
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

// A detached tool run is not our child; it is over once its process id is gone.
inline void waitUntilEnded(std::int64_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    while (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

#ifdef KB_TOOLS_DIR
// Copies the knowledge-base tools built into the build folder to folder (ending with "/"), the
// folder that holds the projects folder, where the program looks for them. Empty when done;
// otherwise why they cannot run here, for the test to skip itself.
inline std::string installKbTools(const std::string& folder)
{
    if (QStandardPaths::findExecutable(QStringLiteral("java")).isEmpty())
        return "No Java runtime on the PATH: install default-jre-headless to run the "
               "knowledge-base tools";
    for (const char* jar : {"AddToRepository.jar", "AskToRepository.jar"}) {
        const QString built = QString::fromStdString(std::string(KB_TOOLS_DIR) + jar);
        if (!QFile::exists(built))
            return built.toStdString() + " was not built (no JDK or Jena at configure time): "
                                         "install default-jdk-headless and libapache-jena-java";
        const QString copy = QString::fromStdString(folder + jar);
        QFile::remove(copy);
        if (!QFile::copy(built, copy))
            return "Could not copy " + built.toStdString() + " to " + folder;
    }
    return std::string();
}
#endif

// Another program holding something of a project for a while (a lock, a record): a child process
// runs take, tells whether it worked, and keeps what it took until release() (or the end of this
// object, or boundMs), then ends as a crashed program would: whatever it had open is dropped by
// the kernel, and no destructor of its runs. take runs in the child of a process with threads,
// so it should keep to system calls.
class HeldByChild
{
public:
    HeldByChild(const std::function<bool()>& take, int boundMs)
    {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0)
            return;
        if (::pipe(release) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const char ok = take() ? 1 : 0;
            if (::write(ready[1], &ok, 1) != 1)
                ::_exit(1);
            // Until the parent closes its end of the pipe (or goes).
            struct pollfd released = {release[0], POLLIN, 0};
            ::poll(&released, 1, boundMs);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        toChild = release[1];
        char ok = 0;
        taken = child > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 1;
        ::close(ready[0]);
    }
    ~HeldByChild() { release(); }
    HeldByChild(const HeldByChild&) = delete;
    HeldByChild& operator=(const HeldByChild&) = delete;

    bool held() const { return taken; }
    void release()
    {
        if (toChild >= 0)
            ::close(toChild);
        toChild = -1;
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        child = -1;
        taken = false;
    }

private:
    pid_t child = -1;
    int toChild = -1;
    bool taken = false;
};

// Another program keeping a project's write lock until release (or the end of this object).
class LockHeldElsewhere : public HeldByChild
{
public:
    explicit LockHeldElsewhere(const std::string& root)
        : HeldByChild(
              [root] {
                  // Kept until the child ends: it never returns to destroy it.
                  const auto* lock = new ProjectLock(root, 5000);
                  return lock->held();
              },
              600000)
    {
    }
};

// Writes give up on a busy project after a moment instead of the usual wait, while this lives.
struct ShortLockWait
{
    explicit ShortLockWait(int waitMs = 100) { ProjectLock::setDefaultWait(waitMs); }
    ~ShortLockWait() { ProjectLock::setDefaultWait(ProjectLock::DEFAULT_WAIT_MS); }
    ShortLockWait(const ShortLockWait&) = delete;
    ShortLockWait& operator=(const ShortLockWait&) = delete;
};

} // namespace testutils
