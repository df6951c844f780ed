#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "study/HistoryExport.h"
#include "study/SamplingOccasions.h"
#include "study/SecrExport.h"

namespace {

using Capture = SamplingOccasions::Capture;

Capture capture(const char* individual, const char* name, QDate date,
                std::optional<std::pair<double, double>> position = std::nullopt)
{
    Capture c;
    c.individual = individual;
    c.capture = name;
    c.date = date;
    c.position = position;
    return c;
}

// Four individuals over a year's end: A on 30 December and 2 January, B twice on 30 and 31
// December (one of them the day A was seen), C on a photograph without a date, D on 10 January.
std::vector<Capture> captures()
{
    return {capture("A", "a1", QDate(2011, 12, 30)),
            capture("A", "a2", QDate(2012, 1, 2)),
            capture("B", "b1", QDate(2011, 12, 31)),
            capture("B", "b2", QDate(2011, 12, 30)),
            capture("C", "c1", QDate()),
            capture("D", "d1", QDate(2012, 1, 10))};
}

struct Grouped
{
    QStringList labels;
    QStringList rows; // individual + " " + history
};

Grouped grouped(const SamplingOccasions::Histories& h)
{
    Grouped g;
    for (const auto& occasion : h.occasions)
        g.labels << occasion.label;
    for (std::size_t i = 0; i < h.individuals.size(); ++i) {
        QString row = QString::fromStdString(h.individuals[i]) + " ";
        for (const bool seen : h.seen[i])
            row += seen ? "1" : "0";
        g.rows << row;
    }
    return g;
}

} // namespace

TEST(SamplingOccasions, RulesGroupAcrossMonthAndYearEnds)
{
    testutils::TempFolder temp;
    const QString ranges = QString::fromStdString(temp.path() + "/ranges.csv");
    ASSERT_TRUE(testutils::writeFile(ranges.toStdString(),
                                     "# first,last,label\n2011-12-29,2011-12-31,winter\n"
                                     "2012-01-01,2012-01-05\n2012-02-01,2012-02-28,February\n"));
    const struct
    {
        QString rule;
        QStringList labels;
        QStringList rows;
        int outside;
    } cases[] = {
        {"day",
         {"2011-12-30", "2011-12-31", "2012-01-02", "2012-01-10"},
         {"A 1010", "B 1100", "D 0001"},
         0},
        {"3d",
         {"2011-12-30..2012-01-01", "2012-01-02..2012-01-04", "2012-01-08..2012-01-10"},
         {"A 110", "B 100", "D 001"},
         0},
        {"1d",
         {"2011-12-30", "2011-12-31", "2012-01-02", "2012-01-10"},
         {"A 1010", "B 1100", "D 0001"},
         0},
        {"month", {"2011-12", "2012-01"}, {"A 11", "B 10", "D 01"}, 0},
        // Listed ranges are occasions even when empty; D's date is in none of them.
        {"ranges:" + ranges,
         {"winter", "2012-01-01..2012-01-05", "February"},
         {"A 110", "B 100"},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule.toStdString());
        SamplingOccasions::Rule rule;
        QString why;
        ASSERT_TRUE(SamplingOccasions::parseRule(c.rule, rule, why)) << why.toStdString();
        const SamplingOccasions::Histories h = SamplingOccasions::group(captures(), rule);
        const Grouped g = grouped(h);
        EXPECT_EQ(g.labels, c.labels);
        EXPECT_EQ(g.rows, c.rows);
        // Never dropped silently: the undated capture is reported, as is one outside the ranges.
        ASSERT_EQ(h.undated.size(), 1u);
        EXPECT_EQ(h.undated.front().capture, "c1");
        EXPECT_EQ(static_cast<int>(h.outside.size()), c.outside);
    }
}

TEST(SamplingOccasions, RefusesRulesItCannotFollow)
{
    testutils::TempFolder temp;
    const auto file = [&](const std::string& name, const std::string& text) {
        testutils::writeFile(temp.path() + "/" + name, text);
        return QString::fromStdString("ranges:" + temp.path() + "/" + name);
    };
    const struct
    {
        QString rule;
        const char* says;
    } cases[] = {
        {"week", "must be day"},
        {"0d", "must be day"},
        {"ranges:" + QString::fromStdString(temp.path()) + "/missing.csv", "Cannot read"},
        {file("bad.csv", "2012-01-01\n"), "line 1"},
        {file("backwards.csv", "2012-01-05,2012-01-01\n"), "line 1"},
        {file("overlap.csv", "2012-01-01,2012-01-05\n2012-01-05,2012-01-09\n"), "line 2"},
        {file("empty.csv", "# nothing\n"), "lists no occasion"},
        {file("large.csv", std::string(1024 * 1024, '\n') + "2012-01-01,2012-01-05\n"),
         "larger than 1 MB"},
    };
    for (const auto& c : cases) {
        SamplingOccasions::Rule rule;
        QString why;
        EXPECT_FALSE(SamplingOccasions::parseRule(c.rule, rule, why)) << c.rule.toStdString();
        EXPECT_TRUE(why.contains(c.says)) << why.toStdString();
    }
}

// The bytes each program reads, for the day rule above.
TEST(HistoryExport, WritesTheFilesTheProgramsRead)
{
    SamplingOccasions::Rule rule;
    const SamplingOccasions::Histories h = SamplingOccasions::group(captures(), rule);
    const struct
    {
        HistoryExport::Format format;
        const char* expected;
    } cases[] = {
        {HistoryExport::Format::Mark, "/*A*/ 1010 1;\n/*B*/ 1100 1;\n/*D*/ 0001 1;\n"},
        {HistoryExport::Format::RMark, "ch\tfreq\n1010\t1\n1100\t1\n0001\t1\n"},
        {HistoryExport::Format::Matrix,
         "individual,2011-12-30,2011-12-31,2012-01-02,2012-01-10\nA,1,0,1,0\nB,1,1,0,0\n"
         "D,0,0,0,1\n"},
    };
    testutils::TempFolder temp;
    for (const auto& c : cases) {
        const QString path =
            QString::fromStdString(temp.path()) + "/" + HistoryExport::fileName("Lagoon", c.format);
        QString why;
        ASSERT_TRUE(HistoryExport::write(h, c.format, path, why)) << why.toStdString();
        EXPECT_EQ(testutils::readFile(path.toStdString()), c.expected);
    }

    // Groups and covariates from a feature: each individual's value is the one its captures
    // give (Unknown only when nothing else is given), an individual without it is Unknown.
    std::vector<Capture> withSex = captures();
    withSex[0].features = {{"Sex", "Female"}, {"Age", "Adult"}};
    withSex[1].features = {{"Sex", "Unknown"}};
    withSex[2].features = {{"Sex", "Male"}};
    const SamplingOccasions::Histories sexed = SamplingOccasions::group(withSex, rule);
    QString text, why;
    ASSERT_TRUE(HistoryExport::text(sexed, HistoryExport::Format::Mark, text, why, {"Sex"}));
    EXPECT_EQ(text.toStdString(), "/* groups by Sex: Female Male Unknown */\n"
                                  "/*A*/ 1010 1 0 0;\n/*B*/ 1100 0 1 0;\n/*D*/ 0001 0 0 1;\n");
    ASSERT_TRUE(HistoryExport::text(sexed, HistoryExport::Format::RMark, text, why, {"Sex"}));
    EXPECT_EQ(text.toStdString(),
              "ch\tfreq\tSex\n1010\t1\tFemale\n1100\t1\tMale\n0001\t1\tUnknown\n");

    // A name MARK cannot hold in its comment is refused, and nothing is written; a matrix quotes
    // what a CSV field must.
    SamplingOccasions::Histories odd = h;
    odd.individuals[0] = "Kibo */ 1;";
    odd.individuals[1] = "Kibo, the younger";
    const QString path = QString::fromStdString(temp.path()) + "/odd.inp";
    EXPECT_FALSE(HistoryExport::write(odd, HistoryExport::Format::Mark, path, why));
    EXPECT_TRUE(why.contains("rename its folder")) << why.toStdString();
    EXPECT_FALSE(QFile::exists(path));
    QString matrix;
    ASSERT_TRUE(HistoryExport::text(odd, HistoryExport::Format::Matrix, matrix, why));
    EXPECT_TRUE(matrix.contains("\n\"Kibo, the younger\",1,1,0,0\n")) << matrix.toStdString();
}

// Sites from GPS positions: three photographs within a few metres of each other make one
// detector, one a kilometre north another; a photograph without a position stays out. The
// detectors are named after where their earliest photograph was taken, in UTM metres.
TEST(SecrExport, DetectorsFromPositionsAndTheCapturesAtThem)
{
    const double metre = 1.0 / 110574.0; // degrees of latitude near the equator
    const std::pair<double, double> site(-2.5, 34.8);
    auto at = [&](double north) { return std::make_pair(site.first + north * metre, site.second); };
    std::vector<Capture> list = {
        capture("A", "a1", QDate(2012, 1, 1), at(0)),
        capture("A", "a2", QDate(2012, 1, 2), at(1000)),
        capture("B", "b1", QDate(2012, 1, 1), at(12)),
        capture("B", "b2", QDate(2012, 1, 2), at(-20)),
        capture("C", "c1", QDate(2012, 1, 2)),
    };
    SamplingOccasions::Rule rule;
    const SamplingOccasions::Histories h = SamplingOccasions::group(list, rule);
    const SecrExport::Layout layout = SecrExport::sites(h, 50.0);
    ASSERT_EQ(layout.detectors.size(), 2u);
    EXPECT_EQ(layout.withoutPosition, 1);
    EXPECT_EQ(layout.zone, 36);
    EXPECT_TRUE(layout.south);
    EXPECT_NEAR(std::hypot(layout.detectors[1].x - layout.detectors[0].x,
                           layout.detectors[1].y - layout.detectors[0].y),
                (1000.0 - (0.0 + 12.0 - 20.0) / 3.0) * 0.9996, 2.0);

    testutils::TempFolder temp;
    const QString captures = QString::fromStdString(temp.path() + "/captures.txt");
    const QString detectors = QString::fromStdString(temp.path() + "/detectors.txt");
    QString why;
    ASSERT_TRUE(SecrExport::write(h, 50.0, "Lagoon", captures, detectors, why))
        << why.toStdString();
    EXPECT_EQ(testutils::readFile(captures.toStdString()),
              "# Session ID Occasion Detector\n# 2 occasions\nLagoon A 1 E700139N9723536\n"
              "Lagoon A 2 E700140N9724536\nLagoon B 1 E700139N9723536\n"
              "Lagoon B 2 E700139N9723536\n");
    EXPECT_EQ(testutils::readFile(detectors.toStdString()),
              "# Detector x y / latitude longitude\n# UTM zone 36S (WGS 84), metres\n"
              "E700139N9723536 700138.6 9723533.3 / -2.500024 34.800000\n"
              "E700140N9724536 700140.0 9724536.1 / -2.490956 34.800000\n");

    // Without any position there is nothing for secr: said, and nothing written.
    for (Capture& capture : list)
        capture.position.reset();
    const QString none = QString::fromStdString(temp.path() + "/none.txt");
    EXPECT_FALSE(
        SecrExport::write(SamplingOccasions::group(list, rule), 50.0, "Lagoon", none, none, why));
    EXPECT_TRUE(why.contains("secr needs detector locations")) << why.toStdString();
    EXPECT_FALSE(QFile::exists(none));
}
