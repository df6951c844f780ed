#pragma once

#include <string>

#include <QImage>
#include <QSize>
#include <QString>

#include <opencv2/core/mat.hpp>

// The one way a photograph or an image of a sample is decoded, by the viewers (Qt) and by the
// template engine (OpenCV) alike: the size the file declares is checked against the program's
// limit before a single pixel is decoded, so that a small hostile file cannot claim gigabytes,
// and every image comes out upright (its EXIF orientation applied), so that a point clicked in a
// viewer is a point of the frame the engines read.
class PhotoReader
{
public:
    PhotoReader() = delete;

    // The largest photograph the program opens: 120 million pixels (a 100 MP camera with room
    // to spare), at most MaxSide pixels on a side. Coordinates stored in samples are bounded by
    // the same side.
    static constexpr int MaxSide = 30000;
    static constexpr qint64 MaxPixels = 120'000'000;

    enum class Status
    {
        Ok,
        Missing,
        NotAnImage,
        TooLarge,
        Damaged
    };

    // Reads no more than the file's headers (and a JPEG's last kilobytes, where its end marker
    // tells a file cut short). size, when given, receives the declared size (before any
    // orientation is applied).
    static Status inspect(const QString& path, QSize* size = nullptr);

    // The whole photograph, upright; a null image unless status is Ok.
    static QImage read(const QString& path, Status* status = nullptr);

    // For the viewers: the same, but decoded at a half, a quarter or an eighth of its size when
    // the photograph has more than DisplayPixels pixels, so that the memory a view takes stays
    // bounded. fullSize
    // receives the photograph's upright size at full resolution, in whose pixels every point
    // is placed and stored.
    static constexpr qint64 DisplayPixels = 32'000'000;
    // reduceAbove: a lower bound than DisplayPixels, for a view that shows the photograph
    // smaller (the copy has no more than it needs, and decodes faster).
    static QImage readForDisplay(const QString& path, QSize* fullSize, Status* status = nullptr,
                                 qint64 reduceAbove = DisplayPixels);

    // A small copy for thumbnails, no larger than side pixels either way: decoded at an eighth
    // of its size at most, then scaled down smoothly.
    static QImage readThumbnail(const QString& path, int side, Status* status = nullptr);

    // The same, through OpenCV: 8-bit BGR, upright; empty unless the file passes inspect and
    // decodes. Never throws.
    static cv::Mat readColour(const std::string& path, Status* status = nullptr);

    // A short sentence for the user: why the file was refused.
    static QString describe(Status status);

private:
    // Decoded upright, reduced by halves when it has more than reduceAbove pixels (0: never).
    static QImage decode(const QString& path, qint64 reduceAbove, QSize* fullSize, Status* status);
};
