#include "app/cli/commands/Commands.h"

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/cli/CliCommand.h"
#include "app/cli/CliContext.h"
#include "app/cli/CliOutput.h"
#include "app/cli/CommandLine.h"
#include "app/cli/LabelledSearch.h"
#include "project/ProjectEngine.h"
#include "common/ByteString.h"

using bytestring::fromBytes;

int checkCommand(CliContext& c)
{
    CliCommand command("Catalogue check: every sample searched against all the others. Lists pairs "
                       "of individuals that look like the same animal and samples that rank their "
                       "own individual poorly.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"json", "Prints JSON."});
    std::unique_ptr<ProjectEngine> project;
    LabelledSearch labelled;
    if (auto end = parseAndSearchLabelledSearch(c, command, project, labelled))
        return *end;

    // Only an individual with another sample can be told from a look-alike: its own samples
    // should come first.
    constexpr int PoorRank = 5;
    struct Finding
    {
        std::string kind;
        std::string individual;
        std::string sample;
        std::string other;
        std::string otherSample;
        double score = 0.0;
        int ownRank = 0;
    };
    std::vector<Finding> findings;
    std::map<std::pair<std::string, std::string>, std::size_t> pairs;
    for (const LabelledSet::Query& query : labelled.queries) {
        if (query.ranking.empty())
            continue;
        const LabelledSet::Candidate& first = query.ranking.front();
        if (first.individual != query.individual) {
            auto key = std::minmax(query.individual, first.individual);
            const auto known = pairs.find(key);
            // One line per pair of individuals: the closest of its samples.
            const bool closer =
                known != pairs.end() &&
                (labelled.lowerIsBetter ? first.score < findings[known->second].score
                                        : first.score > findings[known->second].score);
            if (known == pairs.end() || closer) {
                Finding f{"look-alike", query.individual, query.sample, first.individual,
                          first.sample, first.score,      query.ownRank};
                if (known == pairs.end()) {
                    pairs[key] = findings.size();
                    findings.push_back(f);
                } else {
                    findings[known->second] = f;
                }
            }
        }
        if (query.ownRank == 0 || query.ownRank > PoorRank)
            findings.push_back({"own-rank-poor", query.individual, query.sample, first.individual,
                                first.sample, first.score, query.ownRank});
    }

    // The command that would put each finding right. A sample whose best match is another
    // individual was filed into the wrong one and moves there, unless the sample it matched is
    // the misplaced one (its own individual ranks it worse): then that one moves back. When the
    // query's own individual comes right after the other, or the other has no second sample to
    // be told from, the two are one animal under two names: the smaller merges into the larger.
    std::map<std::pair<std::string, std::string>, const LabelledSet::Query*> bySample;
    for (const LabelledSet::Query& query : labelled.queries)
        bySample[{query.individual, query.sample}] = &query;
    const auto rankValue = [](int rank) { return rank == 0 ? 1 << 30 : rank; };
    const std::string root = project->files().root;
    const auto move = [&](const std::string& individual, const std::string& sample,
                          const std::string& to) {
        return QStringList{"morvane-cli",   "move",
                           fromBytes(root), fromBytes(individual + "/" + sample),
                           "--to",          fromBytes(to)};
    };
    const auto fixOf = [&](const Finding& f) {
        const auto other = bySample.find({f.other, f.otherSample});
        if (other != bySample.end() && !other->second->ranking.empty() &&
            other->second->ranking.front().individual == f.individual &&
            rankValue(other->second->ownRank) > rankValue(f.ownRank))
            return move(f.other, f.otherSample, f.individual);
        const std::size_t own = project->samplesOf(f.individual).size();
        const std::size_t theirs = project->samplesOf(f.other).size();
        if (f.ownRank == 2 || theirs < 2) {
            const bool intoOther = own < theirs || (own == theirs && f.other < f.individual);
            return QStringList{"morvane-cli",   "merge",
                               fromBytes(root), fromBytes(intoOther ? f.individual : f.other),
                               "--into",        fromBytes(intoOther ? f.other : f.individual)};
        }
        return move(f.individual, f.sample, f.other);
    };

    if (command.parser.isSet("json")) {
        QJsonArray list;
        for (const Finding& f : findings)
            list.append(QJsonObject{{"fix", QJsonArray::fromStringList(fixOf(f))},
                                    {"kind", fromBytes(f.kind)},
                                    {"individual", fromBytes(f.individual)},
                                    {"sample", fromBytes(f.sample)},
                                    {"bestOther", fromBytes(f.other)},
                                    {"bestOtherSample", fromBytes(f.otherSample)},
                                    {"score", f.score},
                                    {"ownRank", f.ownRank}});
        c.out << QJsonDocument(QJsonObject{{"project", fromBytes(project->files().root)},
                                           {"queries", static_cast<int>(labelled.queries.size())},
                                           {"findings", list},
                                           {"unreadable", jsonArrayOf(labelled.unreadable)}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
        return CommandLine::Done;
    }
    c.out << "kind\tindividual\tsample\tbest other\tits sample\tscore\town rank\n";
    for (const Finding& f : findings)
        c.out << f.kind << "\t" << f.individual << "\t" << f.sample << "\t" << f.other << "\t"
              << f.otherSample << "\t" << formatScore(f.score) << "\t"
              << (f.ownRank ? std::to_string(f.ownRank) : std::string("-")) << "\n";
    return CommandLine::Done;
}
