#include "study/StudyExport.h"

#include <QDir>

#include "study/SecrExport.h"

namespace {

// A failure is never taken for a success for want of words.
QString failure(const QString& why, const QString& path)
{
    return why.isEmpty() ? QStringLiteral("Cannot write %1.").arg(path) : why;
}

} // namespace

StudyExport::Outcome StudyExport::write(const SamplingOccasions::Histories& histories,
                                        const Choice& choice, const QString& project,
                                        const QString& folder)
{
    Outcome outcome;
    outcome.individuals = static_cast<int>(histories.individuals.size());
    outcome.occasions = static_cast<int>(histories.occasions.size());
    const QDir output(folder);
    if (folder.isEmpty() || !output.exists()) {
        outcome.failed = QStringLiteral("The output folder %1 does not exist.").arg(folder);
        return outcome;
    }
    if (histories.individuals.empty()) {
        outcome.failed =
            QStringLiteral("No dated capture falls on an occasion: there is nothing to export.");
        return outcome;
    }
    for (const HistoryExport::Format format : choice.formats) {
        const QString path = output.filePath(HistoryExport::fileName(project, format));
        QString why;
        if (!HistoryExport::write(histories, format, path, why, choice.feature)) {
            outcome.failed = failure(why, path);
            return outcome;
        }
        outcome.written.push_back({path, QString(), 0});
    }
    if (choice.secr) {
        const QString captures = output.filePath(SecrExport::capturesFileName(project));
        const QString detectors = output.filePath(SecrExport::detectorsFileName(project));
        QString why;
        if (!SecrExport::write(histories, choice.radius, project, captures, detectors, why)) {
            outcome.secrFailed = failure(why, captures);
            return outcome;
        }
        const SecrExport::Layout layout = SecrExport::sites(histories, choice.radius);
        outcome.written.push_back({captures, detectors, static_cast<int>(layout.detectors.size())});
        outcome.withoutPosition = layout.withoutPosition;
    }
    return outcome;
}

QStringList StudyExport::lines(const Outcome& outcome)
{
    QStringList lines;
    for (const Written& written : outcome.written) {
        if (written.detectorsPath.isEmpty())
            lines << QStringLiteral("Wrote %1: %2 individuals over %3 occasions")
                         .arg(written.path)
                         .arg(outcome.individuals)
                         .arg(outcome.occasions);
        else
            lines << QStringLiteral("Wrote %1 and %2: %3 detectors")
                         .arg(written.path, written.detectorsPath)
                         .arg(written.detectors);
    }
    if (outcome.withoutPosition > 0)
        lines << QStringLiteral("Left out of secr, no GPS position: %1 captures")
                     .arg(outcome.withoutPosition);
    return lines;
}
