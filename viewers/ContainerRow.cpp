#include "viewers/ContainerRow.h"

#include <QHBoxLayout>
#include <QWidget>

ContainerRow::ContainerRow(QWidget* container) : layout(new QHBoxLayout(container))
{
    layout->setObjectName(QStringLiteral("horizontalLayout"));
    layout->setContentsMargins(0, 0, 0, 0);
}

ContainerRow::~ContainerRow()
{
    for (const QPointer<QWidget>& widget : widgets)
        delete widget;
    delete layout;
}

void ContainerRow::add(QWidget* widget)
{
    widgets.emplace_back(widget);
    layout->addWidget(widget);
}

void ContainerRow::setEnabled(bool on)
{
    for (const QPointer<QWidget>& widget : widgets) {
        if (widget)
            widget->setEnabled(on);
    }
}
