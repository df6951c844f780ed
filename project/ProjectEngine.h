#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/SearchProgress.h"
#include "common/StringList.h"
#include "storage/FilesManager.h"
#include "storage/SearchFilter.h"
#include "storage/SightingFile.h"

class CaptureDocument;
class ProjectLock;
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
        // A correction of the catalogue names an individual, sample or filing the project does
        // not hold (or no longer holds).
        Unknown,
        // A merge of an individual into itself, a sample moved into the individual it is in.
        SameIndividual,
        // The journal of a filing or correction that did not end stands in the project: opening
        // the project again puts it right first.
        Interrupted,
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
    // What the searches to come compare their captures with, of the samples of a side the
    // capture's can match: those whose sighting details pass filter (an empty one: all).
    virtual void setSearchFilter(const SearchFilter& filter) = 0;
    // The repository samples filter lets through, in repository order.
    StringList filteredSamplePaths(const SearchFilter& filter) const;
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

    // Corrections of the catalogue. Each is one step that a failure or a crash never leaves
    // half done (a journal, the project's lock, the recovery at opening, as filing has); after
    // it the capture histories are rebuilt, a renamed sample gets its Rename.csv row, the
    // knowledge base is handed the samples that reached a new place, and results/logs/
    // Changes.csv gets its row. Done: message says what was done, in one sentence.

    // Moves the sample of individual into the individual to; a sample of the same name there
    // makes it sample_2 (or the next free number).
    Outcome moveSample(const std::string& individual, const std::string& sample,
                       const std::string& to);
    // Moves the sample into a new individual named newName, or the name New proposes when
    // newName is empty.
    Outcome moveSampleToNew(const std::string& individual, const std::string& sample,
                            const std::string& newName);
    // Every sample of from into into (clashing names numbered, never overwritten); from
    // disappears and its name becomes an alias of into.
    Outcome mergeIndividuals(const std::string& from, const std::string& into);
    // The individual gets newName; its old name becomes an alias.
    Outcome renameIndividual(const std::string& individual, const std::string& newName);
    // The sample goes into the project's trash (results/trash/<individual>/), from which
    // restoreSample puts it back where it was.
    Outcome removeSample(const std::string& individual, const std::string& sample);
    Outcome restoreSample(const std::string& individual, const std::string& sample);
    // Undoes the filing of capture (the name it has in the repository), or of the capture filed
    // last when capture is empty: the capture waits in the captures folder again with a new
    // results list, ready to be filed again, and its row leaves its search's Results.csv. The
    // default-name counter stays where it is: a name once proposed is not proposed again.
    Outcome undoFiling(const std::string& capture);
    // A filing as its search's Results.csv holds it.
    struct Filing
    {
        std::string capture;
        std::string individual; // as it was filed into (renamed or merged since, perhaps)
        std::string log;        // the search's Results.csv
        std::size_t rows = 0;   // the rows that log holds
    };
    // The filing undoFiling would undo: the last row of capture's name, or the last row (capture
    // empty), in the log of the newest search that filed anything, by the order the searches'
    // names give, which copying a project keeps (the files' times it does not).
    std::optional<Filing> lastFiling(const std::string& capture = {}) const;

    // One correction as results/logs/Changes.csv holds it.
    struct Change
    {
        std::string when; // ISO 8601
        std::string who;
        std::string what; // move, merge, rename, remove, restore, undo-filing
        std::string from;
        std::string to;
    };
    // The corrections made, oldest first; nothing when the log cannot be read.
    std::vector<Change> changes() const;
    // A sample waiting in the trash.
    struct TrashedSample
    {
        std::string individual; // where it was removed from
        std::string sample;
        std::vector<std::string> files; // its files in the trash
    };
    std::vector<TrashedSample> trash() const;
    // An earlier name of an individual and the individual it leads to now.
    struct Alias
    {
        std::string alias;
        std::string individual;
    };
    std::vector<Alias> aliases() const;
    // The individuals of the repository (their folders' names), and the samples of one, in
    // name order.
    std::vector<std::string> individuals() const;
    std::vector<std::string> samplesOf(const std::string& individual) const;
    // The project's trash folder, ending with "/".
    std::string trashFolder() const;

    static std::string methodName(Method method);
    // The individual (its folder's name) of a repository sample's path; empty when the path
    // is not a sample of files' repository.
    static std::string individualOf(const FilesManager& files, const std::string& samplePath);

protected:
    ProjectEngine() = default;

    // What a method keeps of a sample: the file names of sample S as suffixes of S, the first
    // being the file without which there is no sample (spot patterns: ".fgp", ".jpg", ".xml";
    // templates: "_pr.jpg", ".jpg", "_pr.ref").
    virtual std::vector<std::string> sampleSuffixes() const = 0;
    // Where each repository file of a sample (by suffix) waits in the captures area, for a
    // filing undone.
    virtual std::string captureFileFor(const std::string& sample,
                                       const std::string& suffix) const = 0;
    // Tells the knowledge base (a method without one: nothing) that samples left their places
    // (gone: "individual/sample") and reached others (arrived: folder, sample, individual).
    struct Place
    {
        std::string folder; // the individual's folder, ending with "/"
        std::string sample;
        std::string individual;
    };
    virtual void handOver(const std::vector<std::string>& gone,
                          const std::vector<Place>& arrived) = 0;
    // Makes what a capture put back into the captures area needs besides its files before it
    // is searched (the template method's pattern record and cells); why when it cannot.
    virtual bool readyForSearch(const std::string& sample, std::string& why) = 0;

    // The base names of paths, in their order.
    static std::vector<std::string> baseNames(const StringList& paths);

private:
    struct CatalogueStep;
    Outcome refusedToChange() const;
    // The same, once lock is taken: a lock another program kept says so first.
    Outcome refusedUnder(const ProjectLock& lock) const;
    Outcome runChange(CatalogueStep& step);
    Outcome moveSampleInto(const std::string& individual, const std::string& sample,
                           const std::string& target, bool asNew);
    std::string freeSampleName(const std::string& folder, const std::string& sample,
                               const std::vector<std::string>& taken) const;
    std::vector<std::string> sampleFilesIn(const std::string& folder,
                                           const std::string& sample) const;
};
