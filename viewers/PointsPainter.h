#pragma once

#include <QGraphicsItem>
#include <QPoint>
#include <QPolygonF>
#include <QRectF>

// Overlay of a template-method capture: its two labelled reference points and, once both are
// set, the outline of the region that saving will cut. A coordinate of 0 or less means the
// point is not set.
class PointsPainter : public QGraphicsItem
{
public:
    explicit PointsPainter(const QRectF& bounds);
    ~PointsPainter() override;

    void setPoints(int x1, int y1, int x2, int y2);
    QPoint firstPoint() const { return QPoint(x1, y1); }
    QPoint secondPoint() const { return QPoint(x2, y2); }
    // In image pixels; empty for none. A region past the photograph's edge is outlined in the
    // warning colour.
    void setRegionOutline(const QPolygonF& outline, bool pastEdge = false);
    const QPolygonF& regionOutline() const { return outline; }
    bool regionPastEdge() const { return pastEdge; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF bounds;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
    QPolygonF outline;
    bool pastEdge = false;
};
