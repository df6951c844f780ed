#pragma once

#include <optional>
#include <string>

#include "storage/SightingFile.h"

class FilesManager;

// The sighting details of a capture just saved, kept beside its sample in the captures folder
// alike by the window and the command line: under the project's lock, the position taken from
// the photograph's GPS when the details carry none, and no file at all when there are none (an
// earlier capture's of that name, discarded since, is not this one's).
class CaptureSighting
{
public:
    CaptureSighting() = delete;

    // Keeps sighting for the sample saved from photo; empty when kept, else what the user is
    // told (the sample stays saved).
    static std::string keep(const FilesManager& files, const std::string& sample,
                            const std::string& photo, const SightingFile::Sighting& sighting);
    // The details saved with the photograph photo opened again: beside it when it is a capture's
    // or a repository sample's own photograph, else those of the capture sample waiting in the
    // captures folder (empty sample: none there).
    static std::optional<SightingFile::Sighting>
    savedWith(const FilesManager& files, const std::string& photo, const std::string& sample);
};
