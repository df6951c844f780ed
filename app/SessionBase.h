#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QSpinBox>

#include "app/MainWindow.h"
#include "app/MethodSession.h"
#include "common/ByteString.h"
#include "project/CaptureDocument.h"
#include "project/ProjectEngine.h"
#include "storage/UnreadableSamples.h"

// What both methods' sessions do alike, over their own bridge, annotation window and results
// panel types: the bridges answer to the same slot names and the viewers to the same
// construction, so only the connection tables and a few answers differ by method.
template <typename Bridge, typename Project, typename Annotation, typename Results>
class SessionBase : public MethodSession
{
public:
    // The viewers go before the bridge that feeds them; a running search is waited for.
    ~SessionBase() override
    {
        for (const QMetaObject::Connection& connection : made)
            QObject::disconnect(connection);
        delete results;
        delete annotation;
        project_.reset();
        bridge_.reset();
    }

    Bridge* bridge() const { return bridge_.get(); }
    Annotation* annotationWindow() const { return annotation; }
    Results* resultsPanel() const { return results; }

    const FilesManager& files() const override { return project_->files(); }
    ProjectEngine& project() override { return *project_; }
    bool isCaptureOpen() override { return bridge_->isCaptureOpen(); }
    QString shownPhotograph() const override
    {
        return bytestring::fromBytes(project_->openPhotograph());
    }
    bool hasUnsavedPoints() const override { return annotation && bridge_->hasUnsavedPoints(); }
    bool canUndo() const override { return annotation && annotation->canUndo(); }
    bool canRedo() const override { return annotation && annotation->canRedo(); }
    std::string newDefaultName() override { return bridge_->getNewDefaultName(); }
    std::string takeRecoveryNote() override { return project_->takeRecoveryNote(); }
    bool readOnly() const override { return project_->readOnly(); }
    void setSearchThreads(int threads) override { project_->setThreadCount(threads); }

    void showAnnotation() override
    {
        if (!annotation) {
            annotation = new Annotation(hooks.viewArea, projectName);
            if (!document_)
                document_ = std::make_unique<CaptureDocument>(
                    project_->openPhotograph(), ProjectEngine::referencesOf(project_->method()));
            annotation->setDocument(*document_);
        }
        connectAnnotation();
        connectViewCommands(annotation);
        link(hooks.undo, &QAction::triggered, annotation, &Annotation::undo, unique);
        link(hooks.redo, &QAction::triggered, annotation, &Annotation::redo, unique);
        link(hooks.deletePoint, &QAction::triggered, annotation, &Annotation::deleteLastPoint,
             unique);
        link(annotation, &Annotation::undoStateChanged, hooks.window,
             &MainWindow::updateEditActions, unique);
        hooks.window->updateEditActions();
        hooks.window->applyProposalSettings();
    }
    void showBatchFinished() override
    {
        if (annotation)
            annotation->showBatchFinished(bridge_->batchNotTaken());
    }

    void showResults(int count) override
    {
        if (!annotation)
            return;
        delete annotation;
        annotation = nullptr;
        results = new Results(hooks.viewArea, count);
        const Bridge* bridge = bridge_.get();
        results->setNamesakePhotographs([bridge] { return bridge->namesakePhotographs(); });
        disconnectBridge(bridge_.get());
        connectResults();
        connectViewCommands(results);
        // The window's Previous and Next step as the panel's own buttons do.
        link(hooks.previous, &QAction::triggered, results, &Results::slotPrevious, unique);
        link(hooks.next, &QAction::triggered, results, &Results::slotNext, unique);
        // After the bridge's own slots (made first, so called first): the filing, if the click
        // made one, is on disk by then.
        for (auto filed : {&Results::clickedMatch, &Results::replaceDDBB})
            link(results, filed, hooks.window, &MainWindow::reviewFilingMade, unique);
        link(results, &Results::clickedNew, hooks.window, &MainWindow::reviewFilingMade, unique);
        link(results, &Results::renameDDBB, hooks.window, &MainWindow::reviewFilingMade, unique);
        hooks.window->updateEditActions();
    }
    bool resultsShown() const override { return results != nullptr; }
    bool reviewedCaptureGone() const override
    {
        const std::string photograph = project_->openPhotograph();
        return results && !photograph.empty() && !FilesManager::fileExists(photograph);
    }
    void finishResults() override
    {
        if (results)
            results->deleteLater();
        results = nullptr;
    }
    void deleteResults() override
    {
        delete results;
        results = nullptr;
    }
    void giveDefaultName(const std::string& name) override
    {
        if (results)
            results->slotGetDefaultName(name);
    }

    std::pair<std::string, std::string> namesakePhotographs() const override
    {
        return bridge_->namesakePhotographs();
    }
    void saveCapture() override { bridge_->slotSave(); }
    void discardBatchPhotograph() override { bridge_->slotDiscardEditSample(); }

    void replaceSave() override { bridge_->slotReplaceSave(); }
    void renameSave(const std::string& name) override { bridge_->slotRenameSave(name); }
    void replaceSearch() override { bridge_->slotReplaceSearch(); }
    void renameSearch(const std::string& name) override { bridge_->slotRenameSearch(name); }
    void newIndividual(const std::string& name) override { bridge_->slotNewSelection(name); }
    void renameInRepository(const std::string& name) override { bridge_->slotRenameDDBB(name); }

    void rebuildCaptureHistories() override { bridge_->rebuildCaptureHistories(); }

    SearchProgress* searchProgress() override { return bridge_->searchProgress(); }
    void cancelSearch() override { bridge_->requestStop(); }
    bool searchStopped() override { return bridge_->searchStopped(); }
    QString unreadableSamplesNote() override
    {
        const std::string note = UnreadableSamples::describe(
            UnreadableSamples::labels(files().repositoryPath, bridge_->unreadableSamples()));
        return note.empty() ? QString() : bytestring::fromBytes(note + ".");
    }
    void setAnnotationEditable(bool on) override
    {
        if (annotation)
            annotation->setEditable(on);
    }
    void setSide(SightingFile::Side side) override
    {
        if (annotation)
            annotation->setSide(side);
    }

protected:
    static constexpr Qt::ConnectionType unique = Qt::UniqueConnection;

    // The bridge drives the engine for the window's slots and signals; everything else the
    // session asks goes through the project's one interface over that same engine.
    SessionBase(const SessionHooks& windowHooks, std::unique_ptr<Bridge> bridge,
                const std::string& name)
        : MethodSession(windowHooks), bridge_(std::move(bridge)),
          project_(std::make_unique<Project>(*bridge_->getEngine())), projectName(name)
    {
        bridge_->setPhotographCheck(
            [this](const std::string& photo, bool filing, const std::string& capture) {
                return photographMayGoOn(photo, filing, capture);
            });
    }

    // Every connection the session makes goes through here and is undone with the session: one
    // between the window's own objects (an action and a window slot) would otherwise outlive the
    // project and act on the next one as well.
    template <typename Sender, typename Signal, typename Receiver, typename Slot>
    void link(Sender sender, Signal signal, Receiver receiver, Slot slot, Qt::ConnectionType type)
    {
        made.erase(std::remove_if(made.begin(), made.end(),
                                  [](const QMetaObject::Connection& c) { return !c; }),
                   made.end());
        if (QMetaObject::Connection connection =
                QObject::connect(sender, signal, receiver, slot, type))
            made.push_back(connection);
    }

    // The connection tables of the two phases. Every connection is unique, so a table can be
    // made again without doubling anything.
    virtual void connectAnnotation() = 0;
    virtual void connectResults() = 0;

    // The window's zoom commands and zoom box, to an annotation window or a results panel alike.
    template <typename View> void connectViewCommands(View* view)
    {
        link(hooks.zoomIn, &QAction::triggered, view, &View::zoomIn, unique);
        link(hooks.zoomOut, &QAction::triggered, view, &View::zoomOut, unique);
        link(hooks.fitToWindow, &QAction::triggered, view, &View::fitToWindow, unique);
        link(view, &View::scaleFactorChanged, hooks.window, &MainWindow::zoomChanged, unique);
        link(hooks.zoomBox, &QSpinBox::valueChanged, view, &View::setScaleFactor, unique);
    }

    std::unique_ptr<Bridge> bridge_;
    std::unique_ptr<ProjectEngine> project_;
    // The capture being annotated, with its points and undo history; it outlives each
    // annotation window shown for it.
    std::unique_ptr<CaptureDocument> document_;
    // The name the annotation window shows.
    const std::string projectName;
    // The connections made and not yet undone (those undone since are dropped as more are made).
    std::vector<QMetaObject::Connection> made;
    // Owned here (the viewers have no Qt parent; their widgets live in the window's central
    // widget); null means absent.
    Annotation* annotation = nullptr;
    Results* results = nullptr;
};
