#include "app/ProgressDialog.h"

#include <algorithm>

#include <QProgressBar>
#include <QScreen>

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
}

ProgressDialog::~ProgressDialog()
{
    delete bar;
}

QProgressBar* ProgressDialog::progressBar() const
{
    return bar.data();
}

QPoint ProgressDialog::barPosition(const QRect& available, const QSize& barSize)
{
    // QRect's right() and bottom() are the inclusive last column and row.
    const int x = (available.left() + available.right()) / 2 - 100 - (barSize.width() - 1) / 2;
    const int y = (available.top() + available.bottom()) / 2 - 75 - (barSize.height() - 1) / 2;
    return QPoint(x, y);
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
