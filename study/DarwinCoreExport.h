#pragma once

#include <QString>

#include "study/SamplingOccasions.h"

// The repository's photographs as Darwin Core occurrences, the record biodiversity databases
// (GBIF and the like) take: "occurrence.txt", tab-separated with a header of the terms, and the
// "meta.xml" that tells an archive's reader which column holds which term. One occurrence per
// photograph: occurrenceID (project/individual/sample), organismID (the individual), eventDate
// (ISO 8601), decimalLatitude, decimalLongitude, sex (from the capture's Sex feature),
// basisOfRecord (HumanObservation when an observer is named, MachineObservation otherwise),
// associatedMedia (the photograph within the project), recordedBy and locality (the site).
class DarwinCoreExport
{
public:
    DarwinCoreExport() = delete;

    static const char* const OCCURRENCE_FILE; // "occurrence.txt"
    static const char* const META_FILE;       // "meta.xml"

    // The file's text; false, with why, when a field would hold a tab or a line break (the file
    // has no quoting).
    static bool occurrences(const SamplingOccasions::Histories& histories, const QString& project,
                            QString& out, QString& why);
    static QString meta();
    // Both files into folder.
    static bool write(const SamplingOccasions::Histories& histories, const QString& project,
                      const QString& folder, QString& why);
    static QString rLine(const QString& file);
};
