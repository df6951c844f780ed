#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "common/StringList.h"
#include "storage/SightingFile.h"
#include "project/CaptureDocument.h"
#include "template/CvPoint.h"

class QWidget;
class CaptureInfoPanel;
class ContainerRow;
class SubQGraphicsView;

// Annotation window of a template-method project: the photograph with its two reference points
// and the information and captures panel, built into the main window's container. It forwards
// clicks to the bridge and shows the points the bridge reports back; it is never shown itself.
class ImageViewerITM : public QMainWindow
{
    Q_OBJECT

public:
    ImageViewerITM(QWidget* container, const std::string& projectName);
    ~ImageViewerITM() override;

    void showBatchFinished(const QStringList& notTaken = {});
    void showBatchPosition(const QString& text);
    // Off while a search runs: the photograph stays in sight, but no click or tab reaches the
    // engine that the search is using.
    void setEditable(bool on);

    // Whether undo or redo would change the references; both false while not editable.
    bool canUndo() const;
    bool canRedo() const;
    // The document that keeps the capture's references and their history from now on (it
    // outlives this window); the window follows it and tells it every edit.
    void setDocument(CaptureDocument& shared);

    // The photograph's view and the side panel, built into the container.
    SubQGraphicsView* photographView() const;
    const CaptureInfoPanel& informationPanel() const { return *panel; }
    // The line that tells the user what to mark next.
    QString guidanceText() const;

signals:
    // The capture was saved as sample into the captures folder: its sighting details are these
    // (the window writes no file itself; the bridge keeps them beside the sample).
    void sightingChosen(QString sample, SightingFile::Sighting sighting);
    void scaleFactorChanged(double factor);
    // Undo and redo: the references are to become exactly these ((-1, -1) for one not set);
    // the bridge's slotRestoreReferences answers with fpPoints.
    void restoreReferences(CvPoint left, CvPoint right);
    // canUndo or canRedo may have changed.
    void undoStateChanged();
    void insertPointAt(int x, int y);
    void deletePointAt(int x, int y);
    void clickedDeleteCaptures();

public slots:
    // Edit → Side: which flank the photograph shows.
    void setSide(SightingFile::Side side);
    // The capture opened again was saved with these details: they are shown in place of those
    // carried on from the last photograph.
    void showSavedSighting(SightingFile::Sighting saved);
    // Hands the sighting details on (sightingChosen) for the capture saved as sample.
    void chooseSighting(QString sample);
    void open(QString fileName);
    void updateCapturesFolderInfo(StringList l);
    void fitToWindow();
    void undo();
    void redo();
    // Removes the reference set last (the right one when both are set); undoable.
    void deleteLastPoint();

    // The bridge's reports and the main window's zoom commands, connected by the project's
    // session.
    void setPoints(CvPoint p1, CvPoint p2);
    void setScaleFactor(int factor);
    void zoomIn();
    void zoomOut();
    void slotNotEnoughReferences();

private slots:
    void slotScaleFactorChanged(double factor);
    void slotInsertPoints(int x, int y);
    void slotDeletePoints(int x, int y);
    void slotNotEnoughPoints();
    void slotClickedDeleteCap();

private:
    QWidget* dialogParent() const;
    struct References
    {
        CvPoint left{-1, -1};
        CvPoint right{-1, -1};
    };
    static bool sameReferences(const References& a, const References& b);
    void recordEdit(const std::optional<References>& before);
    void restore(const References& points);
    CaptureDocument::State currentState() const;
    void forgetSample();
    void updateGuidance();

    std::string projectName;
    QPointer<QWidget> container;
    std::unique_ptr<ContainerRow> row;
    // Guarded: the widgets live in the container's widget tree, which may go before the window.
    QPointer<SubQGraphicsView> view;
    std::unique_ptr<CaptureInfoPanel> panel;
    // The capture's references and their undo history: the session's document once it gives
    // one, this window's own until then.
    std::unique_ptr<CaptureDocument> ownDocument;
    CaptureDocument* document = nullptr;
    // The references as last reported; a report that differs and was not asked for by this
    // window starts a new history.
    std::optional<References> shown;
    bool editing = false;
    // The outlined region runs past the photograph's edge.
    bool pastEdge = false;
    // While the view's factor travels out to the main window's zoom box (see setScaleFactor).
    bool reportingFactor = false;
    bool editable = true;
};
