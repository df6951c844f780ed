#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QString>
#include <QThread>

#include "common/BackgroundJob.h"
#include "common/StringList.h"
#include "spot/FingerPrint.h"
#include "spot/SpotDetector.h"
#include "storage/FeaturesFile.h"
#include "storage/PhotoBatch.h"
#include "storage/SearchFilter.h"
#include "storage/SightingFile.h"

class V3a;
class SearchProgress;

// The only door between the windows and the spot-pattern engine: turns the user's actions into
// engine calls on the GUI thread, runs the searches and the knowledge base's rebuild as a
// background job (one at a time, so the engine is never used by two threads), and reports back
// through signals on the GUI thread. It stays a QThread for the names its listeners know: a
// search's start and end are its started() and finished().
class V3aGUIBridge : public QThread
{
    Q_OBJECT

public:
    // The files of the last batch's folder that were not taken, "name: why".
    QStringList batchNotTaken() const { return batch.notTaken(); }
    // With parentIsFinal false the project goes under folder + "/ProyectosV3a/"; with true,
    // folder (ending with "/") is its parent as it stands.
    V3aGUIBridge(const std::string& folder, const std::string& projectName, bool parentIsFinal);
    // Waits for a running search or rebuild before the engine goes; its end is not reported.
    ~V3aGUIBridge() override;

    // StringList, FingerPrint*, std::string (also as "string") and the pointers to it, for
    // queued and name-based connections. The constructor calls it.
    static void registerMetaTypes();

    void reopenProject();
    // Asks a running search to stop soon (at its next chunk of samples); safe from any thread.
    void requestStop();
    // Starts a single or batch search on the job's worker: started() now, finished() at its end,
    // both on this thread. Refused (false) while a search or a rebuild has not ended.
    bool startSearch(bool batch);
    // From startSearch until finished() has been emitted.
    bool searchRunning() const;
    // From slotUpdateDBB until updateDDBBFinished() or updateDDBBFailed() has been emitted.
    bool updatingKnowledgeBase() const;
    // Blocks until the running search or rebuild has ended, and reports its end at once, after
    // the progress signals it sent.
    void waitForJob();
    // Blocks until the running search (asked to stop first) or rebuild has ended, its end never
    // reported: the project is going. A rebuild is not stopped: the store it empties is whole
    // again only at its end.
    void endJob();
    // Whether the last search was asked to stop; the captures it finished keep their lists.
    bool searchStopped() const;
    // The repository samples the last search could not read; read once it has ended.
    std::vector<std::string> unreadableSamples() const;
    // How far the running search has got; read from the GUI thread while it runs.
    SearchProgress* searchProgress() const;
    StringList getCapturesFiles();
    bool isCapturesEmpty();
    bool isRepositoryEmpty();
    void setBatchSearch(bool batch);
    // Results lists still waiting for review.
    int pendingResults();
    std::string getNewDefaultName();
    // Presents the next capture's results, or ends the review and rebuilds the capture histories.
    void AnalyzeCapture();
    // Chains.csv, Dates.csv and DatesAndChains.csv from the repository as it stands.
    void rebuildCaptureHistories();

    // False once the photograph on screen was discarded.
    bool isCaptureOpen() const;
    // Whether the points of the capture on screen were changed since it was opened or saved.
    bool hasUnsavedPoints() const { return unsavedPoints; }
    // For the name question just raised (replaceOrRenameSave or replaceOrRenameDDBB): the
    // capture's photograph and the different photograph that has the name; both empty when the
    // name is taken by the very same photograph (the same bytes).
    const std::pair<std::string, std::string>& namesakePhotographs() const { return namesake; }
    // Asked before a capture is saved (filing false; name: the capture the save makes) or filed
    // (true) whether its photograph may go on: the window asks the user when the project holds
    // that photograph already. Without one, everything goes on.
    using PhotographCheck =
        std::function<bool(const std::string& photo, bool filing, const std::string& name)>;
    void setPhotographCheck(PhotographCheck check) { photographCheck = std::move(check); }
    // What slotSave answers when the check said no: nothing was saved.
    static constexpr int NOT_SAVED = -100;

    // The engine, for what the windows read directly.
    V3a* getEngine() const { return engine.get(); }
    // The filter of the repository samples that the searches to come compare captures with,
    // and how many of the repository's samples (total) it lets through.
    void setSearchFilter(const SearchFilter& filter);
    SearchFilter searchFilter() const;
    int samplesPassing(const SearchFilter& filter, int& total);

public slots:
    int slotSave(std::string rename, bool replace);
    int slotSave(std::string rename);
    int slotSave();
    void slotSaveAndNext(std::string rename, bool replace);
    void slotSaveAndNext(std::string rename);
    void slotSaveAndNext();
    void slotRenameSave(std::string name);
    void slotReplaceSave();
    void SlotOpenFile(QString rut_file);
    void slotInsertPoint(int x, int y);
    void slotDeletePoint(int x, int y);
    // An earlier state of the sample's points, put back by undo and redo.
    void slotRestorePoints(const FingerPrint& points);
    // The marks the detector finds on the capture's photograph from its three references,
    // answered with spotsProposed (none while a reference is missing).
    void slotProposeSpots(SpotDetector::Settings settings);
    void slotOpenBatch(QString path);
    void slotDiscardEditSample();
    void slotSearch(std::string rename, bool replace);
    void slotSearch(std::string rename);
    void slotSearch();
    void slotSearchBatch();
    void slotRenameSearch(std::string name);
    void slotReplaceSearch();
    void slotCandidateClicked(int index);
    void slotMatchSelection(std::string name, bool replace);
    void slotMatchSelection(std::string name);
    void slotMatchSelection();
    void slotNewSelection(std::string name);
    void slotNewSelection();
    void slotRenameDDBB(std::string name);
    void slotReplaceDDBB();
    void slotDiscardResultsSample();
    void slotClearCaptureFolder();
    void setMulticharActivated(bool b);
    std::string getProjectPath();
    void slotUpdateDBB();
    // The features the annotation window's Features tab holds for the sample fileName saved
    // into folder (ending with "/"): written as its features file.
    void slotSaveFeatures(QString fileName, QString folder, FeaturesFile::Values values);
    // The sighting details the annotation window holds for the capture just saved as sample:
    // kept beside it in the captures folder, as the command line keeps them.
    void slotSaveSighting(QString sample, SightingFile::Sighting sighting);

signals:
    void fpPointsSet();
    void nextImage(QString path, QString projectFolder);
    // "Photograph k of N: name" as each photograph of a batch comes up.
    void batchPosition(QString text);
    void fpPoints(FingerPrint* fp);
    // What slotProposeSpots found, strongest first, in photograph pixels.
    void spotsProposed(std::vector<SpotDetector::Proposal> found);
    void resultsActual(std::string* path);
    void resultsCandidate(std::string* path, int index);
    void resultsCandidateChanged();
    void resultsCharged(FingerPrint* candidates, StringList paths, int count);
    void replaceOrRenameSave(std::string text, bool replaceOffered);
    void replaceOrRenameSearch(std::string text, bool replaceOffered);
    void replaceOrRenameDDBB(std::string text, bool replaceOffered);
    void fingerPrintCandidate(FingerPrint* fp);
    void fingerPrintActual(FingerPrint* fp);
    void lastImageBatch();
    void firstInsertDDBB();
    void noMatch();
    void resultsFinished();
    void notEnoughPoints();
    void notEnoughReferences();
    void updateCapturesFolder(StringList files);
    void disableSearchBatch();
    void searchImageFinished(int done);
    void totalSearchComparison(int total);
    void saveMetaInfo(QString fileName, QString folder);
    // The capture was saved into the captures folder as sample; slotSaveSighting is to have its
    // sighting details before the first individual is filed from it.
    void sightingWanted(QString sample);
    // The photograph opened is a capture saved before, with these details.
    void sightingLoaded(SightingFile::Sighting saved);
    // The photograph opened came with the annotation saved beside it (path), saved then.
    void annotationLoaded(QString path, QDateTime saved);
    // The save left files beside the photograph alone that are not the program's: the text
    // tells the user that the sample or its features are in the captures folder only.
    void keptInCapturesOnly(QString message);
    void updateDDBBFinished();
    // The knowledge base's rebuild has started on the job's worker; updateDDBBFinished() or
    // updateDDBBFailed() follows.
    void updateDDBBStarted();
    // An operation was refused or failed and nothing was changed: the text tells the user why.
    void operationFailed(QString message);
    // A search with multichar on could not be restricted by the knowledge base (no answer from
    // it) and went over the whole repository: the text tells the user. Emitted on the search
    // thread at the end of the search, so it reaches the windows queued, before finished().
    void featureFilterNotApplied(QString message);
    // The knowledge base's rebuild left samples out of the store; emitted in place of
    // updateDDBBFinished(), with the text for the user.
    void updateDDBBFailed(QString message);

protected:
    // The search of setBatchSearch, synchronously on the calling thread. The program searches
    // through startSearch; this is here for QThread::start.
    void run() override;

private:
    enum class JobKind
    {
        none,
        search,
        rebuild
    };

    void runSearch(bool batch);
    void jobEnded(int outcome);
    void nextBatchImage();
    void emitFailure();
    // What namesakePhotographs answers for the name question about to be raised.
    void noteNamesake(const std::string& capture, const std::string& other);
    // Tells the user when some of the searched captures could not be filtered.
    void reportFeatureFilter(int searched);

    std::unique_ptr<V3a> engine;
    bool batchSearch;
    std::string projectsFolder;
    std::string currentProjectName;
    bool inSaveAndNext;
    bool repositoryWasEmpty;
    PhotoBatch batch;
    bool matchPending;
    // The name of the last Match that met a sample of that name: Replace replaces that one.
    std::string pendingMatchName;
    std::pair<std::string, std::string> namesake;
    PhotographCheck photographCheck;
    bool unsavedPoints = false;
    // Declared after the engine, which its work uses: it goes (and waits) first.
    BackgroundJob job;
    JobKind jobKind = JobKind::none;
};
