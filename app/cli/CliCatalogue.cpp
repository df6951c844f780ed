#include "app/cli/CliCatalogue.h"

#include <ostream>

#include <QJsonDocument>
#include <QJsonObject>

#include "app/cli/CliContext.h"
#include "app/cli/CommandLine.h"
#include "common/ByteString.h"

using bytestring::fromBytes;
using bytestring::toBytes;

std::optional<std::pair<std::string, std::string>> sampleArgument(const QString& text)
{
    const qsizetype slash = text.indexOf('/');
    if (slash <= 0 || slash != text.lastIndexOf('/') || slash == text.size() - 1)
        return std::nullopt;
    return std::make_pair(toBytes(text.left(slash)), toBytes(text.mid(slash + 1)));
}

int reportCorrection(CliContext& c, const std::string& command, ProjectEngine& project,
                     const ProjectEngine::Outcome& outcome, bool json)
{
    if (!outcome.ok())
        return failed(c, outcome.message);
    if (!outcome.notice.empty())
        c.err << "morvane-cli: " << outcome.notice << "\n";
    if (!json) {
        c.out << outcome.message << "\n";
        return CommandLine::Done;
    }
    QJsonObject report{{"project", fromBytes(project.files().root)},
                       {"command", fromBytes(command)},
                       {"message", fromBytes(outcome.message)}};
    if (!outcome.notice.empty())
        report.insert("notice", fromBytes(outcome.notice));
    const std::vector<ProjectEngine::Change> changes = project.changes();
    if (!changes.empty()) {
        const ProjectEngine::Change& last = changes.back();
        report.insert("change", QJsonObject{{"when", fromBytes(last.when)},
                                            {"who", fromBytes(last.who)},
                                            {"what", fromBytes(last.what)},
                                            {"from", fromBytes(last.from)},
                                            {"to", fromBytes(last.to)}});
    }
    c.out << QJsonDocument(report).toJson(QJsonDocument::Indented).toStdString();
    return CommandLine::Done;
}
