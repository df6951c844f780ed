#include "app/cli/CliContext.h"

#include <ostream>

#include <QCommandLineParser>

#include "app/cli/CommandLine.h"
#include "common/ByteString.h"

using bytestring::toBytes;

int wrongUsage(CliContext& c, const std::string& why, const QCommandLineParser& parser)
{
    c.err << "morvane-cli: " << why << "\n" << toBytes(parser.helpText());
    return CommandLine::WrongUsage;
}

int failed(CliContext& c, const std::string& why)
{
    c.err << "morvane-cli: " << why << "\n";
    return CommandLine::Failed;
}
