#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/SearchProgress.h"
#include "common/StringList.h"
#include "storage/FilesManager.h"
#include "storage/SightingFile.h"

class CaptureDocument;
class RepositorySelfSearch;

// An open project, whatever its method: the one door through which the command line and the
// window's sessions reach the method's engine (open, the captures waiting, annotate and save,
// search, the candidates of a capture, file, the capture histories). Refusals come back as one
// set of codes with a sentence for the user, candidates as values; the engines keep their own
// names, codes and texts behind it.
class ProjectEngine
{
public:
    enum class Method
    {
        Spot,
        Template
    };

    // A point of a points file.
    struct Point
    {
        // Photograph pixels; the spot-pattern sample keeps fractions, the template method
        // rounds them.
        double x = 0.0;
        double y = 0.0;
    };
    struct Annotation
    {
        std::vector<Point> references; // left, right, bottom (the template method: two)
        std::vector<Point> spots;
    };

    // The outcome of a step, in one set of codes for both methods and both front ends.
    enum class Code
    {
        Done,
        // Save: fewer spots than a sample needs, or references missing.
        TooFewSpots,
        MissingReferences,
        // A name the step needs is taken: a capture waiting (save), an individual (new) or a
        // sample of the individual (match).
        NameTaken,
        NameTooLong,
        // A photograph or results list that cannot be read, a point off the photograph.
        Unreadable,
        PointRefused,
        // Filing into an individual the capture's search did not list.
        NotACandidate,
        // A search asked to stop before its last capture.
        Stopped,
        // The project is only read.
        ReadOnly,
        // Anything else: message says what.
        Failed
    };
    struct Outcome
    {
        Outcome() = default;
        Outcome(Code result, std::string why, std::string toldAnyway = {})
            : code(result), message(std::move(why)), notice(std::move(toldAnyway))
        {
        }
        bool ok() const { return code == Code::Done; }
        Code code = Code::Failed;
        // Done: what was made (the sample's name); otherwise why not, in one sentence.
        std::string message;
        // What the user is told although the step was done; empty when nothing.
        std::string notice;
    };

    // One candidate of a capture's results list, as the review and the command line show it.
    struct Candidate
    {
        int rank = 0; // 1-based
        double score = 0.0;
        std::string individual;
        // The sample's name, and the repository file the list names (a sample or a region).
        std::string sample;
        std::string samplePath;
        // The candidate's photograph in the individual's folder; empty when it has none.
        std::string photograph;
    };

    // The engine of the project at root (its folder, holding <name>.mvk); null when root holds
    // no project file of a known method (why says so).
    static std::unique_ptr<ProjectEngine> open(const std::string& root, std::string& why);
    // A new project at root (which must not hold one yet).
    static std::unique_ptr<ProjectEngine> create(const std::string& root, Method method);

    virtual ~ProjectEngine() = default;
    ProjectEngine(const ProjectEngine&) = delete;
    ProjectEngine& operator=(const ProjectEngine&) = delete;

    virtual Method method() const = 0;
    virtual const FilesManager& files() const = 0;
    // The project could not be written when it was opened: only the reading commands work.
    virtual bool readOnly() const = 0;
    // What opening the project put right (an interrupted filing) or refused to; empty when
    // there was nothing.
    virtual std::string takeRecoveryNote() = 0;
    // The photograph of the capture in hand, and whether it has been saved since it was opened.
    virtual std::string openPhotograph() const = 0;
    virtual bool captureSaved() const = 0;
    // The results lists of the last search still waiting for review.
    virtual int resultsWaiting() const = 0;
    // The file that saving the capture named capture writes (its sample, or its pattern record):
    // what is older than it belongs to an earlier capture of that name.
    virtual std::string savedSampleOf(const std::string& capture) const = 0;
    // The names of the captures waiting in the captures folder, in name order.
    virtual std::vector<std::string> captures() const = 0;
    // The repository's samples as the searches read them, in repository order.
    virtual StringList repositorySamplePaths() const = 0;
    // Those of them that cannot be read as a search reads them, in repository order.
    virtual std::vector<std::string> unreadableSamples() const = 0;
    // The repository samples the last search could not read.
    virtual std::vector<std::string> lastSearchUnreadable() const = 0;

    // Saves photo with the annotation into the captures folder, as the window's Save does.
    virtual Outcome annotate(const std::string& photo, const Annotation& points,
                             const std::string& name) = 0;
    // annotate, then the capture's sighting details beside its sample (their position taken
    // from the photograph's GPS when they carry none); no details, no file. The details are
    // checked before anything is saved.
    Outcome annotate(const std::string& photo, const Annotation& points, const std::string& name,
                     const SightingFile::Sighting& sighting);
    // Saves the document's capture as annotate does; once saved, the document is no longer
    // modified.
    Outcome save(CaptureDocument& document, const std::string& name,
                 const SightingFile::Sighting& sighting = SightingFile::Sighting());
    // The sighting details of a sample, by the path of any of its files (a repository sample,
    // region or photograph, or a capture waiting); none when it has none or they cannot be read.
    std::optional<SightingFile::Sighting> sightingOf(const std::string& samplePath) const;
    // References a sample of method takes: three for spot patterns, two for templates.
    static int referencesOf(Method method) { return method == Method::Spot ? 3 : 2; }
    // Searches the named captures against the repository into a new search folder; the lists
    // written are in files().datedLogsPath. A stop requested through progress() ends it after
    // the captures finished so far.
    virtual Outcome search(const std::vector<std::string>& captureNames) = 0;
    // How far the running search has got; its stop may be requested from any thread (and from
    // a signal handler: it only stores an atomic flag).
    virtual SearchProgress& progress() = 0;
    // Cores the searches use at most; 0 leaves the choice to the engine (every core).
    virtual void setThreadCount(int threads) = 0;
    // Files a searched capture, whose results list is listPath (in the logs of its search
    // folder, whose Results.csv gets the row): into the individual among its candidates, or
    // (individual empty) as a new individual named newName.
    virtual Outcome file(const std::string& listPath, const std::string& individual,
                         const std::string& newName) = 0;
    // Files a capture as the first individual of an empty repository (nothing to search it
    // against), as the window does right after saving into an empty repository.
    virtual Outcome fileFirst(const std::string& capture, const std::string& newName) = 0;
    // The name New proposes for a new individual.
    virtual std::string defaultName() const = 0;
    // The candidates of the results list at listPath, best first; nothing when it cannot be
    // read.
    virtual std::optional<std::vector<Candidate>> candidates(const std::string& listPath) const = 0;
    // The repository searched against itself (check, evaluate), on threads cores at most.
    virtual std::unique_ptr<RepositorySelfSearch> selfSearch(int threads) const = 0;
    // Chains.csv, Dates.csv and DatesAndChains.csv from the repository as it stands.
    virtual void rebuildCaptureHistories() = 0;

    static std::string methodName(Method method);
    // The individual (its folder's name) of a repository sample's path; empty when the path
    // is not a sample of files' repository.
    static std::string individualOf(const FilesManager& files, const std::string& samplePath);

protected:
    ProjectEngine() = default;
    // The base names of paths, in their order.
    static std::vector<std::string> baseNames(const StringList& paths);
};
