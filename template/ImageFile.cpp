#include "template/ImageFile.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "common/ParallelFor.h"
#include "storage/PhotoReader.h"
#include "storage/CheckedWrite.h"

cv::Mat ImageFile::readColour(const std::string& path)
{
    return PhotoReader::readColour(path);
}

std::vector<std::string> ImageFile::undecodable(const std::vector<std::string>& paths)
{
    std::vector<char> failed(paths.size(), 0);
    ParallelFor::run(paths.size(), 8, ParallelFor::workers(paths.size(), 8, 2),
                     [&](int, std::size_t begin, std::size_t end) {
                         for (std::size_t k = begin; k < end; ++k)
                             failed[k] = readColour(paths[k]).empty();
                     });
    std::vector<std::string> out;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        if (failed[k])
            out.push_back(paths[k]);
    }
    return out;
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
