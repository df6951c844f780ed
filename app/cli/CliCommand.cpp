#include "app/cli/CliCommand.h"

#include <ostream>

#include "app/cli/CliContext.h"
#include "app/cli/CommandLine.h"
#include "common/ByteString.h"

using bytestring::toBytes;

CliCommand::CliCommand(const QString& description)
{
    parser.setApplicationDescription(description);
    parser.addHelpOption();
}

std::optional<int> parse(CliContext& c, CliCommand& command, int positionals, bool moreAllowed)
{
    if (!command.parser.parse(c.arguments))
        return wrongUsage(c, toBytes(command.parser.errorText()), command.parser);
    if (command.parser.isSet("help")) {
        c.out << toBytes(command.parser.helpText());
        return CommandLine::Done;
    }
    const int given = static_cast<int>(command.parser.positionalArguments().size());
    if (given < positionals || (!moreAllowed && given > positionals))
        return wrongUsage(c, "wrong number of arguments", command.parser);
    return std::nullopt;
}

void addThreadsOption(CliCommand& command)
{
    command.parser.addOption({"threads", "Cores used at most (default: all).", "N"});
}

std::optional<int> threadsOption(CliContext& c, CliCommand& command, int& threads)
{
    threads = 0;
    if (!command.parser.isSet("threads"))
        return std::nullopt;
    bool ok = false;
    threads = command.parser.value("threads").toInt(&ok);
    if (!ok || threads < 1)
        return wrongUsage(c, "--threads takes a whole number from 1", command.parser);
    return std::nullopt;
}

void addUndatedOption(CliCommand& command)
{
    command.parser.addOption({"undated",
                              "Photographs without a date: leave them out (leave, the default) or "
                              "date them by the search that filed them (search-date).",
                              "HOW", "leave"});
}

std::optional<int> undatedOption(CliContext& c, CliCommand& command,
                                 UndatedCaptures::Choice& choice)
{
    const QString how = command.parser.value("undated");
    if (!UndatedCaptures::parse(how, choice))
        return wrongUsage(c, "--undated must be search-date or leave, not " + toBytes(how),
                          command.parser);
    return std::nullopt;
}
