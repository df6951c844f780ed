#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QScatterSeries>
#include <QSettings>
#include <QTabWidget>
#include <QTableWidget>
#include <QtTest>

#include "GuiTestUtils.h"
#include "TestUtils.h"
#include "app/ExportHistoriesDialog.h"
#include "app/StatisticsWindow.h"
#include "app/UndatedCapturesBox.h"
#include "app/cli/CommandLine.h"
#include "storage/FilesManager.h"
#include "study/HistoryExport.h"
#include "study/PopulationEstimates.h"
#include "study/CapturesTable.h"
#include "study/DarwinCoreExport.h"
#include "study/SecrExport.h"
#include "study/StudyExport.h"
#include "viewers/LeftOutCaptures.h"
#include "viewers/OccasionRuleEdit.h"
#include "viewers/StatisticsCharts.h"

using Kind = StatisticsCharts::Kind;

namespace {

struct Photo
{
    const char* path; // individual/name.jpg
    const char* date; // EXIF text; empty for a photograph without a date
    bool gps = false;
};

// A on 1, 8 and 20 March, B on 1 and 2 March, C on 8 March, D on 20 March and on a photograph
// without a date.
const std::vector<Photo> study = {
    {"A/a1.jpg", "2012:03:01 09:00:00"}, {"A/a2.jpg", "2012:03:08 10:00:00"},
    {"A/a3.jpg", "2012:03:20 11:00:00"}, {"B/b1.jpg", "2012:03:01 12:00:00"},
    {"B/b2.jpg", "2012:03:02 08:00:00"}, {"C/c1.jpg", "2012:03:08 16:00:00"},
    {"D/d1.jpg", "2012:03:20 07:30:00"}, {"D/d2.jpg", ""}};

bool writePhotos(const std::string& repository, const std::vector<Photo>& photos)
{
    for (const Photo& photo : photos) {
        const std::string path = repository + photo.path;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::string jpeg = photo.gps ? testutils::makeGpsJpeg({}) : testutils::tinyJpeg();
        if (*photo.date) {
            testutils::ExifJpegOptions options;
            options.date = photo.date;
            jpeg = testutils::makeExifJpeg(options, jpeg);
        }
        if (!testutils::writeFile(path, jpeg))
            return false;
    }
    return true;
}

bool writeSex(const std::string& repository, const std::string& sample, const char* sex)
{
    const std::string name = sample.substr(sample.find('/') + 1);
    return testutils::writeFile(repository + sample + ".xml",
                                "<?xml version='1.0' encoding='utf-8'?>\n<Features_" + name +
                                    "><Sex>" + sex + "</Sex></Features_" + name + ">\n");
}

// The paths of a project in folder, as the main window hands them to its study windows.
FilesManager projectAt(const std::string& folder)
{
    testutils::StreamCapture quiet;
    FilesManager files;
    files.setMethod("v3a");
    files.setProjectRoot(folder);
    return files;
}

SamplingOccasions::Histories grouped(const std::string& repository, const QString& ruleText)
{
    SamplingOccasions::Rule rule;
    QString why;
    if (!SamplingOccasions::parseRule(ruleText, rule, why))
        qWarning() << why;
    return SamplingOccasions::group(SamplingOccasions::readRepository(repository), rule);
}

QStringList labels(const SamplingOccasions::Histories& histories)
{
    QStringList out;
    for (const auto& occasion : histories.occasions)
        out << occasion.label;
    return out;
}

template <typename Series> QList<Series*> seriesOf(QChartView* view)
{
    QList<Series*> found;
    for (QAbstractSeries* series : view->chart()->series())
        if (auto* typed = qobject_cast<Series*>(series))
            found << typed;
    return found;
}

QList<QPointF> discoveryPoints(StatisticsWindow& window)
{
    const auto lines = seriesOf<QLineSeries>(window.chartView(Kind::Discovery));
    return lines.size() == 1 ? lines.front()->points() : QList<QPointF>();
}

QList<QPointF> points(const std::vector<int>& counts)
{
    QList<QPointF> out;
    for (std::size_t k = 0; k < counts.size(); ++k)
        out << QPointF(double(k), counts[k]);
    return out;
}

QStringList column(QTableWidget* table, int column)
{
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row)
        out << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return out;
}

QStringList row(QTableWidget* table, int row)
{
    QStringList out;
    for (int column = 0; column < table->columnCount(); ++column)
        out << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return out;
}

QString text(const QString& path)
{
    return QString::fromStdString(testutils::readFile(path.toStdString()));
}

// morvane-cli run in this process: its standard output, empty when it fails.
QString cli(const QStringList& arguments)
{
    std::ostringstream out, err;
    if (CommandLine::run(QStringList{"morvane-cli"} + arguments, out, err) != 0) {
        qWarning() << err.str().c_str();
        return QString();
    }
    return QString::fromStdString(out.str());
}

} // namespace

class TestStatistics : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void curvesByRule_data();
    void curvesByRule();
    void chartsSaveWithoutAWindow();
    void windowRegroupsTheRepository();
    void countsAndEstimatesTables();
    void exportPreviewsAndWritesTheFiles();
    void previewShowsTheFirstLines();
    void undatedBySearchDateAsTheCommandLine();
};

void TestStatistics::initTestCase()
{
    // The export folder is remembered from one run to the next.
    QSettings().clear();
}

void TestStatistics::curvesByRule_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("discovery");
    QTest::addColumn<QList<int>>("perIndividual");

    QTest::newRow("day") << "day"
                         << QStringList{"2012-03-01", "2012-03-02", "2012-03-08", "2012-03-20"}
                         << QList<int>{2, 2, 3, 4} << QList<int>{2, 1, 1, 0};
    QTest::newRow("week") << "7d"
                          << QStringList{"2012-03-01..2012-03-07", "2012-03-08..2012-03-14",
                                         "2012-03-15..2012-03-21"}
                          << QList<int>{2, 3, 4} << QList<int>{3, 0, 1};
    QTest::newRow("month") << "month" << QStringList{"2012-03"} << QList<int>{4} << QList<int>{4};
    // C is seen only on a day no range holds; an occasion without captures adds nobody.
    QTest::newRow("ranges") << "ranges:" << QStringList{"early", "mid", "late"}
                            << QList<int>{2, 2, 3} << QList<int>{2, 1, 0};
}

void TestStatistics::curvesByRule()
{
    QFETCH(QString, rule);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, discovery);
    QFETCH(QList<int>, perIndividual);

    testutils::TempFolder temp;
    const std::string repository = temp.path() + "/repositorio/";
    QVERIFY(writePhotos(repository, study));
    if (rule == "ranges:") {
        QVERIFY(testutils::writeFile(temp.file("ranges.csv"),
                                     "2012-03-01,2012-03-02,early\n2012-03-10,2012-03-12,mid\n"
                                     "2012-03-20,2012-03-21,late\n"));
        rule += QString::fromStdString(temp.file("ranges.csv"));
    }
    const SamplingOccasions::Histories histories = grouped(repository, rule);
    QCOMPARE(::labels(histories), labels);
    const std::vector<int> curve = StatisticsCharts::discovery(histories);
    const std::vector<int> times = StatisticsCharts::capturesPerIndividual(histories);
    QCOMPARE(QList<int>(curve.begin(), curve.end()), discovery);
    QCOMPARE(QList<int>(times.begin(), times.end()), perIndividual);
}

// The command line draws its charts on the offscreen platform with no window ever shown.
void TestStatistics::chartsSaveWithoutAWindow()
{
    testutils::TempFolder temp;
    const std::string repository = temp.path() + "/repositorio/";
    QVERIFY(writePhotos(repository, study));
    const SamplingOccasions::Histories histories = grouped(repository, "day");
    const QSize size(640, 480);
    const QString folder = QString::fromStdString(temp.path());

    for (const Kind kind : {Kind::Discovery, Kind::CapturesPerIndividual, Kind::Matrix}) {
        const QString name = StatisticsCharts::name(kind);
        Kind parsed;
        QVERIFY(StatisticsCharts::parseKind(name, parsed));
        QCOMPARE(parsed, kind);
        QString why;
        const QString png = folder + "/" + name + ".PNG";
        QVERIFY2(StatisticsCharts::save(kind, histories, "Lagoon", png, size, why),
                 qPrintable(why));
        const QImage image(png);
        QCOMPARE(image.size(), size);
        // Drawn, not a blank page: the plot's lines and marks in colours besides the background.
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(name));

        const QString svg = folder + "/" + name + ".svg";
        QVERIFY2(StatisticsCharts::save(kind, histories, "Lagoon", svg, size, why),
                 qPrintable(why));
        const QString drawing = text(svg);
        QVERIFY(drawing.contains("<svg"));
        QVERIFY(drawing.contains("Lagoon"));
        QVERIFY(drawing.contains(kind == Kind::Matrix ? "2012-03-08" : "4"));
    }

    // Nothing grouped is still a chart.
    QString why;
    QVERIFY(StatisticsCharts::save(Kind::Matrix, SamplingOccasions::Histories(), QString(),
                                   folder + "/empty.png", size, why));
    QVERIFY(!QImage(folder + "/empty.png").isNull());

    QVERIFY(!StatisticsCharts::save(Kind::Discovery, histories, "Lagoon", folder + "/chart.jpg",
                                    size, why));
    QVERIFY2(why.contains(".png") && why.contains(".svg"), qPrintable(why));
    QVERIFY(!QFile::exists(folder + "/chart.jpg"));
    QVERIFY(!StatisticsCharts::save(Kind::Discovery, histories, "Lagoon",
                                    folder + "/missing/chart.svg", size, why));
    QVERIFY2(why.contains("Cannot write"), qPrintable(why));
    // A matrix too large for an image is refused before any memory is taken for it.
    QVERIFY(!StatisticsCharts::save(Kind::Matrix, histories, "Lagoon", folder + "/huge.png",
                                    QSize(20000, 40000), why));
    QVERIFY2(why.contains("save it as SVG"), qPrintable(why));
    QVERIFY(!QFile::exists(folder + "/huge.png"));
    Kind unused;
    QVERIFY(!StatisticsCharts::parseKind("histogram", unused));
}

void TestStatistics::windowRegroupsTheRepository()
{
    testutils::TempFolder temp;
    const std::string repository = temp.path() + "/repositorio/";
    QVERIFY(writePhotos(repository, study));
    QVERIFY(testutils::writeFile(temp.file("ranges.csv"),
                                 "2012-03-01,2012-03-02,early\n2012-03-20,2012-03-21,late\n"));
    testutils::ModalGuard guard;

    StatisticsWindow window("Lagoon", projectAt(temp.path()));
    // The photographs are read on a worker: until then the rule waits.
    QVERIFY(window.isReading());
    QVERIFY(!window.ruleEdit()->isEnabled());
    window.waitForRepository();
    QVERIFY(window.ruleEdit()->isEnabled());
    QCOMPARE(window.ruleEdit()->text(), QString("day"));

    QCOMPARE(discoveryPoints(window), points({2, 2, 3, 4}));
    auto* occasions = qobject_cast<QBarCategoryAxis*>(
        window.chartView(Kind::Discovery)->chart()->axes(Qt::Horizontal).value(0));
    QVERIFY(occasions);
    QCOMPARE(occasions->categories(),
             QStringList({"2012-03-01", "2012-03-02", "2012-03-08", "2012-03-20"}));
    QVERIFY(window.chartView(Kind::Discovery)->chart()->title().contains("Lagoon"));
    const auto bars = seriesOf<QBarSeries>(window.chartView(Kind::CapturesPerIndividual));
    QCOMPARE(bars.size(), 1);
    QCOMPARE(bars.front()->barSets().value(0)->count(), 4);
    QCOMPARE(bars.front()->barSets().value(0)->at(0), 2.0);
    QCOMPARE(bars.front()->barSets().value(0)->at(2), 1.0);
    // Each individual's first capture and its recaptures at (occasion, row), the first
    // individual on top.
    const auto marks = seriesOf<QScatterSeries>(window.chartView(Kind::Matrix));
    QCOMPARE(marks.size(), 2);
    QCOMPARE(marks[0]->points(), QList<QPointF>({{0, 3}, {0, 2}, {2, 1}, {3, 0}}));
    QCOMPARE(marks[1]->points(), QList<QPointF>({{2, 3}, {3, 3}, {1, 2}}));
    auto* individuals = qobject_cast<QBarCategoryAxis*>(
        window.chartView(Kind::Matrix)->chart()->axes(Qt::Vertical).value(0));
    QVERIFY(individuals);
    QCOMPARE(individuals->categories(), QStringList({"D", "C", "B", "A"}));
    QCOMPARE(window.leftOutLabel()->text(), QString("Left out: 1 without a date (D/d2)."));
    QVERIFY(window.overviewLabel()->text().startsWith("4 individuals over 4 occasions"));

    // The counts table shows what the estimates' summary counts, occasion by occasion.
    const PopulationEstimates::Summary summary = PopulationEstimates::summarise(window.histories());
    const int counted = static_cast<int>(summary.occasions.size());
    QCOMPARE(window.summaryTable()->rowCount(), counted > 0 ? counted + 1 : 0);
    for (int k = 0; k < counted; ++k) {
        const auto& occasion = summary.occasions[static_cast<std::size_t>(k)];
        QCOMPARE(
            row(window.summaryTable(), k).mid(2),
            QStringList({QString::number(occasion.caught), QString::number(occasion.recaptured),
                         QString::number(occasion.newlyMarked),
                         QString::number(occasion.markedBefore)}));
    }
    QCOMPARE(window.estimatesTable()->rowCount(),
             static_cast<int>(PopulationEstimates::estimates(summary).size()));

    window.ruleEdit()->setText("7d");
    QCOMPARE(discoveryPoints(window), points({2, 3, 4}));
    QCOMPARE(window.histories().occasions.size(), std::size_t(3));

    QVERIFY(
        window.ruleEdit()->setText("ranges:" + QString::fromStdString(temp.file("ranges.csv"))));
    QCOMPARE(discoveryPoints(window), points({2, 3}));
    QCOMPARE(window.leftOutLabel()->text(),
             QString("Left out: 1 without a date (D/d2); 2 in no occasion (A/a2 (2012-03-08), "
                     "C/c1 (2012-03-08))."));
    QVERIFY(window.leftOutLabel()->toolTip().contains("C/c1 (2012-03-08): in no occasion"));

    // A ranges file that cannot be read says so and shows nothing.
    QVERIFY(window.ruleEdit()->setText("ranges:" + QString::fromStdString(temp.file("gone.csv"))));
    QVERIFY2(window.overviewLabel()->text().contains("Cannot read the ranges file"),
             qPrintable(window.overviewLabel()->text()));
    QVERIFY(window.histories().individuals.empty());
    QVERIFY(discoveryPoints(window).isEmpty());
    QVERIFY(!window.ruleEdit()->setText("fortnight"));

    // Save Chart saves the tab shown.
    window.ruleEdit()->setText("day");
    window.tabs()->setCurrentIndex(2);
    QCOMPARE(window.currentKind(), Kind::Matrix);
    QString why;
    const QString saved = QString::fromStdString(temp.file("matrix.png"));
    QVERIFY2(window.saveChart(saved, why), qPrintable(why));
    QCOMPARE(QImage(saved).size(),
             StatisticsCharts::preferredSize(Kind::Matrix, window.histories()));
    QVERIFY(guard.titles().isEmpty());
}

// The tables from counts and estimates given here, whatever the estimates' own arithmetic.
void TestStatistics::countsAndEstimatesTables()
{
    testutils::TempFolder temp;
    StatisticsWindow window("Lagoon", projectAt(temp.path()));
    window.waitForRepository();

    SamplingOccasions::Histories histories;
    histories.occasions = {{QDate(2012, 3, 1), QDate(2012, 3, 2), "early"},
                           {QDate(2012, 3, 20), QDate(2012, 3, 20), "late"}};
    PopulationEstimates::Summary summary;
    summary.photographs = 12;
    summary.captures = 9;
    summary.individuals = 7;
    summary.recaptures = 2;
    summary.occasions = {{"early", 5, 0, 5, 0}, {"late", 4, 2, 2, 5}};
    PopulationEstimates::Estimate chapman;
    chapman.method = "Chapman";
    chapman.valid = true;
    chapman.n = 9.0;
    chapman.lower = 7.25;
    chapman.upper = 15.3;
    chapman.interval = "normal approximation";
    PopulationEstimates::Estimate schnabel;
    schnabel.method = "Schnabel";
    schnabel.why = "it needs three occasions";
    window.showCounts(histories, summary, {chapman, schnabel});

    QTableWidget* counts = window.summaryTable();
    QCOMPARE(counts->rowCount(), 3);
    QCOMPARE(row(counts, 0), QStringList({"early", "2012-03-01 – 2012-03-02", "5", "0", "5", "0"}));
    QCOMPARE(row(counts, 1), QStringList({"late", "2012-03-20", "4", "2", "2", "5"}));
    QCOMPARE(row(counts, 2), QStringList({"Total", "2012-03-01 – 2012-03-20", "9", "2", "7", ""}));
    QCOMPARE(column(window.estimatesTable(), 0), QStringList({"Chapman", "Schnabel"}));
    QCOMPARE(row(window.estimatesTable(), 0),
             QStringList({"Chapman", "9.0", "7.3 – 15.3", "normal approximation"}));
    QCOMPARE(row(window.estimatesTable(), 1),
             QStringList({"Schnabel", "—", "—", "Not available: it needs three occasions"}));
}

void TestStatistics::exportPreviewsAndWritesTheFiles()
{
    testutils::TempFolder temp;
    const std::string repository = temp.path() + "/repositorio/";
    QVERIFY(writePhotos(repository, study));
    QVERIFY(writeSex(repository, "A/a1", "Female"));
    QVERIFY(writeSex(repository, "B/b2", "Male"));
    const QString project = QString::fromStdString(temp.path());
    const QString out = project + "/out";
    const QString expected = project + "/expected";
    QVERIFY(QDir().mkpath(out) && QDir().mkpath(expected));
    testutils::ModalGuard guard;

    ExportHistoriesDialog dialog("Lagoon", projectAt(temp.path()));
    dialog.waitForRepository();
    QCOMPARE(dialog.outputEdit()->text(), project);
    QCOMPARE(dialog.featureBox()->count(), 2);
    QCOMPARE(dialog.featureBox()->itemText(1), QString("Sex"));
    QCOMPARE(dialog.leftOutLabel()->text(), QString("Left out: 1 without a date (D/d2)."));
    QCOMPARE(dialog.previewText()->toPlainText(),
             QString("/*A*/ 1011 1;\n/*B*/ 1100 1;\n/*C*/ 0010 1;\n/*D*/ 0001 1;"));

    // Every option the files depend on changes the preview.
    dialog.featureBox()->setCurrentText("Sex");
    QCOMPARE(dialog.previewText()->toPlainText(),
             QString("/* groups by Sex: Female Male Unknown */\n/*A*/ 1011 1 0 0;\n"
                     "/*B*/ 1100 0 1 0;\n/*C*/ 0010 0 0 1;\n/*D*/ 0001 0 0 1;"));
    dialog.formatBox("rmark")->setChecked(true);
    QCOMPARE(dialog.previewText()->toPlainText(),
             QString("ch\tfreq\tSex\n1011\t1\tFemale\n1100\t1\tMale\n0010\t1\tUnknown\n"
                     "0001\t1\tUnknown"));
    dialog.formatBox("matrix")->setChecked(true);
    dialog.ruleEdit()->setText("month");
    QCOMPARE(dialog.previewText()->toPlainText(),
             QString("individual,2012-03\nA,1\nB,1\nC,1\nD,1"));

    // No photograph says where it was taken: secr is refused, the others are written as the
    // engine writes them.
    dialog.ruleEdit()->setText("day");
    dialog.formatBox("secr")->setChecked(true);
    QVERIFY(dialog.secrLabel()->text().contains("secr needs detector locations"));
    dialog.outputEdit()->setText(out);
    QString report;
    QVERIFY(!dialog.exportFiles(report));
    QVERIFY2(report.contains("Wrote " + out + "/Lagoon.inp: 4 individuals over 4 occasions"),
             qPrintable(report));
    QVERIFY2(report.contains("secr needs detector locations"), qPrintable(report));
    QVERIFY2(report.contains("Left out: 1 without a date (D/d2)."), qPrintable(report));
    for (const auto format : {HistoryExport::Format::Mark, HistoryExport::Format::RMark,
                              HistoryExport::Format::Matrix}) {
        const QString name = HistoryExport::fileName("Lagoon", format);
        QString why;
        QVERIFY(HistoryExport::write(dialog.histories(), format, expected + "/" + name, why,
                                     StudyExport::featuresFor(format, {"Sex"})));
        QCOMPARE(text(out + "/" + name), text(expected + "/" + name));
    }
    QVERIFY(!QFile::exists(out + "/" + SecrExport::capturesFileName("Lagoon")));
    QVERIFY(!QFile::exists(out + "/" + SecrExport::detectorsFileName("Lagoon")));

    dialog.outputEdit()->setText(project + "/nowhere");
    QVERIFY(!dialog.exportFiles(report));
    QVERIFY2(report.contains("does not exist"), qPrintable(report));

    // One photograph with a position: one site, the others left out of secr.
    QVERIFY(writePhotos(repository, {{"E/e1.jpg", "2012:03:20 09:00:00", true}}));
    ExportHistoriesDialog located("Lagoon", projectAt(temp.path()));
    located.waitForRepository();
    // The folder of the last export is remembered.
    QCOMPARE(located.outputEdit()->text(), out);
    located.formatBox("mark")->setChecked(false);
    located.formatBox("secr")->setChecked(true);
    located.radiusBox()->setValue(80);
    QVERIFY(located.exportFiles(report));
    QVERIFY2(report.contains("1 detectors") &&
                 report.contains("Left out of secr, no GPS position: 7 captures"),
             qPrintable(report));
    QString why;
    QVERIFY(SecrExport::write(located.histories(), 80, "Lagoon",
                              expected + "/" + SecrExport::capturesFileName("Lagoon"),
                              expected + "/" + SecrExport::detectorsFileName("Lagoon"), why));
    for (const QString& name :
         {SecrExport::capturesFileName("Lagoon"), SecrExport::detectorsFileName("Lagoon")})
        QCOMPARE(text(out + "/" + name), text(expected + "/" + name));

    // The photographs' own formats, as the command line writes them.
    located.formatBox("secr")->setChecked(false);
    located.formatBox("captures")->setChecked(true);
    located.formatBox("dwc")->setChecked(true);
    QVERIFY(located.findChild<QLabel*>("files")->text().contains(
        "captures.csv, occurrence.txt, meta.xml"));
    QVERIFY2(located.exportFiles(report), qPrintable(report));
    QVERIFY2(report.contains("Wrote " + out + "/captures.csv: 9 photographs"), qPrintable(report));
    QCOMPARE(text(out + "/captures.csv"), CapturesTable::text(located.histories()));
    QString occurrences;
    QVERIFY(DarwinCoreExport::occurrences(located.histories(), "Lagoon", occurrences, why));
    QCOMPARE(text(out + "/occurrence.txt"), occurrences);
    QCOMPARE(text(out + "/meta.xml"), DarwinCoreExport::meta());
    QVERIFY(guard.titles().isEmpty());
}

void TestStatistics::previewShowsTheFirstLines()
{
    testutils::TempFolder temp;
    const std::string repository = temp.path() + "/repositorio/";
    std::vector<std::string> paths;
    for (int k = 1; k <= 12; ++k)
        paths.push_back(QString("I%1/p.jpg").arg(k, 2, 10, QChar('0')).toStdString());
    std::vector<Photo> photos;
    for (const std::string& path : paths)
        photos.push_back({path.c_str(), "2012:03:01 09:00:00"});
    QVERIFY(writePhotos(repository, photos));

    ExportHistoriesDialog dialog("Lagoon", projectAt(temp.path()));
    dialog.waitForRepository();
    dialog.formatBox("matrix")->setChecked(true);
    const QStringList lines = dialog.previewText()->toPlainText().split('\n');
    QCOMPARE(lines.size(), ExportHistoriesDialog::PreviewLines + 1);
    QCOMPARE(lines.front(), QString("individual,2012-03-01"));
    QCOMPARE(lines.at(9), QString("I09,1"));
    QCOMPARE(lines.last(), QString("... 3 more lines"));
}

// Ten individuals on 1 March, ten on the 2nd (one of them seen before) and ten on the 3rd (nine
// seen before), the tenth of these on a photograph without a date that the search of 3 March
// filed: once it is placed there, Schumacher-Eschmeyer's interval has no upper limit. The
// windows place it as morvane-cli --undated search-date does, and word the estimates as it does.
void TestStatistics::undatedBySearchDateAsTheCommandLine()
{
    testutils::TempFolder temp;
    const QString root = QString::fromStdString(temp.file("Lagoon"));
    QVERIFY(!cli({"new", root, "--method", "spot"}).isEmpty());
    std::vector<std::pair<std::string, std::string>> taken; // path, EXIF date
    const auto seen = [&](int from, int to, int day) {
        for (int k = from; k <= to; ++k)
            taken.emplace_back(
                QString("I%1/d%2.jpg").arg(k, 2, 10, QChar('0')).arg(day).toStdString(),
                QString("2012:03:0%1 09:00:00").arg(day).toStdString());
    };
    seen(1, 10, 1);
    seen(1, 1, 2);
    seen(11, 19, 2);
    seen(1, 9, 3);
    std::vector<Photo> photos;
    for (const auto& [path, date] : taken)
        photos.push_back({path.c_str(), date.c_str()});
    photos.push_back({"I20/z.jpg", ""});
    const std::string repository = root.toStdString() + "/repositorio/";
    QVERIFY(writePhotos(repository, photos));
    const std::string search = root.toStdString() + "/results/03-03-2012-10-00-00/";
    std::filesystem::create_directories(search);
    QVERIFY(testutils::writeFile(search + "Results.csv", "CAPTURE IMG,DDBB IMG\nz,I20, ,NO\n"));
    testutils::ModalGuard guard;

    StatisticsWindow window("Lagoon", projectAt(root.toStdString()));
    window.waitForRepository();
    QVERIFY(!window.undatedBox()->isChecked());
    QCOMPARE(window.leftOutLabel()->text(), QString("Left out: 1 without a date (I20/z)."));
    window.undatedBox()->click();
    QCOMPARE(window.leftOutLabel()->text(), QString("No capture is left out."));
    QVERIFY2(window.overviewLabel()->text().contains("1 placed by their search date"),
             qPrintable(window.overviewLabel()->text()));

    // The command line's rows: method, N, "lower to upper", how.
    const QStringList printed = cli({"stats", root, "--undated", "search-date"}).split('\n');
    QStringList estimates;
    for (int k = printed.indexOf("method\tN\t95 % interval\tinterval by") + 1;
         k > 0 && k < printed.size() && !printed.at(k).isEmpty(); ++k)
        estimates << printed.at(k);
    QCOMPARE(estimates.size(), window.estimatesTable()->rowCount());
    QVERIFY2(estimates.join('\n').contains("Schumacher-Eschmeyer\t"),
             qPrintable(printed.join('\n')));
    for (int k = 0; k < estimates.size(); ++k) {
        const QStringList fields = estimates.at(k).split('\t');
        QCOMPARE(fields.size(), 4);
        const QStringList shown = row(window.estimatesTable(), k);
        QCOMPARE(shown.at(0), fields.at(0));
        QCOMPARE(shown.at(1), fields.at(1));
        QCOMPARE(shown.at(2), QString(fields.at(2)).replace(" to ", " – "));
    }
    const QStringList schumacher = row(window.estimatesTable(), 1);
    QCOMPARE(schumacher.at(0), QString("Schumacher-Eschmeyer"));
    QVERIFY2(schumacher.at(2).endsWith(" – unbounded"), qPrintable(schumacher.at(2)));

    // The export dialog starts with the choice last made, and writes what the command line does.
    const QString out = root + "/out", expected = root + "/expected";
    QVERIFY(QDir().mkpath(out) && QDir().mkpath(expected));
    ExportHistoriesDialog dialog("Lagoon", projectAt(root.toStdString()));
    dialog.waitForRepository();
    QVERIFY(dialog.undatedBox()->isChecked());
    dialog.formatBox("matrix")->setChecked(true);
    dialog.outputEdit()->setText(out);
    QString report;
    QVERIFY2(dialog.exportFiles(report), qPrintable(report));
    QVERIFY2(report.contains("Placed by their search date: 1 captures"), qPrintable(report));
    QVERIFY(!cli({"export", root, "--occasion", "day", "--format", "mark", "--format", "matrix",
                  "--undated", "search-date", "-o", expected})
                 .isEmpty());
    for (const auto format : {HistoryExport::Format::Mark, HistoryExport::Format::Matrix}) {
        const QString name = HistoryExport::fileName("Lagoon", format);
        QCOMPARE(text(out + "/" + name), text(expected + "/" + name));
    }
    QVERIFY(text(out + "/Lagoon_matrix.csv").contains("\nI20,0,0,1"));
    QVERIFY(guard.titles().isEmpty());
}

QTEST_MAIN(TestStatistics)
#include "tst_statistics.moc"
