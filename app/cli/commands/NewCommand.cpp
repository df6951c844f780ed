#include "app/cli/commands/Commands.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CommandLine.h"
#include "project/ProjectEngine.h"
#include "common/ByteString.h"

using bytestring::toBytes;

int newCommand(CliContext& c)
{
    CliCommand command("Creates a project: the same folders and project file as New Project.");
    command.parser.addPositionalArgument("DIR", "The project's folder; its name is the project's.");
    command.parser.addOption({"method", "spot (spot patterns) or template.", "METHOD"});
    if (auto end = parse(c, command, 1, false))
        return *end;
    const QString method = command.parser.value("method");
    if (method != "spot" && method != "template")
        return wrongUsage(c, "--method must be spot or template", command.parser);
    const std::string root = toBytes(command.parser.positionalArguments().front());
    const std::filesystem::path folder = std::filesystem::absolute(root).lexically_normal();
    const std::string name =
        (folder.has_filename() ? folder.filename() : folder.parent_path().filename()).string();
    if (name.empty() || name.front() == '.')
        return failed(c, "\"" + root +
                             "\" cannot name a project: give a folder such as "
                             "./Lagoon.");
    std::error_code error;
    if (std::filesystem::exists(folder / (name + ".mvk"), error))
        return failed(c, root + " is a project already: use it, or give another folder.");
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_empty(folder, error))
        return failed(c, root + " exists and is not empty: give a new or empty folder.");

    const std::unique_ptr<ProjectEngine> project = ProjectEngine::create(
        root, method == "spot" ? ProjectEngine::Method::Spot : ProjectEngine::Method::Template);
    if (!std::filesystem::exists(folder / (name + ".mvk"), error))
        return failed(c, "The project " + root +
                             " could not be created: check that its parent "
                             "folder can be written.");
    c.out << "Created the " << toBytes(method) << " project " << name << " in " << folder.string()
          << "\n";
    return CommandLine::Done;
}
