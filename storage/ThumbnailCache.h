#pragma once

#include <memory>
#include <string>

#include <QImage>

class FilesManager;

// Thumbnails of the repository's photographs kept in the project, so that a view of thousands of
// individuals decodes each photograph once rather than each time it opens. An entry is named
// after the photograph's place in the repository and the thumbnail's side, and stamped with the
// photograph's size and modification time: a photograph replaced or touched is decoded again,
// and its old entry goes. The photographs stay the truth; an entry that cannot be read is
// decoded again, one that cannot be written is simply not kept.
class ThumbnailCache
{
public:
    // folder: where the entries live (inside the project); repository: the folder the
    // photographs' names are taken relative to. Without writable (a read-only project, a
    // folder that is a link) entries are read but none is written.
    ThumbnailCache(std::string folder, std::string repository, bool writable);
    // No cache: every thumbnail is decoded.
    ThumbnailCache() = default;
    // The cache of the project of files, in its results folder ("thumbnails").
    static std::shared_ptr<const ThumbnailCache> ofProject(const FilesManager& files,
                                                           bool writable);
    static const char* const FolderName;

    // The thumbnail of photograph, no side over side; null when the photograph cannot be read.
    // Safe to call from several threads at once.
    QImage thumbnail(const std::string& photograph, int side) const;

    // The name of photograph's entry for side, inside folder; empty when the photograph cannot
    // be looked at.
    std::string entryOf(const std::string& photograph, int side) const;

private:
    bool canWrite() const;
    void store(const std::string& entry, const QImage& image) const;

    std::string folder;
    std::string repository;
    bool writable = false;
};
