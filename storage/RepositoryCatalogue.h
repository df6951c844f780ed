#pragma once

#include <optional>
#include <string>
#include <vector>

#include "storage/SightingFile.h"

// What the repository holds, individual by individual, for a view of the known animals: each
// individual's photographs and the dates they were taken. Reads folder listings and photograph
// headers only.
class RepositoryCatalogue
{
public:
    struct Photograph
    {
        std::string path;
        std::string date; // EXIF "YYYY:MM:DD hh:mm:ss"; empty when the photograph has none
        // The flank its sighting details give; unknown when it has none.
        SightingFile::Side side = SightingFile::Side::Unknown;
        // Its sighting details, when it has any.
        std::optional<SightingFile::Sighting> sighting;
    };
    struct Individual
    {
        std::string name;                    // its folder's name
        std::vector<Photograph> photographs; // by name; region images are not photographs
        std::string firstDate, lastDate;     // of the dated photographs; empty when none is dated
        // Whether any of its photographs shows the left flank, the right one.
        bool leftSide = false;
        bool rightSide = false;
    };

    // The individuals of the repository folder, in natural name order (Ind2 before Ind10). A
    // folder without photographs is listed too, with none: the repository holds it.
    static std::vector<Individual> read(const std::string& repositoryPath);
    // Photographs by their names: the extensions the program opens, without "_pr" regions.
    static bool isPhotograph(const std::string& fileName);
};
