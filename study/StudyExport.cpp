#include "study/StudyExport.h"

#include <set>

#include <QDir>

#include "common/ByteString.h"
#include "study/CapturesTable.h"
#include "study/DarwinCoreExport.h"
#include "study/SecrExport.h"

namespace {

// A failure is never taken for a success for want of words.
QString failure(const QString& why, const QString& path)
{
    return why.isEmpty() ? QStringLiteral("Cannot write %1.").arg(path) : why;
}

QString names(const std::vector<std::string>& list, std::size_t shown)
{
    QStringList out;
    for (std::size_t i = 0; i < list.size() && i < shown; ++i)
        out << bytestring::fromBytes(list[i]);
    if (list.size() > shown)
        out << QStringLiteral("%1 more").arg(list.size() - shown);
    return out.join(QStringLiteral(", "));
}

} // namespace

QString StudyExport::refusal(const Choice& choice)
{
    if (choice.features.empty())
        return QString();
    for (const HistoryExport::Format format : choice.formats) {
        if (static_cast<int>(choice.features.size()) > HistoryExport::featuresCarried(format))
            return format == HistoryExport::Format::Matrix
                       ? QStringLiteral("The matrix carries no groups or covariates: export it "
                                        "on its own, without them.")
                       : QStringLiteral("MARK groups by one feature only: give one, or export "
                                        "the others to RMark.");
    }
    if (choice.darwinCore)
        return QStringLiteral("Darwin Core occurrences carry no groups or covariates (their sex "
                              "comes from the Sex feature): export them on their own.");
    return QString();
}

std::vector<std::string> StudyExport::featuresFor(HistoryExport::Format format,
                                                  const std::vector<std::string>& features)
{
    const auto carried = static_cast<std::size_t>(HistoryExport::featuresCarried(format));
    return features.size() <= carried
               ? features
               : std::vector<std::string>(features.begin(), features.begin() + carried);
}

QStringList StudyExport::featureNotes(const SamplingOccasions::Histories& histories,
                                      const std::vector<std::string>& features, QString& why)
{
    QStringList notes;
    for (const std::string& feature : features) {
        std::vector<std::string> missing;
        for (std::size_t i = 0; i < histories.individuals.size(); ++i) {
            if (HistoryExport::valueOf(histories, i, feature).empty())
                missing.push_back(histories.individuals[i]);
        }
        const QString name = bytestring::fromBytes(feature);
        if (!histories.individuals.empty() && missing.size() == histories.individuals.size()) {
            std::set<std::string> known;
            for (const auto& entry : histories.all) {
                for (const auto& [f, value] : entry.capture.features)
                    known.insert(f);
            }
            QStringList list;
            for (const std::string& f : known)
                list << bytestring::fromBytes(f);
            why = QStringLiteral("No individual has a value of the feature \"%1\"%2.")
                      .arg(name, list.isEmpty() ? QStringLiteral(": no photograph has any feature")
                                                : QStringLiteral("; the features are: ") +
                                                      list.join(QStringLiteral(", ")));
            return {};
        }
        if (!missing.empty())
            notes << QStringLiteral("No %1 for %2 individuals, written as Unknown: %3")
                         .arg(name)
                         .arg(missing.size())
                         .arg(names(missing, 10));
        for (const auto& clash : histories.clashes) {
            if (clash.feature != feature)
                continue;
            QStringList values;
            for (const auto& [value, count] : clash.values)
                values << QStringLiteral("%1 (%2)").arg(bytestring::fromBytes(value)).arg(count);
            notes << QStringLiteral("The photographs of %1 disagree on %2: %3; written as %4")
                         .arg(bytestring::fromBytes(clash.individual), name,
                              values.join(QStringLiteral(", ")),
                              bytestring::fromBytes(clash.chosen));
        }
    }
    return notes;
}

StudyExport::Outcome StudyExport::write(const SamplingOccasions::Histories& histories,
                                        const Choice& choice, const QString& project,
                                        const QString& folder)
{
    Outcome outcome;
    outcome.individuals = static_cast<int>(histories.individuals.size());
    outcome.occasions = static_cast<int>(histories.occasions.size());
    outcome.photographs = static_cast<int>(histories.all.size());
    const QDir output(folder);
    if (folder.isEmpty() || !output.exists()) {
        outcome.failed = QStringLiteral("The output folder %1 does not exist.").arg(folder);
        return outcome;
    }
    const bool wantsHistories = !choice.formats.empty() || choice.secr;
    if (wantsHistories && histories.individuals.empty()) {
        outcome.failed =
            QStringLiteral("No dated capture falls on an occasion: there is nothing to export.");
        return outcome;
    }
    if ((choice.captures || choice.darwinCore) && histories.all.empty()) {
        outcome.failed = QStringLiteral("The repository holds no photograph to export.");
        return outcome;
    }
    outcome.notes = featureNotes(histories, choice.features, outcome.failed);
    if (!outcome.failed.isEmpty())
        return outcome;
    for (const HistoryExport::Format format : choice.formats) {
        const QString name = HistoryExport::fileName(project, format);
        const QString path = output.filePath(name);
        QString why;
        const std::vector<std::string> features = featuresFor(format, choice.features);
        if (!HistoryExport::write(histories, format, path, why, features)) {
            outcome.failed = failure(why, path);
            return outcome;
        }
        outcome.written.push_back({path, QString(), 0,
                                   HistoryExport::rLine(histories, format, name, features),
                                   Written::Kind::History});
    }
    if (choice.captures) {
        const QString name = QString::fromLatin1(CapturesTable::FILE_NAME);
        const QString path = output.filePath(name);
        QString why;
        if (!CapturesTable::write(histories, path, why)) {
            outcome.failed = failure(why, path);
            return outcome;
        }
        outcome.written.push_back(
            {path, QString(), 0, CapturesTable::rLine(name), Written::Kind::Captures});
    }
    if (choice.darwinCore) {
        const QString name = QString::fromLatin1(DarwinCoreExport::OCCURRENCE_FILE);
        QString why;
        if (!DarwinCoreExport::write(histories, project, folder, why)) {
            outcome.failed = failure(why, output.filePath(name));
            return outcome;
        }
        outcome.written.push_back(
            {output.filePath(name),
             output.filePath(QString::fromLatin1(DarwinCoreExport::META_FILE)), 0,
             DarwinCoreExport::rLine(name), Written::Kind::DarwinCore});
    }
    if (choice.secr) {
        const QString capturesName = SecrExport::capturesFileName(project);
        const QString detectorsName = SecrExport::detectorsFileName(project);
        const QString captures = output.filePath(capturesName);
        const QString detectors = output.filePath(detectorsName);
        QString why;
        if (!SecrExport::write(histories, choice.radius, project, captures, detectors, why,
                               choice.features)) {
            outcome.secrFailed = failure(why, captures);
            return outcome;
        }
        const SecrExport::Layout layout = SecrExport::sites(histories, choice.radius);
        outcome.written.push_back(
            {captures, detectors, static_cast<int>(layout.detectors.size()),
             SecrExport::rLine(histories, capturesName, detectorsName, choice.features),
             Written::Kind::Secr});
        outcome.withoutPosition = layout.withoutPosition;
    }
    return outcome;
}

QStringList StudyExport::lines(const Outcome& outcome)
{
    QStringList lines;
    for (const Written& written : outcome.written) {
        switch (written.kind) {
        case Written::Kind::History:
            lines << QStringLiteral("Wrote %1: %2 individuals over %3 occasions")
                         .arg(written.path)
                         .arg(outcome.individuals)
                         .arg(outcome.occasions);
            break;
        case Written::Kind::Secr:
            lines << QStringLiteral("Wrote %1 and %2: %3 detectors over %4 occasions")
                         .arg(written.path, written.secondPath)
                         .arg(written.detectors)
                         .arg(outcome.occasions);
            break;
        case Written::Kind::Captures:
            lines << QStringLiteral("Wrote %1: %2 photographs")
                         .arg(written.path)
                         .arg(outcome.photographs);
            break;
        case Written::Kind::DarwinCore:
            lines << QStringLiteral("Wrote %1 and %2: %3 occurrences")
                         .arg(written.path, written.secondPath)
                         .arg(outcome.photographs);
            break;
        }
        lines << QStringLiteral("  In R: ") + written.rLine;
    }
    lines << outcome.notes;
    if (outcome.withoutPosition > 0)
        lines << QStringLiteral("Left out of secr, no GPS position: %1 captures")
                     .arg(outcome.withoutPosition);
    return lines;
}
