#pragma once

#include <string>

#include "storage/FilesManager.h"

// Writes a project's capture-history CSV logs: the rename rows, the per-search results rows, and
// the chains and dates summaries rebuilt from the repository. Both identification methods use
// it; they differ in which repository files the summaries list and in the results row's third
// field, which the caller supplies.
class CaptureHistory
{
public:
    enum class Method
    {
        SpotPattern, // chains from the ".fgp" sample files; dates from every ".jpg"
        Template,    // chains and dates from the ".jpg" photographs, skipping the "_pr" images
    };

    CaptureHistory(const FilesManager& files, Method method);

    // old + "," + new. False when Rename.csv cannot be opened: the row is lost.
    bool AppendRename(const std::string& oldName, const std::string& newName) const;
    // Recapture: sample + "," + individual + "," + candidate + "," + "SI"; new individual:
    // sample + "," + individual + "," + " ," + "NO" (candidate unused). False, with the usual
    // line, when the search's Results.csv cannot be opened.
    bool AppendResult(bool match, const std::string& individual, const std::string& sample,
                      const std::string& candidate) const;
    // Whether the search's Results.csv already has a row for sample in individual.
    bool HasResult(const std::string& individual, const std::string& sample) const;

    // Rebuild (truncate and rewrite) Chains.csv, Dates.csv and DatesAndChains.csv from the
    // repository; each returns the number of files it went through, or -1 when the summary could
    // not be written (the earlier one stays).
    int WriteChains() const;
    int WriteDates() const;
    int WriteDatesAndChains() const;

    // Completes or undoes a filing that a crash cut short in the project, then rebuilds the
    // summaries from what the repository holds. The note for the user; empty when there was no
    // such filing.
    std::string RecoverInterruptedFiling() const;
    // Rebuilds the summaries when one of them is missing while the repository holds samples, or
    // was cut short (by a crash or a full disk under an earlier version): it then lacks its
    // header or ends in the middle of a name. True when they were rebuilt.
    bool RepairSummaries() const;
    // Readies the project at files' root for work as an engine opens it: folders, project file
    // (projectFile, tagged tag), the recovery of an interrupted filing (its note in note), cut
    // summaries rebuilt and leftovers of interrupted writes tidied. A project that cannot be
    // written, or whose own folders are links, is only read: nothing is set up, put right or
    // cleared in it, and false is returned.
    static bool OpenForWork(FilesManager& files, Method method, const std::string& projectFile,
                            const std::string& tag, std::string& note);

    // A field as CSV files carry it: as it is, or quoted with its quotes doubled when it holds a
    // comma, a double quote or a line break.
    static std::string csvField(const std::string& text);

    // An EXIF date text "YYYY:MM:DD hh:mm:ss" as DD/MM/YYYY; "unknown" when it is shorter than
    // nine characters.
    static std::string formatDate(const std::string& exifDate);

private:
    enum class Summary
    {
        Chains,
        Dates,
        DatesAndChains
    };
    int writeSummary(Summary summary) const;
    bool looksWhole(Summary summary) const;
    static const char* headerOf(Summary summary);
    std::string pathOf(Summary summary) const;

    const FilesManager& files;
    Method method;
};
