#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "study/HistoryExport.h"
#include "study/SamplingOccasions.h"

// One export of the encounter histories, as File → Export Capture Histories and morvane-cli
// export both make it: the chosen formats written into one folder under the project's names,
// the history files first, in the order chosen, then secr's pair; what was written and what was
// left out handed back as values for each front end to show.
class StudyExport
{
public:
    struct Choice
    {
        std::vector<HistoryExport::Format> formats; // written in this order
        bool secr = false;
        double radius = 50.0; // secr: metres from a site's first photograph
        std::string feature;  // MARK's groups, RMark's covariate; empty for none
    };

    // One file written, or secr's two.
    struct Written
    {
        QString path;          // the history file, or secr's captures
        QString detectorsPath; // secr's detectors; empty for a history file
        int detectors = 0;     // secr: the sites found
    };

    struct Outcome
    {
        int individuals = 0;
        int occasions = 0;
        std::vector<Written> written; // in the order written
        // Why nothing more was written: the folder, nothing to export, or a history file that
        // failed; neither the formats after it nor secr were tried.
        QString failed;
        // Why secr's files were not written, the history files having been.
        QString secrFailed;
        // Left out of secr: placed captures whose photograph carries no GPS position.
        int withoutPosition = 0;

        bool complete() const { return failed.isEmpty() && secrFailed.isEmpty(); }
    };

    StudyExport() = delete;

    // project names the files (and secr's session).
    static Outcome write(const SamplingOccasions::Histories& histories, const Choice& choice,
                         const QString& project, const QString& folder);
    // A line for each file written and one for the captures secr left out, as both front ends
    // report them; the failures are not among them.
    static QStringList lines(const Outcome& outcome);
};
