#include "viewers/PointsPainter.h"

#include <QPainter>
#include <QPointF>

#include "viewers/MarkerDrawing.h"

namespace {

void drawReference(QPainter* painter, int x, int y, const QString& label)
{
    if (x < 1 || y < 1)
        return;
    markerdrawing::drawReference(painter, QPointF(x, y), label);
}

} // namespace

PointsPainter::PointsPainter(const QRectF& bounds) : bounds(bounds) {}

PointsPainter::~PointsPainter() = default;

void PointsPainter::setPoints(int newX1, int newY1, int newX2, int newY2)
{
    x1 = newX1;
    y1 = newY1;
    x2 = newX2;
    y2 = newY2;
}

void PointsPainter::setRegionOutline(const QPolygonF& newOutline, bool newPastEdge)
{
    outline = newOutline;
    pastEdge = newPastEdge;
}

QRectF PointsPainter::boundingRect() const
{
    return bounds;
}

void PointsPainter::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->save();
    if (!outline.isEmpty())
        markerdrawing::drawOutline(painter, outline,
                                   pastEdge ? markerdrawing::OutlineWarningColour
                                            : markerdrawing::OutlineColour);
    drawReference(painter, x1, y1, QStringLiteral("Left ref"));
    drawReference(painter, x2, y2, QStringLiteral("Right ref"));
    painter->restore();
}
