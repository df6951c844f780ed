#pragma once

#include <cstdint>

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class SearchProgress;

// The progress of a search. The dialog itself is never shown: its bar, and below it a line that
// says which capture is being searched and how much of the repository it has been compared
// with, with a Cancel button, are laid over the parent widget and go with the dialog. The window
// stays usable under them.
class ProgressDialog : public QDialog
{
    Q_OBJECT

public:
    // total: the number of captures the batch search compares.
    ProgressDialog(QWidget* parent, std::int32_t total);
    ~ProgressDialog() override;

    QProgressBar* progressBar() const;
    QLabel* statusLabel() const;
    QPushButton* cancelButton() const;

    // Where a bar of size barSize goes, in its parent's coordinates, for a screen whose
    // available area is available: a little above and left of the centre.
    static QPoint barPosition(const QRect& available, const QSize& barSize);

    void setTotal(std::int32_t captures);
    // For work that counts nothing and cannot be cancelled: a busy bar, text below it, no Cancel.
    void showBusy(const QString& text);
    // Reads progress a few times a second while the search runs; progress must outlive the
    // dialog.
    void follow(const SearchProgress* progress);
    // "Capture 3 of 40: 45 % of the repository".
    static QString statusText(int capture, int captures, std::int64_t samplesDone,
                              std::int64_t samples);

signals:
    // Cancel was clicked (once): the search should stop.
    void cancelRequested();

public slots:
    // num captures of total are done.
    void setImageNuber(int num);

private slots:
    void refresh();

private:
    void cancel();

    std::int32_t total;
    // Guarded: the parent widget may take the bar and the panel down before the dialog goes.
    QPointer<QProgressBar> bar;
    QPointer<QFrame> panel;
    QLabel* status = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTimer* timer = nullptr;
    const SearchProgress* followed = nullptr;
};
