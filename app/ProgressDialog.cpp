#include "app/ProgressDialog.h"

#include <algorithm>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "common/SearchProgress.h"

namespace {

constexpr int RefreshMilliseconds = 100;

} // namespace

ProgressDialog::ProgressDialog(QWidget* parent, std::int32_t totalComparisons)
    : QDialog(parent), total(totalComparisons)
{
    // A sibling of the dialog, so that it shows inside the parent while the dialog stays hidden.
    bar = new QProgressBar(parent);
    bar->setRange(0, 100);
    bar->setValue(50);
    bar->show();
    bar->setMinimumSize(400, 30);
    bar->setMaximumSize(400, 30);

    if (const QScreen* screen = bar->screen())
        bar->move(barPosition(screen->availableGeometry(), bar->geometry().size()));

    panel = new QFrame(parent);
    panel->setObjectName("searchProgressPanel");
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(8, 4, 4, 4);
    status = new QLabel(tr("Starting the search..."), panel);
    cancelButton_ = new QPushButton(tr("Cancel"), panel);
    layout->addWidget(status, 1);
    layout->addWidget(cancelButton_);
    panel->setFixedWidth(400);
    panel->adjustSize();
    panel->move(bar->pos() + QPoint(0, bar->height() + 4));
    panel->show();
    panel->raise();
    connect(cancelButton_, &QPushButton::clicked, this, &ProgressDialog::cancel);

    timer = new QTimer(this);
    timer->setInterval(RefreshMilliseconds);
    connect(timer, &QTimer::timeout, this, &ProgressDialog::refresh);
}

ProgressDialog::~ProgressDialog()
{
    delete bar;
    delete panel;
}

QProgressBar* ProgressDialog::progressBar() const
{
    return bar.data();
}

QLabel* ProgressDialog::statusLabel() const
{
    return panel ? status : nullptr;
}

QPushButton* ProgressDialog::cancelButton() const
{
    return panel ? cancelButton_ : nullptr;
}

QPoint ProgressDialog::barPosition(const QRect& available, const QSize& barSize)
{
    // QRect's right() and bottom() are the inclusive last column and row.
    const int x = (available.left() + available.right()) / 2 - 100 - (barSize.width() - 1) / 2;
    const int y = (available.top() + available.bottom()) / 2 - 75 - (barSize.height() - 1) / 2;
    return QPoint(x, y);
}

void ProgressDialog::setTotal(std::int32_t captures)
{
    total = captures;
}

void ProgressDialog::showBusy(const QString& text)
{
    follow(nullptr);
    if (bar)
        bar->setRange(0, 0);
    if (!panel)
        return;
    status->setText(text);
    cancelButton_->hide();
}

void ProgressDialog::follow(const SearchProgress* progress)
{
    followed = progress;
    if (followed)
        timer->start();
    else
        timer->stop();
}

QString ProgressDialog::statusText(int capture, int captures, std::int64_t samplesDone,
                                   std::int64_t samples)
{
    if (capture <= 0 || captures <= 0)
        return tr("Starting the search...");
    const std::int64_t share =
        samples > 0 ? std::clamp<std::int64_t>(samplesDone * 100 / samples, 0, 100) : 0;
    return tr("Capture %1 of %2: %3 % of the repository")
        .arg(capture)
        .arg(captures)
        .arg(static_cast<int>(share));
}

void ProgressDialog::setImageNuber(int num)
{
    if (!bar)
        return;
    // QProgressBar ignores a value outside its range instead of clamping it.
    const std::int64_t value =
        total != 0 ? static_cast<std::int64_t>(num) * 100 / total : std::int64_t(0);
    bar->setValue(static_cast<int>(std::clamp<std::int64_t>(value, 0, 100)));
}

void ProgressDialog::refresh()
{
    if (!followed || !panel)
        return;
    const SearchProgress::Snapshot s = followed->snapshot();
    if (s.stopping)
        return; // the panel says so already
    status->setText(statusText(s.capture, s.captures, s.samplesDone, s.samples));
    // The bar counts whole captures, as the bridge's own reports do; it never goes back when a
    // report and a reading cross.
    if (bar && s.capture > 0 && s.captures > 0) {
        const int done =
            static_cast<int>(static_cast<std::int64_t>(s.capture - 1) * 100 / s.captures);
        bar->setValue(std::max(bar->value(), std::clamp(done, 0, 100)));
    }
}

void ProgressDialog::cancel()
{
    cancelButton_->setEnabled(false);
    status->setText(tr("Cancelling: the captures already searched keep their results..."));
    emit cancelRequested();
}
