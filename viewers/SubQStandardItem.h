#pragma once

#include <QStandardItem>

// Tree item of the feature tree: ticking a value unticks the other values of its feature, and a
// feature left without a ticked value falls back to its "Unknown" value.
class SubQStandardItem : public QStandardItem
{
public:
    explicit SubQStandardItem(const QString& text);

    void setData(const QVariant& value, int role = Qt::UserRole + 1) override;

    // Applies the one-ticked-value rule to every level below parent.
    static void normalizeChecks(QStandardItem* parent);
};
