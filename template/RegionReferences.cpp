#include "template/RegionReferences.h"

#include <QFile>
#include <QSaveFile>
#include <QString>

#include "common/ByteString.h"
#include "storage/PhotoReader.h"
#include "storage/FilesManager.h"
#include "storage/CheckedWrite.h"

namespace {

// Two short lines; anything longer is not one of these files.
constexpr qint64 MaxFileSize = 256;

std::optional<CvPoint> pointOf(const QByteArray& line, const QByteArray& kind)
{
    const QList<QByteArray> fields = line.trimmed().split(',');
    if (fields.size() != 3 || fields[0].trimmed() != kind)
        return std::nullopt;
    bool xOk = false, yOk = false;
    const int x = fields[1].trimmed().toInt(&xOk);
    const int y = fields[2].trimmed().toInt(&yOk);
    if (!xOk || !yOk || x < 0 || y < 0 || x > PhotoReader::MaxSide || y > PhotoReader::MaxSide)
        return std::nullopt;
    return CvPoint{x, y};
}

} // namespace

std::string RegionReferences::pathFor(const std::string& regionPath)
{
    const std::size_t dot = regionPath.rfind('.');
    const std::size_t slash = regionPath.rfind('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? regionPath.substr(0, dot) : regionPath) + ".ref";
}

bool RegionReferences::write(const std::string& regionPath, const CvPoint& left,
                             const CvPoint& right)
{
    const QByteArray text = "left," + QByteArray::number(left.x) + ',' +
                            QByteArray::number(left.y) + "\nright," + QByteArray::number(right.x) +
                            ',' + QByteArray::number(right.y) + '\n';
    return CheckedWrite::replace(pathFor(regionPath), text);
}

std::optional<std::pair<CvPoint, CvPoint>> RegionReferences::read(const std::string& regionPath)
{
    QFile file(bytestring::fromBytes(pathFor(regionPath)));
    if (!FilesManager::isRegularFile(pathFor(regionPath)) || !file.open(QIODevice::ReadOnly) ||
        file.size() > MaxFileSize)
        return std::nullopt;
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    if (lines.size() != 2)
        return std::nullopt;
    const std::optional<CvPoint> left = pointOf(lines[0], "left");
    const std::optional<CvPoint> right = pointOf(lines[1], "right");
    if (!left || !right)
        return std::nullopt;
    return std::make_pair(*left, *right);
}
