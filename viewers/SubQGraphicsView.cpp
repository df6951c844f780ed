#include "viewers/SubQGraphicsView.h"

#include <cmath>

#include <QBrush>
#include <QFile>
#include <QGraphicsPixmapItem>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>

#include "storage/PhotoReader.h"
#include "viewers/FingerPrintPainter.h"
#include "viewers/PointsPainter.h"
#include "viewers/SubQGraphicsScene.h"

namespace {

constexpr float zoomStep = 0.25f;
constexpr float zoomMin = 0.25f;
constexpr float zoomMax = 3.0f;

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

    // A very large photograph is shown from a reduced copy, stretched back to its full size, so
    // that scene coordinates (and every click and point) stay the photograph's own pixels.
    QSize fullSize;
    const QImage shown = PhotoReader::readForDisplay(file->fileName(), &fullSize);
    QGraphicsPixmapItem* photo = scene->addPixmap(QPixmap::fromImage(shown));
    if (!shown.isNull() && shown.width() < fullSize.width()) {
        photo->setTransformationMode(Qt::SmoothTransformation);
        photo->setTransform(
            QTransform::fromScale(static_cast<double>(fullSize.width()) / shown.width(),
                                  static_cast<double>(fullSize.height()) / shown.height()));
        scene->setSceneRect(QRectF(QPointF(0, 0), QSizeF(fullSize)));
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
    emit scaleFactor(1.0);
}

void SubQGraphicsView::clearImage()
{
    scene->clear();
    fingerPrintPainter = nullptr;
    pointsPainter = nullptr;
    scene->setSceneRect(QRectF());
}

void SubQGraphicsView::setFactor(float f)
{
    if (f == factor)
        return;
    // A factor of zero would make the transform singular and every later ratio divide by zero.
    if (!std::isfinite(f) || f <= 0.0f)
        return;
    const float ratio = f / factor;
    scale(ratio, ratio);
    factor = f;
}

std::optional<float> SubQGraphicsView::zoomedInFactor() const
{
    if (factor <= zoomMax - zoomStep)
        return factor + zoomStep;
    return std::nullopt;
}

std::optional<float> SubQGraphicsView::zoomedOutFactor() const
{
    if (factor >= zoomMin + zoomStep)
        return factor - zoomStep;
    return std::nullopt;
}

float SubQGraphicsView::getFactor()
{
    return factor;
}

void SubQGraphicsView::setHighQualityAntialiasing(bool highQualityAntialiasing)
{
    setRenderHint(QPainter::Antialiasing, highQualityAntialiasing);
}

void SubQGraphicsView::setFpPoints(FingerPrint* fp)
{
    if (fingerPrintPainter)
        fingerPrintPainter->setFingerPrint(fp);
}

void SubQGraphicsView::setPoints(CvPoint p1, CvPoint p2)
{
    if (pointsPainter)
        pointsPainter->setPoints(p1.x, p1.y, p2.x, p2.y);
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
    if (delta > 0 && factor < zoomMax) {
        const float ratio = static_cast<float>((factor + zoomStep) / factor);
        scale(ratio, ratio);
        factor += zoomStep;
    } else if (delta < 0 && factor > zoomMin) {
        const float ratio = static_cast<float>((factor - zoomStep) / factor);
        scale(ratio, ratio);
        factor -= zoomStep;
    }
    // The wheel only zooms; it never scrolls.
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
