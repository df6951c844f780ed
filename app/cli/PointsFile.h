#pragma once

#include <string>

#include <QByteArray>

#include "project/ProjectEngine.h"

// The points of one photograph for `annotate`: CSV lines "kind,x,y" (kind left, right, bottom
// or spot; a header line and blank lines allowed), or JSON, either
// {"left": [x, y], "right": [x, y], "bottom": [x, y], "spots": [[x, y], ...]} or an array of
// {"kind": ..., "x": ..., "y": ...}; the JSON of `propose` is read too, its proposals as spots.
// Coordinates are photograph pixels, fractions allowed; the path "-" reads standard input.
class PointsFile
{
public:
    PointsFile() = delete;

    // False, with why naming the file and the line or entry, when it cannot be used.
    static bool read(const std::string& path, ProjectEngine::Annotation& points, std::string& why);
    static bool parse(const QByteArray& text, ProjectEngine::Annotation& points, std::string& why);
};
