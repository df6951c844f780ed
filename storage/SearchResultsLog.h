#pragma once

#include <optional>
#include <string>
#include <vector>

// The log of what one search filed: Results.csv in the search's dated folder, a header line and
// then one row a filing, appended as the capture is filed. Both methods' filings write it and
// the occasions of a study read it back, to date a photograph by the search that filed it.
class SearchResultsLog
{
public:
    static constexpr char FileName[] = "Results.csv";
    static constexpr char Header[] = "CAPTURE IMG,DDBB IMG\n";

    // A recapture is written capture, individual, candidate, "SI"; a new individual capture,
    // individual, " ", "NO" (its candidate is not written, and reads back as " ").
    struct Row
    {
        std::string capture;
        std::string individual;
        std::string candidate;
        bool match = false;
    };

    SearchResultsLog() = delete;

    // The log of the search folder (with or without its final "/").
    static std::string pathIn(const std::string& searchFolder);
    // A log holding its header alone, in place of whatever was at path.
    static bool create(const std::string& path);
    // Appends row; a row that cannot be written whole leaves none of its bytes behind.
    static bool append(const std::string& path, const Row& row);
    // The rows after the header, in file order; nothing when path is no regular file that can
    // be opened or is larger than CsvLog::MaxFileBytes. Fields a row lacks read as empty.
    static std::optional<std::vector<Row>> read(const std::string& path);
    // Whether the log has a row for capture filed into individual.
    static bool has(const std::string& path, const std::string& individual,
                    const std::string& capture);
};
