#include "viewers/FingerPrintPainter.h"

#include <QColor>
#include <QPainter>
#include <QPoint>
#include <QRect>

#include "spot/FingerPrint.h"

namespace {

// A labelled reference: the label's baseline and the 11 x 11 circle both start 5 px up and left
// of the point.
void drawReference(QPainter* painter, const Point2D& p, const QString& label)
{
    const int a = static_cast<int>(p.x - 5.0);
    const int b = static_cast<int>(p.y - 5.0);
    painter->drawText(QPoint(a, b), label);
    painter->drawEllipse(QRect(QPoint(a, b), QPoint(a + 10, b + 10)));
}

} // namespace

FingerPrintPainter::FingerPrintPainter(const QRectF& bounds) : bounds(bounds) {}

FingerPrintPainter::~FingerPrintPainter() = default;

void FingerPrintPainter::setFingerPrint(FingerPrint* newFp)
{
    fp = newFp;
}

QRectF FingerPrintPainter::boundingRect() const
{
    return bounds;
}

void FingerPrintPainter::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!fp)
        return;
    painter->setPen(QColor(QStringLiteral("#FF0000")));
    if (!fp->isRef1Unset())
        drawReference(painter, fp->ref1, QStringLiteral("Left ref"));
    if (!fp->isRef2Unset())
        drawReference(painter, fp->ref2, QStringLiteral("Right ref"));
    if (!fp->isRef3Unset())
        drawReference(painter, fp->ref3, QStringLiteral("Bottom ref"));

    painter->setPen(QColor(QStringLiteral("#FF0000")));
    for (int i = 0; i < fp->npoints; ++i) {
        const Point2D p = fp->getFpp(i);
        const int a = static_cast<int>(p.x - 3.0);
        const int b = static_cast<int>(p.y - 3.0);
        painter->drawEllipse(QRect(QPoint(a, b), QPoint(a + 6, b + 6)));
    }
}
