#include "study/PopulationEstimates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double Alpha = 0.05;
// The normal quantile for 97.5 %: Chapman's interval is the only one that needs it.
constexpr double Z975 = 1.959963984540054;
constexpr double Pi = 3.14159265358979323846;
constexpr double Unbounded = std::numeric_limits<double>::infinity();

// Bisection on a function that falls as x grows: the x in [low, high] where it crosses target.
// Slow but sure; a hundred halvings are past double precision for every range used here.
template <typename Falling> double solveFalling(Falling f, double target, double low, double high)
{
    for (int i = 0; i < 200 && high - low > 1e-12 * high; ++i) {
        const double mid = 0.5 * (low + high);
        (f(mid) > target ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

// P(X <= x) for a Poisson mean lambda, summed term by term in logarithms: x stays below 50
// wherever the Poisson limits are used, so the sum is short and exact.
double poissonAtMost(int x, double lambda)
{
    double sum = 0.0;
    for (int j = 0; j <= x; ++j)
        sum += std::exp(j * std::log(lambda) - lambda - std::lgamma(j + 1.0));
    return sum;
}

// The exact (Garwood 1936) central 95 % limits of a Poisson mean from one count x >= 1: the
// means under which x or more, and x or fewer, are each as likely as 2.5 %. They are the
// chi-square limits chi2(2x, 0.025) / 2 and chi2(2x + 2, 0.975) / 2 of the tables.
std::pair<double, double> poissonLimits(int x)
{
    const double high = x + 20.0 * std::sqrt(x + 1.0) + 20.0;
    const double lower =
        solveFalling([&](double m) { return poissonAtMost(x - 1, m); }, 1.0 - Alpha / 2, 0.0, high);
    const double upper =
        solveFalling([&](double m) { return poissonAtMost(x, m); }, Alpha / 2, 0.0, high);
    return {lower, upper};
}

// P(|T| <= t) for Student's t on a whole number of degrees of freedom, by the finite series of
// Abramowitz and Stegun (1964) 26.7.3 (odd) and 26.7.4 (even).
double tCentral(double t, int df)
{
    const double theta = std::atan(t / std::sqrt(double(df)));
    const double c2 = std::cos(theta) * std::cos(theta);
    double term = 1.0, sum = 1.0;
    if (df % 2 == 0) {
        for (int k = 2; k <= df - 2; k += 2) {
            term *= c2 * (k - 1) / k;
            sum += term;
        }
        return std::sin(theta) * sum;
    }
    if (df == 1)
        return 2.0 * theta / Pi;
    for (int k = 3; k <= df - 2; k += 2) {
        term *= c2 * (k - 1) / k;
        sum += term;
    }
    return 2.0 / Pi * (theta + std::sin(theta) * std::cos(theta) * sum);
}

// The t that leaves 2.5 % in each tail.
double t975(int df)
{
    return solveFalling([&](double t) { return -tCentral(t, df); }, -(1.0 - Alpha), 0.0, 1e3);
}

// The occasions' counts are the user's own when they come from a table rather than from
// histories: a count that cannot be is refused before it reaches a formula.
bool consistent(const std::vector<PopulationEstimates::Occasion>& occasions)
{
    for (const PopulationEstimates::Occasion& o : occasions) {
        if (o.caught < 0 || o.recaptured < 0 || o.markedBefore < 0 || o.recaptured > o.caught ||
            o.recaptured > o.markedBefore)
            return false;
    }
    return true;
}

// What the multiple-occasion estimators share: their name, and the refusals common to both.
PopulationEstimates::Estimate refusedOrEmpty(const QString& method,
                                             const std::vector<PopulationEstimates::Occasion>& o)
{
    PopulationEstimates::Estimate e;
    e.method = method;
    int sampled = 0, recaptured = 0;
    for (const PopulationEstimates::Occasion& occasion : o) {
        sampled += occasion.caught > 0 ? 1 : 0;
        recaptured += occasion.recaptured;
    }
    if (!consistent(o))
        e.why = QStringLiteral("The counts do not add up: an occasion recaptures more than it "
                               "caught or than were marked before it.");
    else if (sampled < 3)
        e.why = QStringLiteral("%1 needs three occasions with captures; there are %2.")
                    .arg(method)
                    .arg(sampled);
    else if (recaptured == 0)
        e.why = QStringLiteral("No individual was seen on more than one occasion: without "
                               "recaptures there is nothing to estimate from.");
    else
        e.valid = true;
    return e;
}

// 1/N +- t SE as limits of N: a lower limit of 1/N at or below zero leaves N unbounded above.
void reciprocalInterval(PopulationEstimates::Estimate& e, double inverseSe, int df)
{
    const double half = t975(df) * inverseSe;
    e.lower = 1.0 / (1.0 / e.n + half);
    e.upper = 1.0 / e.n > half ? 1.0 / (1.0 / e.n - half) : Unbounded;
}

} // namespace

PopulationEstimates::Summary
PopulationEstimates::summarise(const SamplingOccasions::Histories& histories)
{
    Summary s;
    s.photographs = static_cast<int>(histories.placed.size());
    s.individuals = static_cast<int>(histories.individuals.size());
    const std::size_t count = histories.occasions.size();
    s.capturesPerIndividual.assign(count, 0);
    std::vector<bool> seenBefore(histories.seen.size(), false);
    for (std::size_t k = 0; k < count; ++k) {
        Occasion o;
        o.label = histories.occasions[k].label;
        for (std::size_t i = 0; i < histories.seen.size(); ++i) {
            const bool here = k < histories.seen[i].size() && histories.seen[i][k];
            o.markedBefore += seenBefore[i] ? 1 : 0;
            o.caught += here ? 1 : 0;
            o.recaptured += here && seenBefore[i] ? 1 : 0;
        }
        // Marked only once the occasion is counted: its own captures are not "before" it.
        for (std::size_t i = 0; i < histories.seen.size(); ++i)
            seenBefore[i] = seenBefore[i] || (k < histories.seen[i].size() && histories.seen[i][k]);
        o.newlyMarked = o.caught - o.recaptured;
        s.captures += o.caught;
        s.recaptures += o.recaptured;
        s.occasions.push_back(o);
    }
    for (const std::vector<bool>& row : histories.seen) {
        const auto times = std::count(row.begin(), row.end(), true);
        if (times > 0 && static_cast<std::size_t>(times) <= count)
            ++s.capturesPerIndividual[static_cast<std::size_t>(times - 1)];
    }
    return s;
}

PopulationEstimates::Estimate PopulationEstimates::chapman(int marked, int caught, int recaptured)
{
    Estimate e;
    e.method = QStringLiteral("Chapman");
    if (marked < 0 || caught < 0 || recaptured < 0 || recaptured > marked || recaptured > caught) {
        e.why = QStringLiteral("The counts do not add up: more recaptured than marked or caught.");
        return e;
    }
    if (marked == 0 || caught == 0) {
        e.why = QStringLiteral("Chapman needs individuals on both occasions.");
        return e;
    }
    if (recaptured == 0) {
        e.why = QStringLiteral("No individual of the first occasion was seen on the second: "
                               "without recaptures there is nothing to estimate from.");
        return e;
    }
    // Chapman (1951); the interval is the normal one on Seber's (1970) variance, as Seber (2002,
    // The Estimation of Animal Abundance, Table 3.7) and Pine et al. (2013, Fisheries Techniques,
    // Box 11.2) print it. Its lower limit is raised to the individuals actually seen, which a
    // small sample's symmetric interval can fall below.
    const double m = marked, c = caught, r = recaptured;
    e.n = (m + 1) * (c + 1) / (r + 1) - 1;
    const double variance = (m + 1) * (c + 1) * (m - r) * (c - r) / ((r + 1) * (r + 1) * (r + 2));
    const double half = Z975 * std::sqrt(variance);
    e.lower = std::max(e.n - half, m + c - r);
    e.upper = e.n + half;
    e.interval = QStringLiteral("normal, on Seber's variance");
    e.valid = true;
    return e;
}

PopulationEstimates::Estimate PopulationEstimates::schnabel(const std::vector<Occasion>& occasions)
{
    Estimate e = refusedOrEmpty(QStringLiteral("Schnabel"), occasions);
    if (!e.valid)
        return e;
    double sumCM = 0.0;
    int sumR = 0, sampled = 0;
    for (const Occasion& o : occasions) {
        sumCM += double(o.caught) * o.markedBefore;
        sumR += o.recaptured;
        sampled += o.caught > 0 ? 1 : 0;
    }
    e.n = sumCM / sumR;
    // Krebs (1989, Ecological Methodology, pp. 30-34): the recaptures are a Poisson count, whose
    // limits bound N while they are fewer than 50; past that 1/N is near normal, with variance
    // sum R / (sum CM)^2 and t on (occasions - 1) degrees of freedom.
    if (sumR < 50) {
        const auto [low, high] = poissonLimits(sumR);
        e.lower = sumCM / high;
        e.upper = sumCM / low;
        e.interval = QStringLiteral("Poisson limits on the recaptures");
    } else {
        reciprocalInterval(e, std::sqrt(double(sumR)) / sumCM, sampled - 1);
        e.interval = QStringLiteral("t on 1/N, %1 df").arg(sampled - 1);
    }
    return e;
}

PopulationEstimates::Estimate
PopulationEstimates::schumacherEschmeyer(const std::vector<Occasion>& occasions)
{
    Estimate e = refusedOrEmpty(QStringLiteral("Schumacher-Eschmeyer"), occasions);
    if (!e.valid)
        return e;
    double sumCM2 = 0.0, sumRM = 0.0, sumR2C = 0.0;
    int sampled = 0;
    for (const Occasion& o : occasions) {
        if (o.caught == 0)
            continue; // an occasion without captures is no point of the regression
        const double c = o.caught, r = o.recaptured, m = o.markedBefore;
        sumCM2 += c * m * m;
        sumRM += r * m;
        sumR2C += r * r / c;
        ++sampled;
    }
    // The regression of R/C on M through the origin, weighted by C, whose slope is 1/N; its
    // interval is t on (occasions - 2) degrees of freedom (Krebs 1989, Ecological Methodology,
    // pp. 30-34). The residual sum cannot go below zero (Cauchy-Schwarz) but for rounding.
    e.n = sumCM2 / sumRM;
    const int df = sampled - 2;
    const double residual = std::max(0.0, (sumR2C - sumRM * sumRM / sumCM2) / df);
    reciprocalInterval(e, std::sqrt(residual / sumCM2), df);
    e.interval = QStringLiteral("t on 1/N, %1 df").arg(df);
    return e;
}

std::vector<PopulationEstimates::Estimate> PopulationEstimates::estimates(const Summary& summary)
{
    const std::vector<Occasion>& o = summary.occasions;
    if (o.size() >= 3)
        return {schnabel(o), schumacherEschmeyer(o)};
    if (o.size() == 2)
        return {chapman(o[0].caught, o[1].caught, o[1].recaptured)};
    Estimate e;
    e.method = QStringLiteral("Chapman");
    e.why = QStringLiteral("An estimate needs two occasions at least; there %1.")
                .arg(o.empty() ? QStringLiteral("is none") : QStringLiteral("is one"));
    return {e};
}
