#include "viewers/FingerPrintPainter.h"

#include <QPainter>
#include <QPointF>

#include "viewers/MarkerDrawing.h"

FingerPrintPainter::FingerPrintPainter(const QRectF& bounds) : bounds(bounds) {}

FingerPrintPainter::~FingerPrintPainter() = default;

void FingerPrintPainter::setFingerPrint(const FingerPrint* newFp)
{
    if (newFp)
        fp = *newFp;
    else
        fp.reset();
}

QRectF FingerPrintPainter::boundingRect() const
{
    return bounds;
}

void FingerPrintPainter::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!fp)
        return;
    painter->save();
    // Spots first, so that a reference marked on top of a spot stays readable.
    for (int i = 0; i < fp->npoints; ++i) {
        const Point2D p = fp->getFpp(i);
        markerdrawing::drawSpot(painter, QPointF(p.x, p.y));
    }
    if (!fp->isRef1Unset())
        markerdrawing::drawReference(painter, QPointF(fp->ref1.x, fp->ref1.y),
                                     QStringLiteral("Left ref"));
    if (!fp->isRef2Unset())
        markerdrawing::drawReference(painter, QPointF(fp->ref2.x, fp->ref2.y),
                                     QStringLiteral("Right ref"));
    if (!fp->isRef3Unset())
        markerdrawing::drawReference(painter, QPointF(fp->ref3.x, fp->ref3.y),
                                     QStringLiteral("Bottom ref"));
    painter->restore();
}
