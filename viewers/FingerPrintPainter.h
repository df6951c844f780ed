#pragma once

#include <QGraphicsItem>
#include <QRectF>

class FingerPrint;

// Overlay of a spot-pattern sample: its labelled reference points and its spots, read live from
// the sample at paint time.
class FingerPrintPainter : public QGraphicsItem
{
public:
    explicit FingerPrintPainter(const QRectF& bounds);
    ~FingerPrintPainter() override;

    // The sample is not owned: its owner keeps it alive while it is shown.
    void setFingerPrint(FingerPrint* fp);
    FingerPrint* fingerPrint() const { return fp; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QRectF bounds;
    FingerPrint* fp = nullptr;
};
