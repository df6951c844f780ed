// Feeds an occasion ranges file (the FILE of `export --occasion ranges:FILE` and of the
// statistics window's listed ranges) to SamplingOccasions::parseRule, then groups a few captures
// by the ranges read and takes the histories through the counts, the estimates and every export
// format, as the statistics window and `export` do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <QDate>
#include <QString>

#include "fuzz/FuzzFiles.h"
#include "study/HistoryExport.h"
#include "study/PopulationEstimates.h"
#include "study/SamplingOccasions.h"

namespace {

// Two individuals seen over a few years, one photograph without a date.
const std::vector<SamplingOccasions::Capture>& captures()
{
    static const std::vector<SamplingOccasions::Capture> all = [] {
        std::vector<SamplingOccasions::Capture> out;
        const QDate days[] = {
            QDate(2019, 12, 31), QDate(2020, 1, 1),  QDate(2020, 1, 2), QDate(2020, 2, 29),
            QDate(2020, 3, 15),  QDate(2021, 6, 30), QDate(1999, 1, 1), QDate()};
        int k = 0;
        for (const QDate& day : days) {
            SamplingOccasions::Capture c;
            c.individual = k % 3 == 0 ? "Ind1" : "Ind2";
            c.capture = "IMG_" + std::to_string(k);
            c.date = day;
            c.features["Sex"] = k % 2 == 0 ? "Male" : "Unknown";
            out.push_back(c);
            ++k;
        }
        return out;
    }();
    return all;
}

void checkRanges(const SamplingOccasions::Rule& rule)
{
    if (rule.kind != SamplingOccasions::Rule::Kind::Ranges || rule.ranges.empty())
        fuzzfiles::fail("a ranges file read as no ranges");
    for (std::size_t k = 0; k < rule.ranges.size(); ++k) {
        const SamplingOccasions::Rule::Range& range = rule.ranges[k];
        if (!range.first.isValid() || !range.last.isValid() || range.last < range.first)
            fuzzfiles::fail("a range read that is no span of days");
        if (k > 0 && !(rule.ranges[k - 1].last < range.first))
            fuzzfiles::fail("ranges read out of order or overlapping");
        if (range.label.isEmpty() || range.label.contains(QLatin1Char('\n')) ||
            range.label.contains(QLatin1Char('\r')))
            fuzzfiles::fail("a range read with no label, or one of several lines");
    }
}

void checkHistories(const SamplingOccasions::Rule& rule,
                    const SamplingOccasions::Histories& histories)
{
    const std::vector<SamplingOccasions::Capture>& all = captures();
    if (histories.occasions.size() != rule.ranges.size())
        fuzzfiles::fail("listed ranges are not the occasions");
    if (histories.placed.size() + histories.undated.size() + histories.outside.size() != all.size())
        fuzzfiles::fail("a capture neither placed nor left out");
    if (histories.seen.size() != histories.individuals.size())
        fuzzfiles::fail("individuals and their rows disagree");
    for (const SamplingOccasions::Histories::Placed& placed : histories.placed) {
        if (placed.occasion < 0 ||
            placed.occasion >= static_cast<int>(histories.occasions.size()) ||
            placed.individual < 0 ||
            placed.individual >= static_cast<int>(histories.individuals.size()))
            fuzzfiles::fail("a capture placed on no occasion or no individual");
        const SamplingOccasions::Occasion& occasion =
            histories.occasions[static_cast<std::size_t>(placed.occasion)];
        if (placed.capture.date < occasion.first || occasion.last < placed.capture.date)
            fuzzfiles::fail("a capture placed on an occasion its date is not in");
        const std::vector<bool>& row = histories.seen[static_cast<std::size_t>(placed.individual)];
        if (static_cast<std::size_t>(placed.occasion) >= row.size() ||
            !row[static_cast<std::size_t>(placed.occasion)])
            fuzzfiles::fail("a capture placed where its individual is not seen");
    }
    for (const SamplingOccasions::Capture& c : histories.outside) {
        for (const SamplingOccasions::Occasion& o : histories.occasions)
            if (o.first <= c.date && c.date <= o.last)
                fuzzfiles::fail("a capture left outside an occasion that holds its date");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = fuzzfiles::writeInput("ranges.txt", data, size);
    SamplingOccasions::Rule rule;
    QString why;
    if (!SamplingOccasions::parseRule(QStringLiteral("ranges:") + QString::fromStdString(path),
                                      rule, why)) {
        if (why.isEmpty())
            fuzzfiles::fail("a ranges file refused without a reason");
        return 0;
    }
    checkRanges(rule);

    const SamplingOccasions::Histories histories = SamplingOccasions::group(captures(), rule);
    checkHistories(rule, histories);
    const PopulationEstimates::Summary summary = PopulationEstimates::summarise(histories);
    if (summary.photographs != static_cast<int>(histories.placed.size()) ||
        summary.occasions.size() != histories.occasions.size())
        fuzzfiles::fail("the counts do not follow the occasions");
    PopulationEstimates::estimates(summary);
    for (const HistoryExport::Format format :
         {HistoryExport::Format::Mark, HistoryExport::Format::RMark,
          HistoryExport::Format::Matrix}) {
        QString text;
        QString refused;
        HistoryExport::text(histories, format, text, refused, {"Sex"});
    }
    return 0;
}
