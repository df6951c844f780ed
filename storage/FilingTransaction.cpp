#include "storage/FilingTransaction.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QSaveFile>
#include <QSysInfo>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Diagnostics.h"
#include "storage/FilesManager.h"
#include "storage/ProjectLock.h"
#include "storage/ProjectReach.h"
#include "storage/ProjectScope.h"
#include "common/ByteString.h"
#include "storage/CheckedWrite.h"

const char* const FilingTransaction::JOURNAL = ".filing-journal";

namespace {

// One hook shared by all transactions; it starts empty, which step takes as permission to go on.
std::function<bool(int)>& stepHook()
{
    static std::function<bool(int)> hook;
    return hook;
}

// The projects in which this process is filing right now. Their journals are filings under
// way, not filings whose program is gone, even to this process's own appends made under the
// filing's lock.
std::mutex runningMutex;
std::set<std::string>& running()
{
    static std::set<std::string> roots;
    return roots;
}

bool filingHere(const std::string& root)
{
    std::lock_guard<std::mutex> guard(runningMutex);
    return running().count(root) != 0;
}

struct Running
{
    explicit Running(const std::string& r) : root(r)
    {
        std::lock_guard<std::mutex> guard(runningMutex);
        running().insert(root);
    }
    ~Running()
    {
        std::lock_guard<std::mutex> guard(runningMutex);
        running().erase(root);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    std::string root;
};

// Paths go into the journal percent-encoded, so that no byte of a name can break its lines.
QByteArray encoded(const std::string& path)
{
    // A space becomes %20, a line feed %0A and a percent sign %25, so readJournal can split on
    // spaces and line feeds and decode the exact path again.
    return QByteArray::fromStdString(path).toPercentEncoding();
}

std::string decoded(const QByteArray& field)
{
    return QByteArray::fromPercentEncoding(field).toStdString();
}

// The journal records targets but no set-aside names, so recover finds those files by this rule
// alone. A changed suffix would leave the files of an older journal unfound.
std::string asideOf(const std::string& target)
{
    return target + ".replaced";
}

// Puts a log back to the size it had before the filing; a log the filing created goes. Only a
// regular file is cut: never what a link in its place points to, and never a FIFO (which would
// block the open).
void cutBack(const std::string& path, std::int64_t size)
{
    if (size < 0) {
        FilesManager::BorrarArchivo(path);
        return;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > size &&
        ::ftruncate(fd, size) != 0)
        Diagnostics::out() << "Error: no se pudo recortar " << path << std::endl;
    ::close(fd);
}

// A file itself, not a link nor a folder: all that a filing ever moves.
bool isPlainFile(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isMissing(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) != 0;
}

std::int64_t sizeOf(const std::string& path)
{
    QFile file(bytestring::fromBytes(path));
    return file.exists() ? file.size() : -1;
}

// Who is filing: the note of a recovery names them, since on a shared project the filing put
// right may be another computer's.
QByteArray ownerLine()
{
    QByteArray user = qgetenv("USER");
    if (user.isEmpty()) {
        if (const struct passwd* entry = ::getpwuid(::getuid()))
            user = entry->pw_name;
    }
    return "owner " + QSysInfo::machineHostName().toUtf8().toPercentEncoding() + " " +
           QByteArray::number(qint64(::getpid())) + " " + user.toPercentEncoding() + "\n";
}

// A name read from a journal as the note may show it: printable, and short.
std::string shown(const std::string& text)
{
    std::string out;
    for (const char c : text.substr(0, 64))
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
    return out;
}

// What a journal holds, as read back when a project is opened.
struct Journal
{
    bool complete = false;
    // Who wrote it; empty in a journal of an earlier version, which did not say.
    std::string host;
    std::string process;
    std::string user;
    std::vector<std::pair<std::string, std::string>> moves;
    // The moves that replace their target (the moves of "rmove" lines), by target.
    std::set<std::string> replacing;
    std::string label;
    std::vector<std::string> scratch;
    std::vector<std::string> gone;
    std::vector<std::string> targets;
    std::vector<std::string> drops;
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::int64_t>> logs;
};

bool readJournal(const std::string& path, Journal& journal)
{
    // A link or a special file in its place is no journal of ours (and a FIFO would never answer).
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    QFile file(bytestring::fromBytes(path));
    // A journal lists a handful of files; anything larger is not one of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return false;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty() || lines.first() != "morvane-filing 1")
        return false;
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 2 && f[0] == "state")
            journal.complete = f[1] == "complete";
        else if (f.size() == 3 && f[0] == "move")
            journal.moves.emplace_back(decoded(f[1]), decoded(f[2]));
        else if (f.size() == 3 && f[0] == "rmove") {
            journal.moves.emplace_back(decoded(f[1]), decoded(f[2]));
            journal.replacing.insert(decoded(f[2]));
        } else if (f.size() == 2 && f[0] == "what")
            journal.label = shown(decoded(f[1]));
        else if (f.size() == 2 && f[0] == "scratch")
            journal.scratch.push_back(decoded(f[1]));
        else if (f.size() == 2 && f[0] == "gone")
            journal.gone.push_back(decoded(f[1]));
        else if (f.size() == 2 && f[0] == "target")
            journal.targets.push_back(decoded(f[1]));
        else if (f.size() == 2 && f[0] == "drop")
            journal.drops.push_back(decoded(f[1]));
        else if (f.size() == 2 && f[0] == "folder")
            journal.folders.push_back(decoded(f[1]));
        else if (f.size() == 3 && f[0] == "log")
            journal.logs.emplace_back(decoded(f[1]), f[2].toLongLong());
        else if (f.size() == 4 && f[0] == "owner") {
            journal.host = shown(decoded(f[1]));
            journal.process = shown(f[2].toStdString());
            journal.user = shown(decoded(f[3]));
        }
    }
    return true;
}

// The first path of a journal that its recovery must not touch: one outside the project (links
// followed), a folder that is not an individual's, or a log that is not one of the project's own.
// Empty when every path is the project's.
std::string strayPath(const ProjectScope& scope, const Journal& journal)
{
    const auto inside = [&scope](const std::string& path) {
        return scope.contains(path) && scope.contains(asideOf(path));
    };
    for (const auto& [from, to] : journal.moves) {
        if (!scope.contains(from))
            return from;
        if (!inside(to))
            return to;
    }
    for (const std::string& target : journal.targets)
        if (!inside(target))
            return target;
    for (const std::string& drop : journal.drops)
        if (!scope.contains(drop))
            return drop;
    for (const std::string& path : journal.scratch)
        if (!scope.contains(path))
            return path;
    // Folders are made and removed only for individuals and for the project's trash.
    for (const auto* list : {&journal.folders, &journal.gone})
        for (const std::string& folder : *list)
            if (!scope.isIndividualFolder(folder) && !scope.isTrashFolder(folder))
                return folder;
    for (const auto& [log, size] : journal.logs)
        if (!scope.isLog(log) || size < -1)
            return log;
    return {};
}

} // namespace

// Takes copies of what it needs, so files is not referred to after construction. The results list
// is dropped only when there is a dated path, but the results log is registered in either case.
FilingTransaction::FilingTransaction(const FilesManager& files, const std::string& capture)
    : root(files.root)
{
    if (!files.datedPath.empty())
        dropAfter(files.resultsList(capture));
    appendsTo(files.resultsCsv);
}

FilingTransaction::FilingTransaction(const std::string& projectRoot) : root(projectRoot) {}

void FilingTransaction::move(const std::string& from, const std::string& to, bool optional)
{
    moves.push_back({from, to, optional});
}

void FilingTransaction::describe(const std::string& what)
{
    label = what;
}

void FilingTransaction::replaceWith(const std::string& from, const std::string& to)
{
    moves.push_back({from, to, false, true});
}

void FilingTransaction::rewrite(const std::string& path, const std::string& bytes)
{
    const std::string written = path + ".rewritten";
    scratch.emplace_back(written, bytes);
    replaceWith(written, path);
}

void FilingTransaction::removedFolder(const std::string& folder)
{
    gone.push_back(folder);
}

bool FilingTransaction::interrupted(const std::string& projectRoot)
{
    struct stat status;
    return ::lstat((projectRoot + "/" + JOURNAL).c_str(), &status) == 0;
}

void FilingTransaction::dropAfter(const std::string& path)
{
    drops.push_back(path);
}

void FilingTransaction::createdFolder(const std::string& folder)
{
    folders.push_back(folder);
}

// The 0 is a placeholder; run measures the real size just before it writes the journal.
void FilingTransaction::appendsTo(const std::string& logPath)
{
    logs.push_back({logPath, 0});
}

void FilingTransaction::setStepHook(std::function<bool(int)> hook)
{
    stepHook() = std::move(hook);
}

// Counts before asking, so the hook sees 1 first. Callers put it ahead of the operation in a
// short-circuit condition, so a refusal means the operation is not even tried.
bool FilingTransaction::step()
{
    ++steps;
    const std::function<bool(int)>& hook = stepHook();
    return !hook || hook(steps);
}

bool FilingTransaction::writeJournal(bool complete) const
{
    QByteArray text = "morvane-filing 1\n";
    text += complete ? "state complete\n" : "state pending\n";
    text += ownerLine();
    // A move that is not made is no move for the recovery, which would otherwise take the
    // individual's file at its target for one of the capture's.
    if (!label.empty())
        text += "what " + encoded(label) + "\n";
    for (const Move& m : moves)
        if (std::find(unmoved.begin(), unmoved.end(), m.to) == unmoved.end())
            text +=
                (m.replaces ? "rmove " : "move ") + encoded(m.from) + " " + encoded(m.to) + "\n";
    for (const auto& [path, bytes] : scratch)
        text += "scratch " + encoded(path) + "\n";
    for (const std::string& g : gone)
        text += "gone " + encoded(g) + "\n";
    for (const std::string& t : unmoved)
        text += "target " + encoded(t) + "\n";
    for (const std::string& d : drops)
        text += "drop " + encoded(d) + "\n";
    for (const std::string& f : folders)
        text += "folder " + encoded(f) + "\n";
    for (const Log& l : logs)
        text += "log " + encoded(l.path) + " " + QByteArray::number(qint64(l.size)) + "\n";
    return CheckedWrite::replace(root + "/" + JOURNAL, text);
}

void FilingTransaction::undo(const std::vector<const Move*>& done,
                             const std::vector<std::pair<std::string, std::string>>& setAside,
                             const std::vector<std::string>& removed) const
{
    bool clean = true;
    // The folders a change emptied come back first: the files return into them.
    for (const std::string& folder : removed)
        clean = ::mkdir(folder.c_str(), 0777) == 0 && clean;
    for (auto it = done.rbegin(); it != done.rend(); ++it)
        clean = FilesManager::moveFile((*it)->to, (*it)->from) && clean;
    for (auto it = setAside.rbegin(); it != setAside.rend(); ++it)
        clean = FilesManager::moveFile(it->second, it->first) && clean;
    for (const Log& l : logs)
        cutBack(l.path, l.size);
    for (const auto& [path, bytes] : scratch)
        dropQuietly(path);
    // Inner folders (a trash folder for one individual) go before the folders they are in.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it)
        ::rmdir(it->c_str());
    // What could not be put back is left to the recovery of the next opening.
    if (clean)
        FilesManager::BorrarArchivo(root + "/" + JOURNAL);
}

void FilingTransaction::dropQuietly(const std::string& path)
{
    if (FilesManager::fileExists(path))
        FilesManager::BorrarArchivo(path);
}

bool FilingTransaction::run(bool replace, const std::function<bool()>& appendRows, std::string& why)
{
    // Held for the whole filing: no other program's filing, and no recovery, runs meanwhile, so
    // the logs cut back on an undo hold no rows of anyone else's.
    told = false;
    // A share that dropped off is told as such, whichever file it was noticed at.
    const auto unreachable = [this, &why](int error) {
        const int written = CheckedWrite::takeFailure();
        if (!ProjectReach::lost(root, error) && !ProjectReach::isShareError(written))
            return false;
        why = ProjectReach::text(root);
        told = true;
        return true;
    };
    const ProjectLock lock(root);
    if (!lock.held()) {
        if (!unreachable(0))
            why = "Another program kept the project " + root +
                  " busy for too long: nothing was filed. Try again in a moment.";
        return false;
    }
    const Running filing(root);
    const auto written = [this](const std::string& path) {
        return std::any_of(scratch.begin(), scratch.end(),
                           [&path](const auto& s) { return s.first == path; });
    };
    std::vector<std::string> missing;
    bool anyThere = false;
    for (const Move& m : moves) {
        if (!m.optional && !written(m.from) && !FilesManager::fileExists(m.from))
            missing.push_back(m.from);
        else if (!m.optional)
            anyThere = true;
    }
    if (!missing.empty()) {
        if (unreachable(0))
            return false;
        if (anyThere || !label.empty()) {
            why = "The file " + missing.front() + " is missing.";
            return false;
        }
        // None of its files is there: another program filed it (or it was discarded) since it
        // was looked at.
        why = "The capture " + FilesManager::getBaseName(missing.front()) +
              " is no longer waiting in the captures folder: another program has filed or "
              "discarded it meanwhile, so nothing was filed here.";
        told = true;
        return false;
    }
    // A journal still there belongs to a filing not yet put right (or refused as not this
    // project's): writing this filing's over it would lose what it says.
    struct stat status;
    if (::lstat((root + "/" + JOURNAL).c_str(), &status) == 0) {
        why = "The journal " + root + "/" + JOURNAL +
              " of an interrupted filing is still in the project, so nothing more is filed until "
              "it is put right: open the project again to recover that filing, or check the "
              "captures folder and the repository by hand and delete the journal.";
        return false;
    }
    unmoved.clear();
    for (const Move& m : moves)
        if (m.optional && !FilesManager::fileExists(m.from))
            unmoved.push_back(m.to);
    for (Log& l : logs)
        l.size = sizeOf(l.path);
    if (!step() || !writeJournal(false)) {
        if (!unreachable(errno))
            why = "The filing journal " + root + "/" + JOURNAL + " cannot be written.";
        return false;
    }

    std::vector<const Move*> done;
    std::vector<std::pair<std::string, std::string>> setAside;
    std::vector<std::string> removed;
    const auto failed = [&](const std::string& text) {
        // Off the share, nothing more is tried: the journal stays, and the next opening with
        // the share back undoes what was done.
        if (unreachable(errno))
            return false;
        undo(done, setAside, removed);
        why = text;
        return false;
    };

    for (const auto& [path, bytes] : scratch) {
        if (!step() || !CheckedWrite::replace(path, QByteArray::fromStdString(bytes)))
            return failed("The file " + path + " cannot be written.");
    }

    for (const std::string& folder : folders) {
        if (!step())
            return failed("The folder " + folder + " cannot be created.");
        if (::mkdir(folder.c_str(), 0777) != 0)
            return failed("The folder " + folder + " cannot be created: " + std::strerror(errno) +
                          ".");
    }
    // Replaced files are set aside rather than deleted, so that a move that fails can still put
    // the individual's earlier sample back.
    {
        for (const Move& m : moves) {
            if (!(replace || m.replaces) || !FilesManager::fileExists(m.to))
                continue;
            const std::string aside = asideOf(m.to);
            dropQuietly(aside);
            if (!step() || !FilesManager::moveFile(m.to, aside))
                return failed("The file " + m.to + " could not be replaced.");
            setAside.emplace_back(m.to, aside);
        }
    }
    for (const Move& m : moves) {
        if (std::find(unmoved.begin(), unmoved.end(), m.to) != unmoved.end())
            continue;
        if (!step() || !FilesManager::moveFile(m.from, m.to))
            return failed("The file " + m.from + " could not be moved to " + m.to + ".");
        done.push_back(&m);
    }
    for (const std::string& folder : gone) {
        if (!step() || ::rmdir(folder.c_str()) != 0)
            return failed("The folder " + folder + " cannot be removed: " + std::strerror(errno) +
                          ".");
        removed.push_back(folder);
    }
    // A row that did not reach its log (a full disk) undoes the filing: a capture filed without
    // its row would be missing from the capture histories.
    if (!step() || !appendRows())
        return failed("The capture histories could not be written.");
    if (!step() || !writeJournal(true))
        return failed("The filing journal " + root + "/" + JOURNAL + " cannot be written.");

    // From here on the filing stands; what is left is tidying up. A file that cannot be dropped
    // keeps the journal, so that the next opening drops it: a set-aside file would otherwise stay
    // in the individual's folder for good.
    const auto dropped = [this](const std::string& path) {
        if (!step())
            return false;
        dropQuietly(path);
        return !FilesManager::fileExists(path);
    };
    bool tidy = true;
    for (const auto& [target, aside] : setAside)
        tidy = dropped(aside) && tidy;
    for (const std::string& path : drops)
        tidy = dropped(path) && tidy;
    if (tidy && step())
        FilesManager::BorrarArchivo(root + "/" + JOURNAL);
    return true;
}

std::string FilingTransaction::recover(const std::string& root)
{
    const std::string path = root + "/" + JOURNAL;
    if (!FilesManager::fileExists(path))
        return {};
    // A filing in progress holds the project's lock; a journal found while this one is held
    // belongs to a filing whose program is gone. While another program writes, its journal is
    // its own: it is left alone.
    const ProjectLock lock(root, 2000);
    if (!lock.held() || !FilesManager::fileExists(path) || filingHere(root))
        return {};
    Journal journal;
    if (!readJournal(path, journal)) {
        Diagnostics::out() << "Diario de archivado ilegible: " << path << std::endl;
        return "An interrupted filing left the journal " + path +
               ", which cannot be read. Check the captures folder and the repository by hand.";
    }
    // Nothing of a journal is carried out unless all of it stays inside the project: a journal
    // that names anything else was not written by a filing of this project.
    const std::string stray = strayPath(ProjectScope(root), journal);
    if (!stray.empty()) {
        Diagnostics::out() << "Diario de archivado rechazado: " << path << " nombra " << stray
                           << std::endl;
        return "An interrupted filing left the journal " + path + ", which names " + stray +
               ": that is not a file of this project's captures, repository or logs, so nothing "
               "was done. The journal is left as it is; check the captures folder and the "
               "repository by hand, then delete it.";
    }
    const std::string capture =
        journal.moves.empty() ? std::string() : FilesManager::getBaseName(journal.moves[0].first);
    std::string filing =
        journal.label.empty() ? "The filing of the capture \"" + capture + "\"" : journal.label;
    if (!journal.host.empty() || !journal.user.empty())
        filing += " by " + (journal.user.empty() ? std::string("someone") : journal.user) + " on " +
                  (journal.host.empty() ? std::string("an unknown computer") : journal.host) +
                  " (process " + journal.process + ")";

    std::string text;
    bool clean = true;
    if (journal.complete) {
        for (const auto& [from, to] : journal.moves)
            dropQuietly(asideOf(to));
        for (const std::string& to : journal.targets)
            dropQuietly(asideOf(to));
        for (const std::string& drop : journal.drops)
            dropQuietly(drop);
        for (const std::string& path : journal.scratch)
            dropQuietly(path);
        for (const std::string& folder : journal.gone)
            ::rmdir(folder.c_str());
        text = filing + (journal.label.empty()
                             ? " was interrupted after its files had reached the repository; it "
                               "has been completed."
                             : " was interrupted after its files had reached their places; it "
                               "has been completed.");
    } else {
        // A filing moves files alone, never a link or a folder: moving one of those would change
        // where the journal's other paths lead, after they were checked. Each path is checked
        // again right before it is used.
        const ProjectScope scope(root);
        const auto putBack = [&](const std::string& from, const std::string& to) {
            if (!FilesManager::fileExists(from) && isMissing(from))
                return true;
            if (!isPlainFile(from) || !isMissing(to) || !scope.contains(from) ||
                !scope.contains(to))
                return false;
            return FilesManager::moveFile(from, to);
        };
        // The folders the change emptied are made again before their files return.
        for (const std::string& folder : journal.gone)
            if (isMissing(folder) && scope.contains(FilesManager::getFolder(folder)))
                clean = ::mkdir(folder.c_str(), 0777) == 0 && clean;
        for (auto it = journal.moves.rbegin(); it != journal.moves.rend(); ++it) {
            const auto& [from, to] = *it;
            // A file that replaces another has reached its place only once that other was set
            // aside: until then the file at its target is still the one it would replace.
            if (journal.replacing.count(to) != 0 && isMissing(asideOf(to)))
                continue;
            if (!isMissing(to) && isMissing(from))
                clean = putBack(to, from) && clean;
        }
        for (auto it = journal.moves.rbegin(); it != journal.moves.rend(); ++it) {
            const std::string& to = it->second;
            if (!isMissing(asideOf(to)) && isMissing(to))
                clean = putBack(asideOf(to), to) && clean;
        }
        for (const std::string& to : journal.targets) {
            if (!isMissing(asideOf(to)) && isMissing(to))
                clean = putBack(asideOf(to), to) && clean;
        }
        for (const auto& [log, size] : journal.logs)
            if (scope.isLog(log))
                cutBack(log, size);
        for (const std::string& path : journal.scratch)
            dropQuietly(path);
        for (auto it = journal.folders.rbegin(); it != journal.folders.rend(); ++it)
            ::rmdir(it->c_str());
        text = filing + (journal.label.empty()
                             ? " was interrupted; it has been undone, and the capture is waiting "
                               "in the captures folder again."
                             : " was interrupted; it has been undone, and every file is where it "
                               "was before.");
    }
    if (!clean)
        return filing + " was interrupted and could not be "
               "undone completely; the journal " +
               path + " lists its files.";
    FilesManager::BorrarArchivo(path);
    Diagnostics::out() << text << std::endl;
    return text;
}
