#include "app/cli/commands/Commands.h"

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliOutput.h"
#include "app/cli/CmcPlot.h"
#include "app/cli/CommandLine.h"
#include "app/cli/LabelledSearch.h"
#include "project/ProjectEngine.h"
#include "common/ByteString.h"

using bytestring::fromBytes;
using bytestring::toBytes;

int evaluateCommand(CliContext& c)
{
    CliCommand command(
        "Identification accuracy of the repository as a labelled set: each sample of "
        "an individual with at least two samples searched against all the others.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"json", "Prints JSON."});
    command.parser.addOption({"plot", "Draws the CMC curve into FILE (.png or .svg).", "FILE"});
    std::unique_ptr<ProjectEngine> project;
    LabelledSearch labelled;
    if (auto end = parseAndSearchLabelledSearch(c, command, project, labelled))
        return *end;
    const std::vector<LabelledSet::Query>& queries = labelled.queries;
    if (queries.empty())
        return failed(c, "No individual of " + project->files().repositoryPath +
                             " has two samples: there is nothing to evaluate.");

    // The curve runs to rank 20, or to the number of individuals when there are fewer.
    const int ranks = std::max(1, std::min(20, labelled.individuals));
    std::vector<double> cmc(static_cast<std::size_t>(ranks), 0.0);
    const auto rateAt = [&](int rank) {
        int hits = 0;
        for (const LabelledSet::Query& query : queries)
            hits += query.ownRank >= 1 && query.ownRank <= rank ? 1 : 0;
        return static_cast<double>(hits) / static_cast<double>(queries.size());
    };
    for (int rank = 1; rank <= ranks; ++rank)
        cmc[static_cast<std::size_t>(rank - 1)] = rateAt(rank);

    const std::string method = ProjectEngine::methodName(project->method());
    const std::string name = FilesManager::getFileName(project->files().root);
    if (command.parser.isSet("plot")) {
        std::string why;
        const QString title = QObject::tr("Cumulative match characteristic: %1 method, project %2")
                                  .arg(fromBytes(method), fromBytes(name));
        if (!CmcPlot::save(cmc, title, toBytes(command.parser.value("plot")), why))
            return failed(c, why);
    }
    if (command.parser.isSet("json")) {
        QJsonArray curve;
        for (int rank = 1; rank <= ranks; ++rank)
            curve.append(QJsonObject{{"rank", rank}, {"rate", cmc[std::size_t(rank - 1)]}});
        c.out << QJsonDocument(QJsonObject{{"project", fromBytes(project->files().root)},
                                           {"method", fromBytes(method)},
                                           {"queries", static_cast<int>(queries.size())},
                                           {"rank1", rateAt(1)},
                                           {"rank5", rateAt(5)},
                                           {"rank10", rateAt(10)},
                                           {"cmc", curve},
                                           {"unreadable", jsonArrayOf(labelled.unreadable)}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
        return CommandLine::Done;
    }
    c.out << "method: " << method << "\nqueries: " << queries.size() << "\n";
    for (int rank : {1, 5, 10})
        c.out << "rank-" << rank << ": " << formatScore(rateAt(rank)) << "\n";
    c.out << "rank\trate\n";
    for (int rank = 1; rank <= ranks; ++rank)
        c.out << rank << "\t" << formatScore(cmc[std::size_t(rank - 1)]) << "\n";
    return CommandLine::Done;
}
