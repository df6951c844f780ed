#include "viewers/ImageViewerITM.h"

#include <array>

#include <QFile>
#include <QGroupBox>
#include <QPolygonF>
#include <QPushButton>
#include <QScopedValueRollback>

#include "project/CaptureDocument.h"
#include "template/ITM.h"
#include "viewers/CaptureInfoPanel.h"
#include "viewers/SightingForm.h"
#include "viewers/ContainerRow.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/ViewerText.h"

namespace {

// The document's place of a reference: the bridge reports one not set as (-1, -1).
ProjectEngine::Point documentPoint(CvPoint p)
{
    return p.x > 0 ? ProjectEngine::Point{double(p.x), double(p.y)} : CaptureDocument::unplaced();
}

CvPoint viewPoint(const ProjectEngine::Annotation& points, std::size_t k)
{
    if (k >= points.references.size() || !CaptureDocument::isPlaced(points.references[k]))
        return CvPoint{-1, -1};
    return CvPoint{static_cast<int>(points.references[k].x),
                   static_cast<int>(points.references[k].y)};
}

} // namespace

ImageViewerITM::ImageViewerITM(QWidget* containerWidget, const std::string& name)
    : QMainWindow(nullptr), projectName(name), container(containerWidget),
      row(std::make_unique<ContainerRow>(containerWidget))
{
    view = new SubQGraphicsView(this);
    row->add(view);

    panel = std::make_unique<CaptureInfoPanel>(containerWidget, viewertext::fromBytes(projectName),
                                               QStringLiteral("ITM"), false);
    row->add(panel->infoPanel);
    panel->infoPanel->show();

    connect(view, &SubQGraphicsView::scaleFactor, this, &ImageViewerITM::slotScaleFactorChanged);
    connect(view, &SubQGraphicsView::mouseRightClicked, this, &ImageViewerITM::slotInsertPoints);
    connect(view, &SubQGraphicsView::mouseLeftClicked, this, &ImageViewerITM::slotDeletePoints);
    connect(panel->deleteCapturesButton, &QPushButton::clicked, this,
            &ImageViewerITM::slotClickedDeleteCap);

    ownDocument = std::make_unique<CaptureDocument>(std::string(), 2);
    setDocument(*ownDocument);
    connect(view, &SubQGraphicsView::imageCleared, this, &ImageViewerITM::forgetSample);
}

ImageViewerITM::~ImageViewerITM()
{
    document->setApplier({});
}

void ImageViewerITM::setDocument(CaptureDocument& shared)
{
    if (document) {
        document->setApplier({});
        disconnect(&document->history(), nullptr, this, nullptr);
    }
    document = &shared;
    document->follow(currentState());
    document->setApplier([this](const CaptureDocument::State& state) {
        const References target{viewPoint(state.points, 0), viewPoint(state.points, 1)};
        if (!shown || !sameReferences(target, *shown))
            restore(target);
    });
    connect(&document->history(), &QUndoStack::indexChanged, this,
            &ImageViewerITM::undoStateChanged);
    emit undoStateChanged();
}

CaptureDocument::State ImageViewerITM::currentState() const
{
    CaptureDocument::State state;
    if (shown)
        state.points.references = {documentPoint(shown->left), documentPoint(shown->right)};
    return state;
}

QWidget* ImageViewerITM::dialogParent() const
{
    return container.data();
}

void ImageViewerITM::open(QString fileName)
{
    QFile file(fileName);
    // A missing file leaves the photograph shown, with its points and history.
    const bool shownAnew = file.exists();
    view->loadImage(&file, SubQGraphicsView::PointsOverlay);
    if (shownAnew) {
        forgetSample();
        document->reset(viewertext::toBytes(fileName));
        view->fitToWindow();
    }
    panel->showImage(fileName);
    panel->sightingForm->startPhotograph(fileName);
}

void ImageViewerITM::forgetSample()
{
    shown.reset();
    pastEdge = false;
    document->reset(std::string());
    updateGuidance();
}

void ImageViewerITM::fitToWindow()
{
    view->fitToWindow();
}

void ImageViewerITM::updateCapturesFolderInfo(StringList l)
{
    panel->showCaptures(l);
}

void ImageViewerITM::setPoints(CvPoint p1, CvPoint p2)
{
    view->setPoints(p1, p2);
    // The bridge reports a point that is not set as (-1, -1).
    panel->showReferences(int(p1.x > 0) + int(p2.x > 0));

    // The outline comes from the engine's own computation, so it shows what saving will cut,
    // and warns as saving does when the region runs past the photograph's edge.
    std::array<cv::Point2f, 4> corners;
    QPolygonF outline;
    pastEdge = false;
    if (p1.x > 0 && p2.x > 0 && ITM::RegionCorners(p1, p2, corners)) {
        for (const cv::Point2f& corner : corners)
            outline << QPointF(corner.x, corner.y);
        const QSize photograph = view->photographSize();
        pastEdge = ITM::RegionPastEdge(corners, cv::Size(photograph.width(), photograph.height()));
    }
    view->setRegionOutline(outline, pastEdge);

    const References now{p1, p2};
    const bool changed = !shown || !sameReferences(*shown, now);
    shown = now;
    if (!editing && changed)
        document->follow(currentState());
    updateGuidance();
}

bool ImageViewerITM::sameReferences(const References& a, const References& b)
{
    return a.left.x == b.left.x && a.left.y == b.left.y && a.right.x == b.right.x &&
           a.right.y == b.right.y;
}

void ImageViewerITM::slotScaleFactorChanged(double factor)
{
    const QScopedValueRollback<bool> reporting(reportingFactor, true);
    emit scaleFactorChanged(factor);
}

void ImageViewerITM::setScaleFactor(int factor)
{
    // The zoom box answers each report of the view with its own value, cut to a whole percentage
    // and to its range: that echo would pull the view off the factor it has just reached.
    if (reportingFactor)
        return;
    view->setFactor(static_cast<float>(factor) / 100.0f);
}

void ImageViewerITM::recordEdit(const std::optional<References>& before)
{
    if (!before || !shown || sameReferences(*before, *shown))
        return;
    document->recordDone(currentState(), tr("Edit References"));
}

void ImageViewerITM::restore(const References& points)
{
    const QScopedValueRollback<bool> own(editing, true);
    emit restoreReferences(points.left, points.right);
}

void ImageViewerITM::undo()
{
    if (editable)
        document->history().undo();
}

void ImageViewerITM::redo()
{
    if (editable)
        document->history().redo();
}

bool ImageViewerITM::canUndo() const
{
    return editable && document->history().canUndo();
}

bool ImageViewerITM::canRedo() const
{
    return editable && document->history().canRedo();
}

void ImageViewerITM::deleteLastPoint()
{
    if (!editable || !shown)
        return;
    References after = *shown;
    if (after.right.x > 0)
        after.right = CvPoint{-1, -1};
    else if (after.left.x > 0)
        after.left = CvPoint{-1, -1};
    else
        return;
    CaptureDocument::State state;
    state.points.references = {documentPoint(after.left), documentPoint(after.right)};
    document->apply(state, tr("Delete Reference"));
}

QString ImageViewerITM::guidanceText() const
{
    return view ? view->guidance() : QString();
}

void ImageViewerITM::updateGuidance()
{
    if (!view)
        return;
    QString text;
    if (view->getPointsPainter()) {
        if (!shown || shown->left.x <= 0)
            text = tr("Click the left reference");
        else if (shown->right.x <= 0)
            text = tr("Click the right reference");
        else if (pastEdge)
            text = tr("The region runs past the photograph's edge: what lies outside it is saved "
                      "black");
        else
            text = tr("Both references set: the outlined region will be cut");
    }
    view->setGuidance(text);
}

// The zoom commands only ask: the main window's zoom box comes back through setScaleFactor.
void ImageViewerITM::zoomIn()
{
    if (const std::optional<float> factor = view->zoomedInFactor())
        emit scaleFactorChanged(*factor);
}

void ImageViewerITM::zoomOut()
{
    if (const std::optional<float> factor = view->zoomedOutFactor())
        emit scaleFactorChanged(*factor);
}

void ImageViewerITM::slotInsertPoints(int x, int y)
{
    const std::optional<References> before = shown;
    {
        const QScopedValueRollback<bool> own(editing, true);
        emit insertPointAt(x, y);
    }
    recordEdit(before);
}

void ImageViewerITM::slotDeletePoints(int x, int y)
{
    const std::optional<References> before = shown;
    {
        const QScopedValueRollback<bool> own(editing, true);
        emit deletePointAt(x, y);
    }
    recordEdit(before);
}

void ImageViewerITM::slotNotEnoughReferences()
{
    CaptureInfoPanel::tellNotEnoughReferences(dialogParent());
}

void ImageViewerITM::slotNotEnoughPoints()
{
    CaptureInfoPanel::tellNotEnoughPoints(dialogParent());
}

void ImageViewerITM::slotClickedDeleteCap()
{
    if (CaptureInfoPanel::confirmDeleteCaptures(dialogParent()))
        emit clickedDeleteCaptures();
}

void ImageViewerITM::showBatchFinished(const QStringList& notTaken)
{
    CaptureInfoPanel::tellBatchFinished(dialogParent(), notTaken);
}

void ImageViewerITM::showBatchPosition(const QString& text)
{
    panel->showBatchPosition(text);
}

void ImageViewerITM::setEditable(bool on)
{
    row->setEnabled(on);
    // The history reaches the engine too, which a running search is using.
    editable = on;
    emit undoStateChanged();
}

SubQGraphicsView* ImageViewerITM::photographView() const
{
    return view;
}

void ImageViewerITM::setSide(SightingFile::Side side)
{
    panel->sightingForm->setSide(side);
}

void ImageViewerITM::showSavedSighting(SightingFile::Sighting saved)
{
    panel->sightingForm->showSaved(saved);
}

void ImageViewerITM::chooseSighting(QString sample)
{
    emit sightingChosen(sample, panel->sightingForm->sighting());
}
