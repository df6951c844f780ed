#include "app/cli/CliOutput.h"

#include <iomanip>
#include <locale>
#include <ostream>
#include <sstream>

#include "app/cli/CliContext.h"
#include "common/ByteString.h"
#include "storage/UnreadableSamples.h"

using bytestring::fromBytes;
using bytestring::toBytes;

std::string formatScore(double score)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::setprecision(9) << score;
    return text.str();
}

QJsonArray jsonArrayOf(const std::vector<std::string>& texts)
{
    QJsonArray array;
    for (const std::string& text : texts)
        array.append(fromBytes(text));
    return array;
}

void tellUnreadable(CliContext& c, const std::vector<std::string>& labels)
{
    if (!labels.empty())
        c.err << "morvane-cli: " << UnreadableSamples::describe(labels) << ".\n";
}

void printLeftOut(CliContext& c, const SamplingOccasions::Histories& histories)
{
    for (const SamplingOccasions::Capture& capture : histories.undated)
        c.out << "Left out, no date: " << capture.individual << "/" << capture.capture << "\n";
    for (const SamplingOccasions::Capture& capture : histories.outside)
        c.out << "Left out, in no occasion: " << capture.individual << "/" << capture.capture
              << " (" << toBytes(capture.date.toString(Qt::ISODate)) << ")\n";
}
