#include "study/HistoryExport.h"

#include <limits>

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

// The value written for an individual: "Unknown" when its captures give none.
QString shownValue(const SamplingOccasions::Histories& histories, std::size_t individual,
                   const std::string& feature)
{
    const std::string value = HistoryExport::valueOf(histories, individual, feature);
    return value.empty() ? QStringLiteral("Unknown") : bytestring::fromBytes(value);
}

// A field of a whitespace- or tab-separated table that R's read.table takes back as written:
// no blank, no quote (read.table's quotes), no "#" (its comments).
bool tableField(const QString& text)
{
    for (const QChar c : text) {
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('#'))
            return false;
    }
    return !text.isEmpty();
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

int HistoryExport::featuresCarried(Format format)
{
    switch (format) {
    case Format::Mark:
        return 1;
    case Format::RMark:
        return std::numeric_limits<int>::max();
    case Format::Matrix:
        break;
    }
    return 0;
}

QStringList HistoryExport::groupsOf(const SamplingOccasions::Histories& histories,
                                    const std::string& feature)
{
    QStringList groups;
    for (std::size_t i = 0; i < histories.individuals.size(); ++i)
        groups << shownValue(histories, i, feature);
    groups.removeDuplicates();
    groups.sort();
    return groups;
}

QString HistoryExport::rLine(const SamplingOccasions::Histories& histories, Format format,
                             const QString& file, const std::vector<std::string>& features)
{
    switch (format) {
    case Format::Mark: {
        // The individuals' names come back as the row names.
        if (features.empty())
            return QStringLiteral("ch <- convert.inp(\"%1\", use.comments = TRUE)").arg(file);
        QStringList levels;
        for (const QString& group : groupsOf(histories, features.front()))
            levels << QLatin1Char('"') + group + QLatin1Char('"');
        return QStringLiteral("ch <- convert.inp(\"%1\", group.df = data.frame(%2 = c(%3)), "
                              "use.comments = TRUE)")
            .arg(file, bytestring::fromBytes(features.front()), levels.join(QStringLiteral(", ")));
    }
    case Format::RMark: {
        QStringList types{QStringLiteral("\"n\"")};
        for (std::size_t i = 0; i < features.size(); ++i)
            types << QStringLiteral("\"f\"");
        return QStringLiteral("ch <- import.chdata(\"%1\", field.types = c(%2))")
            .arg(file, types.join(QStringLiteral(", ")));
    }
    case Format::Matrix:
        return QStringLiteral("m <- read.csv(\"%1\", row.names = 1, check.names = FALSE)")
            .arg(file);
    }
    return QString();
}

std::string HistoryExport::valueOf(const SamplingOccasions::Histories& histories,
                                   std::size_t individual, const std::string& feature)
{
    if (individual < histories.features.size()) {
        const auto& values = histories.features[individual];
        if (const auto found = values.find(feature);
            found != values.end() && found->second != "Unknown")
            return found->second;
    }
    return std::string();
}

bool HistoryExport::text(const SamplingOccasions::Histories& histories, Format format, QString& out,
                         QString& why, const std::vector<std::string>& features)
{
    out.clear();
    if (static_cast<int>(features.size()) > featuresCarried(format)) {
        why = format == Format::Matrix
                  ? QStringLiteral("The matrix carries no groups or covariates: export it without "
                                   "them, or choose MARK or RMark.")
                  : QStringLiteral("MARK groups by one feature only.");
        return false;
    }
    switch (format) {
    case Format::Mark: {
        // One encounter history per line, its individual named in a comment without blanks
        // around it (RMark's convert.inp takes what lies between the marks as the name),
        // frequency 1 (in its group's column when there are groups). ";" ends a record.
        QStringList groups;
        const std::string feature = features.empty() ? std::string() : features.front();
        if (!feature.empty()) {
            groups = groupsOf(histories, feature);
            const QString list = groups.join(QLatin1Char(' '));
            const QString name = bytestring::fromBytes(feature);
            if (list.contains(QLatin1String("*/")) || list.contains(QLatin1Char(';')) ||
                list.contains(QLatin1Char('\n')) || name.contains(QLatin1String("*/")) ||
                name.contains(QLatin1Char(';'))) {
                why =
                    QStringLiteral("A value of %1 cannot be written in a MARK comment.").arg(name);
                return false;
            }
            out += QStringLiteral("/* groups by %1: %2 */\n").arg(name, list);
        }
        for (std::size_t i = 0; i < histories.individuals.size(); ++i) {
            const QString name = bytestring::fromBytes(histories.individuals[i]);
            if (name.contains(QLatin1String("*/")) || name.contains(QLatin1String("/*")) ||
                name.contains(QLatin1Char(';')) || name.contains(QLatin1Char('\n')) ||
                name.contains(QLatin1Char('\r'))) {
                why = QStringLiteral("The individual \"%1\" cannot be named in a MARK file (it "
                                     "holds \";\", \"*/\" or a line break): rename its folder.")
                          .arg(name);
                return false;
            }
            QString frequencies = QStringLiteral("1");
            if (!groups.isEmpty()) {
                const QString group = shownValue(histories, i, feature);
                QStringList columns;
                for (const QString& g : groups)
                    columns << (g == group ? QStringLiteral("1") : QStringLiteral("0"));
                frequencies = columns.join(QLatin1Char(' '));
            }
            out += QStringLiteral("/*%1*/ %2 %3;\n")
                       .arg(name, history(histories.seen[i]), frequencies);
        }
        return true;
    }
    case Format::RMark:
        // import.chdata reads the history as text (keeping its leading zeros), the frequency and
        // the covariate columns by their header, as read.table does.
        out = QStringLiteral("ch\tfreq");
        for (const std::string& feature : features) {
            const QString name = bytestring::fromBytes(feature);
            if (!tableField(name)) {
                why = QStringLiteral("The feature \"%1\" cannot stand as an RMark column header "
                                     "(it holds a blank, a quote or \"#\").")
                          .arg(name);
                return false;
            }
            out += QLatin1Char('\t') + name;
        }
        out += QLatin1Char('\n');
        for (std::size_t i = 0; i < histories.seen.size(); ++i) {
            out += history(histories.seen[i]) + QStringLiteral("\t1");
            for (const std::string& feature : features) {
                const QString value = shownValue(histories, i, feature);
                if (!tableField(value)) {
                    why = QStringLiteral("The value \"%1\" of %2 cannot stand in an RMark column "
                                         "(it holds a blank, a quote or \"#\").")
                              .arg(value, bytestring::fromBytes(feature));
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
                          const QString& path, QString& why,
                          const std::vector<std::string>& features)
{
    QString content;
    if (!text(histories, format, content, why, features))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0 ||
        !CheckedWrite::commit(file)) {
        why = QStringLiteral("Cannot write %1: %2.").arg(path, file.errorString());
        return false;
    }
    return true;
}
