#include "viewers/FlankOutlinePainter.h"

#include <utility>

#include <QPainter>

#include "viewers/MarkerDrawing.h"

FlankOutlinePainter::FlankOutlinePainter(const QRectF& bounds) : bounds(bounds)
{
    // Under the proposals (2) and the sample's points, which the window raises above both.
    setZValue(1.0);
}

void FlankOutlinePainter::setCorners(QPolygonF points)
{
    corners = std::move(points);
    update();
}

QRectF FlankOutlinePainter::boundingRect() const
{
    return bounds;
}

void FlankOutlinePainter::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    markerdrawing::drawFlank(painter, corners);
    painter->restore();
}
