#include "viewers/NamesakePhotographs.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include "storage/PhotoReader.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("NamesakePhotographs", text);
}

// Large enough to tell two photographs of one animal apart, small enough for a message box.
constexpr int thumbnailSide = 280;
constexpr int gap = 16;

QImage thumbnail(const QString& path)
{
    QImage image = PhotoReader::readThumbnail(path, thumbnailSide);
    if (!image.isNull())
        return image;
    QImage missing(thumbnailSide, thumbnailSide * 3 / 4, QImage::Format_RGB32);
    missing.fill(Qt::lightGray);
    QPainter painter(&missing);
    painter.drawText(missing.rect(), Qt::AlignCenter | Qt::TextWordWrap, tr("No photograph"));
    return missing;
}

} // namespace

QPixmap NamesakePhotographs::sideBySide(const QString& capture, const QString& other)
{
    const QImage left = thumbnail(capture);
    const QImage right = thumbnail(other);
    const QFontMetrics metrics{QFont()};
    const int caption = metrics.height() + 4;
    QPixmap both(left.width() + gap + right.width(),
                 std::max(left.height(), right.height()) + caption);
    both.fill(Qt::transparent);
    QPainter painter(&both);
    painter.drawImage(0, 0, left);
    painter.drawImage(left.width() + gap, 0, right);
    const int top = std::max(left.height(), right.height());
    painter.drawText(QRect(0, top, left.width(), caption), Qt::AlignCenter, tr("This capture"));
    painter.drawText(QRect(left.width() + gap, top, right.width(), caption), Qt::AlignCenter,
                     tr("Already there"));
    return both;
}

void NamesakePhotographs::describe(QMessageBox& box, const QString& capture, const QString& other,
                                   QPushButton* rename)
{
    box.setInformativeText(tr("These are two different photographs (left: this capture, %1; "
                              "right: the one already there, %2). Rename keeps both; Replace "
                              "deletes the photograph on the right and its sample.")
                               .arg(capture, other));
    box.setIconPixmap(sideBySide(capture, other));
    box.setDefaultButton(rename);
}
