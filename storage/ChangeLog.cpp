#include "storage/ChangeLog.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>

#include "storage/CheckedWrite.h"
#include "storage/CsvLog.h"
#include "storage/FilesManager.h"

std::string ChangeLog::pathIn(const std::string& logsFolder)
{
    if (logsFolder.empty() || logsFolder.back() == '/')
        return logsFolder + FileName;
    return logsFolder + "/" + FileName;
}

std::string ChangeLog::systemUser()
{
    // The account, not a name the environment could be made to claim, comes first.
    if (const struct passwd* entry = ::getpwuid(::getuid()))
        if (entry->pw_name != nullptr && *entry->pw_name != '\0')
            return entry->pw_name;
    const QByteArray user = qgetenv("USER");
    return user.isEmpty() ? std::string("unknown") : user.toStdString();
}

ChangeLog::Change ChangeLog::now(const std::string& what, const std::string& from,
                                 const std::string& to)
{
    // Local time with its offset: the field biologist reads the hour of the day, and a project
    // shared across time zones still orders its rows.
    const QDateTime local = QDateTime::currentDateTime();
    return {local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate).toStdString(),
            systemUser(), what, from, to};
}

bool ChangeLog::append(const std::string& path, const Change& change)
{
    std::string text;
    // A log cut back to nothing by an undone change starts again with its header.
    if (!FilesManager::isRegularFile(path) || QFileInfo(QString::fromStdString(path)).size() == 0)
        text = Header;
    text += CsvLog::field(change.when) + "," + CsvLog::field(change.who) + "," +
            CsvLog::field(change.what) + "," + CsvLog::field(change.from) + "," +
            CsvLog::field(change.to) + "\n";
    return CheckedWrite::append(path, QByteArray::fromStdString(text));
}

std::optional<std::vector<ChangeLog::Change>> ChangeLog::read(const std::string& path)
{
    if (!FilesManager::fileExists(path))
        return std::vector<Change>();
    const std::optional<std::vector<CsvLog::Row>> rows = CsvLog::rows(path);
    if (!rows)
        return std::nullopt;
    std::vector<Change> changes;
    changes.reserve(rows->size());
    for (const CsvLog::Row& fields : *rows) {
        const auto at = [&fields](std::size_t k) {
            return k < fields.size() ? fields[k] : std::string();
        };
        changes.push_back({at(0), at(1), at(2), at(3), at(4)});
    }
    return changes;
}
