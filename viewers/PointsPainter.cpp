#include "viewers/PointsPainter.h"

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QRect>

namespace {

void drawReference(QPainter* painter, int x, int y, const QString& label)
{
    if (x < 1 || y < 1)
        return;
    painter->drawText(QPoint(x - 5, y - 5), label);
    painter->drawEllipse(QRect(QPoint(x - 5, y - 5), QPoint(x + 5, y + 5)));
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

QRectF PointsPainter::boundingRect() const
{
    return bounds;
}

void PointsPainter::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setPen(QColor(QStringLiteral("#FF0000")));
    drawReference(painter, x1, y1, QStringLiteral("Left ref"));
    drawReference(painter, x2, y2, QStringLiteral("Right ref"));
}
