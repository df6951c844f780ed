#include "storage/SearchResultsLog.h"

#include <QByteArray>

#include "storage/CheckedWrite.h"
#include "storage/CsvLog.h"

std::string SearchResultsLog::pathIn(const std::string& searchFolder)
{
    if (searchFolder.empty() || searchFolder.back() == '/')
        return searchFolder + FileName;
    return searchFolder + "/" + FileName;
}

bool SearchResultsLog::create(const std::string& path)
{
    return CheckedWrite::replace(path, QByteArray(Header));
}

bool SearchResultsLog::append(const std::string& path, const Row& row)
{
    const std::string text =
        CsvLog::field(row.capture) + "," + CsvLog::field(row.individual) + "," +
        (row.match ? CsvLog::field(row.candidate) + ",SI\n" : std::string(" ,NO\n"));
    return CheckedWrite::append(path, QByteArray::fromStdString(text));
}

std::optional<std::vector<SearchResultsLog::Row>> SearchResultsLog::read(const std::string& path)
{
    const std::optional<std::vector<CsvLog::Row>> rows = CsvLog::rows(path);
    if (!rows)
        return std::nullopt;
    std::vector<Row> read;
    read.reserve(rows->size());
    for (const CsvLog::Row& fields : *rows) {
        Row row;
        row.capture = fields.at(0);
        if (fields.size() > 1)
            row.individual = fields[1];
        if (fields.size() > 2)
            row.candidate = fields[2];
        row.match = fields.size() > 3 && fields[3] == "SI";
        read.push_back(std::move(row));
    }
    return read;
}

bool SearchResultsLog::has(const std::string& path, const std::string& individual,
                           const std::string& capture)
{
    const std::optional<std::vector<Row>> rows = read(path);
    if (!rows)
        return false;
    for (const Row& row : *rows) {
        if (row.capture == capture && row.individual == individual)
            return true;
    }
    return false;
}
