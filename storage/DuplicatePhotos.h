#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "storage/FilesManager.h"

// Tells whether a photograph is already in the project: in the repository, or waiting in the
// captures folder. The same photograph is the same bytes, or the same pixels in another file (a
// PNG of a JPEG's pixels, the photograph with its EXIF rewritten). Every photograph is not
// decoded at every save: only files of the same size are hashed, and only photographs of the
// same dimensions have the pixels of their top rows hashed (which a JPEG decodes alone); a match
// of those is then confirmed on the whole photographs, pixel by pixel. What was learnt of each
// file (its size and time, dimensions and hashes) is kept in a small cache in the project, so
// that the next look decodes only what changed.
class DuplicatePhotos
{
public:
    // The cache's file name in the project folder.
    static constexpr const char* CACHE = ".morvane-photos";
    // A cache holds a line of about 200 bytes per photograph: a million photographs and more.
    static constexpr qint64 MaxCacheBytes = 256LL * 1024 * 1024;

    struct Found
    {
        // The project's file.
        std::string path;
        // How the user knows it: Ind3/S2.jpg in the repository, S2.jpg among the captures.
        std::string shown;
        bool waiting = false;
        // The same bytes, not only the same pixels.
        bool sameBytes = false;
    };

    explicit DuplicatePhotos(const FilesManager& files);

    // The photograph of the project that is photo, looked for in the repository and (with
    // captures) among the captures waiting; none when it is a new one. The capture named
    // exceptCapture, the one a save of photo would replace, is passed over, and so is photo's own
    // file.
    std::optional<Found> find(const std::string& photo, bool captures,
                              const std::string& exceptCapture = {});

    // What the user is told: "This photograph is already in the repository as Ind3/S2.jpg."
    static std::string sentence(const Found& found);

    // The cache's text as written into its file, and read back (a text that is not one gives
    // nothing); for the tests and the fuzz target.
    struct Entry
    {
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds since the epoch
        int width = -1;      // declared, before any EXIF orientation
        int height = -1;
        QByteArray bytesHash; // empty until needed
        QByteArray topRowsHash;
    };
    using Cache = std::map<std::string, Entry>;
    static QByteArray format(const Cache& cache);
    static std::optional<Cache> parse(const QByteArray& text);

private:
    // The facts of the file at path (relative key) as they stand, from the cache when it is
    // still the same file.
    Entry* facts(const std::string& key, const std::string& path);
    const QByteArray& bytesHashOf(Entry& entry, const std::string& path);
    const QByteArray& topRowsHashOf(Entry& entry, const std::string& path);
    void loadCache();
    void saveCache();

    FilesManager files;
    Cache cache;
    bool changed = false;
};
