#include "storage/AliasLog.h"

#include <iterator>

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#include "storage/CheckedWrite.h"
#include "storage/CsvLog.h"
#include "storage/FilesManager.h"

std::string AliasLog::pathIn(const std::string& logsFolder)
{
    if (logsFolder.empty() || logsFolder.back() == '/')
        return logsFolder + FileName;
    return logsFolder + "/" + FileName;
}

bool AliasLog::append(const std::string& path, const Alias& alias)
{
    std::string text;
    if (!FilesManager::isRegularFile(path) || QFileInfo(QString::fromStdString(path)).size() == 0)
        text = Header;
    text += CsvLog::field(alias.alias) + "," + CsvLog::field(alias.individual) + "\n";
    return CheckedWrite::append(path, QByteArray::fromStdString(text));
}

std::optional<std::vector<AliasLog::Alias>> AliasLog::read(const std::string& path)
{
    if (!FilesManager::fileExists(path))
        return std::vector<Alias>();
    const std::optional<std::vector<CsvLog::Row>> rows = CsvLog::rows(path);
    if (!rows)
        return std::nullopt;
    std::vector<Alias> aliases;
    for (const CsvLog::Row& fields : *rows) {
        if (fields.size() >= 2 && !fields[0].empty() && !fields[1].empty())
            aliases.push_back({fields[0], fields[1]});
    }
    return aliases;
}

std::map<std::string, std::string> AliasLog::resolve(const std::vector<Alias>& rows)
{
    // Taken in the order written: each row makes its name lead to the individual, the names
    // that led to the old name follow it there, and the individual's own name, in use again, is
    // nobody's alias any more.
    std::map<std::string, std::string> leadsTo;
    for (const Alias& row : rows) {
        leadsTo.erase(row.individual);
        for (auto& [alias, individual] : leadsTo)
            if (individual == row.alias)
                individual = row.individual;
        leadsTo[row.alias] = row.individual;
        for (auto it = leadsTo.begin(); it != leadsTo.end();)
            it = it->first == it->second ? leadsTo.erase(it) : std::next(it);
    }
    return leadsTo;
}
