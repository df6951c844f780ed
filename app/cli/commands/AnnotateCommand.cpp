#include "app/cli/commands/Commands.h"

#include <ostream>
#include <string>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "app/cli/PointsFile.h"
#include "project/CaptureDocument.h"
#include "project/ProjectEngine.h"
#include "common/ByteString.h"
#include "storage/DuplicatePhotos.h"
#include "storage/PhotoReader.h"
#include "storage/SightingFile.h"

using bytestring::fromBytes;
using bytestring::toBytes;

int annotateCommand(CliContext& c)
{
    CliCommand command("Saves a capture's sample into the captures folder, as Save does.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("PHOTO", "The photograph.");
    command.parser.addOption({"points",
                              "The references and spots: CSV lines kind,x,y (kind left, right, "
                              "bottom or spot) or JSON, as propose --json prints it; - reads "
                              "standard input.",
                              "FILE"});
    command.parser.addOption({"name", "The sample's name (default: the photograph's).", "NAME"});
    command.parser.addOption(
        {"side", "The side of the animal the photograph shows: left, right or unknown.", "SIDE"});
    command.parser.addOption({"site",
                              "Where it was taken (its latitude and longitude come from the "
                              "photograph's GPS).",
                              "NAME"});
    command.parser.addOption({"observer", "Who took it.", "NAME"});
    command.parser.addOption({"quality", "How good it is: 1 (poor), 2 or 3 (good).", "1|2|3"});
    command.parser.addOption({"notes", "Anything else worth keeping.", "TEXT"});
    command.parser.addOption(
        {"allow-duplicate", "Saves it even when the project holds this photograph already."});
    if (auto end = parse(c, command, 2, false))
        return *end;
    if (!command.parser.isSet("points"))
        return wrongUsage(c, "--points FILE is needed", command.parser);
    SightingFile::Sighting sighting;
    if (command.parser.isSet("side") &&
        !SightingFile::parseSide(toBytes(command.parser.value("side")), sighting.side))
        return wrongUsage(c, "--side must be left, right or unknown", command.parser);
    if (command.parser.isSet("quality")) {
        const QString grade = command.parser.value("quality");
        if (grade != QLatin1String("1") && grade != QLatin1String("2") &&
            grade != QLatin1String("3"))
            return wrongUsage(c, "--quality must be 1, 2 or 3", command.parser);
        sighting.quality = grade.toInt();
    }
    sighting.site = toBytes(command.parser.value("site"));
    sighting.observer = toBytes(command.parser.value("observer"));
    sighting.notes = toBytes(command.parser.value("notes"));
    if (std::string refused; !SightingFile::check(sighting, refused))
        return wrongUsage(c, refused, command.parser);
    const std::string photo = toBytes(command.parser.positionalArguments().at(1));
    ProjectEngine::Annotation points;
    std::string why;
    if (!PointsFile::read(toBytes(command.parser.value("points")), points, why))
        return failed(c, why);
    const PhotoReader::Status status = PhotoReader::inspect(fromBytes(photo));
    if (status != PhotoReader::Status::Ok)
        return failed(c,
                      "Cannot load " + photo + ": " + toBytes(PhotoReader::describe(status)) + ".");

    const auto project = openProjectToWrite(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    const std::string name = toBytes(command.parser.value("name"));
    if (!command.parser.isSet("allow-duplicate")) {
        // A capture of the name the save gives is replaced by it, or refused as taken.
        DuplicatePhotos photos(project->files());
        if (const auto found =
                photos.find(photo, true, name.empty() ? FilesManager::getBaseName(photo) : name))
            return failed(c, "The sample of " + photo +
                                 " was not saved: " + DuplicatePhotos::sentence(*found) +
                                 " Give --allow-duplicate to save it all the same.");
    }
    CaptureDocument document(photo, ProjectEngine::referencesOf(project->method()));
    document.replacePoints(points, QStringLiteral("Points file"));
    const ProjectEngine::Outcome saved = project->save(document, name, sighting);
    if (!saved.ok()) {
        std::string why = saved.message;
        if (saved.code == ProjectEngine::Code::NameTaken ||
            saved.code == ProjectEngine::Code::NameTooLong) {
            why.pop_back(); // its full stop
            why += saved.code == ProjectEngine::Code::NameTaken
                       ? ": give another one with --name."
                       : ": give a shorter one with --name.";
        }
        return failed(c, "The sample of " + photo + " was not saved: " + why);
    }
    if (!saved.notice.empty())
        c.err << "morvane-cli: " << saved.notice << "\n";
    c.out << "Saved capture " << saved.message << "\n";
    return CommandLine::Done;
}
