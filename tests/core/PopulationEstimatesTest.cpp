#include <cmath>
#include <string>
#include <vector>

#include <QDate>

#include <gtest/gtest.h>

#include "study/PopulationEstimates.h"
#include "study/SamplingOccasions.h"

namespace {

using Occasion = PopulationEstimates::Occasion;

// Gerking's (1953) redear sunfish of Gordy Lake, Indiana, as Krebs (1989, Ecological Methodology,
// Table 2.1) lists them: caught, recaptured and marked fish returned each of 14 days. Read from
// the FSAdata package's data-raw/SunfishIN.csv. M_t adds each day's returned unmarked fish, so
// the fish that died in handling never count as marked.
std::vector<Occasion> sunfish()
{
    const int caught[] = {10, 27, 17, 7, 1, 5, 6, 15, 9, 18, 16, 5, 7, 19};
    const int recaptured[] = {0, 0, 0, 0, 0, 0, 2, 1, 5, 5, 4, 2, 2, 3};
    const int returned[] = {10, 27, 17, 7, 1, 5, 6, 15, 9, 18, 14, 5, 6, 0};
    std::vector<Occasion> days;
    int marked = 0;
    for (int t = 0; t < 14; ++t) {
        Occasion o;
        o.caught = caught[t];
        o.recaptured = recaptured[t];
        o.newlyMarked = caught[t] - recaptured[t];
        o.markedBefore = marked;
        marked += returned[t] - recaptured[t];
        days.push_back(o);
    }
    return days;
}

Occasion occasion(int caught, int recaptured, int markedBefore)
{
    Occasion o;
    o.caught = caught;
    o.recaptured = recaptured;
    o.newlyMarked = caught - recaptured;
    o.markedBefore = markedBefore;
    return o;
}

} // namespace

// Printed results of Krebs (1989, Ecological Methodology, chapter 2, pp. 32-33), Pine et al.
// (2013, Fisheries Techniques, 3rd ed., Box 11.2) and Seber (2002, The Estimation of Animal
// Abundance, 2nd ed., Tables 3.7 and 3.8), as the FSA package's validation tests quote them with
// their inputs (tests/testthat/test_mrClosed_VALIDATE.R).
TEST(PopulationEstimates, PublishedWorkedExamples)
{
    // Krebs p. 33: Schumacher-Eschmeyer N = 423, 95 % interval 300 to 719 (t on 12 df).
    const PopulationEstimates::Estimate se = PopulationEstimates::schumacherEschmeyer(sunfish());
    ASSERT_TRUE(se.valid) << se.why.toStdString();
    EXPECT_EQ(std::lround(se.n), 423);
    EXPECT_EQ(std::lround(se.lower), 300);
    EXPECT_EQ(std::lround(se.upper), 719);
    EXPECT_EQ(se.interval, "t on 1/N, 12 df");

    // Krebs p. 32: Schnabel N = 447.5 from sum CM = 10740 and sum R = 24. Krebs reads the
    // Poisson limits of 24 from his printed table (14.92 and 34.67: N from 310 to 720); the exact
    // limits of the chi-square relation are 15.38 and 35.71, which put N from 301 to 698. The
    // interval is held to Krebs' within the table's difference, and to sum CM over the exact
    // limits printed below for another count.
    const PopulationEstimates::Estimate schnabel = PopulationEstimates::schnabel(sunfish());
    ASSERT_TRUE(schnabel.valid) << schnabel.why.toStdString();
    EXPECT_DOUBLE_EQ(schnabel.n, 447.5);
    EXPECT_NEAR(schnabel.lower, 310, 310 * 0.035);
    EXPECT_NEAR(schnabel.upper, 720, 720 * 0.035);
    EXPECT_LT(schnabel.lower, 310);
    EXPECT_LT(schnabel.upper, 720);
    EXPECT_EQ(schnabel.interval, "Poisson limits on the recaptures");

    // Exact Poisson limits of a count of 4, as the survival package's cipoisson() help prints
    // them: 1.089865 and 10.24153. Four recaptures against sum CM = 1000.
    const PopulationEstimates::Estimate four = PopulationEstimates::schnabel(
        {occasion(10, 0, 0), occasion(10, 2, 10), occasion(10, 2, 90)});
    ASSERT_TRUE(four.valid);
    EXPECT_DOUBLE_EQ(four.n, 250.0);
    EXPECT_NEAR(1000.0 / four.upper, 1.089865, 1e-6);
    EXPECT_NEAR(1000.0 / four.lower, 10.24153, 1e-4);

    // Chapman: Krebs' Box 2.1 (Green and Evans 1940, snowshoe hares: 948 marked, 421 caught,
    // 167 recaptured) prints N = 2383; Pine et al. Box 11.2 prints 1578 (1330 to 1826) for 421,
    // 332 and 88; Seber Table 3.7 prints 9393 (3470 to 15316) for 500, 149 and 7, its lower
    // limit from N and the standard error rounded first (9393 - 1.96 x 3022 = 3469.9).
    EXPECT_EQ(std::lround(PopulationEstimates::chapman(948, 421, 167).n), 2383);
    const PopulationEstimates::Estimate pine = PopulationEstimates::chapman(421, 332, 88);
    EXPECT_EQ(std::lround(pine.n), 1578);
    EXPECT_EQ(std::lround(pine.lower), 1330);
    EXPECT_EQ(std::lround(pine.upper), 1826);
    const PopulationEstimates::Estimate seber = PopulationEstimates::chapman(500, 149, 7);
    EXPECT_EQ(std::lround(seber.n), 9393);
    EXPECT_NEAR(seber.lower, 3470, 1.0);
    EXPECT_EQ(std::lround(seber.upper), 15316);
}

// From 50 recaptures on, Schnabel's interval is t on 1/N with (occasions - 1) degrees of freedom:
// here 2, whose 97.5 % point the t tables print as 4.303.
TEST(PopulationEstimates, SchnabelTurnsToTFromFiftyRecaptures)
{
    const std::vector<Occasion> days = {occasion(100, 0, 0), occasion(100, 25, 100),
                                        occasion(100, 25, 175)};
    const PopulationEstimates::Estimate e = PopulationEstimates::schnabel(days);
    ASSERT_TRUE(e.valid);
    const double sumCM = 100.0 * 100 + 100.0 * 175;
    EXPECT_DOUBLE_EQ(e.n, sumCM / 50);
    const double half = 4.303 * std::sqrt(50.0) / sumCM;
    EXPECT_NEAR(e.lower, 1 / (50 / sumCM + half), 0.1);
    EXPECT_NEAR(e.upper, 1 / (50 / sumCM - half), 0.5);
    EXPECT_EQ(e.interval, "t on 1/N, 2 df");

    // So wide that 1/N's lower limit falls below zero: N is unbounded above, never negative.
    const PopulationEstimates::Estimate wide = PopulationEstimates::schumacherEschmeyer(
        {occasion(10, 0, 0), occasion(10, 1, 10), occasion(10, 9, 19)});
    ASSERT_TRUE(wide.valid);
    EXPECT_GT(wide.lower, 0.0);
    EXPECT_TRUE(std::isinf(wide.upper));
}

TEST(PopulationEstimates, RefusalsSayWhatTheDataLack)
{
    const struct
    {
        PopulationEstimates::Estimate estimate;
        const char* says;
    } rows[] = {
        {PopulationEstimates::chapman(10, 12, 0), "without recaptures"},
        {PopulationEstimates::chapman(0, 12, 0), "both occasions"},
        {PopulationEstimates::chapman(5, 12, 6), "do not add up"},
        {PopulationEstimates::schnabel({occasion(5, 0, 0), occasion(5, 2, 5)}), "three occasions"},
        {PopulationEstimates::schumacherEschmeyer(
             {occasion(5, 0, 0), occasion(5, 0, 5), occasion(0, 0, 10)}),
         "three occasions"},
        {PopulationEstimates::schnabel({occasion(5, 0, 0), occasion(5, 0, 5), occasion(5, 0, 10)}),
         "without recaptures"},
        {PopulationEstimates::schumacherEschmeyer(
             {occasion(5, 0, 0), occasion(5, 6, 5), occasion(5, 0, 10)}),
         "do not add up"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.says);
        EXPECT_FALSE(row.estimate.valid);
        EXPECT_TRUE(row.estimate.why.contains(row.says)) << row.estimate.why.toStdString();
        EXPECT_FALSE(std::isnan(row.estimate.n) || std::isnan(row.estimate.lower));
    }
    PopulationEstimates::Summary one;
    one.occasions = {occasion(4, 0, 0)};
    const auto none = PopulationEstimates::estimates(one);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_FALSE(none.front().valid);
    EXPECT_TRUE(none.front().why.contains("two occasions"));
}

// Three days: A on all of them (twice photographed on the first), B on the first and third, C on
// the second only, D on the third only; E has only an undated photograph.
TEST(PopulationEstimates, SummaryCountsIndividualsOncePerOccasion)
{
    const auto capture = [](const char* individual, const char* name, QDate date) {
        SamplingOccasions::Capture c;
        c.individual = individual;
        c.capture = name;
        c.date = date;
        return c;
    };
    const QDate d1(2012, 5, 1), d2(2012, 5, 2), d3(2012, 5, 3);
    const SamplingOccasions::Histories h = SamplingOccasions::group(
        {capture("A", "a1", d1), capture("A", "a2", d1), capture("A", "a3", d2),
         capture("A", "a4", d3), capture("B", "b1", d1), capture("B", "b2", d3),
         capture("C", "c1", d2), capture("D", "d1", d3), capture("E", "e1", QDate())},
        SamplingOccasions::Rule());
    const PopulationEstimates::Summary s = PopulationEstimates::summarise(h);
    EXPECT_EQ(s.photographs, 8);
    EXPECT_EQ(s.individuals, 4);
    EXPECT_EQ(s.captures, 7);
    EXPECT_EQ(s.recaptures, 3);
    ASSERT_EQ(s.occasions.size(), 3u);
    const int expected[3][4] = {{2, 0, 2, 0}, {2, 1, 1, 2}, {3, 2, 1, 3}}; // C, R, U, M
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Occasion& o = s.occasions[std::size_t(k)];
        EXPECT_EQ(o.caught, expected[k][0]);
        EXPECT_EQ(o.recaptured, expected[k][1]);
        EXPECT_EQ(o.newlyMarked, expected[k][2]);
        EXPECT_EQ(o.markedBefore, expected[k][3]);
    }
    EXPECT_EQ(s.occasions[1].label, "2012-05-02");
    EXPECT_EQ(s.capturesPerIndividual, (std::vector<int>{2, 1, 1}));

    // Three occasions: Schnabel and Schumacher-Eschmeyer from these very counts.
    const auto both = PopulationEstimates::estimates(s);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].method, "Schnabel");
    EXPECT_DOUBLE_EQ(both[0].n, (2.0 * 2 + 3.0 * 3) / 3);
    EXPECT_EQ(both[1].method, "Schumacher-Eschmeyer");
    EXPECT_DOUBLE_EQ(both[1].n, (2.0 * 4 + 3.0 * 9) / (1.0 * 2 + 2.0 * 3));
}
