#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "study/SamplingOccasions.h"

// Writes encounter histories in the forms mark-recapture programs read unchanged: Program MARK's
// .inp, the tab-separated text of RMark's import.chdata, and a plain 0/1 matrix CSV (Rcapture,
// spreadsheets). Each file is written whole or not at all.
class HistoryExport
{
public:
    enum class Format
    {
        Mark,
        RMark,
        Matrix
    };

    HistoryExport() = delete;

    // "mark", "rmark" or "matrix"; false for anything else.
    static bool parseFormat(const QString& text, Format& format);
    // The file name an export of the project gets: project + ".inp", "_rmark.txt", "_matrix.csv".
    static QString fileName(const QString& project, Format format);
    // The file's text; false, with why, when a name cannot stand in the format. With features
    // (for example "Sex"), MARK gets one frequency column per value of its one feature (groups,
    // in name order, listed in a comment on the first line) and RMark a covariate column of
    // each; an individual without a value counts as "Unknown". The matrix carries none.
    static bool text(const SamplingOccasions::Histories& histories, Format format, QString& out,
                     QString& why,
                     const std::vector<std::string>& features = std::vector<std::string>());
    static bool write(const SamplingOccasions::Histories& histories, Format format,
                      const QString& path, QString& why,
                      const std::vector<std::string>& features = std::vector<std::string>());
    // How many features the format carries: MARK one (its groups), RMark any, the matrix none.
    static int featuresCarried(Format format);
    // MARK's groups by feature: the values its individuals have, "Unknown" for none, in name
    // order.
    static QStringList groupsOf(const SamplingOccasions::Histories& histories,
                                const std::string& feature);
    // The R line that reads the file named file, exported with features.
    static QString rLine(const SamplingOccasions::Histories& histories, Format format,
                         const QString& file, const std::vector<std::string>& features);
    // The individual's value of the feature: empty when none of its captures gives one.
    static std::string valueOf(const SamplingOccasions::Histories& histories,
                               std::size_t individual, const std::string& feature);
};
