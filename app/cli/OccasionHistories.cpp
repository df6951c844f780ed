#include "app/cli/OccasionHistories.h"

#include <ostream>
#include <vector>

#include "app/cli/CliContext.h"
#include "project/ProjectEngine.h"
#include "common/ByteString.h"

using bytestring::toBytes;

SamplingOccasions::Histories historiesOf(const ProjectEngine& project,
                                         const SamplingOccasions::Rule& rule, bool bySearchDate,
                                         int& placed)
{
    std::vector<SamplingOccasions::Capture> captures =
        SamplingOccasions::readRepository(project.files().repositoryPath);
    placed = bySearchDate ? SamplingOccasions::placeBySearchDate(
                                captures, SamplingOccasions::readSearchDates(project.files()))
                          : 0;
    return SamplingOccasions::group(captures, rule);
}

void printLeftOut(CliContext& c, const SamplingOccasions::Histories& histories)
{
    for (const SamplingOccasions::Capture& capture : histories.undated)
        c.out << "Left out, no date: " << capture.individual << "/" << capture.capture << "\n";
    for (const SamplingOccasions::Capture& capture : histories.outside)
        c.out << "Left out, in no occasion: " << capture.individual << "/" << capture.capture
              << " (" << toBytes(capture.date.toString(Qt::ISODate)) << ")\n";
}
