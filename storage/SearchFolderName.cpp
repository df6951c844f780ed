#include "storage/SearchFolderName.h"

#include <QRegularExpression>
#include <QString>

#include "common/ByteString.h"

namespace {

// The day before the year: the names do not sort by date, so readers order them by parse.
const QString format = QStringLiteral("dd-MM-yyyy-HH-mm-ss");

} // namespace

std::string SearchFolderName::make(const QDateTime& opened, int n)
{
    const std::string second = opened.toString(format).toStdString();
    return n <= 1 ? second : second + "-" + std::to_string(n);
}

std::optional<SearchFolderName::Parsed> SearchFolderName::parse(const std::string& name)
{
    static const QRegularExpression dated(
        QStringLiteral("^(\\d{2}-\\d{2}-\\d{4}-\\d{2}-\\d{2}-\\d{2})(?:-(\\d+))?$"));
    const QRegularExpressionMatch match = dated.match(bytestring::fromBytes(name));
    if (!match.hasMatch())
        return std::nullopt;
    const QDateTime opened = QDateTime::fromString(match.captured(1), format);
    if (!opened.isValid())
        return std::nullopt;
    return Parsed{opened, match.captured(2).isEmpty() ? 1 : match.captured(2).toInt()};
}
