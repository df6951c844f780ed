#include "template/ImageFile.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

cv::Mat ImageFile::readColour(const std::string& path)
{
    try {
        return cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        return cv::Mat();
    }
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
