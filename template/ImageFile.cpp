#include "template/ImageFile.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "storage/PhotoReader.h"

cv::Mat ImageFile::readColour(const std::string& path)
{
    return PhotoReader::readColour(path);
}

bool ImageFile::writeJpeg(const std::string& path, const cv::Mat& image)
{
    if (image.empty())
        return false;
    try {
        return cv::imwrite(path, image);
    } catch (const cv::Exception&) {
        return false;
    }
}
