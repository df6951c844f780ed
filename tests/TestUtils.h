#pragma once
// Helpers shared by the engine and GUI tests.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace testutils {

// Everything written to one standard stream (fd 1 or 2) while the object lives, whether by
// iostreams or stdio, ends up in text().
class StreamCapture
{
public:
    explicit StreamCapture(int fd = STDOUT_FILENO) : fd_(fd)
    {
        flushAll();
        std::FILE* tmp = std::tmpfile();
        saved_ = ::dup(fd_);
        tmpFd_ = ::dup(::fileno(tmp));
        std::fclose(tmp);
        ::dup2(tmpFd_, fd_);
    }
    ~StreamCapture() { restore(); }
    StreamCapture(const StreamCapture&) = delete;
    StreamCapture& operator=(const StreamCapture&) = delete;

    // Stops capturing (if still capturing) and returns what was written.
    std::string text()
    {
        restore();
        return captured_;
    }

private:
    static void flushAll()
    {
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    void restore()
    {
        if (saved_ < 0)
            return;
        flushAll();
        ::dup2(saved_, fd_);
        ::close(saved_);
        saved_ = -1;
        ::lseek(tmpFd_, 0, SEEK_SET);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(tmpFd_, buf, sizeof buf)) > 0)
            captured_.append(buf, static_cast<size_t>(n));
        ::close(tmpFd_);
    }

    int fd_;
    int saved_ = -1;
    int tmpFd_ = -1;
    std::string captured_;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bool(out);
}

// A scratch folder removed with everything in it when the object goes.
class TempFolder
{
public:
    // Path with "/" as separator and no trailing "/".
    std::string path() const { return dir_.path().toStdString(); }
    std::string file(const std::string& name) const { return path() + "/" + name; }
    bool isValid() const { return dir_.isValid(); }

private:
    QTemporaryDir dir_;
};

} // namespace testutils
