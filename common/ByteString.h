#pragma once
// Where Qt strings and the engines' byte strings meet: paths and names are 8-bit text inside the
// engines and storage, Qt strings in the windows, converted as the file system names files.

#include <string>

#include <QByteArray>
#include <QFile>
#include <QString>

namespace bytestring {

inline QString fromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

inline std::string toBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

} // namespace bytestring
