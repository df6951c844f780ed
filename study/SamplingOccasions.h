#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDate>
#include <QString>
#include <QTime>

#include "storage/SightingFile.h"

class FilesManager;

// Turns the captures of the repository (which individual, which photograph, taken when) into
// encounter histories over sampling occasions, the input of mark-recapture analyses. Occasions
// are days, runs of a number of days, calendar months, or date ranges the user lists.
class SamplingOccasions
{
public:
    struct Capture
    {
        std::string individual;
        std::string capture; // the photograph's base name
        QDate date;          // null when the photograph carries no date
        QTime time;          // of the photograph's date; null without one or by search date
        // The photograph's path.
        std::string photograph;
        // Where it was taken, degrees north and east: the sighting's position, else the
        // photograph's GPS.
        std::optional<std::pair<double, double>> position;
        // Its sighting details (side, site, observer, quality), all unknown without them.
        SightingFile::Sighting sighting;
        // The sample's features (feature -> value) from its features file.
        std::map<std::string, std::string> features;
        // The date is the day of the search that filed it: the photograph carries none.
        bool bySearchDate = false;
    };

    // What the capture-history logs say of the searches that filed the photographs.
    struct SearchDates
    {
        // The day of the search that filed each photograph, by (individual, the name it was
        // filed under).
        std::map<std::pair<std::string, std::string>, QDate> filed;
        // Rename.csv's rows (old name, new name) in the order the renames were made.
        std::vector<std::pair<std::string, std::string>> renames;
    };

    struct Rule
    {
        enum class Kind
        {
            Day,
            Days,
            Month,
            Ranges
        };
        Kind kind = Kind::Day;
        int days = 1; // Days: the length of each occasion
        struct Range
        {
            QDate first, last; // inclusive
            QString label;
        };
        std::vector<Range> ranges; // Ranges: the occasions, in order
    };

    struct Occasion
    {
        QDate first, last;
        QString label;
    };

    struct Histories
    {
        std::vector<Occasion> occasions;
        std::vector<std::string> individuals; // those seen on some occasion, in name order
        // seen[i][k]: individual i was captured on occasion k.
        std::vector<std::vector<bool>> seen;
        // Per individual: each feature's value, the one most of its placed captures give
        // ("Unknown" only when none gives another; the first met on a tie).
        std::vector<std::map<std::string, std::string>> features;
        // Captures left out: no date, or a date in no occasion (only with listed ranges).
        std::vector<Capture> undated;
        std::vector<Capture> outside;
        // The captures placed, each with its individual's row and its occasion's column.
        struct Placed
        {
            Capture capture;
            int individual = 0;
            int occasion = 0;
        };
        std::vector<Placed> placed;
        // Every capture given, in its order: the placed ones with their row and column, the
        // others with -1 for both.
        std::vector<Placed> all;
        // An individual's captures that give different values of a feature ("Unknown" aside):
        // each value with how many captures give it, in the order met, and the one chosen.
        struct Clash
        {
            std::string individual;
            std::string feature;
            std::vector<std::pair<std::string, int>> values;
            std::string chosen;
        };
        std::vector<Clash> clashes;
    };

    SamplingOccasions() = delete;

    // Every photograph of every individual of the repository, with its EXIF date. It reads every
    // photograph's header, which takes a while for a large repository: any thread may call it.
    static std::vector<Capture> readRepository(const std::string& repositoryPath);

    // Each search keeps a dated results folder (results/DD-MM-YYYY-hh-mm-ss[-n]/) whose
    // Results.csv names the samples it filed and their individuals; the later search wins when a
    // sample was filed twice. Unreadable files and folders add nothing.
    static SearchDates readSearchDates(const FilesManager& files);
    // Dates each capture without one by the search that filed it, when that is known; the
    // number so dated. A photograph renamed afterwards is found through the renames, followed
    // row by row: each gives the new name the date of the old one within the individual, unless
    // the new name has one already.
    static int placeBySearchDate(std::vector<Capture>& captures, const SearchDates& dates);

    // "day", "7d" (any number of days from 1), "month" or "ranges:FILE"; false, with why, for
    // anything else or a ranges file that cannot be read. A ranges file holds one occasion per
    // line: "first,last[,label]", dates as YYYY-MM-DD, in order and not overlapping.
    static bool parseRule(const QString& text, Rule& rule, QString& why);

    // The captures of one side of the animal only (those of unknown side go too).
    static std::vector<Capture> ofSide(std::vector<Capture> captures, SightingFile::Side side);

    // Days, runs of days and months hold the captures of their dates: they run from the first
    // capture's date on, and only those that hold a capture are occasions. Listed ranges are
    // occasions whether or not anything was captured in them.
    static Histories group(const std::vector<Capture>& captures, const Rule& rule);
};
