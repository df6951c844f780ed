#pragma once

#include <cstdint>
#include <optional>

#include <QGraphicsView>

#include "template/CvPoint.h"

class QFile;
class FingerPrint;
class FingerPrintPainter;
class PointsPainter;
class SubQGraphicsScene;

// Shows one photograph with the annotation overlay of its method, zooms in steps of 0.25 and
// reports clicks on the photograph in image coordinates.
class SubQGraphicsView : public QGraphicsView
{
    Q_OBJECT

public:
    // Overlay kinds of loadImage; any other value shows the photograph alone.
    enum PainterKind
    {
        FingerPrintOverlay = 0,
        PointsOverlay = 1
    };

    explicit SubQGraphicsView(QWidget* parent = nullptr);
    ~SubQGraphicsView() override;

    // A missing file keeps the current image, overlay and zoom.
    void loadImage(QFile* file, int painterKind);
    // Shows nothing: no photograph, no points.
    void clearImage();
    // Absolute zoom factor; an unchanged value does nothing, so the zoom-box round trip through
    // the main window ends without a second scaling.
    void setFactor(float f);
    // The factor the annotation windows' zoom commands ask the main window's zoom box for: one
    // step from the current factor, none beyond 3 or below 0.25. The view itself changes only
    // when the zoom box answers through setFactor.
    std::optional<float> zoomedInFactor() const;
    std::optional<float> zoomedOutFactor() const;

    int getPainterKind() const { return painterKind; }
    SubQGraphicsScene* getScene() const { return scene; }
    FingerPrintPainter* getFingerPrintPainter() const { return fingerPrintPainter; }
    PointsPainter* getPointsPainter() const { return pointsPainter; }

signals:
    void mouseRightClicked(int x, int y);
    void mouseLeftClicked(int x, int y);
    void scaleFactor(double factor);

public slots:
    // Qt 6 has no high-quality hint: this switches plain antialiasing.
    void setHighQualityAntialiasing(bool highQualityAntialiasing);
    void setFpPoints(FingerPrint* fp);
    void setPoints(CvPoint p1, CvPoint p2);
    float getFactor();

private slots:
    void slotMouseLeftClicked(int x, int y);
    void slotMouseRightClicked(int x, int y);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

private:
    bool insideImage(int x, int y) const;

    std::int32_t painterKind = -1;
    float factor = 1.0f;
    SubQGraphicsScene* scene = nullptr;
    FingerPrintPainter* fingerPrintPainter = nullptr;
    PointsPainter* pointsPainter = nullptr;
};
