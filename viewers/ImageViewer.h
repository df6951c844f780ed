#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QMainWindow>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "common/StringList.h"
#include "storage/SightingFile.h"
#include "project/CaptureDocument.h"
#include "storage/FeaturesFile.h"
#include "spot/FingerPrint.h"

class QTabWidget;
class QWidget;
class CaptureInfoPanel;
class ContainerRow;
class SubQGraphicsView;
#include "spot/SpotDetector.h"

class FlankOutlinePainter;
class ProposalsPainter;
class QShortcut;
class TreeViewer;

// Annotation window of a spot-pattern project: the photograph with its sample overlay and the
// information, captures and features tabs, built into the main window's container. It forwards
// clicks to the bridge and shows the points the bridge reports back; it is never shown itself.
class ImageViewer : public QMainWindow
{
    Q_OBJECT

public:
    ImageViewer(QWidget* container, const std::string& projectName);
    ~ImageViewer() override;

    void disableDeleteCaptures();
    void showBatchFinished(const QStringList& notTaken = {});
    void showBatchPosition(const QString& text);
    // Off while a search runs: the photograph stays in sight, but no click or tab reaches the
    // engine that the search is using.
    void setEditable(bool on);

    // Whether undo or redo would change the sample's points; both false while not editable.
    bool canUndo() const;
    bool canRedo() const;
    // The line that tells the user what to mark next.
    QString guidanceText() const;
    // The spots proposed and not yet accepted or rejected, photograph pixels.
    const std::vector<QPointF>& proposals() const { return proposed; }
    // The corners of the flank's outline clicked on this photograph, photograph pixels.
    const std::vector<QPointF>& flankOutline() const { return flank; }
    bool isOutliningFlank() const { return outlining; }
    // The document that keeps the capture's points and their history from now on (it outlives
    // this window); the window follows it and tells it every edit.
    void setDocument(CaptureDocument& shared);

    // The photograph's view and the side panel, built into the container.
    SubQGraphicsView* photographView() const;
    const CaptureInfoPanel& informationPanel() const { return *panel; }

signals:
    // The capture was saved as sample into the captures folder: its sighting details are these
    // (the window writes no file itself; the bridge keeps them beside the sample).
    void sightingChosen(QString sample, SightingFile::Sighting sighting);
    void insertPointAt(int x, int y);
    void deletePointAt(int x, int y);
    void clickedDeleteCaptures();
    void scaleFactorChanged(double factor);
    // Undo and redo: the sample's points are to become exactly these (references, spots and
    // their order); the bridge's slotRestorePoints answers with fpPoints.
    void restorePoints(const FingerPrint& points);
    // canUndo or canRedo may have changed.
    void undoStateChanged();
    // The sample named fileName is saved into folder (ending with "/"): its features file is to
    // hold these values of the Features tab. The window writes no file itself.
    void featuresChosen(QString fileName, QString folder, FeaturesFile::Values values);
    // The user asks for proposed spots, looked for so; the bridge's slotProposeSpots answers.
    void spotsWanted(SpotDetector::Settings settings);
    // Outlining the flank began or ended (the action again, Esc, another photograph).
    void outliningFlankChanged(bool on);

public slots:
    // Edit → Side: which flank the photograph shows.
    void setSide(SightingFile::Side side);
    // The capture opened again was saved with these details: they are shown in place of those
    // carried on from the last photograph.
    void showSavedSighting(SightingFile::Sighting saved);
    // Hands the sighting details on (sightingChosen) for the capture saved as sample.
    void chooseSighting(QString sample);
    void open(QString fileName, QString projectPath);
    void updateCapturesFolderInfo(StringList l);
    void fitToWindow();
    void undo();
    void redo();
    // Removes the spot added last, or the last reference when there are no spots; undoable.
    // While the flank is outlined, its last corner instead.
    void deleteLastPoint();
    // Once the three references are set: asks for the spots the detector finds (spotsWanted),
    // shown apart from the accepted ones when they come back (showFoundSpots). A click on a
    // proposal rejects it; acceptProposals makes the rest spots. Each is undoable, as one step.
    void proposeSpots();
    void showFoundSpots(std::vector<SpotDetector::Proposal> found);
    // How proposals are looked for: spot polarity, the margin around the references and the
    // sensitivity (0 fewer and surer, 1 more).
    void setProposalSettings(bool lightSpots, double margin, double sensitivity = 0.5);
    // While on, a click on the photograph adds a corner to the flank's outline and a right click
    // takes the last one away; no click places a reference or a spot. The outline stays with
    // the photograph and is searched by the next proposals.
    void setOutliningFlank(bool on);
    void acceptProposals();
    // The photograph opened came with the annotation saved beside it at path, saved then: the
    // user is told, as it may be another project's or an old one.
    void showLoadedAnnotation(QString path, QDateTime saved);

    // The bridge's reports and the main window's zoom commands, connected by the project's
    // session.
    void getFPPoints(FingerPrint* fp);
    void setScaleFactor(int factor);
    void slotNotEnoughPoints();
    void slotNotEnoughReferences();
    void createMetaInfo(QString fileName, QString projectPath);
    void zoomIn();
    void zoomOut();

private slots:
    void slotScaleFactorChanged(double factor);
    void insertPoints(int x, int y);
    void deletePoints(int x, int y);
    void slotClickedDeleteCap();

private:
    QWidget* dialogParent() const;
    // Records the edit the bridge has just made, if it changed the points.
    void recordEdit(const FingerPrint& before);
    void restore(const FingerPrint& points);
    CaptureDocument::State currentState() const;
    // The document's state after an undo, a redo or an edit made there: into the engine and
    // the view.
    void arrive(const CaptureDocument::State& state);
    void forgetSample();
    void updateGuidance();
    // Shows proposals (none: hides them); the proposals item lives in the view's scene.
    void showProposals(std::vector<QPointF> points);
    SpotDetector::Settings detectorSettings() const;
    // Shows the flank's corners; the outline item lives in the view's scene.
    void showFlank();
    void removeLastCorner();
    // The proposal a click at (x, y) falls on, if any.
    int proposalAt(int x, int y) const;

    std::string projectName;
    QString metadataFileName;
    QPointer<QWidget> container;
    std::unique_ptr<ContainerRow> row;
    // Guarded: the widgets live in the container's widget tree, which may go before the window.
    QPointer<SubQGraphicsView> view;
    QPointer<TreeViewer> treeViewer;
    QPointer<QTabWidget> tabs;
    std::unique_ptr<CaptureInfoPanel> panel;
    // The capture's points, proposals and undo history: the session's document once it gives
    // one, this window's own until then. Undo and redo reach the engine through arrive.
    std::unique_ptr<CaptureDocument> ownDocument;
    CaptureDocument* document = nullptr;
    // A copy of the sample as last reported (the engine's own is valid only during the report):
    // the edits, proposals and guidance start from it. A report that differs from it and was
    // not asked for by this window (a sample loaded from its file) starts a new history.
    std::optional<FingerPrint> shown;
    // While this window's own edit travels through the bridge.
    bool editing = false;
    // While the view's factor travels out to the main window's zoom box (see setScaleFactor).
    bool reportingFactor = false;
    bool editable = true;
    // The proposals over the photograph.
    std::vector<QPointF> proposed;
    bool proposeLightSpots = false;
    double proposalMargin = 0.10;
    double proposalSensitivity = 0.5;
    // The last proposals found nothing new while the sample is short of spots.
    bool noneProposed = false;
    ProposalsPainter* proposalsItem = nullptr; // owned by the view's scene
    std::vector<QPointF> flank;
    bool outlining = false;
    FlankOutlinePainter* flankItem = nullptr; // owned by the view's scene
    QShortcut* endOutliningKey = nullptr;
};
