#include "app/cli/commands/Commands.h"

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "app/cli/CliOutput.h"
#include "project/ProjectEngine.h"
#include "common/ByteString.h"
#include "study/EstimateText.h"
#include "study/PopulationEstimates.h"
#include "study/SamplingOccasions.h"
#include "study/UndatedCaptures.h"
#include "viewers/StatisticsCharts.h"

using bytestring::fromBytes;
using bytestring::toBytes;

namespace {

std::string estimateText(double value)
{
    return toBytes(EstimateText::figure(value));
}

} // namespace

int statsCommand(CliContext& c)
{
    CliCommand command(
        "Counts the repository's captures per sampling occasion (caught, recaptured, "
        "new, marked before) and estimates the population's size: Chapman for two "
        "occasions, Schnabel and Schumacher-Eschmeyer for more, with 95 % intervals.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"occasion",
                              "day (the default), a number of days such as 7d, month, or "
                              "ranges:FILE (lines first,last[,label], dates as YYYY-MM-DD).",
                              "RULE", "day"});
    addUndatedOption(command);
    command.parser.addOption({"json", "Prints JSON."});
    command.parser.addOption(
        {"plot", "Draws a chart into FILE (.png or .svg): see --chart.", "FILE"});
    command.parser.addOption({"chart",
                              "With --plot: discovery (individuals known by each occasion, the "
                              "default), captures (individuals by the number of occasions they "
                              "were seen on) or matrix (individuals by occasions).",
                              "KIND", "discovery"});
    if (auto end = parse(c, command, 1, false))
        return *end;
    UndatedCaptures::Choice undated = UndatedCaptures::Choice::Leave;
    if (auto end = undatedOption(c, command, undated))
        return *end;
    StatisticsCharts::Kind chart;
    if (!StatisticsCharts::parseKind(command.parser.value("chart"), chart))
        return wrongUsage(c,
                          "--chart must be discovery, captures or matrix, not " +
                              toBytes(command.parser.value("chart")),
                          command.parser);
    SamplingOccasions::Rule rule;
    QString why;
    if (!SamplingOccasions::parseRule(command.parser.value("occasion"), rule, why))
        return failed(c, toBytes(why));

    const auto project = openProject(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    int placed = 0;
    const SamplingOccasions::Histories histories =
        UndatedCaptures::read(project->files(), rule, undated, placed);
    const PopulationEstimates::Summary summary = PopulationEstimates::summarise(histories);
    const std::vector<PopulationEstimates::Estimate> estimates =
        PopulationEstimates::estimates(summary);
    if (command.parser.isSet("plot") &&
        !StatisticsCharts::save(
            chart, histories, fromBytes(FilesManager::getFileName(project->files().root)),
            command.parser.value("plot"), StatisticsCharts::preferredSize(chart, histories), why))
        return failed(c, toBytes(why));

    if (command.parser.isSet("json")) {
        QJsonArray occasions;
        for (std::size_t k = 0; k < summary.occasions.size(); ++k) {
            const PopulationEstimates::Occasion& o = summary.occasions[k];
            occasions.append(
                QJsonObject{{"label", o.label},
                            {"first", histories.occasions[k].first.toString(Qt::ISODate)},
                            {"last", histories.occasions[k].last.toString(Qt::ISODate)},
                            {"caught", o.caught},
                            {"recaptured", o.recaptured},
                            {"new", o.newlyMarked},
                            {"markedBefore", o.markedBefore}});
        }
        QJsonArray perIndividual;
        for (std::size_t k = 0; k < summary.capturesPerIndividual.size(); ++k)
            perIndividual.append(QJsonObject{{"occasions", static_cast<int>(k) + 1},
                                             {"individuals", summary.capturesPerIndividual[k]}});
        QJsonArray estimated;
        for (const PopulationEstimates::Estimate& e : estimates) {
            QJsonObject item{{"method", e.method}, {"valid", e.valid}};
            if (e.valid) {
                item.insert("n", e.n);
                item.insert("lower", e.lower);
                // JSON has no infinity: an interval open above has no upper limit.
                item.insert("upper", std::isinf(e.upper) ? QJsonValue() : QJsonValue(e.upper));
                item.insert("interval", e.interval);
            } else {
                item.insert("why", e.why);
            }
            estimated.append(item);
        }
        QJsonArray undated, outside;
        for (const SamplingOccasions::Capture& capture : histories.undated)
            undated.append(QJsonObject{{"individual", fromBytes(capture.individual)},
                                       {"capture", fromBytes(capture.capture)}});
        for (const SamplingOccasions::Capture& capture : histories.outside)
            outside.append(QJsonObject{{"individual", fromBytes(capture.individual)},
                                       {"capture", fromBytes(capture.capture)},
                                       {"date", capture.date.toString(Qt::ISODate)}});
        c.out << QJsonDocument(QJsonObject{{"project", fromBytes(project->files().root)},
                                           {"occasionRule", command.parser.value("occasion")},
                                           {"undated", command.parser.value("undated")},
                                           {"photographs", summary.photographs},
                                           {"captures", summary.captures},
                                           {"individuals", summary.individuals},
                                           {"recaptures", summary.recaptures},
                                           {"placedBySearchDate", placed},
                                           {"occasions", occasions},
                                           {"capturesPerIndividual", perIndividual},
                                           {"estimates", estimated},
                                           {"leftOut", QJsonObject{{"undated", undated},
                                                                   {"outside", outside}}}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
        return CommandLine::Done;
    }

    c.out << "project: " << project->files().root
          << "\noccasion rule: " << toBytes(command.parser.value("occasion"))
          << "\nphotographs: " << summary.photographs << "\ncaptures: " << summary.captures
          << "\nindividuals: " << summary.individuals << "\nrecaptures: " << summary.recaptures
          << "\n";
    if (undated == UndatedCaptures::Choice::BySearchDate)
        c.out << "placed by their search date: " << placed << "\n";
    c.out << "\noccasion\tfirst\tlast\tcaught\trecaptured\tnew\tmarked before\n";
    for (std::size_t k = 0; k < summary.occasions.size(); ++k) {
        const PopulationEstimates::Occasion& o = summary.occasions[k];
        c.out << toBytes(o.label) << "\t"
              << toBytes(histories.occasions[k].first.toString(Qt::ISODate)) << "\t"
              << toBytes(histories.occasions[k].last.toString(Qt::ISODate)) << "\t" << o.caught
              << "\t" << o.recaptured << "\t" << o.newlyMarked << "\t" << o.markedBefore << "\n";
    }
    c.out << "\noccasions seen\tindividuals\n";
    for (std::size_t k = 0; k < summary.capturesPerIndividual.size(); ++k)
        c.out << k + 1 << "\t" << summary.capturesPerIndividual[k] << "\n";
    c.out << "\nmethod\tN\t95 % interval\tinterval by\n";
    for (const PopulationEstimates::Estimate& e : estimates) {
        if (e.valid)
            c.out << toBytes(e.method) << "\t" << estimateText(e.n) << "\t" << estimateText(e.lower)
                  << " to " << estimateText(e.upper) << "\t" << toBytes(e.interval) << "\n";
        else
            c.out << toBytes(e.method) << "\tnot available: " << toBytes(e.why) << "\n";
    }
    if (!histories.undated.empty() || !histories.outside.empty())
        c.out << "\n";
    printLeftOut(c, histories);
    return CommandLine::Done;
}
