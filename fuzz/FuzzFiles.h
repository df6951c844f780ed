#pragma once
// What the fuzz targets share: most readers take a path, so each input is written to a file of a
// scratch folder that belongs to this process alone (parallel jobs never see each other's files).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <QtGlobal>

namespace fuzzfiles {

// Removes the folder when the process ends normally; a crashing run leaves it behind for a look.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/dev/shm") + "/morvane-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Without a final "/".
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline const ScratchFolder& scratch()
{
    static const ScratchFolder folder;
    return folder;
}

// Replaces path's contents with the bytes; a harness that cannot write its input is no test.
inline void writeBytes(const std::string& path, const void* data, std::size_t size)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || (size != 0 && std::fwrite(data, 1, size, out) != size) ||
        std::fclose(out) != 0) {
        std::perror(path.c_str());
        std::abort();
    }
}

// Makes the scratch folder the working folder while it lives, for readers that take the paths
// a file names relative to it; libFuzzer's own paths are absolute when scripts/fuzz.sh runs it.
class InScratchFolder
{
public:
    InScratchFolder() : previous(::open(".", O_RDONLY | O_DIRECTORY))
    {
        if (previous < 0 || ::chdir(scratch().path().c_str()) != 0) {
            std::perror("chdir");
            std::abort();
        }
    }
    ~InScratchFolder()
    {
        if (::fchdir(previous) != 0) {
            std::perror("fchdir");
            std::abort();
        }
        ::close(previous);
    }
    InScratchFolder(const InScratchFolder&) = delete;
    InScratchFolder& operator=(const InScratchFolder&) = delete;

private:
    int previous;
};

// Everything below a folder: each file's bytes by its path relative to the folder, each folder
// as its path with a final "/", each link as "-> " and its target.
using Tree = std::map<std::string, std::string>;

inline Tree readTree(const std::string& folder)
{
    namespace fs = std::filesystem;
    Tree tree;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string key = it->path().lexically_relative(folder).generic_string();
        if (it->is_symlink())
            tree[key] = "-> " + fs::read_symlink(it->path(), error).string();
        else if (it->is_directory())
            tree[key + "/"];
        else {
            std::string& bytes = tree[key];
            if (std::FILE* in = std::fopen(it->path().c_str(), "rb")) {
                char buffer[4096];
                for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
                    bytes.append(buffer, n);
                std::fclose(in);
            }
        }
    }
    return tree;
}

// The input as scratch().file(name); returns its path.
inline std::string writeInput(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    const std::string path = scratch().file(name);
    writeBytes(path, data, size);
    return path;
}

// Qt's warnings about hostile files (corrupt JPEG data, XML errors) would bury the fuzzer's own
// output; fatal messages still abort.
inline void silenceQt()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

// A finding of a harness's own check: the report names it, and the abort makes libFuzzer keep
// the input.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

} // namespace fuzzfiles
