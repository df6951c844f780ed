// Feeds a photograph to the program's one decode path, PhotoReader: the header check, the Qt
// decodes of the viewers (whole, and reduced for display) and the OpenCV decode of the template
// engine.
#include <cstddef>
#include <cstdint>
#include <string>

#include <QImage>
#include <QSize>
#include <QString>

#include <opencv2/core/mat.hpp>
#include <opencv2/core/utils/logger.hpp>

#include "fuzz/FuzzFiles.h"
#include "storage/PhotoReader.h"

namespace {

// Upright or turned a quarter, an image never exceeds what the header check lets through.
bool withinLimits(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= PhotoReader::MaxSide &&
           height <= PhotoReader::MaxSide && width * height <= PhotoReader::MaxPixels;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzfiles::silenceQt();
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzfiles::writeInput("photo.jpg", data, size);
    const QString qpath = QString::fromStdString(path);

    QSize declared;
    const PhotoReader::Status header = PhotoReader::inspect(qpath, &declared);

    PhotoReader::Status status = PhotoReader::Status::Missing;
    const QImage image = PhotoReader::read(qpath, &status);
    if ((status == PhotoReader::Status::Ok) != !image.isNull())
        fuzzfiles::fail("PhotoReader::read: status and image disagree");
    if (!image.isNull() &&
        (header != PhotoReader::Status::Ok || !withinLimits(image.width(), image.height())))
        fuzzfiles::fail("PhotoReader::read decoded an image beyond the limits");

    QSize full;
    PhotoReader::Status shownStatus = PhotoReader::Status::Missing;
    const QImage shown = PhotoReader::readForDisplay(qpath, &full, &shownStatus);
    if ((shownStatus == PhotoReader::Status::Ok) != !shown.isNull())
        fuzzfiles::fail("PhotoReader::readForDisplay: status and image disagree");
    if (!shown.isNull() && (!withinLimits(full.width(), full.height()) ||
                            qint64(shown.width()) * shown.height() > PhotoReader::DisplayPixels))
        fuzzfiles::fail("PhotoReader::readForDisplay gave a size beyond the limits");

    PhotoReader::Status colourStatus = PhotoReader::Status::Missing;
    const cv::Mat colour = PhotoReader::readColour(path, &colourStatus);
    if ((colourStatus == PhotoReader::Status::Ok) != !colour.empty())
        fuzzfiles::fail("PhotoReader::readColour: status and image disagree");
    if (!colour.empty() && (header != PhotoReader::Status::Ok ||
                            !withinLimits(colour.cols, colour.rows) || colour.type() != CV_8UC3))
        fuzzfiles::fail("PhotoReader::readColour decoded an image beyond the limits or not BGR");
    return 0;
}
