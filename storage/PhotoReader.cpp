#include "storage/PhotoReader.h"

#include <algorithm>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <opencv2/imgcodecs.hpp>

#include "common/ByteString.h"

namespace {

// Qt refuses any image above its allocation limit (128 MB by default, a 36 MP photograph);
// ours is the pixel limit above in 32-bit pixels, with a margin for Qt's own rounding.
constexpr int AllocationLimitMB = static_cast<int>(PhotoReader::MaxPixels * 4 / (1024 * 1024)) + 16;

bool withinLimits(const QSize& size)
{
    return size.width() > 0 && size.height() > 0 && size.width() <= PhotoReader::MaxSide &&
           size.height() <= PhotoReader::MaxSide &&
           static_cast<qint64>(size.width()) * size.height() <= PhotoReader::MaxPixels;
}

// Where the compressed image data of a JPEG begins (just past its first start-of-scan header),
// or -1 when the marker segments before it are cut short or malformed. Only the headers are
// read.
qint64 scanDataOffset(QFile& file)
{
    uchar bytes[4];
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(bytes), 2) != 2 || bytes[0] != 0xFF ||
        bytes[1] != 0xD8)
        return -1;
    qint64 at = 2;
    while (file.seek(at) && file.read(reinterpret_cast<char*>(bytes), 4) == 4) {
        if (bytes[0] != 0xFF)
            return -1;
        if (bytes[1] == 0xFF) { // fill byte before a marker
            ++at;
            continue;
        }
        if ((bytes[1] >= 0xD0 && bytes[1] <= 0xD7) || bytes[1] == 0x01) { // no length follows
            at += 2;
            continue;
        }
        const qint64 length = (bytes[2] << 8) | bytes[3];
        if (length < 2)
            return -1;
        at += 2 + length;
        if (bytes[1] == 0xDA)
            return at <= file.size() ? at : -1;
    }
    return -1;
}

// A JPEG cut short decodes without an error, its missing part filled with grey: such a file is
// told by the end-of-image marker missing after its image data. Cameras may append a few
// kilobytes after that marker (or a second, smaller JPEG, which ends with one too), so the
// marker is looked for in the file's last TailBytes.
bool jpegIsWhole(const QString& path)
{
    constexpr qint64 TailBytes = 64 * 1024;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 data = scanDataOffset(file);
    if (data < 0)
        return false;
    const qint64 from = std::max(data, file.size() - TailBytes);
    if (!file.seek(from))
        return false;
    return file.read(file.size() - from).contains(QByteArray("\xFF\xD9", 2));
}

} // namespace

PhotoReader::Status PhotoReader::inspect(const QString& path, QSize* size)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return Status::Missing;
    QImageReader reader(path);
    const QSize declared = reader.size();
    if (size)
        *size = declared;
    if (!declared.isValid())
        return Status::NotAnImage;
    if (!withinLimits(declared))
        return Status::TooLarge;
    if (reader.format() == "jpeg" && !jpegIsWhole(path))
        return Status::Damaged;
    return Status::Ok;
}

QImage PhotoReader::read(const QString& path, Status* status)
{
    return decode(path, 0, nullptr, status);
}

QImage PhotoReader::readForDisplay(const QString& path, QSize* fullSize, Status* status,
                                   qint64 reduceAbove)
{
    return decode(path, std::clamp<qint64>(reduceAbove, 1, DisplayPixels), fullSize, status);
}

QImage PhotoReader::decode(const QString& path, qint64 reduceAbove, QSize* fullSize, Status* status)
{
    auto fail = [status](Status why) {
        if (status)
            *status = why;
        return QImage();
    };
    QSize declared;
    const Status header = inspect(path, &declared);
    if (header != Status::Ok)
        return fail(header);

    // Set once, before the first decode, from whichever thread gets there first.
    static const bool limitSet = [] {
        QImageReader::setAllocationLimit(AllocationLimitMB);
        return true;
    }();
    Q_UNUSED(limitSet);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const qint64 pixels = static_cast<qint64>(declared.width()) * declared.height();
    if (reduceAbove > 0 && pixels > reduceAbove) {
        // Halved until it fits, as the JPEG decoder reduces by halves while it decodes (rounding
        // up): faster than a full decode, and the full image never exists.
        int divisor = 2;
        while (pixels / (qint64(divisor) * divisor) > reduceAbove && divisor < 8)
            divisor *= 2;
        reader.setScaledSize(QSize((declared.width() + divisor - 1) / divisor,
                                   (declared.height() + divisor - 1) / divisor));
    }
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    QImage image = reader.read();
    if (image.isNull())
        return fail(Status::Damaged);
    if (fullSize)
        *fullSize = turned ? declared.transposed() : declared;
    if (status)
        *status = Status::Ok;
    return image;
}

QImage PhotoReader::readThumbnail(const QString& path, int side, Status* status)
{
    const qint64 edge = std::max(side, 1);
    // Decoded no smaller than twice the thumbnail each way, so that the smooth scaling has
    // detail to work from.
    const QImage image = decode(path, 4 * edge * edge, nullptr, status);
    if (image.isNull())
        return image;
    return image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

cv::Mat PhotoReader::readColour(const std::string& path, Status* status)
{
    auto fail = [status](Status why) {
        if (status)
            *status = why;
        return cv::Mat();
    };
    const Status header = inspect(bytestring::fromBytes(path));
    if (header != Status::Ok)
        return fail(header);
    cv::Mat image;
    try {
        // OpenCV applies the EXIF orientation itself, as the Qt path above is told to.
        image = cv::imread(path, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        image.release();
    }
    if (image.empty())
        return fail(Status::Damaged);
    if (status)
        *status = Status::Ok;
    return image;
}

QString PhotoReader::describe(Status status)
{
    switch (status) {
    case Status::Ok:
        return QString();
    case Status::Missing:
        return QStringLiteral("the file does not exist");
    case Status::NotAnImage:
        return QStringLiteral("it is not a photograph the program can read");
    case Status::TooLarge:
        return QStringLiteral("it is larger than %1 million pixels or %2 pixels on a side")
            .arg(MaxPixels / 1000000)
            .arg(MaxSide);
    case Status::Damaged:
        return QStringLiteral("it cannot be fully decoded (it is truncated or damaged)");
    }
    return QString();
}
