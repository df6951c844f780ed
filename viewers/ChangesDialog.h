#pragma once

#include <vector>

#include <QDialog>
#include <QString>

#include "project/ProjectEngine.h"

class QLabel;
class QTableWidget;

// The corrections made to the catalogue, oldest first, as a table: when, who, what, from, to;
// those of one individual (what came from it or went to it) or all of them.
class ChangesDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ChangesDialog(QWidget* parent = nullptr);

    // individual empty: every change.
    void setChanges(const std::vector<ProjectEngine::Change>& changes, const QString& individual);

    QTableWidget* table() const { return rows; }

private:
    QLabel* heading = nullptr;
    QTableWidget* rows = nullptr;
};
