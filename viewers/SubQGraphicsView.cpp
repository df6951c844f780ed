#include "viewers/SubQGraphicsView.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <QBrush>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include "storage/PhotoReader.h"
#include "viewers/DisplayImageCache.h"
#include "viewers/FingerPrintPainter.h"
#include "viewers/PointsPainter.h"
#include "viewers/SubQGraphicsScene.h"
#include "viewers/ViewerText.h"

namespace {

// Whole percentages, so that a level comes back unchanged through the main window's zoom box.
constexpr std::array<float, 17> zoomLevels = {0.05f, 0.1f,  0.15f, 0.2f, 0.25f, 0.33f,
                                              0.5f,  0.67f, 0.75f, 1.0f, 1.25f, 1.5f,
                                              2.0f,  3.0f,  4.0f,  6.0f, 8.0f};
// A factor typed into the zoom box close to a level counts as that level.
constexpr float levelTolerance = 1e-4f;

} // namespace

SubQGraphicsView::SubQGraphicsView(QWidget* parent) : QGraphicsView(parent)
{
    // Clicks before the first image go nowhere: this scene's signals stay unconnected.
    scene = new SubQGraphicsScene(this);
    setScene(scene);

    setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
    setDragMode(QGraphicsView::RubberBandDrag);
    // A completed click repaints the whole viewport, which is what shows a point the bridge
    // has just inserted or deleted.
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate);

    QPixmap tile(64, 64);
    tile.fill(Qt::lightGray);
    setBackgroundBrush(QBrush(tile));
}

SubQGraphicsView::~SubQGraphicsView()
{
    // Each painter removes itself from the scene as it goes.
    delete pointsPainter;
    delete fingerPrintPainter;
    delete scene;
}

void SubQGraphicsView::loadImage(QFile* file, int kind)
{
    painterKind = kind;
    if (!file || !file->exists())
        return;

    // The old painter dies with the old scene's items.
    photoItem = nullptr;
    scene->clear();
    fingerPrintPainter = nullptr;
    pointsPainter = nullptr;
    delete scene;

    scene = new SubQGraphicsScene(this);
    setScene(scene);
    connect(scene, &SubQGraphicsScene::mouseLeftClicked, this,
            &SubQGraphicsView::slotMouseLeftClicked, Qt::UniqueConnection);
    connect(scene, &SubQGraphicsScene::mouseRightClicked, this,
            &SubQGraphicsView::slotMouseRightClicked, Qt::UniqueConnection);

    resetTransform();

    // A large photograph is shown from a reduced copy, stretched back to its full size, so that
    // scene coordinates (and every click and point) stay the photograph's own pixels.
    photoPath = viewertext::toBytes(file->fileName());
    photoReduceAbove = viewPixels();
    const DisplayImageCache::Image shown =
        DisplayImageCache::instance().get(photoPath, photoReduceAbove);
    photoItem = scene->addPixmap(QPixmap::fromImage(shown.image));
    if (!shown.image.isNull() && shown.image.width() < shown.fullSize.width()) {
        photoItem->setTransformationMode(Qt::SmoothTransformation);
        photoItem->setTransform(QTransform::fromScale(
            static_cast<double>(shown.fullSize.width()) / shown.image.width(),
            static_cast<double>(shown.fullSize.height()) / shown.image.height()));
        scene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(shown.fullSize)));
    }
    scene->update();

    // Added after the image so that it is drawn on top of it.
    if (kind == FingerPrintOverlay) {
        fingerPrintPainter = new FingerPrintPainter(scene->sceneRect());
        scene->addItem(fingerPrintPainter);
    } else if (kind == PointsOverlay) {
        pointsPainter = new PointsPainter(scene->sceneRect());
        scene->addItem(pointsPainter);
    }

    factor = 1.0f;
    fitted = false;
    emit scaleFactor(1.0);
}

qint64 SubQGraphicsView::viewPixels() const
{
    // Twice the viewport each way, so that the first steps of zoom stay sharp; never under a
    // small screen's worth, as the viewport may not be laid out yet.
    const QSize area = maximumViewportSize();
    const qint64 pixels = 4ll * std::max(area.width(), 800) * std::max(area.height(), 600);
    return std::min<qint64>(pixels, PhotoReader::DisplayPixels);
}

void SubQGraphicsView::prefetch(std::vector<std::string> photographs) const
{
    DisplayImageCache::instance().prefetch(std::move(photographs), viewPixels());
}

void SubQGraphicsView::sharpenFor(float f)
{
    if (!photoItem || photoReduceAbove >= PhotoReader::DisplayPixels)
        return;
    const QSizeF full = scene->sceneRect().size();
    const QSize held = photoItem->pixmap().size();
    if (held.isEmpty() || f * full.width() <= held.width() * 1.25)
        return;
    // Zoomed in past the copy: the finest copy a view holds (the whole photograph up to its
    // bound), once.
    photoReduceAbove = PhotoReader::DisplayPixels;
    const DisplayImageCache::Image finer =
        DisplayImageCache::instance().get(photoPath, photoReduceAbove);
    if (finer.image.isNull() || finer.image.width() <= held.width())
        return;
    photoItem->setPixmap(QPixmap::fromImage(finer.image));
    photoItem->setTransformationMode(Qt::SmoothTransformation);
    photoItem->setTransform(QTransform::fromScale(full.width() / finer.image.width(),
                                                  full.height() / finer.image.height()));
}

void SubQGraphicsView::clearImage()
{
    photoItem = nullptr;
    photoPath.clear();
    scene->clear();
    fingerPrintPainter = nullptr;
    pointsPainter = nullptr;
    scene->setSceneRect(QRectF());
    fitted = false;
    emit imageCleared();
}

void SubQGraphicsView::setFactor(float f)
{
    if (f == factor)
        return;
    // A factor of zero would make the transform singular and every later ratio divide by zero.
    if (!std::isfinite(f) || f <= 0.0f)
        return;
    applyFactor(f);
    fitted = false;
}

void SubQGraphicsView::applyFactor(float f)
{
    // The view never holds more than a scale, so setting it whole keeps it free of the drift
    // that multiplying ratios step after step would leave.
    sharpenFor(f);
    setTransform(QTransform::fromScale(f, f));
    factor = f;
}

std::optional<float> SubQGraphicsView::zoomedInFactor() const
{
    for (const float level : zoomLevels) {
        if (level > factor * (1.0f + levelTolerance))
            return level;
    }
    return std::nullopt;
}

std::optional<float> SubQGraphicsView::zoomedOutFactor() const
{
    for (auto level = zoomLevels.rbegin(); level != zoomLevels.rend(); ++level) {
        if (*level < factor * (1.0f - levelTolerance))
            return *level;
    }
    return std::nullopt;
}

float SubQGraphicsView::fittingFactor() const
{
    const QRectF rect = scene->sceneRect();
    if (rect.width() <= 0 || rect.height() <= 0)
        return 0.0f;
    // A pixel to spare on each side: a photograph filling the viewport exactly would still
    // bring up scroll bars, which would then shrink the viewport.
    const QSize area = maximumViewportSize();
    const double f =
        std::min((area.width() - 2) / rect.width(), (area.height() - 2) / rect.height());
    return static_cast<float>(std::clamp<double>(f, MinFactor, MaxFactor));
}

void SubQGraphicsView::fitToWindow()
{
    const float f = fittingFactor();
    if (f <= 0.0f)
        return;
    applyFactor(f);
    centerOn(scene->sceneRect().center());
    fitted = true;
    emit scaleFactor(factor);
}

void SubQGraphicsView::resizeEvent(QResizeEvent* event)
{
    QGraphicsView::resizeEvent(event);
    if (!fitted)
        return;
    if (fittingFactor() != factor) {
        fitToWindow();
    } else if (scene) {
        centerOn(scene->sceneRect().center());
    }
}

float SubQGraphicsView::getFactor()
{
    return factor;
}

void SubQGraphicsView::setHighQualityAntialiasing(bool highQualityAntialiasing)
{
    setRenderHint(QPainter::Antialiasing, highQualityAntialiasing);
}

void SubQGraphicsView::setFpPoints(const FingerPrint* fp)
{
    if (fingerPrintPainter)
        fingerPrintPainter->setFingerPrint(fp);
    // Undo and redo change points without a click, whose repaint would show them.
    viewport()->update();
}

void SubQGraphicsView::setPoints(CvPoint p1, CvPoint p2)
{
    if (pointsPainter)
        pointsPainter->setPoints(p1.x, p1.y, p2.x, p2.y);
    viewport()->update();
}

void SubQGraphicsView::setRegionOutline(const QPolygonF& outline, bool pastEdge)
{
    if (pointsPainter)
        pointsPainter->setRegionOutline(outline, pastEdge);
    viewport()->update();
}

QSize SubQGraphicsView::photographSize() const
{
    return scene->sceneRect().size().toSize();
}

void SubQGraphicsView::setGuidance(const QString& text)
{
    if (!guidanceLabel) {
        guidanceLabel = new QLabel(this);
        guidanceLabel->setObjectName(QStringLiteral("guidance"));
        guidanceLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        guidanceLabel->setStyleSheet(QStringLiteral(
            "QLabel { background: rgba(0, 0, 0, 170); color: white; padding: 3px 6px; "
            "border-radius: 3px; }"));
        guidanceLabel->move(frameWidth() + 6, frameWidth() + 6);
    }
    guidanceLabel->setText(text);
    guidanceLabel->adjustSize();
    guidanceLabel->setVisible(!text.isEmpty());
    guidanceLabel->raise();
}

QString SubQGraphicsView::guidance() const
{
    return guidanceLabel ? guidanceLabel->text() : QString();
}

bool SubQGraphicsView::insideImage(int x, int y) const
{
    const QRectF rect = scene->sceneRect();
    return x > 0 && x <= rect.width() && y > 0 && y <= rect.height();
}

void SubQGraphicsView::slotMouseLeftClicked(int x, int y)
{
    if (insideImage(x, y))
        emit mouseLeftClicked(x, y);
}

void SubQGraphicsView::slotMouseRightClicked(int x, int y)
{
    if (insideImage(x, y))
        emit mouseRightClicked(x, y);
}

void SubQGraphicsView::wheelEvent(QWheelEvent* event)
{
    const QPoint angle = event->angleDelta();
    const int delta = angle.y() != 0 ? angle.y() : angle.x();
    float next = factor;
    if (delta > 0 && factor < MaxFactor)
        next = static_cast<float>(std::min<double>(factor * WheelStep, MaxFactor));
    else if (delta < 0 && factor > MinFactor)
        next = static_cast<float>(std::max<double>(factor / WheelStep, MinFactor));
    if (next != factor) {
        // The image point under the cursor stays under it: the scale is changed without an
        // anchor (the view's own anchor needs a mouse move to know where the cursor is), then
        // the view is scrolled back by however far that point has drifted.
        const QPointF at = event->position();
        const QPointF imagePoint = viewportTransform().inverted().map(at);
        const ViewportAnchor anchor = transformationAnchor();
        setTransformationAnchor(QGraphicsView::NoAnchor);
        applyFactor(next);
        setTransformationAnchor(anchor);
        const QPointF drift = viewportTransform().map(imagePoint) - at;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(drift.x()));
        verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(drift.y()));
        fitted = false;
    }
    // The wheel only zooms, with or without Ctrl; it never scrolls.
    event->accept();
    emit scaleFactor(factor);
}

void SubQGraphicsView::drawBackground(QPainter* painter, const QRectF&)
{
    // Laid in viewport coordinates, so it neither scales nor scrolls with the photograph.
    painter->save();
    painter->resetTransform();
    painter->drawTiledPixmap(QRect(0, 0, viewport()->width(), viewport()->height()),
                             backgroundBrush().texture(), QPoint(0, 0));
    painter->restore();
}
