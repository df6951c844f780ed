#include "storage/ProjectPresence.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>
#include <QTime>

#include "storage/ProjectScope.h"

namespace {

// A field longer than this, or holding a control character, is not one a program wrote: it
// would otherwise reach the status bar as it stands.
constexpr int MaxFieldBytes = 256;
// A half-written record older than this belongs to a program that died while writing it.
constexpr std::time_t LeftoverSeconds = 60;

// The records this process holds, by file identity. With process locks (where the file system
// has no open-file-description locks) a probe from this process would not see its own lock, and
// closing the probe would even drop it; so this process never opens its own records. A child
// forked without exec is another program: the process id is part of the key.
using FileOf = std::tuple<dev_t, ino_t, pid_t>;
std::mutex ownMutex;
std::set<FileOf>& own()
{
    static std::set<FileOf> records;
    return records;
}

FileOf fileOf(const struct stat& status)
{
    return {status.st_dev, status.st_ino, ::getpid()};
}

bool isOwn(const struct stat& status)
{
    std::lock_guard<std::mutex> guard(ownMutex);
    return own().count(fileOf(status)) > 0;
}

bool trySet(int fd, short type)
{
    struct flock whole = {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &whole) == 0)
        return true;
    if (errno != EINVAL)
        return false;
    whole = {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_SETLK, &whole) == 0;
}

std::string userName()
{
    struct passwd entry;
    struct passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    const QByteArray variable = qgetenv("USER");
    return variable.isEmpty() ? std::to_string(::geteuid()) : variable.toStdString();
}

std::string hostName()
{
    const std::string host = QSysInfo::machineHostName().toStdString();
    return host.empty() ? std::string("unknown") : host;
}

// The host as part of a file name: letters, digits, dots and dashes.
std::string fileNameOf(const std::string& host)
{
    std::string name = host.substr(0, 64);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.')
            c = '_';
    return name;
}

bool fieldOk(const QString& text)
{
    if (text.isEmpty() || text.toUtf8().size() > MaxFieldBytes)
        return false;
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The project's folder of records, when it is a real folder of the project (a link there
// could lead the records, and their tidying, anywhere).
bool realFolder(const std::string& root, const std::string& folder)
{
    struct stat status;
    return ::lstat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ProjectScope(root).contains(folder);
}

} // namespace

ProjectPresence::ProjectPresence(const std::string& root, const std::string& program)
    : folder(root + "/" + FOLDER)
{
    static std::atomic<int> opened{0};
    Record record;
    record.user = userName();
    record.host = hostName();
    record.program = program;
    record.pid = ::getpid();
    record.since = QDateTime::currentDateTimeUtc();
    const std::string name =
        fileNameOf(record.host) + "-" + std::to_string(record.pid) + "-" + std::to_string(++opened);
    // Written under a name that nobody reads and locked before it gets its own: a record is
    // never seen unlocked, which would make it look stale to another program.
    const std::string writing = folder + "/." + name + ".tmp";
    const std::string final = folder + "/" + name + ".json";
    // The last program to close the project removes the folder: one that does so just as this
    // one opens it is answered by making the folder again.
    int file = -1;
    for (int attempt = 0; attempt < 3 && file < 0; ++attempt) {
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
            return;
        if (!realFolder(root, folder))
            return;
        file = ::open(writing.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (file < 0 && errno != ENOENT)
            return;
    }
    if (file < 0)
        return;
    const auto abandon = [&] {
        ::unlink(writing.c_str());
        ::close(file);
    };
    if (!trySet(file, F_WRLCK)) {
        abandon();
        return;
    }
    // Not through a replacing write: the lock belongs to this very file.
    const QByteArray text = format(record);
    qsizetype written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(file, text.constData() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            abandon();
            return;
        }
        written += n;
    }
    struct stat status;
    if (::fsync(file) != 0 || ::fstat(file, &status) != 0) {
        abandon();
        return;
    }
    {
        std::lock_guard<std::mutex> guard(ownMutex);
        own().insert(fileOf(status));
    }
    if (::rename(writing.c_str(), final.c_str()) != 0) {
        std::lock_guard<std::mutex> guard(ownMutex);
        own().erase(fileOf(status));
        abandon();
        return;
    }
    fd = file;
    path = final;
}

ProjectPresence::~ProjectPresence()
{
    if (fd < 0)
        return;
    struct stat status;
    if (::fstat(fd, &status) == 0) {
        std::lock_guard<std::mutex> guard(ownMutex);
        own().erase(fileOf(status));
    }
    // Gone before its lock is: nobody sees it unlocked.
    ::unlink(path.c_str());
    ::close(fd);
    // The last program out leaves no folder behind.
    ::rmdir(folder.c_str());
}

std::vector<ProjectPresence::Record> ProjectPresence::others(const std::string& root)
{
    std::vector<Record> live;
    const std::string folder = root + "/" + FOLDER;
    if (!realFolder(root, folder))
        return live;
    std::error_code error;
    std::vector<std::string> names;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string file = folder + "/" + name;
        struct stat status;
        if (::lstat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || isOwn(status))
            continue;
        const bool record = endsWith(name, ".json");
        const bool leftover = name.front() == '.' && endsWith(name, ".tmp") &&
                              std::time(nullptr) - status.st_mtime > LeftoverSeconds;
        if (!record && !leftover)
            continue;
        const int probe = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0)
            continue;
        if (trySet(probe, F_RDLCK)) {
            // Nobody holds it: its program is gone, and no program takes an old record up again.
            ::unlink(file.c_str());
            ::close(probe);
            continue;
        }
        if (record) {
            QByteArray text(MaxRecordBytes + 1, Qt::Uninitialized);
            qsizetype got = 0;
            while (got < text.size()) {
                const ssize_t n = ::read(probe, text.data() + got, text.size() - got);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                got += n;
            }
            text.truncate(got);
            if (const std::optional<Record> parsed = parse(text))
                live.push_back(*parsed);
        }
        ::close(probe);
    }
    std::stable_sort(live.begin(), live.end(),
                     [](const Record& a, const Record& b) { return a.since < b.since; });
    return live;
}

std::vector<std::string> ProjectPresence::alsoOpenLines(const std::string& root)
{
    std::vector<std::string> lines;
    for (const Record& record : others(root))
        lines.push_back("Also open: " + describe(record));
    return lines;
}

QByteArray ProjectPresence::format(const Record& record)
{
    QJsonObject object;
    object.insert("user", QString::fromStdString(record.user));
    object.insert("host", QString::fromStdString(record.host));
    object.insert("program", QString::fromStdString(record.program));
    object.insert("pid", record.pid);
    object.insert("since", record.since.toUTC().toString(Qt::ISODate));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n";
}

std::optional<ProjectPresence::Record> ProjectPresence::parse(const QByteArray& text)
{
    if (text.size() > MaxRecordBytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QString user = object.value("user").toString();
    const QString host = object.value("host").toString();
    const QString program = object.value("program").toString();
    const double pid = object.value("pid").toDouble(-1);
    QDateTime since = QDateTime::fromString(object.value("since").toString(), Qt::ISODate);
    // Records are written to the second; a finer time (or fractions of a minute, which the ISO
    // form allows) is taken to the second, so that a record read and written again is the same.
    if (since.isValid())
        since.setTime(QTime(since.time().hour(), since.time().minute(), since.time().second()));
    if (!fieldOk(user) || !fieldOk(host) || !fieldOk(program) ||
        !(pid >= 1 && pid <= 2147483647.0) || !since.isValid())
        return std::nullopt;
    Record record;
    record.user = user.toStdString();
    record.host = host.toStdString();
    record.program = program.toStdString();
    record.pid = static_cast<long long>(pid);
    record.since = since;
    return record;
}

std::string ProjectPresence::describe(const Record& record)
{
    const QDateTime local = record.since.toLocalTime();
    const QString when = local.date() == QDate::currentDate()
                             ? local.toString(QStringLiteral("HH:mm"))
                             : local.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return record.program + " by " + record.user + " on " + record.host + " since " +
           when.toStdString();
}
