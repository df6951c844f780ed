#pragma once

#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QSize>
#include <QString>

#include "study/SamplingOccasions.h"

class QChart;

// The charts of a study's encounter histories: the discovery curve, the captures per individual
// and the individuals-by-occasions matrix. They are built as Qt Charts that a window shows or
// that are saved as pictures without any window, as the command line does on the offscreen
// platform; either way a QApplication must exist, since Qt Charts draws with the widgets' style.
class StatisticsCharts
{
    Q_DECLARE_TR_FUNCTIONS(StatisticsCharts)

public:
    enum class Kind
    {
        Discovery,
        CapturesPerIndividual,
        Matrix
    };

    StatisticsCharts() = delete;

    // The distinct individuals seen up to and including each occasion.
    static std::vector<int> discovery(const SamplingOccasions::Histories& histories);
    // The individuals seen on exactly k occasions, k = 1..occasions (index k - 1).
    static std::vector<int> capturesPerIndividual(const SamplingOccasions::Histories& histories);

    // "discovery", "captures" or "matrix"; false for anything else.
    static bool parseKind(const QString& text, Kind& kind);
    // The name parseKind reads.
    static QString name(Kind kind);
    // "Discovery curve", "Captures per individual", "Capture matrix".
    static QString title(Kind kind);

    // The chart of kind, titled with the project's name when there is one.
    static std::unique_ptr<QChart> chart(Kind kind, const SamplingOccasions::Histories& histories,
                                         const QString& project);
    // A size at which the chart reads well: the matrix grows with its individuals and occasions.
    static QSize preferredSize(Kind kind, const SamplingOccasions::Histories& histories);

    // Draws the chart of kind at size into path, a PNG or an SVG drawing by the file's extension
    // (in any letter case), written whole or not at all. False, with why, for another extension
    // or a file that cannot be written.
    static bool save(Kind kind, const SamplingOccasions::Histories& histories,
                     const QString& project, const QString& path, const QSize& size, QString& why);
};
