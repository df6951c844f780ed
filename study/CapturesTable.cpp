#include "study/CapturesTable.h"

#include <QSaveFile>
#include <QStringList>

#include "common/ByteString.h"
#include "storage/CheckedWrite.h"
#include "storage/CsvLog.h"

const char* const CapturesTable::FILE_NAME = "captures.csv";

namespace {

QString field(const std::string& text)
{
    return bytestring::fromBytes(CsvLog::field(text));
}

QString field(const QString& text)
{
    return field(bytestring::toBytes(text));
}

} // namespace

std::set<std::string> CapturesTable::featuresOf(const SamplingOccasions::Histories& histories)
{
    std::set<std::string> features;
    for (const auto& entry : histories.all) {
        for (const auto& [feature, value] : entry.capture.features)
            features.insert(feature);
    }
    return features;
}

QString CapturesTable::dateTime(const SamplingOccasions::Capture& capture)
{
    if (!capture.date.isValid())
        return QString();
    QString text = capture.date.toString(Qt::ISODate);
    if (!capture.bySearchDate && capture.time.isValid())
        text += QLatin1Char('T') + capture.time.toString(QStringLiteral("HH:mm:ss"));
    return text;
}

QString CapturesTable::text(const SamplingOccasions::Histories& histories)
{
    const std::set<std::string> features = featuresOf(histories);
    QString out = QStringLiteral("individual,sample,side,datetime,occasion,site,latitude,"
                                 "longitude,observer,quality");
    for (const std::string& feature : features)
        out += QLatin1Char(',') + field(feature);
    out += QLatin1Char('\n');
    for (const auto& entry : histories.all) {
        const SamplingOccasions::Capture& c = entry.capture;
        const SightingFile::Sighting& s = c.sighting;
        QStringList row;
        row << field(c.individual) << field(c.capture)
            << bytestring::fromBytes(SightingFile::sideName(s.side)) << dateTime(c)
            << (entry.occasion >= 0
                    ? field(histories.occasions[static_cast<std::size_t>(entry.occasion)].label)
                    : QString())
            << field(s.site);
        if (c.position)
            row << QString::number(c.position->first, 'f', 6)
                << QString::number(c.position->second, 'f', 6);
        else
            row << QString() << QString();
        row << field(s.observer) << (s.quality > 0 ? QString::number(s.quality) : QString());
        for (const std::string& feature : features) {
            const auto found = c.features.find(feature);
            row << (found != c.features.end() ? field(found->second) : QString());
        }
        out += row.join(QLatin1Char(',')) + QLatin1Char('\n');
    }
    return out;
}

bool CapturesTable::write(const SamplingOccasions::Histories& histories, const QString& path,
                          QString& why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text(histories).toUtf8()) < 0 ||
        !CheckedWrite::commit(file)) {
        why = QStringLiteral("Cannot write %1: %2.").arg(path, file.errorString());
        return false;
    }
    return true;
}

QString CapturesTable::rLine(const QString& file)
{
    return QStringLiteral("captures <- read.csv(\"%1\", encoding = \"UTF-8\")").arg(file);
}
