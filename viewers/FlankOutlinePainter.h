#pragma once

#include <QGraphicsItem>
#include <QPolygonF>
#include <QRectF>

// The flank's outline as the user clicks its corners, drawn over the photograph below the
// proposals and the sample's points.
class FlankOutlinePainter : public QGraphicsItem
{
public:
    explicit FlankOutlinePainter(const QRectF& bounds);

    void setCorners(QPolygonF points);

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF bounds;
    QPolygonF corners;
};
