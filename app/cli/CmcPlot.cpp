#include "app/cli/CmcPlot.h"

#include <algorithm>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include "common/ByteString.h"

namespace {

constexpr int Width = 800;
constexpr int Height = 500;

void draw(QPainter& painter, const std::vector<double>& rates, const QString& title)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(0, 0, Width, Height), Qt::white);
    const QRect plot(80, 60, Width - 120, Height - 140);
    const int ranks = std::max<int>(1, static_cast<int>(rates.size()));
    const auto at = [&](double rank, double rate) {
        const double x = ranks > 1 ? (rank - 1) / (ranks - 1) : 0.5;
        return QPointF(plot.left() + x * plot.width(), plot.bottom() - rate * plot.height());
    };

    QFont font = painter.font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QPen(QColor(220, 220, 220), 1));
    for (int tenth = 0; tenth <= 10; ++tenth) {
        const double y = plot.bottom() - tenth / 10.0 * plot.height();
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    painter.setPen(QPen(Qt::black, 1.5));
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    for (int tenth = 0; tenth <= 10; tenth += 2) {
        const double y = plot.bottom() - tenth / 10.0 * plot.height();
        painter.drawText(QRectF(plot.left() - 60, y - 10, 52, 20),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(tenth * 10) + " %");
    }
    const int step = std::max(1, ranks / 10);
    for (int rank = 1; rank <= ranks; rank += step) {
        const QPointF p = at(rank, 0.0);
        painter.drawLine(p, p + QPointF(0, 5));
        painter.drawText(QRectF(p.x() - 20, p.y() + 8, 40, 20), Qt::AlignCenter,
                         QString::number(rank));
    }
    painter.drawText(QRectF(plot.left(), plot.bottom() + 32, plot.width(), 24), Qt::AlignCenter,
                     QObject::tr("Rank"));
    painter.save();
    painter.translate(22, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2.0, -12, plot.height(), 24), Qt::AlignCenter,
                     QObject::tr("Identification rate"));
    painter.restore();
    font.setPixelSize(17);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(0, 14, Width, 30), Qt::AlignCenter, title);

    if (rates.empty())
        return;
    QPainterPath curve(at(1, rates.front()));
    for (std::size_t k = 1; k < rates.size(); ++k)
        curve.lineTo(at(static_cast<double>(k) + 1, rates[k]));
    painter.setPen(QPen(QColor(30, 100, 190), 2.5));
    painter.drawPath(curve);
    painter.setBrush(QColor(30, 100, 190));
    for (std::size_t k = 0; k < rates.size(); ++k)
        painter.drawEllipse(at(static_cast<double>(k) + 1, rates[k]), 3.5, 3.5);
}

} // namespace

bool CmcPlot::save(const std::vector<double>& rates, const QString& title, const std::string& path,
                   std::string& why)
{
    const QString file = bytestring::fromBytes(path);
    if (file.endsWith(".png", Qt::CaseInsensitive)) {
        QImage image(Width, Height, QImage::Format_RGB32);
        {
            QPainter painter(&image);
            draw(painter, rates, title);
        }
        if (image.save(file, "PNG"))
            return true;
    } else if (file.endsWith(".svg", Qt::CaseInsensitive)) {
        QSvgGenerator generator;
        generator.setFileName(file);
        generator.setSize(QSize(Width, Height));
        generator.setViewBox(QRect(0, 0, Width, Height));
        generator.setTitle(title);
        QPainter painter;
        if (painter.begin(&generator)) {
            draw(painter, rates, title);
            if (painter.end())
                return true;
        }
    } else {
        why = "The plot " + path + " must end in .png or .svg.";
        return false;
    }
    why = "The plot " + path +
          " cannot be written: check that its folder exists and can be "
          "written.";
    return false;
}
