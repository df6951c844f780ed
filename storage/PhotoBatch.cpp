#include "storage/PhotoBatch.h"

#include "common/ByteString.h"
#include "storage/FilesManager.h"
#include "storage/PhotoReader.h"

void PhotoBatch::start(int photographs, const StringList& leftOut)
{
    total = photographs;
    taken = 0;
    current.clear();
    refused.clear();
    for (int k = 0; k < leftOut.cnt; ++k)
        refused << bytestring::fromBytes(leftOut.getNode(k)) +
                       QStringLiteral(": not a JPEG, PNG or TIFF photograph");
}

bool PhotoBatch::next(StringList& photographs, std::string& path)
{
    while (photographs.cnt > 0 && photographs.extract_first(path)) {
        ++taken;
        const QString name = bytestring::fromBytes(FilesManager::getFileName(path));
        const PhotoReader::Status status = PhotoReader::inspect(bytestring::fromBytes(path));
        if (status == PhotoReader::Status::Ok) {
            current = name;
            return true;
        }
        refused << name + QStringLiteral(": ") + PhotoReader::describe(status);
    }
    current.clear();
    return false;
}

QString PhotoBatch::position() const
{
    if (current.isEmpty())
        return QString();
    return QStringLiteral("Photograph %1 of %2: %3").arg(taken).arg(total).arg(current);
}

QStringList PhotoBatch::notTaken() const
{
    QStringList lines = refused;
    lines.sort(Qt::CaseInsensitive);
    return lines;
}
