#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "study/HistoryExport.h"
#include "study/SamplingOccasions.h"

// One export of the encounter histories, as File → Export Capture Histories and morvane-cli
// export both make it: the chosen formats written into one folder under the project's names,
// the history files first, in the order chosen, then secr's pair, the tidy captures table and
// the Darwin Core occurrences; what was written and what was left out handed back as values for
// each front end to show, with the R line that reads each file.
class StudyExport
{
public:
    struct Choice
    {
        std::vector<HistoryExport::Format> formats; // written in this order
        bool secr = false;
        double radius = 50.0; // secr: metres from a site's first photograph
        bool captures = false;   // captures.csv
        bool darwinCore = false; // occurrence.txt and meta.xml
        // MARK's groups (one), RMark's and secr's covariates, each format given those it
        // carries (refusal says when that leaves some out); empty for none.
        std::vector<std::string> features;
    };

    // One file written, or a pair.
    struct Written
    {
        QString path;          // the file, or secr's captures, or Darwin Core's occurrences
        QString secondPath;    // secr's detectors, Darwin Core's meta.xml; empty for one file
        int detectors = 0;     // secr: the sites found
        QString rLine;         // how R reads it
        enum class Kind
        {
            History,
            Secr,
            Captures,
            DarwinCore
        } kind = Kind::History;
    };

    struct Outcome
    {
        int individuals = 0;
        int occasions = 0;
        int photographs = 0;
        std::vector<Written> written; // in the order written
        // Why nothing more was written: the folder, nothing to export, a choice the formats
        // cannot carry, or a file that failed; the formats after it were not tried.
        QString failed;
        // Why secr's files were not written, the history files having been.
        QString secrFailed;
        // Left out of secr: placed captures whose photograph carries no GPS position.
        int withoutPosition = 0;
        // Values of the features asked for that individuals lack or whose photographs disagree,
        // and what was written for them.
        QStringList notes;

        bool complete() const { return failed.isEmpty() && secrFailed.isEmpty(); }
    };

    StudyExport() = delete;

    // Why the choice cannot be exported as it stands: groups or covariates asked of a format
    // that cannot carry them (the command line refuses it; the window offers its feature to MARK
    // and RMark alone). Empty when it can.
    static QString refusal(const Choice& choice);
    // The features of the choice that format carries.
    static std::vector<std::string> featuresFor(HistoryExport::Format format,
                                                const std::vector<std::string>& features);
    // The features asked for that individuals lack or disagree on, one line each; why, when no
    // capture gives a value of one of them at all.
    static QStringList featureNotes(const SamplingOccasions::Histories& histories,
                                    const std::vector<std::string>& features, QString& why);
    // project names the files (and secr's session).
    static Outcome write(const SamplingOccasions::Histories& histories, const Choice& choice,
                         const QString& project, const QString& folder);
    // A line for each file written (and how R reads it), the notes on the features and one
    // line for the captures secr left out, as both front ends report them; the failures are
    // not among them.
    static QStringList lines(const Outcome& outcome);
};
