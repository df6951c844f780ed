#pragma once
// Template-method test helpers: textured photographs and a project folder with an engine on it.

#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "TestUtils.h"
#include "template/ITM.h"

namespace templatetest {

// A photograph with structure at several scales, so that JPEG keeps it and template matching
// finds something to hold on to. The same seed gives the same picture.
inline cv::Mat texture(int width, int height, std::uint64_t seed)
{
    cv::RNG rng(seed);
    cv::Mat image(height, width, CV_8UC3);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(image, image, cv::Size(0, 0), 3.0);
    cv::Mat coarse(height / 16 + 1, width / 16 + 1, CV_8UC3);
    rng.fill(coarse, cv::RNG::UNIFORM, 0, 256);
    cv::resize(coarse, coarse, image.size(), 0, 0, cv::INTER_CUBIC);
    cv::addWeighted(image, 2.0, coarse, 0.6, -120.0, image);
    return image;
}

inline bool writeJpeg(const std::string& path, const cv::Mat& image)
{
    return cv::imwrite(path, image);
}

inline cv::Size imageSize(const std::string& path)
{
    const cv::Mat image = cv::imread(path, cv::IMREAD_UNCHANGED);
    return image.size();
}

inline std::int32_t le32At(const std::string& bytes, std::size_t offset)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(bytes.at(offset + static_cast<std::size_t>(i)));
    return static_cast<std::int32_t>(v);
}

inline std::string cString(const std::string& bytes, std::size_t offset, std::size_t field)
{
    const std::string raw = bytes.substr(offset, field);
    return raw.substr(0, raw.find('\0'));
}

// A template-method project "proj" in a scratch folder, opened by an engine, and a folder of
// photographs beside it.
class Project
{
public:
    Project()
    {
        silence = std::make_unique<testutils::StreamCapture>();
        engine.Init(parent(), "proj");
        silence.reset();
    }

    std::string parent() const { return temp.path() + "/"; }
    std::string root() const { return temp.path() + "/proj/"; }
    std::string photo(const std::string& name, int width = 1000, int height = 800,
                      std::uint64_t seed = 1) const
    {
        const std::string path = temp.path() + "/" + name;
        writeJpeg(path, texture(width, height, seed));
        return path;
    }
    // Opens the photograph and marks both references.
    void mark(const std::string& path, int x1, int y1, int x2, int y2)
    {
        engine.OpenImage(path);
        engine.InsertPoint(x1, y1);
        engine.InsertPoint(x2, y2);
    }
    // Saves a capture of a new photograph as name, searches it and takes its results list up for
    // review with the first candidate selected; false when any of these steps fails.
    bool saveAndReview(const std::string& name, std::uint64_t seed)
    {
        mark(photo(name + "_photo.jpg", 1000, 800, seed), 100, 200, 300, 200);
        if (engine.Save(name, false) != 1 || engine.Search(false) != 1)
            return false;
        std::string list;
        if (!engine.resultsFiles.extract_first(list) || !engine.ChargeCandidates(list))
            return false;
        engine.NextCandidate();
        return true;
    }

    testutils::TempFolder temp;
    std::unique_ptr<testutils::StreamCapture> silence;
    ITM engine;
};

} // namespace templatetest
