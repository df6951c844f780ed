#include "study/DarwinCoreExport.h"

#include <QDir>
#include <QSaveFile>
#include <QStringList>

#include "common/ByteString.h"
#include "storage/CheckedWrite.h"
#include "study/CapturesTable.h"

const char* const DarwinCoreExport::OCCURRENCE_FILE = "occurrence.txt";
const char* const DarwinCoreExport::META_FILE = "meta.xml";

namespace {

const char* const Terms[] = {"occurrenceID",     "organismID", "eventDate",     "decimalLatitude",
                             "decimalLongitude", "sex",        "basisOfRecord", "associatedMedia",
                             "recordedBy",       "locality"};

bool writeWhole(const QString& path, const QString& text, QString& why)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 ||
        !CheckedWrite::commit(file)) {
        why = QStringLiteral("Cannot write %1: %2.").arg(path, file.errorString());
        return false;
    }
    return true;
}

// The capture's own Sex value in the vocabulary's words; empty when unknown.
QString sexOf(const SamplingOccasions::Capture& capture)
{
    for (const auto& [feature, value] : capture.features) {
        if (QString::fromStdString(feature).compare(QLatin1String("sex"), Qt::CaseInsensitive))
            continue;
        const QString v = bytestring::fromBytes(value);
        if (v.compare(QLatin1String("Unknown"), Qt::CaseInsensitive) == 0)
            return QString();
        return v.toLower();
    }
    return QString();
}

// The photograph as the project holds it: repository folder, individual, file.
QString mediaOf(const std::string& photograph)
{
    const QStringList parts = bytestring::fromBytes(photograph).split(QLatin1Char('/'));
    return parts.size() >= 3 ? parts.mid(parts.size() - 3).join(QLatin1Char('/'))
                             : parts.join(QLatin1Char('/'));
}

} // namespace

bool DarwinCoreExport::occurrences(const SamplingOccasions::Histories& histories,
                                   const QString& project, QString& out, QString& why)
{
    QStringList header;
    for (const char* term : Terms)
        header << QString::fromLatin1(term);
    out = header.join(QLatin1Char('\t')) + QLatin1Char('\n');
    for (const auto& entry : histories.all) {
        const SamplingOccasions::Capture& c = entry.capture;
        const SightingFile::Sighting& s = c.sighting;
        const QString individual = bytestring::fromBytes(c.individual);
        QStringList row;
        row << project + QLatin1Char('/') + individual + QLatin1Char('/') +
                   bytestring::fromBytes(c.capture)
            << individual << CapturesTable::dateTime(c);
        if (c.position)
            row << QString::number(c.position->first, 'f', 6)
                << QString::number(c.position->second, 'f', 6);
        else
            row << QString() << QString();
        row << sexOf(c)
            << (s.observer.empty() ? QStringLiteral("MachineObservation")
                                   : QStringLiteral("HumanObservation"))
            << mediaOf(c.photograph) << bytestring::fromBytes(s.observer)
            << bytestring::fromBytes(s.site);
        for (qsizetype i = 0; i < row.size(); ++i) {
            const QString& value = row.at(i);
            if (value.contains(QLatin1Char('\t')) || value.contains(QLatin1Char('\n')) ||
                value.contains(QLatin1Char('\r'))) {
                why = QStringLiteral("The %1 \"%2\" holds a tab or a line break, which a Darwin "
                                     "Core text file cannot hold: rename it.")
                          .arg(QString::fromLatin1(Terms[i]), value);
                return false;
            }
        }
        out += row.join(QLatin1Char('\t')) + QLatin1Char('\n');
    }
    return true;
}

QString DarwinCoreExport::meta()
{
    QString text =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<archive xmlns=\"http://rs.tdwg.org/dwc/text/\">\n"
            "  <core encoding=\"UTF-8\" fieldsTerminatedBy=\"\\t\" linesTerminatedBy=\"\\n\" "
            "fieldsEnclosedBy=\"\" ignoreHeaderLines=\"1\" "
            "rowType=\"http://rs.tdwg.org/dwc/terms/Occurrence\">\n"
            "    <files>\n"
            "      <location>%1</location>\n"
            "    </files>\n"
            "    <id index=\"0\"/>\n")
            .arg(QString::fromLatin1(OCCURRENCE_FILE));
    int index = 0;
    for (const char* term : Terms)
        text +=
            QStringLiteral("    <field index=\"%1\" term=\"http://rs.tdwg.org/dwc/terms/%2\"/>\n")
                .arg(index++)
                .arg(QString::fromLatin1(term));
    text += QStringLiteral("  </core>\n</archive>\n");
    return text;
}

bool DarwinCoreExport::write(const SamplingOccasions::Histories& histories, const QString& project,
                             const QString& folder, QString& why)
{
    QString text;
    if (!occurrences(histories, project, text, why))
        return false;
    const QDir output(folder);
    return writeWhole(output.filePath(QString::fromLatin1(OCCURRENCE_FILE)), text, why) &&
           writeWhole(output.filePath(QString::fromLatin1(META_FILE)), meta(), why);
}

QString DarwinCoreExport::rLine(const QString& file)
{
    return QStringLiteral("occ <- read.delim(\"%1\", quote = \"\", encoding = \"UTF-8\")")
        .arg(file);
}
