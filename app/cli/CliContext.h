#pragma once

#include <iosfwd>
#include <memory>
#include <string>

#include <QStringList>

class ProjectPresence;
class QCommandLineParser;

// What a command of morvane-cli runs with: where its results and its messages go, and its own
// arguments.
struct CliContext
{
    std::ostream& out;
    std::ostream& err;
    QStringList arguments; // the command's own, the command's name first
    // The command's record among the programs that have its project open, kept until the
    // command ends.
    std::shared_ptr<ProjectPresence> presence;
};

// Ends a command given wrongly: why, then the command's help, on err.
int wrongUsage(CliContext& c, const std::string& why, const QCommandLineParser& parser);
// Ends a command that could not do its work: why on err.
int failed(CliContext& c, const std::string& why);
