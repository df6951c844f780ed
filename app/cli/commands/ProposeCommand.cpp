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
#include "app/cli/CliOutput.h"
#include "app/cli/CommandLine.h"
#include "common/ByteString.h"
#include "spot/Point2D.h"
#include "spot/SpotDetector.h"
#include "storage/PhotoReader.h"

using bytestring::fromBytes;
using bytestring::toBytes;

int proposeCommand(CliContext& c)
{
    CliCommand command("Proposes the spots of a photograph from its three references (left, right, "
                       "bottom), strongest first, in photograph pixels.");
    command.parser.addPositionalArgument("PHOTO", "The photograph.");
    command.parser.addOption(
        {"refs", "The left, right and bottom references: --refs X,Y X,Y X,Y.", "X,Y"});
    command.parser.addOption({"light", "Light spots on a darker coat (default: dark spots)."});
    command.parser.addOption(
        {"margin",
         "How far the references' triangle is grown, as a share of its size (default "
         "0.10).",
         "M", "0.10"});
    command.parser.addOption({"max",
                              "At most this many, the strongest (default 100, the most a sample "
                              "holds).",
                              "N", "100"});
    command.parser.addOption({"json", "Prints JSON."});
    if (auto end = parse(c, command, 1, true))
        return *end;
    // --refs takes its three points as one value each: the two after the first are positional.
    QStringList points = command.parser.values("refs");
    points += command.parser.positionalArguments().mid(1);
    Point2D refs[3];
    bool pointsOk = points.size() == 3;
    for (int k = 0; pointsOk && k < 3; ++k) {
        const QStringList xy = points.at(k).split(QLatin1Char(','));
        bool xOk = false, yOk = false;
        if (xy.size() == 2) {
            refs[k] = {xy.at(0).toDouble(&xOk), xy.at(1).toDouble(&yOk)};
        }
        pointsOk = xOk && yOk;
    }
    if (!pointsOk)
        return wrongUsage(c, "--refs takes three points X,Y: left, right and bottom",
                          command.parser);
    bool marginOk = false;
    SpotDetector::Settings settings;
    settings.margin = command.parser.value("margin").toDouble(&marginOk);
    if (!marginOk || settings.margin < 0.0 || settings.margin > 1.0)
        return wrongUsage(c, "--margin takes a share from 0 to 1", command.parser);
    if (command.parser.isSet("light"))
        settings.polarity = SpotDetector::Polarity::Light;
    bool maxOk = false;
    const int most = command.parser.value("max").toInt(&maxOk);
    if (!maxOk || most < 1)
        return wrongUsage(c, "--max takes a whole number from 1", command.parser);

    const std::string photo = toBytes(command.parser.positionalArguments().front());
    PhotoReader::Status status = PhotoReader::Status::Ok;
    const cv::Mat image = PhotoReader::readColour(photo, &status);
    if (image.empty())
        return failed(c,
                      "Cannot load " + photo + ": " + toBytes(PhotoReader::describe(status)) + ".");
    const SpotDetector::Result found =
        SpotDetector::propose(image, refs[0], refs[1], refs[2], settings);
    std::vector<SpotDetector::Proposal> proposals = found.proposals;
    if (found.tooFew)
        c.err << "Only " << proposals.size() << " spots proposed: a sample needs "
              << SpotDetector::SpotsNeeded << "; add the others by hand.\n";
    if (proposals.size() > static_cast<std::size_t>(most))
        proposals.resize(static_cast<std::size_t>(most));
    if (command.parser.isSet("json")) {
        QJsonArray list;
        for (std::size_t k = 0; k < proposals.size(); ++k)
            list.append(QJsonObject{{"rank", static_cast<int>(k) + 1},
                                    {"x", proposals[k].x},
                                    {"y", proposals[k].y},
                                    {"radius", proposals[k].radius},
                                    {"strength", proposals[k].strength}});
        // With its references, so that it pipes into annotate --points -.
        auto pair = [](const Point2D& p) { return QJsonArray{p.x, p.y}; };
        c.out << QJsonDocument(QJsonObject{{"photo", fromBytes(photo)},
                                           {"left", pair(refs[0])},
                                           {"right", pair(refs[1])},
                                           {"bottom", pair(refs[2])},
                                           {"tooFew", found.tooFew},
                                           {"proposals", list}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
    } else {
        c.out << "rank\tx\ty\tradius\tstrength\n";
        for (std::size_t k = 0; k < proposals.size(); ++k)
            c.out << k + 1 << "\t" << std::lround(proposals[k].x) << "\t"
                  << std::lround(proposals[k].y) << "\t" << std::lround(proposals[k].radius) << "\t"
                  << formatScore(proposals[k].strength) << "\n";
    }
    return CommandLine::Done;
}
