#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The text of the capture-history CSV logs: a field as it is, or quoted with its quotes doubled
// when it holds a comma, a double quote or a line break; a header line, then one row a line.
// The rows' readers take them through here, so that every log is read within the same bound.
class CsvLog
{
public:
    using Row = std::vector<std::string>;

    // No log is read past this: a row is a few names of at most a few hundred bytes, so it
    // holds tens of thousands of filings, and a file grown larger is not the program's.
    static constexpr std::int64_t MaxFileBytes = 16 * 1024 * 1024;

    CsvLog() = delete;

    static std::string field(const std::string& text);
    // One line's fields as field writes them. Names hold no line break, so no field spans
    // lines.
    static Row fields(const std::string& line);
    // The rows after the header line, blank lines left out; nothing when path is not a regular
    // file that can be opened, or is larger than MaxFileBytes (a line on the standard output
    // says so).
    static std::optional<std::vector<Row>> rows(const std::string& path);
};
