#include "storage/CaptureSighting.h"

#include <filesystem>

#include "storage/ExifGpsReader.h"
#include "storage/FilesManager.h"
#include "storage/ProjectLock.h"

std::string CaptureSighting::keep(const FilesManager& files, const std::string& sample,
                                  const std::string& photo, const SightingFile::Sighting& sighting)
{
    const std::string notSaved = "The sample " + sample + " was saved, its sighting details not: ";
    std::string why;
    if (!SightingFile::check(sighting, why))
        return notSaved + why;
    const std::string path = SightingFile::pathFor(files.capturesPath, sample);
    const ProjectLock lock(files.root);
    if (!lock.held())
        return notSaved + ProjectLock::busyText(files.root);
    if (sighting.empty()) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return {};
    }
    SightingFile::Sighting details = sighting;
    if (!details.position)
        details.position = ExifGpsReader::read(photo);
    if (!SightingFile::write(path, details))
        return notSaved + path + " cannot be written.";
    return {};
}

std::optional<SightingFile::Sighting> CaptureSighting::savedWith(const FilesManager& files,
                                                                 const std::string& photo,
                                                                 const std::string& sample)
{
    if (auto beside = SightingFile::read(SightingFile::pathFor(FilesManager::getFolder(photo),
                                                               FilesManager::getBaseName(photo))))
        return beside;
    if (sample.empty())
        return std::nullopt;
    return SightingFile::read(SightingFile::pathFor(files.capturesPath, sample));
}
