#include "storage/PhotoReader.h"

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
    return withinLimits(declared) ? Status::Ok : Status::TooLarge;
}

QImage PhotoReader::read(const QString& path, Status* status)
{
    auto fail = [status](Status why) {
        if (status)
            *status = why;
        return QImage();
    };
    const Status header = inspect(path);
    if (header != Status::Ok)
        return fail(header);

    QImageReader::setAllocationLimit(AllocationLimitMB);
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return fail(Status::Damaged);
    if (status)
        *status = Status::Ok;
    return image;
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
        return QStringLiteral("it cannot be decoded (truncated or damaged)");
    }
    return QString();
}
