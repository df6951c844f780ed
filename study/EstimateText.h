#pragma once

#include <QString>

// How the figures of a population estimate read, in the statistics window and on the command
// line alike: to one decimal, as the textbooks' worked examples carry them, and "unbounded" for
// a limit the data cannot set.
class EstimateText
{
public:
    EstimateText() = delete;

    static QString figure(double value);
};
