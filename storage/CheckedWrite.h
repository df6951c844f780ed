#pragma once

#include <cerrno>
#include <string>

#include <QByteArray>

class QSaveFile;

// Every write into a project is checked to its end: a full disk, a share that dropped off or a
// read-only folder must show as a failure, leave the earlier file as it was and leave no partial
// file behind. Qt's QSaveFile::commit() alone is not enough: when the last buffered bytes fail to
// reach the disk as the file is closed, it renames the short file into place and still returns
// true (only its error() says otherwise).
class CheckedWrite
{
public:
    CheckedWrite() = delete;

    // Writes bytes as the whole new content of path, in place of the earlier file only once
    // every byte is on the disk. A link at path is replaced, never written through.
    static bool replace(const std::string& path, const QByteArray& bytes);
    // Commits a QSaveFile that its caller has written (an image encoder, say): flushed and synced
    // first, so that a failure cancels it and the earlier file stays.
    static bool commit(QSaveFile& file);
    // Appends bytes at the end of path (created when missing; refused when it is a link). A
    // failed append takes back what it wrote, so that a log never ends in half a row.
    static bool append(const std::string& path, const QByteArray& bytes);
    // Copies source to target: a new file that appears under its name only once whole, so that
    // a copy cut short never blocks the name. With failIfExists an existing target is kept and
    // the copy fails; else it is replaced.
    static bool copy(const std::string& source, const std::string& target, bool failIfExists);
    // Copies source to target, which must not exist yet (O_EXCL: an existing target is never
    // touched, even one that appears meanwhile); a copy cut short is removed. Moves across file
    // systems go through it, so the copy is synced before the source goes.
    static bool createCopy(const std::string& source, const std::string& target);
    // Before a QSaveFile is opened on path: a link there is removed, so that the file replaces
    // it rather than what it points to. False when it cannot be removed.
    static bool replaceLink(const std::string& path);

    // The error (errno) of this thread's last write that failed, once; 0 when none did since.
    // What the user is told of the failure depends on it: a share gone is no full disk.
    static int takeFailure();

    // Tests only: the writes to paths that contain marker fail as a full disk (or, with error,
    // as that error) makes them fail (an empty marker ends it).
    static void failWritesTo(const std::string& marker, int error = ENOSPC);
    static bool failing(const std::string& path);
};
