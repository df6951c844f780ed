#pragma once

#include <memory>
#include <string>
#include <utility>

#include <QString>

#include "app/SessionHooks.h"
#include "common/StringList.h"
#include "storage/FilesManager.h"
#include "storage/SearchFilter.h"
#include "storage/SightingFile.h"

class ProgressDialog;
class ProjectEngine;
class SearchProgress;
class QObject;

// The open project as the main window sees it, whatever its identification method: the method's
// bridge, its annotation window or results panel, and the connection tables between them and
// the window. The window asks and tells through this interface and never about the method; the
// session reaches the window through the hooks it was made with and the window's public slots.
class MethodSession
{
public:
    // The method of the project file's tag: 0 spot patterns, 1 templates.
    static std::unique_ptr<MethodSession> create(int methodIndex, const SessionHooks& hooks,
                                                 const std::string& parent,
                                                 const std::string& projectName,
                                                 bool parentIsFinal);

    virtual ~MethodSession() = default;
    MethodSession(const MethodSession&) = delete;
    MethodSession& operator=(const MethodSession&) = delete;

    // The project's folders and files.
    virtual const FilesManager& files() const = 0;
    // The project's one door, over the bridge's engine: what the window corrects in the
    // catalogue goes through it, while no search runs.
    virtual ProjectEngine& project() = 0;
    // What the project holds.
    virtual bool isRepositoryEmpty() = 0;
    virtual bool isCapturesEmpty() = 0;
    // Whether the annotation window has a change to undo or redo.
    virtual bool canUndo() const = 0;
    virtual bool canRedo() const = 0;
    // Whether the method proposes spots, and how many proposals await a decision.
    virtual bool proposesSpots() const = 0;
    virtual int proposalsShown() const = 0;
    // How the annotation window looks for proposals (see AppSettings).
    virtual void setProposalSettings(bool lightSpots, double margin, double sensitivity) = 0;
    // Cores the searches use at most; 0: every core the program may use.
    virtual void setSearchThreads(int threads) = 0;
    // False once the photograph on screen was discarded.
    virtual bool isCaptureOpen() = 0;
    // The photograph in the annotation window, and whether points placed on it are not saved.
    virtual QString shownPhotograph() const = 0;
    virtual bool hasUnsavedPoints() const = 0;
    virtual std::string newDefaultName() = 0;
    // What opening the project did about an interrupted filing, once; empty when nothing.
    virtual std::string takeRecoveryNote() = 0;
    // The project could not be written when it was opened: it is only viewed.
    virtual bool readOnly() const = 0;
    // Whether the method has the knowledge base (Update database, Search with multichar).
    virtual bool hasKnowledgeBase() const = 0;
    // What to do on a photograph, for the status bar.
    virtual QString annotationHint() const = 0;

    // The annotation window, made when missing and connected, showing the captures waiting.
    virtual void showAnnotation() = 0;
    // Opens a photograph for annotation.
    virtual void openCapture(const QString& fileName) = 0;
    // Gets the annotation window ready for a batch of photographs.
    virtual void beginBatch() = 0;
    // The batch has shown its last photograph; captureLeft false when it was discarded.
    virtual void batchEnded(bool captureLeft) = 0;
    virtual void showBatchFinished() = 0;
    virtual void disableDeleteCaptures() = 0;

    // The results panel replaces the annotation window for a review of count captures.
    virtual void showResults(int count) = 0;
    virtual bool resultsShown() const = 0;
    // The review ended inside a click on one of the panel's own buttons: the panel goes once
    // that click has been handled.
    virtual void finishResults() = 0;
    virtual void deleteResults() = 0;
    virtual void giveDefaultName(const std::string& name) = 0;

    // Save, as the Save action does; the outcome comes through the bridge's signals.
    virtual void saveCapture() = 0;
    // Discard Sample of a batch: the photograph on screen is left unsaved, the next one shown.
    virtual void discardBatchPhotograph() = 0;

    // The capture's photograph and the different photograph that has its name, for the name
    // question the bridge has just raised; both empty when it is the very same photograph.
    virtual std::pair<std::string, std::string> namesakePhotographs() const = 0;

    // The answers of the window's dialogs.
    virtual void replaceSave() = 0;
    virtual void renameSave(const std::string& name) = 0;
    virtual void replaceSearch() = 0;
    virtual void renameSearch(const std::string& name) = 0;
    virtual void newIndividual(const std::string& name) = 0;
    virtual void renameInRepository(const std::string& name) = 0;

    // Search Capture and Search Batch.
    virtual void search(bool batch) = 0;
    // Searches run as a background job: their progress, and stopping them.
    virtual void followProgress(ProgressDialog* dialog) = 0;
    virtual SearchProgress* searchProgress() = 0;
    virtual bool searchRunning() = 0;
    // Asks the running search to stop; its end is reported as usual.
    virtual void cancelSearch() = 0;
    // Whether the last search was cancelled.
    virtual bool searchStopped() = 0;
    // Which repository samples the last search could not read, for the user; empty when it read
    // them all.
    virtual QString unreadableSamplesNote() = 0;
    // The knowledge base's rebuild (Update database) runs as a background job too.
    virtual bool updatingKnowledgeBase() = 0;
    // Blocks until the running rebuild has ended, its end reported as usual.
    virtual void finishKnowledgeBaseUpdate() = 0;
    // Stops the running search for good, or waits for the running rebuild (stopped halfway it
    // would leave the store without the samples it had yet to add), its end unreported: the
    // window or the project is going.
    virtual void stopSearch() = 0;
    // The annotation window is shown but takes no clicks while a search runs.
    virtual void setAnnotationEditable(bool on) = 0;
    // Edit → Side: the flank the photograph being annotated shows.
    virtual void setSide(SightingFile::Side side) = 0;
    // The end of a search: results lists waiting, then the first review.
    virtual int pendingResults() = 0;
    virtual void reviewNext() = 0;

    virtual void rebuildCaptureHistories() = 0;
    // The annotation window's list of the captures waiting, read again from the project.
    virtual void refreshCaptures() = 0;
    // A review is shown whose capture is no longer waiting (another program filed it).
    virtual bool reviewedCaptureGone() const = 0;
    virtual void setMultichar(bool on) = 0;
    // The filter of the repository samples the searches compare captures with (Tools → Search
    // Filter); it belongs to the open project and goes with it. samplesPassing: how many of the
    // repository's samples (total) filter lets through.
    virtual void setSearchFilter(const SearchFilter& filter) = 0;
    virtual SearchFilter searchFilter() const = 0;
    virtual int samplesPassing(const SearchFilter& filter, int& total) = 0;

protected:
    explicit MethodSession(const SessionHooks& windowHooks) : hooks(windowHooks) {}
    // Removes every connection from the bridge and every one from the window to it.
    void disconnectBridge(QObject* bridge);
    // Whether photo may be saved (as the capture name) or filed: when the project holds that
    // photograph already, the user is asked. Once answered yes for a capture and the project's
    // photograph it repeats, the question is not asked again (a rename or replace comes back
    // through the same save or filing).
    bool photographMayGoOn(const std::string& photo, bool filing, const std::string& name);

    const SessionHooks hooks;

private:
    // The capture and the project's photograph last let through.
    std::pair<std::string, std::string> allowedDuplicate;
};
