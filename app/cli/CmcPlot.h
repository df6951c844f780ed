#pragma once

#include <string>
#include <vector>

#include <QString>

// The cumulative match characteristic of an evaluation drawn as a chart: identification rate
// against rank, with axes, labels and a title. Drawn with QPainter into a PNG image or, through
// QSvgGenerator, an SVG file; needs a QGuiApplication (the command line makes an offscreen one).
class CmcPlot
{
public:
    CmcPlot() = delete;

    // rates[k] is the share of queries whose individual ranked k + 1 or better. The format
    // follows path's extension (.png or .svg); false with why otherwise, or when the file
    // cannot be written.
    static bool save(const std::vector<double>& rates, const QString& title,
                     const std::string& path, std::string& why);
};
