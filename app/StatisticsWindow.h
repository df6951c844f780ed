#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "study/PopulationEstimates.h"
#include "study/SamplingOccasions.h"
#include "viewers/StatisticsCharts.h"

class QChartView;
class QLabel;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;

class FilesManager;
class LeftOutCaptures;
class OccasionRuleEdit;
class RepositoryCaptures;
class UndatedCapturesBox;

// Tools → Statistics: the repository's captures grouped into sampling occasions, read-only, as
// three charts, the counts of each occasion and the population estimates they give. Reading the
// repository opens every photograph's header, so it is done on a Qt Concurrent worker while the
// window says so; grouping again under another rule uses what was read.
class StatisticsWindow : public QDialog
{
    Q_OBJECT

public:
    // project names the study in the charts' titles and the files saved; the file dialogs start
    // in the project's folder.
    StatisticsWindow(const QString& project, const FilesManager& files, QWidget* parent = nullptr);

    // Reads the repository again (another program changed it) and shows it anew.
    void reload();
    // Waits until the repository is read and shown (for tests and screenshots).
    void waitForRepository();
    bool isReading() const;
    const SamplingOccasions::Histories& histories() const { return grouped; }

    // The tables of counts and estimates; the window fills them from its own histories.
    void showCounts(const SamplingOccasions::Histories& histories,
                    const PopulationEstimates::Summary& summary,
                    const std::vector<PopulationEstimates::Estimate>& estimates);
    // The chart of the tab shown, at the size it reads well at; false, with why, as
    // StatisticsCharts::save.
    bool saveChart(const QString& path, QString& why) const;
    StatisticsCharts::Kind currentKind() const;

    OccasionRuleEdit* ruleEdit() const { return rule; }
    // Ticked: photographs without a date are dated by the search that filed them.
    UndatedCapturesBox* undatedBox() const { return bySearchDate; }
    QTabWidget* tabs() const { return chartTabs; }
    QChartView* chartView(StatisticsCharts::Kind kind) const;
    QTableWidget* summaryTable() const { return summary; }
    QTableWidget* estimatesTable() const { return estimates; }
    QLabel* overviewLabel() const { return overview; }
    LeftOutCaptures* leftOutLabel() const { return leftOut; }

signals:
    // The repository was read and its captures are shown.
    void repositoryRead();

private:
    void regroup();
    void saveChartAs();
    void setReading(bool on);

    QString project;
    QString projectFolder;
    RepositoryCaptures* study = nullptr;
    SamplingOccasions::Histories grouped;

    OccasionRuleEdit* rule = nullptr;
    UndatedCapturesBox* bySearchDate = nullptr;
    QProgressBar* busy = nullptr;
    QLabel* overview = nullptr;
    LeftOutCaptures* leftOut = nullptr;
    QTabWidget* chartTabs = nullptr;
    std::vector<QChartView*> views; // by StatisticsCharts::Kind
    QTableWidget* summary = nullptr;
    QTableWidget* estimates = nullptr;
    QPushButton* saveButton = nullptr;
};
