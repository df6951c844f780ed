#pragma once

#include <set>
#include <string>

#include <QString>

#include "study/SamplingOccasions.h"

// The tidy table of every photograph of the repository, one row each, that R's read.csv and
// spreadsheets read as they are: individual, sample, side, date and time (ISO 8601), occasion,
// site, latitude, longitude, observer, quality, then one column per feature. Unlike the
// capture-history logs it has a header for every field, quotes what a CSV field must, and
// writes dates the way every reader parses them.
class CapturesTable
{
public:
    CapturesTable() = delete;

    static const char* const FILE_NAME; // "captures.csv"

    // The features any capture gives, in name order: the table's last columns.
    static std::set<std::string> featuresOf(const SamplingOccasions::Histories& histories);
    // "2012-01-02T10:22:31"; the day alone for a capture dated by its search or without a time;
    // empty without a date.
    static QString dateTime(const SamplingOccasions::Capture& capture);
    static QString text(const SamplingOccasions::Histories& histories);
    static bool write(const SamplingOccasions::Histories& histories, const QString& path,
                      QString& why);
    static QString rLine(const QString& file);
};
