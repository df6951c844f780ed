#pragma once

#include <vector>

#include <QString>

#include "study/SamplingOccasions.h"

// Closed-population estimates from encounter histories: the counts each occasion gives
// (caught, recaptured, newly marked, marked before it), the Chapman-corrected Lincoln-Petersen
// estimate for two occasions, and the Schnabel and Schumacher-Eschmeyer estimates for more,
// each with its 95 % confidence interval as the textbooks compute it.
class PopulationEstimates
{
public:
    // One occasion's counts. An individual seen on an occasion counts once there, however many
    // photographs show it.
    struct Occasion
    {
        QString label;
        int caught = 0;       // C_t: individuals seen on the occasion
        int recaptured = 0;   // R_t: of those, seen on an earlier occasion
        int newlyMarked = 0;  // U_t: seen for the first time (caught - recaptured)
        int markedBefore = 0; // M_t: individuals seen on any earlier occasion
    };

    struct Summary
    {
        int photographs = 0; // captures placed on an occasion (photographs)
        int captures = 0;    // individual-occasion detections, the sum of C_t
        int individuals = 0;
        int recaptures = 0; // the sum of R_t
        std::vector<Occasion> occasions;
        // Individuals captured on exactly k occasions, k = 1..occasions (index k - 1).
        std::vector<int> capturesPerIndividual;
    };

    struct Estimate
    {
        QString method;   // "Chapman", "Schnabel", "Schumacher-Eschmeyer"
        bool valid = false;
        QString why;      // when not valid: what the data lack
        double n = 0.0;   // the estimate of the population size
        // The 95 % confidence interval; upper is infinite when the data cannot bound it.
        double lower = 0.0, upper = 0.0;
        QString interval; // how the interval was computed, in a few words
    };

    PopulationEstimates() = delete;

    static Summary summarise(const SamplingOccasions::Histories& histories);

    // Lincoln-Petersen with Chapman's correction: marked on the first occasion, caught on the
    // second, recaptured among them.
    static Estimate chapman(int marked, int caught, int recaptured);
    static Estimate schnabel(const std::vector<Occasion>& occasions);
    static Estimate schumacherEschmeyer(const std::vector<Occasion>& occasions);

    // Chapman for two occasions; Schnabel and Schumacher-Eschmeyer for three or more.
    static std::vector<Estimate> estimates(const Summary& summary);
};
