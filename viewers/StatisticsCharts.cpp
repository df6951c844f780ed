#include "viewers/StatisticsCharts.h"

#include <algorithm>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFileInfo>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QImage>
#include <QLineSeries>
#include <QPainter>
#include <QSaveFile>
#include <QScatterSeries>
#include <QSvgGenerator>
#include <QValueAxis>

#include "common/ByteString.h"
#include "storage/CheckedWrite.h"
#include "study/PopulationEstimates.h"

using bytestring::fromBytes;

namespace {

// A category axis drops a label it already holds, which would shift every point after it: a
// label given twice (two ranges named alike) gets its rank added.
QStringList uniqueLabels(const QStringList& labels)
{
    QStringList unique;
    for (int k = 0; k < labels.size(); ++k) {
        QString label = labels.at(k).isEmpty() ? QString::number(k + 1) : labels.at(k);
        for (int copy = 2; unique.contains(label); ++copy)
            label = labels.at(k) + QStringLiteral(" (%1)").arg(copy);
        unique << label;
    }
    return unique;
}

QBarCategoryAxis* occasionAxis(const SamplingOccasions::Histories& histories)
{
    QStringList labels;
    int longest = 0;
    for (const SamplingOccasions::Occasion& occasion : histories.occasions) {
        labels << occasion.label;
        longest = std::max(longest, static_cast<int>(occasion.label.size()));
    }
    auto* axis = new QBarCategoryAxis;
    axis->append(uniqueLabels(labels));
    axis->setTitleText(StatisticsCharts::tr("Occasion"));
    axis->setTruncateLabels(false);
    // Runs of days are labelled by both their dates: upright they would overlap.
    if (labels.size() * longest > 80)
        axis->setLabelsAngle(-90);
    return axis;
}

// Whole numbers only, with a step that keeps the ticks to about ten.
QValueAxis* countAxis(const QString& title, int most)
{
    auto* axis = new QValueAxis;
    int step = 1;
    for (const int candidate : {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000}) {
        step = candidate;
        if (most / candidate <= 10)
            break;
    }
    // Room above the highest bar or point for its label.
    const int top = std::max(step, ((most + std::max(1, most / 10)) / step + 1) * step);
    axis->setRange(0, top);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    axis->setLabelFormat(QStringLiteral("%d"));
    axis->setTitleText(title);
    return axis;
}

std::unique_ptr<QChart> emptyChart(StatisticsCharts::Kind kind, const QString& project)
{
    auto chart = std::make_unique<QChart>();
    chart->setTitle(project.isEmpty()
                        ? StatisticsCharts::title(kind)
                        : StatisticsCharts::title(kind) + QStringLiteral(" — ") + project);
    QFont font = chart->titleFont();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    chart->setTitleFont(font);
    chart->setBackgroundRoundness(0);
    chart->setAnimationOptions(QChart::NoAnimation);
    return chart;
}

std::unique_ptr<QChart> discoveryChart(const SamplingOccasions::Histories& histories,
                                       const QString& project)
{
    auto chart = emptyChart(StatisticsCharts::Kind::Discovery, project);
    // The line, and its points as markers of their own: a scatter series sets its labels clear
    // of its markers, a line series would draw them over its points.
    auto* line = new QLineSeries;
    line->setName(StatisticsCharts::tr("Distinct individuals"));
    auto* points = new QScatterSeries;
    points->setName(line->name());
    const std::vector<int> counts = StatisticsCharts::discovery(histories);
    for (std::size_t k = 0; k < counts.size(); ++k) {
        line->append(static_cast<double>(k), counts[k]);
        points->append(static_cast<double>(k), counts[k]);
    }
    chart->addSeries(line);
    chart->addSeries(points);
    // After the theme has given the series their colours.
    QPen pen = line->pen();
    pen.setWidthF(2.5);
    line->setPen(pen);
    points->setColor(pen.color());
    points->setBorderColor(Qt::white);
    points->setMarkerSize(11);
    points->setPointLabelsVisible(true);
    points->setPointLabelsFormat(QStringLiteral("@yPoint"));
    points->setPointLabelsClipping(false);
    QBarCategoryAxis* occasions = occasionAxis(histories);
    QValueAxis* individuals = countAxis(StatisticsCharts::tr("Distinct individuals seen so far"),
                                        counts.empty() ? 0 : counts.back());
    chart->addAxis(occasions, Qt::AlignBottom);
    chart->addAxis(individuals, Qt::AlignLeft);
    for (QXYSeries* series : {static_cast<QXYSeries*>(line), static_cast<QXYSeries*>(points)}) {
        series->attachAxis(occasions);
        series->attachAxis(individuals);
    }
    chart->legend()->hide();
    return chart;
}

std::unique_ptr<QChart> capturesChart(const SamplingOccasions::Histories& histories,
                                      const QString& project)
{
    auto chart = emptyChart(StatisticsCharts::Kind::CapturesPerIndividual, project);
    const std::vector<int> counts = StatisticsCharts::capturesPerIndividual(histories);
    auto* set = new QBarSet(StatisticsCharts::tr("Individuals"));
    QStringList categories;
    for (std::size_t k = 0; k < counts.size(); ++k) {
        *set << counts[k];
        categories << QString::number(k + 1);
    }
    auto* series = new QBarSeries;
    series->append(set);
    // The theme writes bar labels in white, for inside the bars.
    set->setLabelColor(QColor(0x40, 0x40, 0x40));
    series->setLabelsVisible(true);
    series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
    chart->addSeries(series);
    auto* occasions = new QBarCategoryAxis;
    occasions->append(categories);
    occasions->setTitleText(StatisticsCharts::tr("Occasions on which the individual was caught"));
    QValueAxis* individuals =
        countAxis(StatisticsCharts::tr("Individuals"),
                  counts.empty() ? 0 : *std::max_element(counts.begin(), counts.end()));
    chart->addAxis(occasions, Qt::AlignBottom);
    chart->addAxis(individuals, Qt::AlignLeft);
    series->attachAxis(occasions);
    series->attachAxis(individuals);
    chart->legend()->hide();
    return chart;
}

std::unique_ptr<QChart> matrixChart(const SamplingOccasions::Histories& histories,
                                    const QString& project)
{
    auto chart = emptyChart(StatisticsCharts::Kind::Matrix, project);
    auto* first = new QScatterSeries;
    first->setName(StatisticsCharts::tr("First capture"));
    auto* again = new QScatterSeries;
    again->setName(StatisticsCharts::tr("Recapture"));
    QStringList names;
    const auto rows = histories.individuals.size();
    for (std::size_t i = 0; i < rows; ++i) {
        names.prepend(fromBytes(histories.individuals[i]));
        bool seenBefore = false;
        for (std::size_t k = 0; k < histories.seen[i].size(); ++k) {
            if (!histories.seen[i][k])
                continue;
            // The first individual on top, as in the exported histories.
            (seenBefore ? again : first)
                ->append(static_cast<double>(k), static_cast<double>(rows - 1 - i));
            seenBefore = true;
        }
    }
    for (QScatterSeries* series : {first, again}) {
        series->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
        series->setBorderColor(Qt::transparent);
        chart->addSeries(series);
    }
    first->setColor(QColor(0x1f, 0x77, 0xb4));
    again->setColor(QColor(0xff, 0x7f, 0x0e));
    QBarCategoryAxis* occasions = occasionAxis(histories);
    auto* individuals = new QBarCategoryAxis;
    individuals->append(uniqueLabels(names));
    individuals->setTitleText(StatisticsCharts::tr("Individual"));
    individuals->setTruncateLabels(false);
    chart->addAxis(occasions, Qt::AlignBottom);
    chart->addAxis(individuals, Qt::AlignLeft);
    for (QScatterSeries* series : {first, again}) {
        series->attachAxis(occasions);
        series->attachAxis(individuals);
    }
    chart->legend()->setAlignment(Qt::AlignTop);
    // The squares fill most of their cell at whatever size the chart is drawn.
    const qreal columns = std::max<qreal>(1.0, static_cast<qreal>(histories.occasions.size()));
    const qreal lines = std::max<qreal>(1.0, static_cast<qreal>(rows));
    QChart* raw = chart.get();
    QObject::connect(
        raw, &QChart::plotAreaChanged, raw, [first, again, columns, lines](QRectF area) {
            const qreal side = std::clamp(
                0.75 * std::min(area.width() / columns, area.height() / lines), 3.0, 28.0);
            first->setMarkerSize(side);
            again->setMarkerSize(side);
        });
    return chart;
}

} // namespace

// Both follow from the counts the estimates are made of: an individual is new on the occasion
// it is first seen.
std::vector<int> StatisticsCharts::discovery(const SamplingOccasions::Histories& histories)
{
    std::vector<int> counts;
    int known = 0;
    for (const PopulationEstimates::Occasion& occasion :
         PopulationEstimates::summarise(histories).occasions)
        counts.push_back(known += occasion.newlyMarked);
    return counts;
}

std::vector<int>
StatisticsCharts::capturesPerIndividual(const SamplingOccasions::Histories& histories)
{
    return PopulationEstimates::summarise(histories).capturesPerIndividual;
}

bool StatisticsCharts::parseKind(const QString& text, Kind& kind)
{
    if (text == QLatin1String("discovery"))
        kind = Kind::Discovery;
    else if (text == QLatin1String("captures"))
        kind = Kind::CapturesPerIndividual;
    else if (text == QLatin1String("matrix"))
        kind = Kind::Matrix;
    else
        return false;
    return true;
}

QString StatisticsCharts::name(Kind kind)
{
    switch (kind) {
    case Kind::Discovery:
        return QStringLiteral("discovery");
    case Kind::CapturesPerIndividual:
        return QStringLiteral("captures");
    case Kind::Matrix:
        return QStringLiteral("matrix");
    }
    return QString();
}

QString StatisticsCharts::title(Kind kind)
{
    switch (kind) {
    case Kind::Discovery:
        return tr("Discovery curve");
    case Kind::CapturesPerIndividual:
        return tr("Captures per individual");
    case Kind::Matrix:
        return tr("Capture matrix");
    }
    return QString();
}

std::unique_ptr<QChart> StatisticsCharts::chart(Kind kind,
                                                const SamplingOccasions::Histories& histories,
                                                const QString& project)
{
    switch (kind) {
    case Kind::Discovery:
        return discoveryChart(histories, project);
    case Kind::CapturesPerIndividual:
        return capturesChart(histories, project);
    case Kind::Matrix:
        return matrixChart(histories, project);
    }
    return nullptr;
}

QSize StatisticsCharts::preferredSize(Kind kind, const SamplingOccasions::Histories& histories)
{
    const QSize plain(1000, 650);
    if (kind != Kind::Matrix)
        return plain;
    const int rows = static_cast<int>(histories.individuals.size());
    const int columns = static_cast<int>(histories.occasions.size());
    // A line for each individual's name, and room for the occasions' labels, upright or not.
    return plain.expandedTo(QSize(250 + 60 * columns, 320 + 18 * rows));
}

bool StatisticsCharts::save(Kind kind, const SamplingOccasions::Histories& histories,
                            const QString& project, const QString& path, const QSize& size,
                            QString& why)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    if (extension != QLatin1String("png") && extension != QLatin1String("svg")) {
        why = tr("A chart is saved as a PNG image (.png) or an SVG drawing (.svg), not as "
                 "\"%1\".")
                  .arg(QFileInfo(path).fileName());
        return false;
    }
    if (size.isEmpty()) {
        why = tr("A chart needs a size above zero.");
        return false;
    }
    // The matrix of a long study of many individuals grows past what an image should take in
    // memory; a drawing does not.
    constexpr qint64 MaxImagePixels = 64'000'000;
    if (extension == QLatin1String("png") &&
        qint64(size.width()) * size.height() > MaxImagePixels) {
        why = tr("The chart is too large for a PNG image (%1 × %2 pixels): save it as SVG.")
                  .arg(size.width())
                  .arg(size.height());
        return false;
    }
    // The scene lays the chart out exactly as a view would, with no window at all.
    QGraphicsScene scene;
    QChart* drawn = chart(kind, histories, project).release();
    scene.addItem(drawn);
    drawn->setGeometry(QRectF(QPointF(0, 0), size));
    drawn->layout()->activate();
    const QRectF area(QPointF(0, 0), size);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        why = tr("Cannot write %1: %2.").arg(path, file.errorString());
        return false;
    }
    if (extension == QLatin1String("png")) {
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        scene.render(&painter, area, area);
        painter.end();
        if (!image.save(&file, "PNG")) {
            why = tr("Cannot write %1: %2.").arg(path, file.errorString());
            return false;
        }
    } else {
        QSvgGenerator svg;
        svg.setOutputDevice(&file);
        svg.setSize(size);
        svg.setViewBox(area);
        svg.setTitle(drawn->title());
        QPainter painter(&svg);
        painter.setRenderHint(QPainter::Antialiasing);
        scene.render(&painter, area, area);
    }
    if (!CheckedWrite::commit(file)) {
        why = tr("Cannot write %1: %2.").arg(path, file.errorString());
        return false;
    }
    return true;
}
