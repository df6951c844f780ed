#pragma once

#include <vector>

#include <QDialog>
#include <QString>

#include "project/ProjectEngine.h"

class QLabel;
class QPushButton;
class QTreeWidget;

// The samples waiting in the project's trash, where each was removed from, and Restore, which
// asks for the chosen one to be put back; the dialog changes nothing itself.
class TrashDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TrashDialog(QWidget* parent = nullptr);

    void setTrash(const std::vector<ProjectEngine::TrashedSample>& trash);
    void setRestoreEnabled(bool on);

    QTreeWidget* samplesTree() const { return samples; }
    QPushButton* restoreButton() const { return restore; }

signals:
    void restoreRequested(QString individual, QString sample);

private:
    void updateRestore();

    QTreeWidget* samples = nullptr;
    QLabel* heading = nullptr;
    QPushButton* restore = nullptr;
    bool restoring = true;
};
