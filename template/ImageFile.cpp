#include "template/ImageFile.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "storage/PhotoReader.h"
#include "storage/CheckedWrite.h"

cv::Mat ImageFile::readColour(const std::string& path)
{
    return PhotoReader::readColour(path);
}

bool ImageFile::writeJpeg(const std::string& path, const cv::Mat& image)
{
    if (image.empty())
        return false;
    // Encoded in memory, so that a full disk cannot leave half an image under the name.
    std::vector<uchar> encoded;
    try {
        if (!cv::imencode(".jpg", image, encoded))
            return false;
    } catch (const cv::Exception&) {
        return false;
    }
    return CheckedWrite::replace(
        path, QByteArray(reinterpret_cast<const char*>(encoded.data()), qsizetype(encoded.size())));
}
