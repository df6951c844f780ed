#pragma once

#include <optional>

#include <QGraphicsItem>
#include <QRectF>

#include "spot/FingerPrint.h"

// Overlay of a spot-pattern sample: its labelled reference points and its spots, as they were
// when the sample was handed over. It keeps its own copy: the engine that reported the sample
// may change or free it at its next step, long before the overlay is painted again.
class FingerPrintPainter : public QGraphicsItem
{
public:
    explicit FingerPrintPainter(const QRectF& bounds);
    ~FingerPrintPainter() override;

    // Copies fp; none (null) draws nothing.
    void setFingerPrint(const FingerPrint* fp);
    // The copy drawn, null when there is none.
    const FingerPrint* fingerPrint() const { return fp ? &*fp : nullptr; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF bounds;
    std::optional<FingerPrint> fp;
};
