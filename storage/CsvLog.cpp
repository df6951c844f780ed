#include "storage/CsvLog.h"

#include <algorithm>
#include <iostream>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include "common/ByteString.h"
#include "common/Diagnostics.h"

std::string CsvLog::field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

CsvLog::Row CsvLog::fields(const std::string& line)
{
    Row fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::optional<std::vector<CsvLog::Row>> CsvLog::rows(const std::string& path)
{
    QFile file(bytestring::fromBytes(path));
    // A FIFO in a log's place would never end.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than allowed tells a file that is too large, whatever its size claims.
    const QByteArray text = file.read(std::min<qint64>(file.size(), MaxFileBytes) + 1);
    if (text.size() > MaxFileBytes) {
        Diagnostics::out() << "ERROR: The file " << path << " is larger than " << MaxFileBytes << " bytes."
                  << std::endl;
        return std::nullopt;
    }
    std::vector<Row> rows;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (!line.isEmpty())
            rows.push_back(fields(line.toStdString()));
    }
    return rows;
}
