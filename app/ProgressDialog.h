#pragma once

#include <cstdint>

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QProgressBar;

// The progress of a batch search. The dialog itself is never shown: only its bar, laid over the
// parent widget, which goes with the dialog.
class ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    // total: the number of captures the batch search compares.
    ProgressDialog(QWidget* parent, std::int32_t total);
    ~ProgressDialog() override;

    QProgressBar* progressBar() const;

    // Where a bar of size barSize goes, in its parent's coordinates, for a screen whose
    // available area is available: a little above and left of the centre.
    static QPoint barPosition(const QRect& available, const QSize& barSize);

public slots:
    // num captures of total are done.
    void setImageNuber(int num);

private:
    std::int32_t total;
    // Guarded: the parent widget may take the bar down before the dialog goes.
    QPointer<QProgressBar> bar;
};
