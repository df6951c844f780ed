// Feeds a pattern record (480 bytes: region name, references, six PatternCell blocks) to
// PatternRecord, and runs the template match's cell-window arithmetic with every cell the bytes
// hold, as a search does with the record of each capture.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>

#include "fuzz/FuzzFiles.h"
#include "template/Matching.h"
#include "template/PatternCell.h"
#include "template/PatternRecord.h"

namespace {

// A repository pattern image, small enough for thousands of matches a second.
const cv::Mat& repositoryImage()
{
    static const cv::Mat image = [] {
        cv::Mat grey(96, 128, CV_8UC1);
        for (int y = 0; y < grey.rows; ++y)
            for (int x = 0; x < grey.cols; ++x)
                grey.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>((x * 7 + y * 13) ^ (x * y));
        return grey;
    }();
    return image;
}

// The cell image, cut from a capture at the cell's size; bounded so one input stays cheap.
cv::Mat cellImage(int width, int height)
{
    return repositoryImage()(cv::Rect(3, 5, std::clamp(width, 1, 24), std::clamp(height, 1, 24)))
        .clone();
}

// Locations are counted in the search window, which lies inside the image.
void match(int x, int y, int width, int height)
{
    const Matching::Result result =
        Matching::MatchGrey(repositoryImage(), cellImage(width, height), x, y, width, height,
                            Matching::SEARCH_MARGIN);
    for (const CvPoint& p : {result.L1, result.L3})
        if (p.x < 0 || p.y < 0 || p.x >= repositoryImage().cols || p.y >= repositoryImage().rows)
            fuzzfiles::fail("a match location outside the repository image");
}

bool sameCell(const PatternCell& a, const PatternCell& b)
{
    // A name that fills its whole field is written back one byte shorter, terminator included.
    return a.name.substr(0, PatternCell::NAME_FIELD - 1) == b.name && a.x == b.x && a.y == b.y &&
           a.width == b.width && a.height == b.height;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // MatchGrey takes any integers, whatever the record reader lets through.
    if (size >= static_cast<std::size_t>(PatternRecord::SIZE))
        for (int k = 0; k < PatternRecord::CELLS; ++k) {
            PatternCell raw;
            raw.fromBytes(reinterpret_cast<const char*>(data) + 68 + PatternCell::SIZE * k);
            match(raw.x, raw.y, raw.width, raw.height);
        }

    // From its file, as the search reads it.
    PatternRecord record;
    if (!record.ReadFromFile(fuzzfiles::writeInput("capture.bin", data, size)))
        return 0;
    PatternRecord again;
    const std::array<char, PatternRecord::SIZE> written = record.toBytes();
    if (!again.fromBytes(written.data(), written.size()))
        fuzzfiles::fail("a record read from a file is refused once written again");
    for (int k = 0; k < PatternRecord::CELLS; ++k)
        if (!sameCell(record.cells[k], again.cells[k]))
            fuzzfiles::fail("a record reads back different");

    // Looked up by name as Matching::planCells does: a repeated name gets the first cell.
    for (const PatternCell& cell : record.cells) {
        const CvPoint at = record.GetLocPatron(cell.name);
        const cv::Size cellSize = record.GetSizePatron(cell.name);
        match(at.x, at.y, cellSize.width, cellSize.height);
    }
    return 0;
}
