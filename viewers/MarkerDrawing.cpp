#include "viewers/MarkerDrawing.h"

#include <utility>

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>
#include <QPolygonF>
#include <QStyleOptionGraphicsItem>

namespace markerdrawing {

namespace {

// Cosmetic pens keep their width on screen whatever the zoom.
QPen cosmeticPen(const QColor& colour, double width, Qt::PenStyle style = Qt::SolidLine)
{
    QPen pen(colour, width, style);
    pen.setCosmetic(true);
    return pen;
}

// A coloured ring over a wider ring of the contrasting colour.
void drawRing(QPainter* painter, QPointF at, double radius, const QColor& colour,
              const QColor& halo)
{
    painter->setBrush(Qt::NoBrush);
    painter->setPen(cosmeticPen(halo, 4.0));
    painter->drawEllipse(at, radius, radius);
    painter->setPen(cosmeticPen(colour, 2.0));
    painter->drawEllipse(at, radius, radius);
}

// Drawn in screen pixels, on a dark plate, starting right of the ring so that neither the point
// nor its ring is covered.
void drawLabel(QPainter* painter, QPointF at, double radius, const QString& text)
{
    const QPointF onScreen = painter->worldTransform().map(at);
    painter->save();
    painter->resetTransform();
    const QFontMetricsF metrics(painter->font());
    const QPointF baseline(onScreen.x() + radius + LabelGap + 2.0,
                           onScreen.y() + (metrics.ascent() - metrics.descent()) / 2.0);
    const QRectF plate(baseline.x() - 2.0, baseline.y() - metrics.ascent() - 1.0,
                       metrics.horizontalAdvance(text) + 4.0, metrics.height() + 2.0);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 170));
    painter->drawRoundedRect(plate, 3.0, 3.0);
    painter->setPen(Qt::white);
    painter->drawText(baseline, text);
    painter->restore();
}

} // namespace

double pixelInScene(const QPainter* painter)
{
    const double lod =
        QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
    return lod > 0.0 ? 1.0 / lod : 1.0;
}

void drawReference(QPainter* painter, QPointF at, const QString& label)
{
    const double unit = pixelInScene(painter);
    drawRing(painter, at, ReferenceRadius * unit, ReferenceColour, Qt::black);
    const double arm = 3.0 * unit;
    for (const auto& [colour, width] : {std::pair<QColor, double>{Qt::black, 3.0},
                                        std::pair<QColor, double>{ReferenceColour, 1.0}}) {
        painter->setPen(cosmeticPen(colour, width));
        painter->drawLine(at - QPointF(arm, 0), at + QPointF(arm, 0));
        painter->drawLine(at - QPointF(0, arm), at + QPointF(0, arm));
    }
    drawLabel(painter, at, ReferenceRadius, label);
}

void drawSpot(QPainter* painter, QPointF at)
{
    drawRing(painter, at, SpotRadius * pixelInScene(painter), SpotColour, Qt::white);
}

void drawOutline(QPainter* painter, const QPolygonF& outline, const QColor& colour)
{
    painter->setBrush(Qt::NoBrush);
    painter->setPen(cosmeticPen(Qt::black, 3.0));
    painter->drawPolygon(outline);
    painter->setPen(cosmeticPen(colour, 1.5, Qt::DashLine));
    painter->drawPolygon(outline);
}

void drawFlank(QPainter* painter, const QPolygonF& corners)
{
    if (corners.size() >= 2)
        drawOutline(painter, corners, FlankColour);
    const double half = CornerSize / 2.0 * pixelInScene(painter);
    painter->setBrush(FlankColour);
    painter->setPen(cosmeticPen(Qt::black, 1.0));
    for (const QPointF& at : corners)
        painter->drawRect(QRectF(at.x() - half, at.y() - half, 2.0 * half, 2.0 * half));
}

void drawProposal(QPainter* painter, QPointF at)
{
    const double radius = ProposalRadius * pixelInScene(painter);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(cosmeticPen(QColor(0, 0, 0, 200), 4.0));
    painter->drawEllipse(at, radius, radius);
    painter->setPen(cosmeticPen(ProposalColour, 2.0, Qt::DashLine));
    painter->drawEllipse(at, radius, radius);
}

} // namespace markerdrawing
