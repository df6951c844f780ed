#pragma once

#include <string>
#include <vector>

#include <QString>

#include "study/SamplingOccasions.h"

class FilesManager;

// What is done with the captures whose photograph carries no date, chosen alike in the windows
// and on the command line: they are left out of every occasion (and listed as such), or dated by
// the day of the search that filed them, which the capture-history logs keep.
class UndatedCaptures
{
public:
    enum class Choice
    {
        Leave,
        BySearchDate
    };

    UndatedCaptures() = delete;

    // The command line's words: "leave" or "search-date"; false for anything else.
    static bool parse(const QString& text, Choice& choice);
    static QString name(Choice choice);

    // What the logs say of the searches, read only when the choice needs it.
    static SamplingOccasions::SearchDates searchDates(const FilesManager& files, Choice choice);
    // The captures grouped under rule once the choice is applied; placed counts those dated by
    // their search.
    static SamplingOccasions::Histories group(std::vector<SamplingOccasions::Capture> captures,
                                              const SamplingOccasions::SearchDates& dates,
                                              const SamplingOccasions::Rule& rule, Choice choice,
                                              int& placed);
    // The repository's captures and the logs read, then grouped as group does. It opens every
    // photograph's header: any thread may call it.
    static SamplingOccasions::Histories read(const FilesManager& files,
                                             const SamplingOccasions::Rule& rule, Choice choice,
                                             int& placed);

    // "Placed by their search date: 2 captures".
    static QString describePlaced(int placed);
};
