#pragma once

#include <string>
#include <vector>

#include <QString>

#include "study/SamplingOccasions.h"

// The two files secr reads (read.capthist): the captures (Session, ID, Occasion, Detector, then
// the individuals' covariates), one line per individual, occasion and detector as proximity
// detectors take them, and the detector layout (Detector, x, y in UTM metres, then its latitude
// and longitude as covariates). A detector is a site: the site named in the photographs'
// sighting details, at the mean of their GPS positions (a photograph without a site name within
// radius metres of it is taken there too), or, for the other photographs with a position, those
// within radius metres of the earliest one, named after where that one was taken ("E" easting
// "N" northing). So a detector keeps its name and place when photographs of other
// sites are added, and the coordinates are the map's, not the study's own.
class SecrExport
{
public:
    struct Detector
    {
        std::string id;
        double x = 0.0; // UTM easting, metres
        double y = 0.0; // northing
        double latitude = 0.0;
        double longitude = 0.0;
    };
    struct Layout
    {
        std::vector<Detector> detectors; // by id
        // Per placed capture (Histories::placed): its detector, -1 without a position.
        std::vector<int> detectorOf;
        int withoutPosition = 0;
        int zone = 0; // UTM zone of the captures' mean longitude
        bool south = false;
    };

    SecrExport() = delete;

    // The names an export of the project gives the two files, beside those of HistoryExport:
    // project + "_secr_captures.txt" and "_secr_detectors.txt".
    static QString capturesFileName(const QString& project);
    static QString detectorsFileName(const QString& project);

    static Layout sites(const SamplingOccasions::Histories& histories, double radius);
    // The files' texts; false, with why, when no capture has a position (secr needs detector
    // locations) or a name cannot stand in them (a blank, a quote, "#", a comma, or "_" in a
    // detector). Captures without a position are left out of the capture file.
    static bool texts(const SamplingOccasions::Histories& histories, double radius,
                      const QString& session, const std::vector<std::string>& covariates,
                      QString& captures, QString& detectors, QString& why);
    static bool write(const SamplingOccasions::Histories& histories, double radius,
                      const QString& session, const QString& capturePath,
                      const QString& detectorPath, QString& why,
                      const std::vector<std::string>& covariates = std::vector<std::string>());
    // The R line that reads the two files.
    static QString rLine(const SamplingOccasions::Histories& histories, const QString& capturesFile,
                         const QString& detectorsFile, const std::vector<std::string>& covariates);
};
