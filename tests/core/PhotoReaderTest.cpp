// Every photograph is decoded through one reader, by the viewers (Qt) and by the template
// engine (OpenCV) alike: the declared size is checked before decoding, and the image comes out
// upright.

#include <string>
#include <vector>

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/PhotoReader.h"

using testutils::TempFolder;
using Status = PhotoReader::Status;

namespace {

// A JPEG of width x height whose EXIF block (IFD0, one entry) gives the orientation.
std::string orientedJpeg(int width, int height, int orientation)
{
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(40, 90, 160));
    image(cv::Rect(0, 0, width / 4, height / 4)).setTo(cv::Scalar(255, 255, 255));
    std::vector<uchar> encoded;
    cv::imencode(".jpg", image, encoded);
    const std::string jpeg(encoded.begin(), encoded.end());

    std::string tiff("II*\0\x08\0\0\0", 8);
    tiff += std::string("\x01\0", 2);                         // one entry
    tiff += std::string("\x12\x01\x03\0\x01\0\0\0", 8);       // 0x0112 SHORT x1
    tiff += std::string{char(orientation), '\0', '\0', '\0'}; // its value
    tiff += std::string(4, '\0');                             // no next directory
    const std::string app1 = testutils::jpegSegment(0xE1, std::string("Exif\0\0", 6) + tiff);
    return jpeg.substr(0, 2) + app1 + jpeg.substr(2);
}

} // namespace

TEST(PhotoReader, DeclaredSizeIsCheckedBeforeDecoding)
{
    TempFolder dir;
    struct Case
    {
        const char* what;
        std::string bytes;
        Status status;
    };
    const std::vector<Case> cases = {
        {"small photograph", testutils::tinyJpeg(), Status::Ok},
        {"as wide as allowed", testutils::jpegDeclaring(PhotoReader::MaxSide, 16), Status::Ok},
        {"160 million pixels", testutils::jpegDeclaring(16000, 10000), Status::TooLarge},
        {"900 million pixels", testutils::jpegDeclaring(30000, 30000), Status::TooLarge},
        {"one pixel too wide", testutils::jpegDeclaring(PhotoReader::MaxSide + 1, 16), Status::TooLarge},
        {"not an image", "GIF? no, a note", Status::NotAnImage},
        {"empty", "", Status::NotAnImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("photo.jpg");
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        const QString name = QString::fromStdString(path);
        EXPECT_EQ(PhotoReader::inspect(name), c.status);
        if (c.status == Status::Ok)
            continue;
        Status qt = Status::Ok;
        Status cv = Status::Ok;
        EXPECT_TRUE(PhotoReader::read(name, &qt).isNull());
        EXPECT_TRUE(PhotoReader::readColour(path, &cv).empty());
        EXPECT_EQ(qt, c.status);
        EXPECT_EQ(cv, c.status);
        EXPECT_FALSE(PhotoReader::describe(c.status).isEmpty());
    }
    Status missing = Status::Ok;
    EXPECT_TRUE(PhotoReader::readColour(dir.file("none.jpg"), &missing).empty());
    EXPECT_EQ(missing, Status::Missing);
}

// A portrait shot is stored sideways with a tag saying so: both decode paths turn it upright,
// so a point clicked in the viewer is a point of the image the engine cuts.
TEST(PhotoReader, BothPathsApplyTheExifOrientation)
{
    TempFolder dir;
    for (const int orientation : {1, 6, 8}) {
        SCOPED_TRACE(orientation);
        const std::string path = dir.file("portrait.jpg");
        ASSERT_TRUE(testutils::writeFile(path, orientedJpeg(64, 32, orientation)));
        const bool turned = orientation != 1;
        Status status = Status::Damaged;
        const QImage shown = PhotoReader::read(QString::fromStdString(path), &status);
        EXPECT_EQ(status, Status::Ok);
        EXPECT_EQ(shown.width(), turned ? 32 : 64);
        EXPECT_EQ(shown.height(), turned ? 64 : 32);
        const cv::Mat read = PhotoReader::readColour(path);
        EXPECT_EQ(read.cols, shown.width());
        EXPECT_EQ(read.rows, shown.height());
        // The white corner lands on the same pixels in both.
        for (const auto& [x, y] : {std::pair{2, 2},
                                   {shown.width() - 3, 2},
                                   {2, shown.height() - 3},
                                   {shown.width() - 3, shown.height() - 3}}) {
            const bool whiteQt = qGray(shown.pixel(x, y)) > 200;
            const cv::Vec3b bgr = read.at<cv::Vec3b>(y, x);
            const bool whiteCv = bgr[0] > 200 && bgr[1] > 200 && bgr[2] > 200;
            EXPECT_EQ(whiteQt, whiteCv) << x << "," << y;
        }
    }
}
