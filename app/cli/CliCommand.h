#pragma once

#include <optional>

#include <QCommandLineParser>
#include <QString>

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
// bySearchDate tells whether photographs without a date are dated by their search.
std::optional<int> undatedOption(CliContext& c, CliCommand& command, bool& bySearchDate);
