#pragma once

#include <vector>

#include <QPointer>

class QHBoxLayout;
class QWidget;

// The row an annotation window or a results panel lays into the main window's container. The
// container outlives the window, so the row takes the window's widgets and itself down when it
// goes, which frees the container for the next window's row; what the container has already
// taken down with it is left alone.
class ContainerRow
{
public:
    explicit ContainerRow(QWidget* container);
    ~ContainerRow();
    ContainerRow(const ContainerRow&) = delete;
    ContainerRow& operator=(const ContainerRow&) = delete;

    // Lays widget at the end of the row.
    void add(QWidget* widget);
    // Enables or disables every widget of the row; they keep drawing either way.
    void setEnabled(bool on);

private:
    QPointer<QHBoxLayout> layout;
    std::vector<QPointer<QWidget>> widgets;
};
