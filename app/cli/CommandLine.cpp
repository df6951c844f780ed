#include "app/cli/CommandLine.h"

#include <map>
#include <ostream>

#include "app/cli/CliContext.h"
#include "app/cli/commands/Commands.h"
#include "common/ByteString.h"
#include "common/DiagnosticsTo.h"

using bytestring::toBytes;

namespace {

const char* const usage = "Usage: morvane-cli COMMAND [OPTIONS] ...\n"
                          "Commands:\n"
                          "  new DIR --method spot|template   create a project\n"
                          "  info PROJECT [--json]             what the project holds\n"
                          "  annotate PROJECT PHOTO --points FILE [--name NAME]\n"
                          "           [--allow-duplicate]\n"
                          "                                    save a capture's sample\n"
                          "  search PROJECT [CAPTURE... | --all] [--top K] [--json]\n"
                          "         [--site NAME] [--from DATE] [--to DATE]\n"
                          "         [--side left|right] [--quality N]\n"
                          "                                    search waiting captures\n"
                          "  file PROJECT CAPTURE (--match INDIVIDUAL | --new [NAME])\n"
                          "       [--allow-duplicate]\n"
                          "                                    file a searched capture\n"
                          "  move PROJECT INDIVIDUAL/SAMPLE\n"
                          "       (--to INDIVIDUAL | --new [NAME]) [--json]\n"
                          "                                    move a sample elsewhere\n"
                          "  merge PROJECT INDIVIDUAL --into INDIVIDUAL [--json]\n"
                          "                                    one animal under two names\n"
                          "  rename PROJECT INDIVIDUAL NEWNAME [--json]\n"
                          "                                    rename an individual\n"
                          "  remove PROJECT INDIVIDUAL/SAMPLE [--json]\n"
                          "                                    put a sample into the trash\n"
                          "  restore PROJECT INDIVIDUAL/SAMPLE [--json]\n"
                          "                                    put it back from the trash\n"
                          "  undo-filing PROJECT [CAPTURE] [--json]\n"
                          "                                    undo the last filing\n"
                          "  history PROJECT [--json]          corrections, aliases and trash\n"
                          "  check PROJECT [--json]            look-alike individuals and samples\n"
                          "                                    that may be filed wrongly\n"
                          "  evaluate PROJECT [--json] [--plot FILE.png|FILE.svg]\n"
                          "                                    identification accuracy (CMC)\n"
                          "  export PROJECT --occasion day|Nd|month|ranges:FILE\n"
                          "         --format mark|rmark|matrix|secr [--group FEATURE]\n"
                          "         [--radius M] [--undated search-date|leave] [-o DIR]\n"
                          "                                    encounter histories by occasion\n"
                          "  stats PROJECT [--occasion day|Nd|month|ranges:FILE]\n"
                          "        [--undated search-date|leave] [--json]\n"
                          "        [--plot FILE.png|FILE.svg [--chart discovery|captures|matrix]]\n"
                          "                                    captures per occasion and\n"
                          "                                    population estimates\n"
                          "  propose PHOTO --refs X,Y X,Y X,Y [--light] [--margin M] [--max N]\n"
                          "          [--json]\n"
                          "                                    spots proposed for a photograph\n"
                          "Each command takes --help.\n";

} // namespace

int CommandLine::run(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.size() < 2) {
        err << usage;
        return WrongUsage;
    }
    const QString name = arguments.at(1);
    if (name == "--help" || name == "-h" || name == "help") {
        out << usage;
        return Done;
    }
    // The engines' lines are messages, not results: on err with the command's own, for the
    // whole run, so that out holds nothing but what the command was asked for.
    const DiagnosticsTo diagnostics(err);
    CliContext c{out, err, arguments.mid(1), {}};
    c.arguments.front() = "morvane-cli " + name;
    const std::map<QString, int (*)(CliContext&)> commands = {
        {"new", newCommand},           {"info", infoCommand},
        {"annotate", annotateCommand}, {"search", searchCommand},
        {"file", fileCommand},         {"check", checkCommand},
        {"evaluate", evaluateCommand}, {"propose", proposeCommand},
        {"export", exportCommand},     {"stats", statsCommand},
        {"move", moveCommand},         {"merge", mergeCommand},
        {"rename", renameCommand},     {"remove", removeCommand},
        {"restore", restoreCommand},   {"undo-filing", undoFilingCommand},
        {"history", historyCommand}};
    const auto command = commands.find(name);
    if (command == commands.end()) {
        err << "morvane-cli: unknown command \"" << toBytes(name) << "\"\n" << usage;
        return WrongUsage;
    }
    return command->second(c);
}
