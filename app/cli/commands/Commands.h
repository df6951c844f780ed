#pragma once

struct CliContext;

// The commands of morvane-cli, one a file beside this header. Each parses c.arguments (its name
// first), does its work and returns its exit code (a CommandLine::Exit).
int newCommand(CliContext& c);
int infoCommand(CliContext& c);
int annotateCommand(CliContext& c);
int searchCommand(CliContext& c);
int fileCommand(CliContext& c);
int checkCommand(CliContext& c);
int evaluateCommand(CliContext& c);
int exportCommand(CliContext& c);
int statsCommand(CliContext& c);
int proposeCommand(CliContext& c);
int moveCommand(CliContext& c);
int mergeCommand(CliContext& c);
int renameCommand(CliContext& c);
int removeCommand(CliContext& c);
int restoreCommand(CliContext& c);
int undoFilingCommand(CliContext& c);
int historyCommand(CliContext& c);
