#pragma once

#include <optional>
#include <string>

#include "common/StringList.h"
#include "storage/SightingFile.h"

// Which repository samples a search compares a capture with, decided on the list of sample
// files before any of them is loaded, for both methods and both front ends: only samples of a
// side the capture's can match (a left flank is never a right one; a side not told matches
// either), and of those only the ones whose sighting details pass what the user asked for.
class SearchFilter
{
public:
    // What the user asked for; nothing asked lets every sample through.
    struct Criteria
    {
        std::string site; // the sighting's site, as written; empty: any
        // The day the photograph was taken (its EXIF date), YYYY-MM-DD, both ends included;
        // empty: unbounded. A photograph without a date passes no bound.
        std::string from;
        std::string to;
        // Samples whose sighting says this side (unknown sides do not pass).
        std::optional<SightingFile::Side> side;
        int quality = 0; // at least this grade; 0: any (ungraded samples pass no grade)

        bool empty() const;
    };

    SearchFilter() = default;
    explicit SearchFilter(Criteria asked) : wanted(std::move(asked)) {}

    const Criteria& criteria() const { return wanted; }
    bool active() const { return !wanted.empty(); }

    // A capture showing side capture may be compared with a sample showing side sample.
    static bool compatible(SightingFile::Side capture, SightingFile::Side sample);
    // The side a sample's or capture's sighting file at path tells; unknown when it has none.
    static SightingFile::Side sideIn(const std::string& sightingPath);
    // The sighting file of a repository sample file (sample.fgp, or the region sample_pr.jpg:
    // suffix is what the method's file adds to the sample's name).
    static std::string sightingPathOf(const std::string& sampleFile, const std::string& suffix);
    // A date as the criteria take it.
    static bool validDate(const std::string& text);

    // The samples that pass the criteria, in their order; the list itself when nothing is asked.
    StringList apply(const StringList& samples, const std::string& suffix) const;
    // The samples a capture of side captureSide is compared with: those that pass the criteria
    // and show a compatible side. Nothing asked and no side told: the list itself, and no
    // sample's file is read.
    StringList forCapture(SightingFile::Side captureSide, const StringList& samples,
                          const std::string& suffix) const;

private:
    bool passes(const std::string& sampleFile, const std::string& suffix,
                SightingFile::Side captureSide) const;

    Criteria wanted;
};
