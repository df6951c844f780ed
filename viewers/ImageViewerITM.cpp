#include "viewers/ImageViewerITM.h"

#include <array>

#include <QFile>
#include <QGroupBox>
#include <QPolygonF>
#include <QPushButton>
#include <QScopedValueRollback>

#include "template/ITM.h"
#include "viewers/AnnotationHistory.h"
#include "viewers/CaptureInfoPanel.h"
#include "viewers/ContainerRow.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/ViewerText.h"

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

    history = new AnnotationHistory(this);
    connect(history, &AnnotationHistory::changed, this, &ImageViewerITM::undoStateChanged);
    connect(view, &SubQGraphicsView::imageCleared, this, &ImageViewerITM::forgetSample);
}

ImageViewerITM::~ImageViewerITM() = default;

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
        view->fitToWindow();
    }
    panel->showImage(fileName);
}

void ImageViewerITM::forgetSample()
{
    shown.reset();
    pastEdge = false;
    history->clear();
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
    if (!editing && (!shown || !sameReferences(*shown, now)))
        history->clear();
    shown = now;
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
    history->recordDone([this, was = *before] { restore(was); },
                        [this, now = *shown] { restore(now); });
}

void ImageViewerITM::restore(const References& points)
{
    const QScopedValueRollback<bool> own(editing, true);
    emit restoreReferences(points.left, points.right);
}

void ImageViewerITM::undo()
{
    if (editable)
        history->undo();
}

void ImageViewerITM::redo()
{
    if (editable)
        history->redo();
}

bool ImageViewerITM::canUndo() const
{
    return editable && history->canUndo();
}

bool ImageViewerITM::canRedo() const
{
    return editable && history->canRedo();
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
    history->recordAndDo([this, was = *shown] { restore(was); }, [this, after] { restore(after); });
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
