#pragma once

#include <string>

#include <QString>

#include "common/ByteString.h"

// Path and text helpers shared by the viewers; "/" is the only separator.
namespace viewertext {

// The part after the last "/" (all of path when it has none).
QString fileNameOf(const QString& path);
std::string fileNameOf(const std::string& path);
// The name of the folder holding path: cut before the last "/", then the part after the
// now-last "/".
std::string folderNameOf(const std::string& path);
// Cut before the last "." (unchanged when there is none).
QString withoutExtension(const QString& name);
std::string withoutExtension(const std::string& name);

// Six significant digits, exponent form below 1e-4 and from 1e6 ("12.3457", "15", "1e-05").
QString scoreText(double score);
// A row of a candidate list: "<rank> - <score>\t<folder>".
QString candidateLine(int rank, double score, const std::string& folder);
// The rank read from the start of a candidate row; false when the row starts without a number.
bool rankOfLine(const QString& line, int& rank);
// The score part of a candidate row: after the first " - ", up to the first tab.
QString scoreOfLine(const QString& line);

using bytestring::fromBytes;
using bytestring::toBytes;

} // namespace viewertext
