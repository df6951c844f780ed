#pragma once

#include <optional>
#include <string>

#include <QDateTime>

// The name of a search's dated results folder (results/DD-MM-YYYY-hh-mm-ss/, local time), and
// "-2", "-3"... after it for the next searches opened within the same second. Made and read
// back here alone, so that the studies that order searches by their folders read the names the
// searches gave them.
class SearchFolderName
{
public:
    struct Parsed
    {
        QDateTime opened;
        int n = 1; // the n-th search opened within that second
    };

    SearchFolderName() = delete;

    // The folder of the n-th search opened at opened (to the second): no suffix for the first.
    static std::string make(const QDateTime& opened, int n = 1);
    // When and as which of its second a folder name says its search was opened; nothing for
    // a name no search gives, or a date that does not exist.
    static std::optional<Parsed> parse(const std::string& name);
};
