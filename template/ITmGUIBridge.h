#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "common/BackgroundJob.h"
#include "common/StringList.h"
#include "template/CvPoint.h"
#include "template/Lista.h"
#include "storage/PhotoBatch.h"
#include "storage/SearchFilter.h"
#include "storage/SightingFile.h"

class ITM;
class SearchProgress;

// Connects the windows of a template-method project to its engine: every slot runs the engine
// on the GUI thread and reports back through signals, except the searches, which run as a
// background job while the window waits for searchFinished (or searchEndedWithoutResults).
class ITmGUIBridge : public QObject
{
    Q_OBJECT

public:
    // The files of the last batch's folder that were not taken, "name: why".
    QStringList batchNotTaken() const { return batch.notTaken(); }
    // With existing false, the project goes under folder + "/ProyectosGRELIX/"; with true,
    // folder (ending with "/") is its parent as it stands.
    ITmGUIBridge(const std::string& folder, const std::string& projectName, bool existing,
                 QObject* parent = nullptr);
    // A bridge without project: its engine answers as an empty project until a project is set
    // up. The main window's own tests stand it in for a project.
    explicit ITmGUIBridge(QObject* parent = nullptr);
    // Stops a running search and waits for it before the engine goes; its end is not reported.
    ~ITmGUIBridge() override;

    // A search on its worker thread; no engine call may be made until it has ended.
    bool searchRunning() const;
    // Asks a running search to stop after the repository image under way; safe from any thread.
    void requestStop();
    // Whether the last search was asked to stop; the captures it finished keep their lists.
    bool searchStopped() const;
    SearchProgress* searchProgress() const;
    // The repository's region images the last search could not read; read once it has ended.
    std::vector<std::string> unreadableSamples() const;
    // Blocks until a running search has ended and its end has been reported.
    void waitForSearch();

    StringList GetCapturesFiles();
    bool IsRepositoryEmpty();
    bool IsCapturesEmpty();
    std::string GetDefaultName();
    // The name the main window asks both bridges for.
    std::string getNewDefaultName();

    // Chains.csv, Dates.csv and DatesAndChains.csv from the repository as it stands.
    void rebuildCaptureHistories();
    // False once the photograph on screen was discarded.
    bool isCaptureOpen() const;
    // Whether the references of the capture on screen were changed since it was opened or saved.
    bool hasUnsavedPoints() const { return unsavedPoints; }
    // For the name question just raised (replaceOrRenameSave, replaceOrRenameSearch or
    // replaceOrRenameDDBB): the capture's photograph and the different photograph that has the
    // name; both empty when the name is taken by the very same photograph (the same bytes).
    const std::pair<std::string, std::string>& namesakePhotographs() const { return namesake; }
    // Asked before a capture is saved (filing false; name: the capture the save makes) or filed
    // (true) whether its photograph may go on: the window asks the user when the project holds
    // that photograph already. Without one, everything goes on.
    using PhotographCheck =
        std::function<bool(const std::string& photo, bool filing, const std::string& name)>;
    void setPhotographCheck(PhotographCheck check) { photographCheck = std::move(check); }
    // What slotSave answers when the check said no: nothing was saved.
    static constexpr int NOT_SAVED = -100;

    // The engine, for what the windows read directly (paths, the current candidate list).
    ITM* getEngine() const { return engine.get(); }
    // The filter of the repository samples that the searches to come compare captures with,
    // and how many of the repository's samples (total) it lets through.
    void setSearchFilter(const SearchFilter& filter);
    SearchFilter searchFilter() const;
    int samplesPassing(const SearchFilter& filter, int& total);

public slots:
    void SlotOpenFile(QString rut_file);
    void slotInsertPoint(int x, int y);
    void slotDeletePoint(int x, int y);
    // An earlier state of the references, put back by undo and redo.
    void slotRestoreReferences(CvPoint left, CvPoint right);
    void slotOpenBatch(QString path);

    int slotSave(std::string rename, bool replace);
    int slotSave(std::string rename);
    int slotSave();
    void slotSaveAndNext(std::string rename, bool replace);
    void slotSaveAndNext(std::string rename);
    void slotSaveAndNext();
    void slotRenameSave(std::string name);
    void slotReplaceSave();

    void slotSearch(std::string rename, bool replace);
    void slotSearch(std::string rename);
    void slotSearch();
    void slotRenameSearch(std::string name);
    void slotReplaceSearch();
    void slotSearchBatch();

    void slotNextCandidate();
    void slotPreviousCandidate();
    void slotCandidateClicked(int index);

    void slotMatchSelection(std::string name, bool replace);
    void slotMatchSelection(std::string name);
    void slotMatchSelection();
    void slotReplaceDDBB();
    void slotNewSelection(std::string name);
    void slotRenameDDBB(std::string name);

    void slotDiscardEditSample();
    void slotDiscardResultsSample();
    void slotClearCaptureFolder();
    // The sighting details the annotation window holds for the capture just saved as sample:
    // kept beside it in the captures folder, as the command line keeps them.
    void slotSaveSighting(QString sample, SightingFile::Sighting sighting);

signals:
    void fpPointsSet();
    void nextImage(QString path);
    // "Photograph k of N: name" as each photograph of a batch comes up.
    void batchPosition(QString text);
    void fpPoints(CvPoint P1, CvPoint P2);
    void resultsActual(std::string* path);
    void resultsCandidate(std::string* name, int index);
    void resultsCandidateChanged();
    void searchFinished(int count);
    // A search starts on its worker thread; then one of searchFinished or
    // searchEndedWithoutResults (stopped before any capture was done, or failed) follows.
    void searchStarted();
    void searchEndedWithoutResults();
    void resultsCharged(Lista* list, int count);
    void replaceOrRenameSave(std::string text, bool replaceOffered);
    void replaceOrRenameSearch(std::string text, bool replaceOffered);
    void replaceOrRenameDDBB(std::string text, bool replaceOffered);
    void lastImageBatch();
    void firstInsertDDBB();
    // The capture was saved into the captures folder as sample; slotSaveSighting is to have its
    // sighting details before the first individual is filed from it.
    void sightingWanted(QString sample);
    // The photograph opened is a capture saved before, with these details.
    void sightingLoaded(SightingFile::Sighting saved);
    void resultsFinished();
    void notEnoughReferences();
    void updateCapturesFolder(StringList files);
    void disableSearchBatch();
    // An operation was refused or failed and nothing was changed: the text tells the user why.
    void operationFailed(QString message);

private:
    void startSearch(bool batch);
    void searchEnded(int outcome);
    void nextImageStep();
    void AnalyzeCapture(bool flag = false);
    void emitCandidate();
    void emitFailure();
    // What namesakePhotographs answers for the name question about to be raised.
    void noteNamesake(const std::string& capture, const std::string& other);
    // The photograph on screen meets, in the captures folder, the one of the name rename (its
    // own name when empty).
    void noteNamesakeInCaptures(const std::string& rename);

    bool conflictFromMatch;
    bool inSaveAndNext;
    bool repositoryEmpty;
    PhotoBatch batch;
    std::string root;
    std::string projectName;
    std::unique_ptr<ITM> engine;
    // Declared after the engine, which its work uses: it goes (and waits) first.
    BackgroundJob search;
    bool unsavedPoints = false;
    // The name of the last match that met a sample of that name: Replace replaces that one.
    std::string pendingMatchName;
    std::pair<std::string, std::string> namesake;
    PhotographCheck photographCheck;
    bool photographMayBeSaved(const std::string& rename) const;
    bool photographMayBeFiled() const;
    // What resultsCandidate last pointed at.
    std::string shownCandidate;
};
