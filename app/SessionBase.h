#pragma once

#include <memory>
#include <string>

#include <QAction>
#include <QSpinBox>

#include "app/MainWindow.h"
#include "app/MethodSession.h"
#include "common/ByteString.h"
#include "storage/UnreadableSamples.h"

// What both methods' sessions do alike, over their own bridge, annotation window and results
// panel types: the bridges answer to the same slot names and the viewers to the same
// construction, so only the connection tables and a few answers differ by method.
template <typename Bridge, typename Annotation, typename Results>
class SessionBase : public MethodSession
{
public:
    // The viewers go before the bridge that feeds them; a running search is waited for.
    ~SessionBase() override
    {
        delete results;
        delete annotation;
        bridge_.reset();
    }

    Bridge* bridge() const { return bridge_.get(); }
    Annotation* annotationWindow() const { return annotation; }
    Results* resultsPanel() const { return results; }

    const FilesManager& files() const override { return bridge_->getEngine()->files; }
    bool isCaptureOpen() override { return bridge_->isCaptureOpen(); }
    bool canUndo() const override { return annotation && annotation->canUndo(); }
    bool canRedo() const override { return annotation && annotation->canRedo(); }
    std::string newDefaultName() override { return bridge_->getNewDefaultName(); }
    std::string takeRecoveryNote() override { return bridge_->getEngine()->TakeRecoveryNote(); }
    bool readOnly() const override { return bridge_->getEngine()->ReadOnly(); }

    void showAnnotation() override
    {
        if (!annotation)
            annotation = new Annotation(w.centralWidget, w.projectName);
        connectAnnotation();
        connectViewCommands(annotation);
        QObject::connect(w.undoAct, &QAction::triggered, annotation, &Annotation::undo, unique);
        QObject::connect(w.redoAct, &QAction::triggered, annotation, &Annotation::redo, unique);
        QObject::connect(w.deletePointAct, &QAction::triggered, annotation,
                         &Annotation::deleteLastPoint, unique);
        QObject::connect(annotation, &Annotation::undoStateChanged, &w,
                         &MainWindow::updateEditActions, unique);
        w.updateEditActions();
        w.applyProposalSettings();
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
        results = new Results(w.centralWidget, count);
        disconnectBridge(bridge_.get());
        connectResults();
        connectViewCommands(results);
        w.updateEditActions();
    }
    bool resultsShown() const override { return results != nullptr; }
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

protected:
    static constexpr Qt::ConnectionType unique = Qt::UniqueConnection;

    SessionBase(MainWindow& window, std::unique_ptr<Bridge> bridge)
        : MethodSession(window), bridge_(std::move(bridge))
    {
    }

    // The connection tables of the two phases. Every connection is unique, so a table can be
    // made again without doubling anything.
    virtual void connectAnnotation() = 0;
    virtual void connectResults() = 0;

    // The window's zoom commands and zoom box, to an annotation window or a results panel alike.
    template <typename View> void connectViewCommands(View* view)
    {
        QObject::connect(w.zoomInAct, &QAction::triggered, view, &View::zoomIn, unique);
        QObject::connect(w.zoomOutAct, &QAction::triggered, view, &View::zoomOut, unique);
        QObject::connect(w.fitToWindowAct, &QAction::triggered, view, &View::fitToWindow, unique);
        QObject::connect(view, &View::scaleFactorChanged, &w, &MainWindow::zoomChanged, unique);
        QObject::connect(w.sizeSpinBox, &QSpinBox::valueChanged, view, &View::setScaleFactor,
                         unique);
    }

    std::unique_ptr<Bridge> bridge_;
    // Owned here (the viewers have no Qt parent; their widgets live in the window's central
    // widget); null means absent.
    Annotation* annotation = nullptr;
    Results* results = nullptr;
};
