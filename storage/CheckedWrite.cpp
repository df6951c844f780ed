#include "storage/CheckedWrite.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSaveFile>

#include "common/ByteString.h"

namespace {

std::mutex markerLock;
std::string& failMarker()
{
    static std::string marker;
    return marker;
}

// Everything written so far reaches the disk, or the reason why not is known: a full disk may
// show only here, on network file systems and with delayed allocation.
bool synced(QSaveFile& file)
{
    if (!file.flush() || file.error() != QFileDevice::NoError)
        return false;
    const int fd = file.handle();
    return fd < 0 || ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

class Descriptor
{
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// QSaveFile writes through a link to wherever it points; a link in a project's place is
// replaced instead, so that a write never leaves the project by one.
bool unlinkIfLink(const std::string& path)
{
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return true;
    return ::unlink(path.c_str()) == 0;
}

int failError = ENOSPC;
// The error of this thread's last write that failed, for the one who tells the user.
thread_local int lastFailure = 0;

bool noted(bool ok)
{
    if (!ok)
        lastFailure = errno;
    return ok;
}

} // namespace

void CheckedWrite::failWritesTo(const std::string& marker, int error)
{
    std::lock_guard<std::mutex> lock(markerLock);
    failMarker() = marker;
    failError = error;
}

bool CheckedWrite::failing(const std::string& path)
{
    std::lock_guard<std::mutex> lock(markerLock);
    const bool fails = !failMarker().empty() && path.find(failMarker()) != std::string::npos;
    if (fails)
        errno = failError;
    return fails;
}

int CheckedWrite::takeFailure()
{
    const int error = lastFailure;
    lastFailure = 0;
    return error;
}

bool CheckedWrite::replaceLink(const std::string& path)
{
    return unlinkIfLink(path);
}

namespace {

bool commitWhole(QSaveFile& file)
{
    if (CheckedWrite::failing(bytestring::toBytes(file.fileName())) || !synced(file)) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit() && file.error() == QFileDevice::NoError;
}

bool replaceWhole(const std::string& path, const QByteArray& bytes)
{
    if (!unlinkIfLink(path))
        return false;
    QSaveFile file(bytestring::fromBytes(path));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    return commitWhole(file);
}

bool appendWhole(const std::string& path, const QByteArray& bytes)
{
    // A log that is a link is not appended to: it may lead out of the project. Nor is a FIFO,
    // whose open would wait for a reader for good: opened without blocking, then told apart.
    Descriptor fd(::open(
        path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (fd.get() < 0)
        return false;
    struct stat status;
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const off_t before = status.st_size;
    const bool written = !CheckedWrite::failing(path) &&
                         writeAll(fd.get(), bytes.constData(), bytes.size()) &&
                         ::fsync(fd.get()) == 0;
    if (!written) {
        // Only this append's bytes are taken back: when the file has grown by something else
        // meanwhile, the rows are left for the next rebuild rather than cut.
        if (::fstat(fd.get(), &status) == 0 && status.st_size <= before + bytes.size())
            if (::ftruncate(fd.get(), before) != 0)
                std::perror("ftruncate");
        return false;
    }
    return fd.close();
}

bool createCopyWhole(const std::string& source, const std::string& target)
{
    // Without blocking: a FIFO in a photograph's place would otherwise wait for a writer.
    Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status;
    if (from.get() < 0 || ::fstat(from.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    Descriptor to(
        ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 07777));
    if (to.get() < 0)
        return false;
    bool ok = !CheckedWrite::failing(target);
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t got = ::read(from.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = writeAll(to.get(), buffer, got);
    }
    ok = ok && ::fsync(to.get()) == 0;
    ok = to.close() && ok;
    if (!ok)
        ::unlink(target.c_str());
    return ok;
}

bool copyWhole(const std::string& source, const std::string& target, bool failIfExists)
{
    // Without blocking: a FIFO in a photograph's place would otherwise wait for a writer.
    Descriptor from(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status;
    if (from.get() < 0 || ::fstat(from.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    if (failIfExists) {
        struct stat existing;
        if (::lstat(target.c_str(), &existing) == 0)
            return false;
    }
    if (!unlinkIfLink(target))
        return false;
    QSaveFile file(bytestring::fromBytes(target));
    // The copy goes through a temporary file of its own, never straight into the target.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(from.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || (got > 0 && file.write(buffer, got) != got)) {
            file.cancelWriting();
            file.commit();
            return false;
        }
        if (got == 0)
            break;
    }
    if (failIfExists) {
        // A target that appeared while copying is kept.
        struct stat existing;
        if (::lstat(target.c_str(), &existing) == 0) {
            file.cancelWriting();
            file.commit();
            return false;
        }
    }
    return commitWhole(file);
}

} // namespace

bool CheckedWrite::commit(QSaveFile& file)
{
    return noted(commitWhole(file));
}

bool CheckedWrite::replace(const std::string& path, const QByteArray& bytes)
{
    return noted(replaceWhole(path, bytes));
}

bool CheckedWrite::append(const std::string& path, const QByteArray& bytes)
{
    return noted(appendWhole(path, bytes));
}

bool CheckedWrite::createCopy(const std::string& source, const std::string& target)
{
    return noted(createCopyWhole(source, target));
}

bool CheckedWrite::copy(const std::string& source, const std::string& target, bool failIfExists)
{
    return noted(copyWhole(source, target, failIfExists));
}
