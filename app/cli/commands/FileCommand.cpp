#include "app/cli/commands/Commands.h"

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliProject.h"
#include "app/cli/CommandLine.h"
#include "project/ProjectEngine.h"
#include "common/ByteString.h"
#include "storage/DuplicatePhotos.h"

using bytestring::toBytes;

int fileCommand(CliContext& c)
{
    CliCommand command("Files a searched capture into the repository, as Match or New do.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("CAPTURE", "The capture.");
    command.parser.addOption(
        {"match", "Files it into this individual, one of its candidates.", "INDIVIDUAL"});
    command.parser.addOption({"new", "Files it as a new individual."});
    command.parser.addOption(
        {"allow-duplicate", "Files it even when the repository holds its photograph already."});
    if (auto end = parse(c, command, 2, true))
        return *end;
    const QStringList positionals = command.parser.positionalArguments();
    const bool asNew = command.parser.isSet("new");
    if (asNew == command.parser.isSet("match") || positionals.size() > (asNew ? 3 : 2))
        return wrongUsage(c, "give either --match INDIVIDUAL or --new [NAME]", command.parser);
    const std::string capture = toBytes(positionals.at(1));

    const auto project = openProjectToWrite(c, positionals.front());
    if (!project)
        return CommandLine::Failed;
    const std::vector<std::string> waiting = project->captures();
    if (std::find(waiting.begin(), waiting.end(), capture) == waiting.end())
        return failed(c, "No capture " + capture + " waits in " + project->files().capturesPath +
                             " (filed already, or never annotated).");

    // The latest search of the capture: its list is the one a review would show. A list older
    // than the capture's save was made for an earlier capture of that name, filed since.
    std::filesystem::path latest;
    std::filesystem::file_time_type latestTime;
    std::error_code error;
    const auto savedAt =
        std::filesystem::last_write_time(project->savedSampleOf(capture), error);
    const bool saveKnown = !error;
    for (const std::filesystem::path& folder : searchFolders(project->files())) {
        const std::filesystem::path list = folder / "logs" / (capture + ".scl");
        if (!std::filesystem::is_regular_file(list, error))
            continue;
        const auto time = std::filesystem::last_write_time(list, error);
        if (saveKnown && time < savedAt)
            continue;
        if (latest.empty() || time > latestTime) {
            latest = list;
            latestTime = time;
        }
    }
    std::string individual;
    std::string newName;
    if (asNew)
        newName = positionals.size() > 2 ? toBytes(positionals.at(2)) : project->defaultName();
    else
        individual = toBytes(command.parser.value("match"));
    // Into an empty repository the first captures go as new individuals without a search.
    const bool first = asNew && project->repositorySamplePaths().cnt == 0;
    if (latest.empty() && !first)
        return failed(c, "The capture " + capture +
                             " has not been searched: run morvane-cli "
                             "search first.");
    if (!command.parser.isSet("allow-duplicate")) {
        DuplicatePhotos photos(project->files());
        if (const auto found = photos.find(project->files().capturePhoto(capture), false))
            return failed(c, "The capture " + capture +
                                 " was not filed: " + DuplicatePhotos::sentence(*found) +
                                 " Give --allow-duplicate to file it all the same.");
    }

    const auto fileAs = [&] {
        return first ? project->fileFirst(capture, newName)
                     : project->file(latest.string(), individual, newName);
    };
    ProjectEngine::Outcome filed = fileAs();
    // The proposed name was free when it was proposed; another program working on the project
    // may have filed an individual under it since. The user asked for the proposed name, not
    // that one: the next free one is taken.
    const bool proposedName = asNew && positionals.size() == 2;
    for (int tries = 0; proposedName && filed.code == ProjectEngine::Code::NameTaken && tries < 1000;
         ++tries) {
        const std::string next = project->defaultName();
        if (next.empty() || next == newName)
            break;
        newName = next;
        filed = fileAs();
    }
    if (!filed.ok()) {
        std::string why = filed.message;
        if (filed.code == ProjectEngine::Code::NotACandidate) {
            why.pop_back();
            why += ": file it with --match and one of the individuals its search listed, or "
                   "with --new.";
        } else if (filed.code == ProjectEngine::Code::NameTaken && asNew) {
            why.pop_back();
            why += ": file the capture with --match " + newName + " or give another name.";
        }
        return failed(c, "The capture " + capture + " was not filed: " + why);
    }
    project->rebuildCaptureHistories();
    c.out << "Filed " << capture << (asNew ? " as the new individual " : " into ")
          << (asNew ? newName : individual) << "\n";
    return CommandLine::Done;
}
