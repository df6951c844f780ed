#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/ExifReader.h"

namespace {

using testutils::ExifJpegOptions;

struct ReadResult
{
    std::string date;
    qsizetype dateLength = 0;
    std::string out;
    std::string err;
};

ReadResult readExif(const std::string& path)
{
    ReadResult result;
    {
        testutils::StreamCapture err(STDERR_FILENO);
        testutils::StreamCapture out(STDOUT_FILENO);
        ExifReader::readExif(path);
        result.out = out.text();
        result.err = err.text();
    }
    result.date = ExifReader::getExifDate().toStdString();
    result.dateLength = ExifReader::getExifDate().size();
    return result;
}

class ExifReaderTest : public ::testing::Test
{
protected:
    std::string write(const std::string& bytes, const std::string& name = "photo.jpg")
    {
        const std::string path = folder.file(name);
        EXPECT_TRUE(testutils::writeFile(path, bytes));
        return path;
    }

    testutils::TempFolder folder;
};

ExifJpegOptions bigEndian(ExifJpegOptions options)
{
    options.bigEndian = true;
    return options;
}

struct EntryCase
{
    const char* name;
    ExifJpegOptions options;
    std::string date;
    std::string out; // standard output
    std::string err; // standard error
};

// Broken EXIF data is reported but never fails the marker walk (no "Not JPEG" in any row).
std::vector<EntryCase> exifCases()
{
    const std::string date = "2011:06:05 10:22:31";
    auto with = [](auto change) {
        ExifJpegOptions s;
        change(s);
        return s;
    };
    std::vector<EntryCase> cases = {
        {"date", with([](ExifJpegOptions&) {}), date, "", ""},
        {"date longer than 19 characters is cut",
         with([](ExifJpegOptions& s) { s.date = "2011:06:05 10:22:31.250 extra"; }), date, "", ""},
        {"date shorter than its text stops at its count",
         with([](ExifJpegOptions& s) { s.dateCount = 10; }), "2011:06:05", "", ""},
        {"first directory offset not 8", with([](ExifJpegOptions& s) { s.firstIfdOffset = 10; }),
         "", "", "Error : Invalid Exif start (1)\n"},
        {"entry count past the block", with([](ExifJpegOptions& s) { s.ifd0EntryCount = 0xFFFF; }),
         "", "", "Error : Illegally sized directory\n"},
        {"sub-directory link beyond the block",
         with([](ExifJpegOptions& s) { s.subIfdOffset = 0xFFFFFFF0; }), "", "",
         "Error : Illegal subdirectory link\n"},
        {"sub-directory at the block's end", with([](ExifJpegOptions& s) { s.subIfdOffset = 64; }),
         "", "", "Error : Illegally sized directory\n"},
        {"sub-directory count half inside", with([](ExifJpegOptions& s) { s.subIfdOffset = 63; }),
         "", "", "Error : Illegally sized directory\n"},
        {"sub-directory linking back to its parent",
         with([](ExifJpegOptions& s) { s.subIfdOffset = 8; }), "", "",
         "Error : Illegal subdirectory link\n"},
        {"illegal format", with([](ExifJpegOptions& s) { s.dateFormat = 13; }), "", "",
         "Error : Illegal format code in EXIF dir\n"},
        {"value offset plus size past 32 bits",
         with([](ExifJpegOptions& s) { s.dateValueOffset = 0xFFFFFFF0; }), "",
         "Offset 4294967280 bytes 20 ExifLen 64\n",
         "Error : Illegal pointer offset value in EXIF\n"},
        {"count times size past 32 bits", with([](ExifJpegOptions& s) {
             s.dateFormat = 12;
             s.dateCount = 0x20000000;
         }),
         "", "Offset 44 bytes 4294967296 ExifLen 64\n",
         "Error : Illegal pointer offset value in EXIF\n"},
        {"value one byte past the block", with([](ExifJpegOptions& s) { s.dateValueOffset = 45; }),
         "", "Offset 45 bytes 20 ExifLen 64\n", "Error : Illegal pointer offset value in EXIF\n"},
        {"18 kept segments before the EXIF segment",
         with([](ExifJpegOptions& s) { s.segmentsBefore = 18; }), date, "", ""},
        {"19 kept segments before the EXIF segment",
         with([](ExifJpegOptions& s) { s.segmentsBefore = 19; }), "", "", ""},
        {"only the first comment is kept", with([](ExifJpegOptions& s) {
             s.segmentsBefore = 30;
             s.segmentMarker = 0xFE;
         }),
         date, "", ""},
        {"APP0 segments are not kept", with([](ExifJpegOptions& s) {
             s.segmentsBefore = 30;
             s.segmentMarker = 0xE0;
         }),
         date, "", ""},
    };
    // Every case in the other byte order too.
    const std::size_t littleEndianCount = cases.size();
    for (std::size_t i = 0; i < littleEndianCount; ++i)
        cases.push_back({cases[i].name, bigEndian(cases[i].options), cases[i].date, cases[i].out,
                         cases[i].err});
    return cases;
}

TEST_F(ExifReaderTest, ReadsTheDateOrReportsTheBrokenExifBlock)
{
    for (const EntryCase& c : exifCases()) {
        SCOPED_TRACE(std::string(c.name) + (c.options.bigEndian ? " (MM)" : " (II)"));
        const ReadResult r = readExif(write(testutils::makeExifJpeg(c.options)));
        EXPECT_EQ(r.date, c.date);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(ExifReaderTest, LinkLoopAfterTheEntriesTerminatesAndKeepsTheDate)
{
    // The next-directory link is read as 16 bits, which only a little-endian block carries in
    // its first two bytes.
    ExifJpegOptions options;
    options.nextIfdLink = 8;
    const ReadResult r = readExif(write(testutils::makeExifJpeg(options)));
    EXPECT_EQ(r.date, "2011:06:05 10:22:31");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error : Illegal subdirectory link\n");
}

TEST_F(ExifReaderTest, FilesThatAreNotJpegsOrBreakTheMarkerWalk)
{
    const std::string exif = testutils::makeExifJpeg();
    const std::size_t app1 = exif.find("Exif") - 4;
    struct Case
    {
        const char* name;
        std::string bytes;
        std::string outBefore; // standard output before "Not JPEG: <path>"
        std::string err;
    };
    const std::vector<Case> cases = {
        {"png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "", ""},
        {"empty", "", "", ""},
        {"segment cut inside the EXIF block", exif.substr(0, app1 + 30), "",
         "Error : reading from file\n"},
        {"file ending after a segment", exif.substr(0, app1), "", "Error : invalid marker\n"},
        {"length below 2", std::string("\xFF\xD8\xFF\xE2\x00\x01", 6), "",
         "Error : invalid marker\n"},
        {"end of image before the scan", std::string("\xFF\xD8\xFF\xD9\x00\x02", 6),
         "No image in jpeg!\n", ""},
        {"seven padding bytes", std::string("\xFF\xD8\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xE2", 10),
         "too many padding bytes\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = write(c.bytes, "image.png");
        const ReadResult r = readExif(path);
        EXPECT_EQ(r.date, "");
        EXPECT_EQ(r.out, c.outBefore + "Not JPEG: " + path + "\n");
        EXPECT_EQ(r.err, c.err);
    }

    // Six padding bytes before a marker are still fine.
    const std::string padded = "\xFF\xD8\xFF\xFF\xFF\xFF\xFF" + exif.substr(2);
    const ReadResult r = readExif(write(padded));
    EXPECT_EQ(r.date, "2011:06:05 10:22:31");
    EXPECT_EQ(r.out + r.err, "");
}

TEST_F(ExifReaderTest, MissingFileAndSecondReadClearTheDate)
{
    const std::string dated = write(testutils::makeExifJpeg(), "dated.jpg");
    const std::string plain = write(testutils::tinyJpeg(), "plain.jpg");

    EXPECT_EQ(readExif(dated).date, "2011:06:05 10:22:31");
    const ReadResult noExif = readExif(plain);
    EXPECT_EQ(noExif.date, "");
    EXPECT_EQ(noExif.out + noExif.err, "");

    EXPECT_EQ(readExif(dated).date, "2011:06:05 10:22:31");
    const ReadResult missing = readExif(folder.file("missing.jpg"));
    EXPECT_EQ(missing.date, "");
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error : No such file\n");

    EXPECT_EQ(readExif(dated).date, "2011:06:05 10:22:31");
    const ReadResult broken = readExif(write(testutils::makeExifJpeg().substr(0, 40), "cut.jpg"));
    EXPECT_EQ(broken.date, "");
}

TEST_F(ExifReaderTest, RealPhotographsWithoutDates)
{
    for (const char* name : {"cheetah.jpg", "tiger.jpg", "tabby-cat.jpg"}) {
        SCOPED_TRACE(name);
        const ReadResult r = readExif(std::string(PHOTOS_DIR) + "/" + name);
        EXPECT_EQ(r.date, "");
        EXPECT_EQ(r.out + r.err, "");
    }
    // The same photograph with a date segment added.
    const std::string cheetah = testutils::readFile(std::string(PHOTOS_DIR) + "/cheetah.jpg");
    ASSERT_FALSE(cheetah.empty());
    EXPECT_EQ(readExif(write(testutils::makeExifJpeg(bigEndian({}), cheetah))).date,
              "2011:06:05 10:22:31");
}

// Hostile input: altered bytes anywhere in the EXIF segment, and the file cut at every length,
// must never crash nor read outside the segment (run under the sanitizers).
TEST_F(ExifReaderTest, SurvivesAlteredAndTruncatedExifSegments)
{
    const std::string path = folder.file("fuzz.jpg");
    std::mt19937 random(20110605);
    for (const bool big : {false, true}) {
        ExifJpegOptions options;
        options.bigEndian = big;
        const std::string original = testutils::makeExifJpeg(options);
        const std::size_t begin = original.find("Exif") - 4; // the segment's 0xFF
        const std::size_t end = begin + 2 + 72;
        ASSERT_EQ(original.substr(end - 20, 19), "2011:06:05 10:22:31");

        auto check = [&](const std::string& bytes, bool walkMustSucceed) {
            // Truncating a file in place makes ext4 flush it to disk; a new file is instant.
            std::remove(path.c_str());
            ASSERT_TRUE(testutils::writeFile(path, bytes));
            const ReadResult r = readExif(path);
            EXPECT_LE(r.dateLength, 19);
            if (walkMustSucceed) {
                EXPECT_EQ(r.out.find("Not JPEG"), std::string::npos);
            }
        };

        // Single-byte changes at every position; past the length bytes the walk's framing is
        // untouched, so only the EXIF parsing may complain.
        for (std::size_t pos = begin; pos < end; ++pos) {
            const unsigned char b = static_cast<unsigned char>(original[pos]);
            for (const unsigned char v : {0x00, 0xFF, b ^ 0x01, b ^ 0x80, b + 8}) {
                std::string bytes = original;
                bytes[pos] = static_cast<char>(v);
                check(bytes, pos >= begin + 4);
            }
        }
        // Several bytes of the TIFF block changed at once.
        for (int round = 0; round < 1500; ++round) {
            std::string bytes = original;
            const int changes = 1 + int(random() % 4);
            for (int i = 0; i < changes; ++i)
                bytes[begin + 10 + random() % (end - begin - 10)] = char(random() % 256);
            check(bytes, true);
        }
        for (std::size_t length = 0; length < original.size(); ++length)
            check(original.substr(0, length), false);
    }
}

} // namespace
