#pragma once

#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

// Reads and writes the template method's JPEG images without letting OpenCV errors escape: a
// file that cannot be decoded gives an empty image, a failed write gives false.
class ImageFile
{
public:
    ImageFile() = delete;

    // 8-bit, three channels, upright; empty when the file is missing, larger than the
    // photograph limit or cannot be decoded.
    static cv::Mat readColour(const std::string& path);
    // Those of the images at paths that readColour cannot decode, in their order; decoded on two
    // cores, as the template searches use.
    static std::vector<std::string> undecodable(const std::vector<std::string>& paths);
    // OpenCV's default JPEG settings. False for an empty image or a failed write.
    static bool writeJpeg(const std::string& path, const cv::Mat& image);
};
