#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;
class QPolygonF;

// How the annotation overlays draw their points: rings and labels of a fixed size on screen at
// any zoom, outlined so that they stay visible on light and dark fur alike, with labels beside
// the point so that they never hide it.
namespace markerdrawing {

// Radii on screen, in pixels.
constexpr double ReferenceRadius = 9.0;
constexpr double SpotRadius = 5.0;
// The gap between a ring and its label, in screen pixels.
constexpr double LabelGap = 4.0;

const QColor ReferenceColour(0xFF, 0xD4, 0x00);
const QColor SpotColour(0xFF, 0x00, 0x00);
const QColor OutlineColour(0x00, 0xC8, 0xFF);
// The outline of a region that runs past the photograph's edge.
const QColor OutlineWarningColour(0xFF, 0x50, 0x00);

// Scene units per screen pixel under the painter's current transform.
double pixelInScene(const QPainter* painter);
// A reference point: a ring with a cross at the point, and its label to the right.
void drawReference(QPainter* painter, QPointF at, const QString& label);
void drawSpot(QPainter* painter, QPointF at);
// A spot the program proposes: a dashed ring, larger than an accepted spot's.
constexpr double ProposalRadius = 7.0;
const QColor ProposalColour(0x00, 0xFF, 0x7F);
void drawProposal(QPainter* painter, QPointF at);
// A closed dashed outline, for the region the template method will cut.
void drawOutline(QPainter* painter, const QPolygonF& outline, const QColor& colour = OutlineColour);
// The flank the user outlines for the proposals: its corners as small squares (so that the
// first one or two show before there is an outline), joined by a closed dashed outline.
constexpr double CornerSize = 7.0;
const QColor FlankColour(0xFF, 0x40, 0xC0);
void drawFlank(QPainter* painter, const QPolygonF& corners);

} // namespace markerdrawing
