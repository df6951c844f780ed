#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include "common/SearchProgress.h"
#include "common/StringList.h"
#include "study/LabelledSet.h"

class ITM;

// The template method's repository as a labelled set: each chosen sample's region image cut
// into its cells again, as a capture's would be, and all of them searched in one run against
// the whole repository (each repository image decoded once for them all); a sample's own image
// is then left out of its ranking. The work happens in a scratch project in a temporary folder
// whose repository is the project's own, seen through a link; the project is not touched. A
// region image that cannot be read is left out of the set, as the spot-pattern set leaves out a
// sample it cannot read, and is named by unreadableSamples.
class TemplateLeaveOneOut
{
public:
    // regions: the repository's region images (<individual>/<sample>_pr.jpg); repository: the
    // repository folder they are in.
    TemplateLeaveOneOut(const StringList& regions, const std::string& repository);
    ~TemplateLeaveOneOut();
    TemplateLeaveOneOut(const TemplateLeaveOneOut&) = delete;
    TemplateLeaveOneOut& operator=(const TemplateLeaveOneOut&) = delete;

    int sampleCount() const;
    // The region image of sample k.
    const std::string& samplePath(int k) const;
    // The region images given, or met by the last searchAll, that could not be read, in their
    // order: they are in no query and no ranking.
    std::vector<std::string> unreadableSamples() const;
    int samplesOfIndividual(int k) const;
    // How many individuals the loaded samples are of.
    int individualCount() const;
    // The progress of searchAll, and its stop.
    SearchProgress& progress();
    // Cores the searches use at most; 0 leaves the choice to the matching.
    void setThreadCount(int threads);
    // Whether the searches prepare the pattern cells (the default; ITM::setPreparedCells).
    void setPreparedCells(bool prepared);

    // Searches the samples given; fewer queries (possibly none) when it was stopped or failed
    // (why set).
    std::vector<LabelledSet::Query> searchAll(const std::vector<int>& samples, std::string& why);

private:
    QTemporaryDir scratch;
    std::unique_ptr<ITM> engine;
    std::vector<std::string> paths;
    std::vector<std::string> individuals;
    std::vector<std::string> names;
    std::vector<std::string> unreadable;
    // The project's repository folder (ending with "/"), which the scratch project links to.
    std::string repositoryFolder;
};
