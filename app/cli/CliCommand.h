#pragma once

#include <optional>

#include <QCommandLineParser>
#include <QString>

#include "study/UndatedCaptures.h"

struct CliContext;

// A command's parser: its positional arguments, its options and --help.
struct CliCommand
{
    QCommandLineParser parser;
    explicit CliCommand(const QString& description);
};

// Parses c.arguments into command; an int when the run ends here (help, wrong usage).
std::optional<int> parse(CliContext& c, CliCommand& command, int positionals, bool moreAllowed);

// --threads N, which every command that searches takes.
void addThreadsOption(CliCommand& command);
// threads is 0 when --threads is not given: the engine's choice.
std::optional<int> threadsOption(CliContext& c, CliCommand& command, int& threads);

// --undated, which export and stats take.
void addUndatedOption(CliCommand& command);
// What is done with the photographs without a date.
std::optional<int> undatedOption(CliContext& c, CliCommand& command,
                                 UndatedCaptures::Choice& choice);
