// Every photograph is decoded through one reader, by the viewers (Qt) and by the template
// engine (OpenCV) alike: the declared size is checked before decoding, and the image comes out
// upright.

#include <string>
#include <vector>

#include <QImage>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/PhotoReader.h"

using testutils::TempFolder;
using Status = PhotoReader::Status;

namespace {

// A JPEG of width x height with a white top-left corner, whose EXIF block gives the
// orientation.
std::string orientedJpeg(int width, int height, int orientation)
{
    cv::Mat image(height, width, CV_8UC3, cv::Scalar(40, 90, 160));
    image(cv::Rect(0, 0, width / 4, height / 4)).setTo(cv::Scalar(255, 255, 255));
    std::vector<uchar> encoded;
    cv::imencode(".jpg", image, encoded);
    return testutils::withOrientation(std::string(encoded.begin(), encoded.end()), orientation);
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
        {"one pixel too wide", testutils::jpegDeclaring(PhotoReader::MaxSide + 1, 16),
         Status::TooLarge},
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

// A photograph cut short decodes to a grey fill without an error from either decoder: the
// reader refuses it. What cameras append after the image is no reason to.
TEST(PhotoReader, TruncatedPhotographsAreRefused)
{
    TempFolder dir;
    const std::string photo =
        testutils::readFile(std::string(TEST_DATA_DIR) + "/photos/cheetah.jpg");
    ASSERT_GT(photo.size(), 20000u);
    struct Case
    {
        const char* what;
        std::string bytes;
        Status status;
    };
    const std::vector<Case> cases = {
        {"whole", photo, Status::Ok},
        {"a maker's trailer after the image", photo + std::string(4000, 'S'), Status::Ok},
        {"first 5,000 bytes", photo.substr(0, 5000), Status::Damaged},
        {"all but the last 100 bytes", photo.substr(0, photo.size() - 100), Status::Damaged},
        {"all but the end marker", photo.substr(0, photo.size() - 2), Status::Damaged},
        {"cut inside the headers", photo.substr(0, 300), Status::NotAnImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.file("cut.jpg");
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        const QString name = QString::fromStdString(path);
        EXPECT_EQ(PhotoReader::inspect(name), c.status);
        Status shown = Status::Ok;
        QSize full;
        EXPECT_EQ(PhotoReader::readForDisplay(name, &full, &shown).isNull(),
                  c.status != Status::Ok);
        EXPECT_EQ(shown, c.status);
        EXPECT_EQ(PhotoReader::readColour(path).empty(), c.status != Status::Ok);
    }
}

// A 100 MP photograph opens; the viewers get a copy of bounded size and the full size to place
// points in, the engine the full photograph.
TEST(PhotoReader, HundredMegapixelPhotographsOpen)
{
    TempFolder dir;
    const std::string path = dir.file("large.jpg");
    {
        cv::Mat image(8400, 12000, CV_8UC3, cv::Scalar(30, 120, 200));
        cv::circle(image, cv::Point(6000, 4200), 3000, cv::Scalar(250, 250, 250), -1);
        ASSERT_TRUE(cv::imwrite(path, image));
    }
    const QString name = QString::fromStdString(path);
    EXPECT_EQ(PhotoReader::inspect(name), Status::Ok);
    QSize full;
    const QImage shown = PhotoReader::readForDisplay(name, &full);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(full, QSize(12000, 8400));
    EXPECT_LE(qint64(shown.width()) * shown.height(), PhotoReader::DisplayPixels);
    EXPECT_NEAR(double(shown.width()) / shown.height(), 12000.0 / 8400.0, 0.01);
    EXPECT_EQ(PhotoReader::readColour(path).size(), cv::Size(12000, 8400));
}
