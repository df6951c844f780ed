#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "storage/ExifGpsReader.h"

// A sample's sighting details: <sample>.sighting.json beside the sample (in the captures folder,
// then in its individual's folder, moved with it by the filing): which side of the animal the
// photograph shows, where and by whom it was taken, how good it is, and notes. Written here
// alone and read back within its bound, as every file of a project is read.
class SightingFile
{
public:
    enum class Side
    {
        Unknown,
        Left,
        Right
    };

    struct Sighting
    {
        Side side = Side::Unknown;
        std::string site;
        // Where the photograph says it was taken (its EXIF GPS), when it says so.
        std::optional<ExifGpsReader::Position> position;
        std::string observer;
        int quality = 0; // 1 (poor) to 3 (good); 0 not graded
        std::string notes;

        // Nothing is known of the sighting: no file is written for it.
        bool empty() const;
        bool operator==(const Sighting& other) const;
    };

    SightingFile() = delete;

    // The file's name ends so: the sample's name, then this.
    static const char* const SUFFIX;
    // The most read of a file: a few lines of details and a paragraph of notes fit many times.
    static constexpr std::int64_t MaxFileBytes = 64 * 1024;
    // The most bytes of any one text; notes may hold line breaks and tabs, the others not.
    static constexpr std::size_t MaxTextBytes = 4096;

    // folder (ending with "/") + sample + SUFFIX.
    static std::string pathFor(const std::string& folder, const std::string& sample);

    // "left", "right", "unknown"; false for anything else.
    static bool parseSide(const std::string& text, Side& side);
    static std::string sideName(Side side);
    // Whether the texts can be kept (and exported): why not for the user.
    static bool check(const Sighting& sighting, std::string& why);

    // The details in the file at path; none when it is missing, not a regular file, larger than
    // the bound or not a sighting file as this program writes it.
    static std::optional<Sighting> read(const std::string& path);
    // The same over the file's bytes.
    static std::optional<Sighting> parse(const std::string& bytes);
    // The file's bytes for sighting.
    static std::string format(const Sighting& sighting);
    // Writes sighting at path, replaced whole or not at all; false when check refuses it or the
    // file cannot be written.
    static bool write(const std::string& path, const Sighting& sighting);
};
