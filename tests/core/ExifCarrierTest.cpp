// The project's JPEG copy of a PNG or TIFF photograph keeps when and where it was taken, as the
// program's own EXIF readers read them, and shows what the original shows.

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>

#include <exiv2/exiv2.hpp>
#include <zlib.h>

#include "TestUtils.h"
#include "storage/ExifGpsReader.h"
#include "storage/ExifReader.h"
#include "storage/FilesManager.h"
#include "storage/PhotoReader.h"

namespace {

const char* const TakenOn = "2024:05:02 07:41:10";
const char* const ChangedOn = "2024:05:19 18:02:44";
const char* const DigitizedOn = "2024:05:02 07:41:11";
// 48 deg 51' 29.5" N, 2 deg 17' 40.2" W.
const double Latitude = 48.0 + 51.0 / 60 + 29.5 / 3600;
const double Longitude = -(2.0 + 17.0 / 60 + 40.2 / 3600);

// What a camera or an editor leaves: the dates, the position, the orientation and a make.
Exiv2::ExifData cameraExif(int orientation)
{
    Exiv2::ExifData exif;
    exif["Exif.Photo.DateTimeOriginal"] = TakenOn;
    exif["Exif.Image.DateTime"] = ChangedOn;
    exif["Exif.Photo.DateTimeDigitized"] = DigitizedOn;
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = "48/1 51/1 295/10";
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "W";
    exif["Exif.GPSInfo.GPSLongitude"] = "2/1 17/1 402/10";
    exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(orientation);
    exif["Exif.Image.Make"] = "FieldCam";
    return exif;
}

// A 40 x 30 photograph, its left part darker, so that a turn shows.
QImage photograph()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 160, 90));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixelColor(x, y, QColor(40, 30, 20));
    return image;
}

// The PNG with an eXIf chunk holding tiff (a TIFF block, as the PNG extension stores EXIF), right
// after its header chunk.
std::string withExifChunk(const std::string& png, const std::string& tiff)
{
    auto be32 = [](std::uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const std::string body = "eXIf" + tiff;
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    // The signature (8 bytes) and the IHDR chunk (25) come first.
    return png.substr(0, 33) + be32(static_cast<std::uint32_t>(tiff.size())) + body + be32(crc) +
           png.substr(33);
}

std::string tiffBlock(const Exiv2::ExifData& exif)
{
    Exiv2::Blob blob;
    Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
    return std::string(blob.begin(), blob.end());
}

std::string pngBytes(const QImage& image, const std::string& path)
{
    image.save(QString::fromStdString(path));
    return testutils::readFile(path);
}

std::optional<std::string> tagOf(const std::string& path, const char* key)
{
    auto image = Exiv2::ImageFactory::open(path);
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found == exif.end())
        return std::nullopt;
    return found->toString();
}

class ExifCarrierTest : public ::testing::Test
{
protected:
    std::string path(const std::string& name) const { return temp.file(name); }
    // The project's copy of source, or an empty path when copying failed.
    std::string copy(const std::string& source)
    {
        const std::string target = source + ".copy.jpg";
        testutils::StreamCapture out;
        return FilesManager::copyPhotograph(source, target) ? target : std::string();
    }

    testutils::TempFolder temp;
};

} // namespace

// A PNG carrying its EXIF in an eXIf chunk and a TIFF carrying it in its own directory, each
// stored on its side (orientation 6): the copy has the dates and the position, read back by the
// program's readers, and shows the photograph the right way up, once.
TEST_F(ExifCarrierTest, DateAndPositionOfPngAndTiffReachTheCopy)
{
    // The PNG's orientation is read or not as Qt reads PNGs; the copy must show what the
    // original shows either way.
    testutils::writeFile(path("taken.png"), withExifChunk(pngBytes(photograph(), path("plain.png")),
                                                          tiffBlock(cameraExif(6))));
    ASSERT_TRUE(photograph().save(QString::fromStdString(path("taken.tif"))));
    {
        auto tiff = Exiv2::ImageFactory::open(path("taken.tif"));
        tiff->readMetadata();
        for (const Exiv2::Exifdatum& datum : cameraExif(6))
            tiff->exifData()[datum.key()].setValue(&datum.value());
        tiff->writeMetadata();
    }
    // The TIFF is shown turned, as its orientation says.
    ASSERT_EQ(PhotoReader::read(QString::fromStdString(path("taken.tif"))).size(), QSize(30, 40));

    for (const char* name : {"taken.png", "taken.tif"}) {
        SCOPED_TRACE(name);
        const std::string copied = copy(path(name));
        ASSERT_FALSE(copied.empty());

        ExifReader::readExif(copied);
        EXPECT_EQ(ExifReader::getExifDate().toStdString(), TakenOn);
        const std::optional<ExifGpsReader::Position> where = ExifGpsReader::read(copied);
        ASSERT_TRUE(where.has_value());
        EXPECT_NEAR(where->latitude, Latitude, 1e-9);
        EXPECT_NEAR(where->longitude, Longitude, 1e-9);
        EXPECT_EQ(tagOf(copied, "Exif.Image.DateTime"), ChangedOn);
        EXPECT_EQ(tagOf(copied, "Exif.Photo.DateTimeDigitized"), DigitizedOn);
        EXPECT_EQ(tagOf(copied, "Exif.Image.Make"), std::nullopt);

        // Written upright, so the orientation stays behind: the copy is not turned again.
        const std::optional<std::string> orientation = tagOf(copied, "Exif.Image.Orientation");
        EXPECT_TRUE(!orientation || *orientation == "1");
        const QImage original = PhotoReader::read(QString::fromStdString(path(name)));
        const QImage shown = PhotoReader::read(QString::fromStdString(copied));
        ASSERT_EQ(shown.size(), original.size());
        EXPECT_LT(qGray(shown.pixel(2, 2)), 80);
        EXPECT_GT(qGray(shown.pixel(shown.width() - 3, shown.height() - 3)), 120);
    }
}

// A block exiv2 cannot make sense of, or none at all, still gives a valid copy, without a date.
TEST_F(ExifCarrierTest, UnreadableExifStillGivesACopy)
{
    const std::string plain = pngBytes(photograph(), path("plain.png"));
    testutils::writeFile(path("garbage.png"),
                         withExifChunk(plain, std::string("II*\0\xff\xff\xff\x7f junk", 13)));
    testutils::writeFile(path("cut.png"),
                         withExifChunk(plain, tiffBlock(cameraExif(1)).substr(0, 30)));
    for (const char* name : {"plain.png", "garbage.png", "cut.png"}) {
        SCOPED_TRACE(name);
        const std::string copied = copy(path(name));
        ASSERT_FALSE(copied.empty());
        EXPECT_EQ(PhotoReader::inspect(QString::fromStdString(copied)), PhotoReader::Status::Ok);
        EXPECT_EQ(PhotoReader::read(QString::fromStdString(copied)).size(), QSize(40, 30));
        ExifReader::readExif(copied);
        EXPECT_TRUE(ExifReader::getExifDate().isEmpty());
    }
}

// Transparent parts of a PNG come out white in the copy, half-transparent ones half way to
// white.
TEST_F(ExifCarrierTest, TransparencyIsComposedOverWhite)
{
    QImage image(60, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 20; x < 40; ++x)
            image.setPixelColor(x, y, QColor(255, 0, 0, 128));
        for (int x = 40; x < 60; ++x)
            image.setPixelColor(x, y, QColor(0, 0, 255));
    }
    ASSERT_TRUE(image.save(QString::fromStdString(path("cut-out.png"))));
    const std::string copied = copy(path("cut-out.png"));
    ASSERT_FALSE(copied.empty());
    const QImage shown = PhotoReader::read(QString::fromStdString(copied));
    ASSERT_EQ(shown.size(), image.size());
    auto near = [](QRgb pixel, int r, int g, int b) {
        return std::abs(qRed(pixel) - r) < 12 && std::abs(qGreen(pixel) - g) < 12 &&
               std::abs(qBlue(pixel) - b) < 12;
    };
    EXPECT_TRUE(near(shown.pixel(10, 10), 255, 255, 255)) << std::hex << shown.pixel(10, 10);
    EXPECT_TRUE(near(shown.pixel(30, 10), 255, 127, 127)) << std::hex << shown.pixel(30, 10);
    EXPECT_TRUE(near(shown.pixel(50, 10), 0, 0, 255)) << std::hex << shown.pixel(50, 10);
}
