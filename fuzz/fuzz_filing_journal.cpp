// Feeds a filing journal (.filing-journal) to FilingTransaction::recover, as opening a project
// does after a filing was cut short. The journal lies in a small project (filingfixture) made
// afresh for each input in the scratch folder, beside a folder that holds the same names: the
// recovery may move, cut back and drop files of the project, but nothing outside it must change.
//
// The journal names its files by paths; the recovery is run only on journals whose every path
// stays inside the scratch folder, so that a run can never touch a file of the machine. A path
// that leaves the project for the folder beside it is still tried, and caught.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QByteArray>
#include <QList>

#include "fuzz/FilingFixture.h"
#include "fuzz/FuzzFiles.h"
#include "storage/FilingTransaction.h"

namespace {

namespace fs = std::filesystem;

// Whether path, taken from the scratch folder (the working folder of the recovery) as the
// system takes it, stays inside it.
bool staysInScratch(const std::string& path)
{
    const fs::path normal = (fs::path(".") / path).lexically_normal();
    const std::string text = normal.generic_string();
    return !normal.is_absolute() && text != ".." && text.rfind("../", 0) != 0;
}

// Every field of every line, decoded as the journal's reader decodes a path (and also cut at a
// zero byte, where the system calls end it), stays inside the scratch folder.
bool confinedToScratch(const QByteArray& journal)
{
    for (const QByteArray& line : journal.split('\n')) {
        for (const QByteArray& field : line.split(' ')) {
            const std::string path = QByteArray::fromPercentEncoding(field).toStdString();
            if (!staysInScratch(path) || !staysInScratch(path.substr(0, path.find('\0'))))
                return false;
        }
    }
    return true;
}

// The scratch folder holds the project and what lies outside it.
void makeFolders()
{
    for (const fs::directory_entry& entry : fs::directory_iterator("."))
        fs::remove_all(entry.path());
    filingfixture::make(filingfixture::Root);
    filingfixture::make(filingfixture::Beside);
}

// What lies outside the project: everything of the scratch folder but the project's folder.
fuzzfiles::Tree outsideTheProject()
{
    fuzzfiles::Tree outside = fuzzfiles::readTree(".");
    for (auto it = outside.begin(); it != outside.end();) {
        const bool inProject =
            it->first.rfind(filingfixture::Root + "/", 0) == 0 || it->first == filingfixture::Root;
        it = inProject ? outside.erase(it) : std::next(it);
    }
    return outside;
}

const fuzzfiles::Tree& outsideAsMade()
{
    static const fuzzfiles::Tree tree = [] {
        const fuzzfiles::InScratchFolder inScratch;
        makeFolders();
        return outsideTheProject();
    }();
    return tree;
}

// A path as the report shows it: a byte that prints as nothing is written in hexadecimal.
std::string shown(const std::string& path)
{
    std::string text;
    for (const unsigned char c : path) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, c < 0x20 || c >= 0x7f ? "\\x%02x" : "%c", c);
        text += escaped;
    }
    return text;
}

// The first file or folder outside the project that is not as it was made, named in the report.
void reportChange(const fuzzfiles::Tree& now, const fuzzfiles::Tree& made)
{
    for (const auto& [path, bytes] : made) {
        const auto found = now.find(path);
        if (found == now.end() || found->second != bytes) {
            std::fprintf(stderr, "outside the project: %s %s\n", shown(path).c_str(),
                         found == now.end() ? "is gone" : "changed");
            return;
        }
    }
    for (const auto& [path, bytes] : now) {
        if (made.count(path) == 0) {
            std::fprintf(stderr, "outside the project: %s appeared\n", shown(path).c_str());
            return;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    outsideAsMade();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray journal(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (!confinedToScratch(journal))
        return 0;
    const fuzzfiles::InScratchFolder inScratch;
    makeFolders();
    const std::string path = filingfixture::Root + "/" + FilingTransaction::JOURNAL;
    fuzzfiles::writeBytes(path, data, size);

    const std::string note = FilingTransaction::recover(filingfixture::Root);
    // The user is told of every journal found: what was done, or what to check by hand; a
    // journal that stays is named, so that the user can find it.
    if (note.empty())
        fuzzfiles::fail("a journal was recovered without a word to the user");
    if (FilesManager::fileExists(path) && note.find(path) == std::string::npos)
        fuzzfiles::fail("a journal stays in the project and the note does not name it");
    const fuzzfiles::Tree outside = outsideTheProject();
    if (outside != outsideAsMade()) {
        reportChange(outside, outsideAsMade());
        fuzzfiles::fail("recovering a journal changed files outside the project");
    }
    return 0;
}
