#pragma once

#include <optional>
#include <string>
#include <utility>

#include "storage/SightingFile.h"
#include "template/CvPoint.h"

class FilesManager;

// A sample of a review (the capture or a candidate) as a results panel shows it, read from the
// project by the method's side at the moment the bridge presents it: the panel owns the value
// and opens none of the project's files to learn it.
struct ReviewSample
{
    // The image of the panel's main view as the bridge named it: the spot-pattern photograph,
    // the template method's region image; and whether it decodes as a photograph.
    std::string image;
    bool imageReadable = false;
    // The sample's name (a region image carries it with a suffix).
    std::string name;
    // Template method: the whole photograph the region was cut from, empty when there is none
    // that decodes; the references the region was cut between, when they were kept.
    std::string photograph;
    std::optional<std::pair<CvPoint, CvPoint>> references;
    // The sample's sighting details (side, site, observer, quality), when it has them.
    std::optional<SightingFile::Sighting> sighting;

    // A spot-pattern capture or candidate: its photograph.
    static ReviewSample ofPhotograph(const std::string& photograph);
    // A template-method region image of the project of files.
    static ReviewSample ofRegion(const FilesManager& files, const std::string& region);
};
