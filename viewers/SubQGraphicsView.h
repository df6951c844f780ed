#pragma once

#include <string>
#include <vector>

#include <cstdint>
#include <optional>

#include <QGraphicsView>

#include "template/CvPoint.h"

class QFile;
class QGraphicsPixmapItem;
class QLabel;
class QPolygonF;
class FingerPrint;
class FingerPrintPainter;
class PointsPainter;
class SubQGraphicsScene;

// Shows one photograph with the annotation overlay of its method, zooms between 5 % and 800 %
// (the wheel around the point under the cursor) and reports clicks on the photograph in image
// coordinates.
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

    static constexpr float MinFactor = 0.05f;
    static constexpr float MaxFactor = 8.0f;
    // One wheel notch multiplies or divides the factor by this.
    static constexpr double WheelStep = 1.25;

    explicit SubQGraphicsView(QWidget* parent = nullptr);
    ~SubQGraphicsView() override;

    // A missing file keeps the current image, overlay and zoom. The photograph is decoded no
    // finer than the view shows it (a finer copy comes when the view zooms in past it), through
    // the decoded photographs kept lately.
    void loadImage(QFile* file, int painterKind);
    // Decodes these photographs ahead, at the size this view would show them (the candidates
    // next to the one shown).
    void prefetch(std::vector<std::string> photographs) const;
    // Shows nothing: no photograph, no points.
    void clearImage();
    // Absolute zoom factor; an unchanged value does nothing, so the zoom-box round trip through
    // the main window ends without a second scaling.
    void setFactor(float f);
    // The factor the annotation windows' zoom commands ask the main window's zoom box for: the
    // next of the zoom levels above or below the current factor (whole percentages from 5 % to
    // 800 %), none beyond the range. The view itself changes only when the zoom box answers
    // through setFactor.
    std::optional<float> zoomedInFactor() const;
    std::optional<float> zoomedOutFactor() const;
    // True from fitToWindow until the user zooms or another photograph is loaded; while it
    // holds, every resize fits the photograph again, since the view may get its final size only
    // once it is shown.
    bool isFitted() const { return fitted; }
    // The outline of the region the template method will cut, in image pixels; empty for none.
    // pastEdge draws it in the warning colour. Does nothing when the view has no points painter.
    void setRegionOutline(const QPolygonF& outline, bool pastEdge = false);
    // The photograph's size in its own pixels (the scene's), whatever copy is shown.
    QSize photographSize() const;
    // A line of guidance over the top left corner of the photograph (a label named "guidance",
    // which lets every click through); empty hides it.
    void setGuidance(const QString& text);
    QString guidance() const;

    int getPainterKind() const { return painterKind; }
    SubQGraphicsScene* getScene() const { return scene; }
    FingerPrintPainter* getFingerPrintPainter() const { return fingerPrintPainter; }
    PointsPainter* getPointsPainter() const { return pointsPainter; }

signals:
    void mouseRightClicked(int x, int y);
    void mouseLeftClicked(int x, int y);
    void scaleFactor(double factor);
    // clearImage took the photograph and its overlay away.
    void imageCleared();

public slots:
    // Qt 6 has no high-quality hint: this switches plain antialiasing.
    void setHighQualityAntialiasing(bool highQualityAntialiasing);
    // The overlay draws a copy of fp, taken now; null draws no sample.
    void setFpPoints(const FingerPrint* fp);
    void setPoints(CvPoint p1, CvPoint p2);
    float getFactor();
    // The whole photograph in the viewport, centred, as large as the zoom range allows;
    // emits scaleFactor with the factor chosen. Nothing without a photograph.
    void fitToWindow();

private slots:
    void slotMouseLeftClicked(int x, int y);
    void slotMouseRightClicked(int x, int y);

protected:
    void wheelEvent(QWheelEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool insideImage(int x, int y) const;
    // The factor at which the photograph fills the viewport, within the zoom range; 0 without
    // a photograph.
    float fittingFactor() const;
    void applyFactor(float f);
    // Pixels a copy for this view needs at most when the photograph is fitted into it.
    qint64 viewPixels() const;
    // A finer copy of the photograph when f shows more of it than the copy holds.
    void sharpenFor(float f);

    std::int32_t painterKind = -1;
    float factor = 1.0f;
    bool fitted = false;
    SubQGraphicsScene* scene = nullptr;
    FingerPrintPainter* fingerPrintPainter = nullptr;
    PointsPainter* pointsPainter = nullptr;
    QLabel* guidanceLabel = nullptr;
    // The photograph shown, and the copy's bound on pixels (finer when zoomed in).
    QGraphicsPixmapItem* photoItem = nullptr;
    std::string photoPath;
    qint64 photoReduceAbove = 0;
};
