#include "study/HistoryExport.h"

#include <QSaveFile>
#include <QStringList>

#include "common/ByteString.h"
#include "storage/CheckedWrite.h"
#include "study/CaptureHistory.h"

namespace {

QString history(const std::vector<bool>& row)
{
    QString ch;
    for (const bool seen : row)
        ch += seen ? QLatin1Char('1') : QLatin1Char('0');
    return ch;
}

// The individual's value of the feature, "Unknown" when its samples do not give one.
QString valueOf(const SamplingOccasions::Histories& histories, std::size_t individual,
                const std::string& feature)
{
    if (individual < histories.features.size()) {
        const auto& values = histories.features[individual];
        if (const auto found = values.find(feature);
            found != values.end() && !found->second.empty())
            return bytestring::fromBytes(found->second);
    }
    return QStringLiteral("Unknown");
}

bool plainField(const QString& text)
{
    return !text.contains(QLatin1Char('\t')) && !text.contains(QLatin1Char('\n')) &&
           !text.contains(QLatin1Char('\r'));
}

} // namespace

bool HistoryExport::parseFormat(const QString& text, Format& format)
{
    if (text == QLatin1String("mark"))
        format = Format::Mark;
    else if (text == QLatin1String("rmark"))
        format = Format::RMark;
    else if (text == QLatin1String("matrix"))
        format = Format::Matrix;
    else
        return false;
    return true;
}

QString HistoryExport::fileName(const QString& project, Format format)
{
    switch (format) {
    case Format::Mark:
        return project + QStringLiteral(".inp");
    case Format::RMark:
        return project + QStringLiteral("_rmark.txt");
    case Format::Matrix:
        return project + QStringLiteral("_matrix.csv");
    }
    return project;
}

bool HistoryExport::text(const SamplingOccasions::Histories& histories, Format format, QString& out,
                         QString& why, const std::string& feature)
{
    out.clear();
    QStringList groups;
    if (!feature.empty()) {
        for (std::size_t i = 0; i < histories.individuals.size(); ++i)
            groups << valueOf(histories, i, feature);
        groups.removeDuplicates();
        groups.sort();
    }
    switch (format) {
    case Format::Mark:
        // One encounter history per line, its individual named in a comment, frequency 1 (in
        // its group's column when there are groups).
        if (!groups.isEmpty()) {
            const QString list = groups.join(QLatin1Char(' '));
            if (list.contains(QLatin1String("*/")) || !plainField(list)) {
                why = QStringLiteral("A value of %1 cannot be written in a MARK comment.")
                          .arg(bytestring::fromBytes(feature));
                return false;
            }
            out += QStringLiteral("/* groups by %1: %2 */\n")
                       .arg(bytestring::fromBytes(feature), list);
        }
        for (std::size_t i = 0; i < histories.individuals.size(); ++i) {
            const QString name = bytestring::fromBytes(histories.individuals[i]);
            if (name.contains(QLatin1String("*/")) || name.contains(QLatin1Char('\n'))) {
                why = QStringLiteral("The individual \"%1\" cannot be named in a MARK comment "
                                     "(it holds \"*/\" or a line break): rename its folder.")
                          .arg(name);
                return false;
            }
            QString frequencies = QStringLiteral("1");
            if (!groups.isEmpty()) {
                const QString group = valueOf(histories, i, feature);
                QStringList columns;
                for (const QString& g : groups)
                    columns << (g == group ? QStringLiteral("1") : QStringLiteral("0"));
                frequencies = columns.join(QLatin1Char(' '));
            }
            out += QStringLiteral("/* %1 */ %2 %3;\n")
                       .arg(name, history(histories.seen[i]), frequencies);
        }
        return true;
    case Format::RMark:
        // import.chdata reads the history as text (keeping its leading zeros), the frequency and
        // any covariate columns by their header.
        if (!feature.empty() && !plainField(bytestring::fromBytes(feature))) {
            why = QStringLiteral("The feature's name cannot stand as a column header.");
            return false;
        }
        out = QStringLiteral("ch\tfreq");
        if (!feature.empty())
            out += QLatin1Char('\t') + bytestring::fromBytes(feature);
        out += QLatin1Char('\n');
        for (std::size_t i = 0; i < histories.seen.size(); ++i) {
            out += history(histories.seen[i]) + QStringLiteral("\t1");
            if (!feature.empty()) {
                const QString value = valueOf(histories, i, feature);
                if (!plainField(value)) {
                    why = QStringLiteral("A value of %1 holds a tab or a line break.")
                              .arg(bytestring::fromBytes(feature));
                    return false;
                }
                out += QLatin1Char('\t') + value;
            }
            out += QLatin1Char('\n');
        }
        return true;
    case Format::Matrix:
        out = QStringLiteral("individual");
        for (const SamplingOccasions::Occasion& occasion : histories.occasions)
            out += QLatin1Char(',') + bytestring::fromBytes(CaptureHistory::csvField(
                                          bytestring::toBytes(occasion.label)));
        out += QLatin1Char('\n');
        for (std::size_t i = 0; i < histories.individuals.size(); ++i) {
            out += bytestring::fromBytes(CaptureHistory::csvField(histories.individuals[i]));
            for (const bool seen : histories.seen[i])
                out += seen ? QStringLiteral(",1") : QStringLiteral(",0");
            out += QLatin1Char('\n');
        }
        return true;
    }
    return false;
}

bool HistoryExport::write(const SamplingOccasions::Histories& histories, Format format,
                          const QString& path, QString& why, const std::string& feature)
{
    QString content;
    if (!text(histories, format, content, why, feature))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 ||
        !CheckedWrite::commit(file)) {
        why = QStringLiteral("Cannot write %1: %2.").arg(path, file.errorString());
        return false;
    }
    return true;
}
