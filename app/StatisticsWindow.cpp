#include "app/StatisticsWindow.h"

#include <QChart>
#include <QChartView>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/AppSettings.h"
#include "app/UndatedCapturesBox.h"
#include "common/ByteString.h"
#include "storage/FilesManager.h"
#include "study/EstimateText.h"
#include "viewers/LeftOutCaptures.h"
#include "viewers/OccasionRuleEdit.h"
#include "viewers/RepositoryCaptures.h"

namespace {

constexpr StatisticsCharts::Kind Kinds[] = {StatisticsCharts::Kind::Discovery,
                                            StatisticsCharts::Kind::CapturesPerIndividual,
                                            StatisticsCharts::Kind::Matrix};

QTableWidget* table(const QStringList& headers)
{
    auto* widget = new QTableWidget(0, static_cast<int>(headers.size()));
    widget->setHorizontalHeaderLabels(headers);
    widget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    widget->setSelectionBehavior(QAbstractItemView::SelectRows);
    widget->verticalHeader()->hide();
    return widget;
}

QTableWidgetItem* cell(const QString& text, bool number = false)
{
    auto* item = new QTableWidgetItem(text);
    if (number)
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return item;
}

QString dates(const QDate& first, const QDate& last)
{
    return first == last
               ? first.toString(Qt::ISODate)
               : first.toString(Qt::ISODate) + QStringLiteral(" – ") + last.toString(Qt::ISODate);
}

QLabel* heading(const QString& text)
{
    auto* label = new QLabel(QStringLiteral("<b>%1</b>").arg(text));
    return label;
}

} // namespace

StatisticsWindow::StatisticsWindow(const QString& project, const FilesManager& files,
                                   QWidget* parent)
    : QDialog(parent), project(project), projectFolder(bytestring::fromBytes(files.root))
{
    setWindowTitle(tr("Statistics — %1").arg(project));
    setObjectName(QStringLiteral("statisticsWindow"));

    rule = new OccasionRuleEdit;
    rule->setRangesFolder(projectFolder);
    bySearchDate = new UndatedCapturesBox;
    busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setFormat(QString());
    busy->setMaximumWidth(160);
    overview = new QLabel;
    overview->setObjectName(QStringLiteral("overview"));
    overview->setWordWrap(true);
    leftOut = new LeftOutCaptures;

    chartTabs = new QTabWidget;
    for (const StatisticsCharts::Kind kind : Kinds) {
        auto* view = new QChartView;
        view->setRenderHint(QPainter::Antialiasing);
        view->setObjectName(StatisticsCharts::name(kind));
        views.push_back(view);
        if (kind == StatisticsCharts::Kind::Matrix) {
            // Many individuals need more height than the window has: the matrix scrolls.
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setWidget(view);
            chartTabs->addTab(scroll, StatisticsCharts::title(kind));
        } else {
            chartTabs->addTab(view, StatisticsCharts::title(kind));
        }
    }

    summary = table({tr("Occasion"), tr("Dates"), tr("Caught Cₜ"), tr("Recaptured Rₜ"),
                     tr("New Uₜ"), tr("Marked before Mₜ")});
    summary->setObjectName(QStringLiteral("summary"));
    summary->setToolTip(tr("Cₜ: individuals caught on the occasion; Rₜ: those of them caught "
                           "before; Uₜ: those caught for the first time; Mₜ: individuals caught "
                           "on any earlier occasion."));
    estimates = table({tr("Method"), tr("N"), tr("95 % interval"), tr("How")});
    estimates->setObjectName(QStringLiteral("estimates"));
    estimates->horizontalHeader()->setStretchLastSection(true);
    auto* tables = new QWidget;
    auto* tablesLayout = new QVBoxLayout(tables);
    tablesLayout->setContentsMargins(0, 0, 0, 0);
    tablesLayout->addWidget(heading(tr("Captures per occasion")));
    tablesLayout->addWidget(summary, 3);
    tablesLayout->addWidget(heading(tr("Population size (closed population)")));
    tablesLayout->addWidget(estimates, 2);
    auto* splitter = new QSplitter;
    splitter->addWidget(chartTabs);
    splitter->addWidget(tables);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    saveButton = buttons->addButton(tr("Save Chart..."), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &StatisticsWindow::saveChartAs);

    auto* top = new QHBoxLayout;
    top->addWidget(rule, 1);
    top->addWidget(bySearchDate);
    top->addWidget(busy);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(overview);
    layout->addWidget(leftOut);
    layout->addWidget(splitter, 1);
    layout->addWidget(buttons);
    resize(1400, 860);

    connect(rule, &OccasionRuleEdit::changed, this, &StatisticsWindow::regroup);
    connect(bySearchDate, &UndatedCapturesBox::toggled, this, &StatisticsWindow::regroup);
    study = new RepositoryCaptures(files, this);
    connect(study, &RepositoryCaptures::read, this, [this] {
        setReading(false);
        regroup();
        emit repositoryRead();
    });
    setReading(true);
}

void StatisticsWindow::reload()
{
    setReading(true);
    study->reload();
}

void StatisticsWindow::setReading(bool on)
{
    busy->setVisible(on);
    rule->setEnabled(!on);
    bySearchDate->setEnabled(!on);
    saveButton->setEnabled(!on);
    if (on)
        overview->setText(tr("Reading the photographs' dates..."));
}

bool StatisticsWindow::isReading() const
{
    return study->isReading();
}

void StatisticsWindow::waitForRepository()
{
    study->waitForRead();
}

void StatisticsWindow::regroup()
{
    if (study->isReading())
        return;
    QString why;
    int placed = 0;
    const bool ruled = study->group(*rule, bySearchDate->choice(), grouped, placed, why);
    if (!ruled)
        overview->setText(why);
    else if (grouped.individuals.empty())
        overview->setText(tr("No dated capture falls on an occasion."));
    else
        overview->setText(tr("%1 individuals over %2 occasions, from %3 photographs")
                              .arg(grouped.individuals.size())
                              .arg(grouped.occasions.size())
                              .arg(grouped.placed.size()) +
                          bySearchDate->placedNote(placed) + QLatin1Char('.'));
    leftOut->setHistories(grouped);
    for (const StatisticsCharts::Kind kind : Kinds) {
        QChartView* view = views[static_cast<std::size_t>(kind)];
        // A chart view keeps the chart it is given and lets the old one go.
        QChart* old = view->chart();
        view->setChart(StatisticsCharts::chart(kind, grouped, project).release());
        delete old;
    }
    views[static_cast<std::size_t>(StatisticsCharts::Kind::Matrix)]->setMinimumHeight(
        StatisticsCharts::preferredSize(StatisticsCharts::Kind::Matrix, grouped).height());
    const PopulationEstimates::Summary counts = PopulationEstimates::summarise(grouped);
    showCounts(grouped, counts, PopulationEstimates::estimates(counts));
    saveButton->setEnabled(ruled);
}

void StatisticsWindow::showCounts(const SamplingOccasions::Histories& histories,
                                  const PopulationEstimates::Summary& counts,
                                  const std::vector<PopulationEstimates::Estimate>& found)
{
    const int rows = static_cast<int>(counts.occasions.size());
    summary->setRowCount(rows > 0 ? rows + 1 : 0);
    for (int k = 0; k < rows; ++k) {
        const PopulationEstimates::Occasion& occasion =
            counts.occasions[static_cast<std::size_t>(k)];
        summary->setItem(k, 0, cell(occasion.label));
        if (k < static_cast<int>(histories.occasions.size())) {
            const SamplingOccasions::Occasion& span =
                histories.occasions[static_cast<std::size_t>(k)];
            summary->setItem(k, 1, cell(dates(span.first, span.last)));
        }
        summary->setItem(k, 2, cell(QString::number(occasion.caught), true));
        summary->setItem(k, 3, cell(QString::number(occasion.recaptured), true));
        summary->setItem(k, 4, cell(QString::number(occasion.newlyMarked), true));
        summary->setItem(k, 5, cell(QString::number(occasion.markedBefore), true));
    }
    if (rows > 0) {
        const QStringList totals = {
            tr("Total"),
            histories.occasions.empty()
                ? QString()
                : dates(histories.occasions.front().first, histories.occasions.back().last),
            QString::number(counts.captures),
            QString::number(counts.recaptures),
            QString::number(counts.individuals),
            QString()};
        for (int column = 0; column < totals.size(); ++column) {
            QTableWidgetItem* item = cell(totals.at(column), column >= 2);
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
            summary->setItem(rows, column, item);
        }
    }
    // Days and runs of days are labelled by their dates already.
    bool datesInLabels = true;
    for (const SamplingOccasions::Occasion& occasion : histories.occasions) {
        const QString first = occasion.first.toString(Qt::ISODate);
        datesInLabels =
            datesInLabels &&
            (occasion.label == first ||
             occasion.label == first + QStringLiteral("..") + occasion.last.toString(Qt::ISODate));
    }
    summary->setColumnHidden(1, datesInLabels && !histories.occasions.empty());
    summary->resizeColumnsToContents();

    estimates->setRowCount(static_cast<int>(found.size()));
    for (int row = 0; row < static_cast<int>(found.size()); ++row) {
        const PopulationEstimates::Estimate& estimate = found[static_cast<std::size_t>(row)];
        estimates->setItem(row, 0, cell(estimate.method));
        if (estimate.valid) {
            estimates->setItem(row, 1, cell(EstimateText::figure(estimate.n), true));
            estimates->setItem(row, 2,
                               cell(EstimateText::figure(estimate.lower) + QStringLiteral(" – ") +
                                        EstimateText::figure(estimate.upper),
                                    true));
            estimates->setItem(row, 3, cell(estimate.interval));
        } else {
            estimates->setItem(row, 1, cell(QStringLiteral("—"), true));
            estimates->setItem(row, 2, cell(QStringLiteral("—"), true));
            estimates->setItem(row, 3, cell(tr("Not available: %1").arg(estimate.why)));
        }
    }
    estimates->resizeColumnsToContents();
}

StatisticsCharts::Kind StatisticsWindow::currentKind() const
{
    return Kinds[std::max(0, chartTabs->currentIndex())];
}

QChartView* StatisticsWindow::chartView(StatisticsCharts::Kind kind) const
{
    return views[static_cast<std::size_t>(kind)];
}

bool StatisticsWindow::saveChart(const QString& path, QString& why) const
{
    const StatisticsCharts::Kind kind = currentKind();
    return StatisticsCharts::save(kind, grouped, project, path,
                                  StatisticsCharts::preferredSize(kind, grouped), why);
}

void StatisticsWindow::saveChartAs()
{
    const QString folder = AppSettings::lastFolder(QStringLiteral("charts"), projectFolder);
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, tr("Save Chart"),
        folder + QLatin1Char('/') + project + QLatin1Char('_') +
            StatisticsCharts::name(currentKind()) + QStringLiteral(".png"),
        tr("PNG image (*.png);;SVG drawing (*.svg)"), &filter, QFileDialog::DontUseNativeDialog);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path +=
            filter.contains(QLatin1String("svg")) ? QStringLiteral(".svg") : QStringLiteral(".png");
    AppSettings::setLastFolder(QStringLiteral("charts"), QFileInfo(path).absolutePath());
    QString why;
    if (!saveChart(path, why))
        QMessageBox::warning(this, tr("Save Chart"), why);
}
