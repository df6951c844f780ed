#pragma once

#include <iosfwd>

#include <QStringList>

// morvane-cli: the project's work from a shell, over the same engines as the window. Results go
// to out; errors, and every line the engines write, go to err, so that --json output can be
// piped. Exit codes: Done, Failed, WrongUsage.
class CommandLine
{
public:
    enum Exit
    {
        Done = 0,
        Failed = 1,
        WrongUsage = 2
    };

    // arguments as QCoreApplication::arguments() gives them (the program first).
    static int run(const QStringList& arguments, std::ostream& out, std::ostream& err);
};
