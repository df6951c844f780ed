#include "viewers/SubQStandardItem.h"

#include <QStandardItemModel>

#include "common/FeatureXml.h"

SubQStandardItem::SubQStandardItem(const QString& text) : QStandardItem(text) {}

void SubQStandardItem::setData(const QVariant& value, int role)
{
    QStandardItem::setData(value, role);
    if (role == Qt::CheckStateRole && value.isValid() && value.toInt() == Qt::Checked && model())
        normalizeChecks(model()->invisibleRootItem());
    // Whatever the normalization did to the rest, the item just ticked stays ticked.
    QStandardItem::setData(value, role);
}

void SubQStandardItem::normalizeChecks(QStandardItem* parent)
{
    int ticked = 0;
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (!child)
            continue;
        if (featurexml::isChecked(child))
            ++ticked;
        normalizeChecks(child);
    }
    if (ticked >= 2) {
        for (int row = 0; row < parent->rowCount(); ++row)
            if (QStandardItem* child = parent->child(row))
                child->setData(Qt::Unchecked, Qt::CheckStateRole);
    } else if (ticked == 0) {
        for (int row = 0; row < parent->rowCount(); ++row) {
            QStandardItem* child = parent->child(row);
            if (child && child->text() == QStringLiteral("Unknown"))
                child->setData(Qt::Checked, Qt::CheckStateRole);
        }
    }
}
