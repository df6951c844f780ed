#pragma once

#include <string>

#include <QString>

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
    // The file's text; false, with why, when a name cannot stand in the format. With a
    // feature (for example "Sex"), MARK gets one frequency column per value of it (groups, in
    // name order, listed in a comment on the first line) and RMark a covariate column of it;
    // an individual without it counts as "Unknown".
    static bool text(const SamplingOccasions::Histories& histories, Format format, QString& out,
                     QString& why, const std::string& feature = std::string());
    static bool write(const SamplingOccasions::Histories& histories, Format format,
                      const QString& path, QString& why,
                      const std::string& feature = std::string());
};
