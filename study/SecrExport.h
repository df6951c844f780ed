#pragma once

#include <vector>

#include <QString>

#include "study/SamplingOccasions.h"

// The two files secr reads (read.capthist): the captures (Session, ID, Occasion, Detector) and
// the detector layout (Detector, x, y in metres). Detectors are the sites where photographs were
// taken, from their GPS positions: photographs within radius metres of a site's first one belong
// to it; each site sits at the mean of its photographs, in metres east and north of their
// overall mean (an equirectangular projection, exact enough over a study area's few kilometres).
class SecrExport
{
public:
    struct Detector
    {
        double x = 0.0; // metres east of the mean position
        double y = 0.0; // metres north
    };
    struct Layout
    {
        std::vector<Detector> detectors;
        // Per placed capture (Histories::placed): its detector, -1 without a position.
        std::vector<int> detectorOf;
        int withoutPosition = 0;
    };

    SecrExport() = delete;

    // The names an export of the project gives the two files, beside those of HistoryExport:
    // project + "_secr_captures.txt" and "_secr_detectors.txt".
    static QString capturesFileName(const QString& project);
    static QString detectorsFileName(const QString& project);

    static Layout sites(const SamplingOccasions::Histories& histories, double radius);
    // False, with why, when no capture has a position (secr needs detector locations) or a file
    // cannot be written; captures without a position are left out of the capture file.
    static bool write(const SamplingOccasions::Histories& histories, double radius,
                      const QString& session, const QString& capturePath,
                      const QString& detectorPath, QString& why);
};
