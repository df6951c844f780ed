// Multichar: the store's side — the query and its answer, the add tool's runs and the rebuild.
#include "kb/Multichar.h"

#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <signal.h>

#include <QDir>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "common/Diagnostics.h"
#include "common/FeatureXml.h"
#include "kb/KbText.h"
#include "kb/StoreLock.h"

using kbtext::fromBytes;
using kbtext::toBytes;
using kbtext::walkText;

namespace {

// The add runs that filings started and did not wait for, by store folder. A query waits for
// them first: the add tool may not even have taken the store's lock yet when a search starts
// right after a filing, and the query must see every sample filed before it.
std::mutex pendingMutex;
std::multimap<std::string, std::int64_t> pendingAdds;

void rememberAdd(const std::string& store, std::int64_t pid)
{
    const std::lock_guard<std::mutex> lock(pendingMutex);
    pendingAdds.emplace(store, pid);
}

void waitForAdds(const std::string& store, int boundMs)
{
    std::vector<std::int64_t> pids;
    {
        const std::lock_guard<std::mutex> lock(pendingMutex);
        const auto [begin, end] = pendingAdds.equal_range(store);
        for (auto it = begin; it != end; ++it)
            pids.push_back(it->second);
        pendingAdds.erase(begin, end);
    }
    QElapsedTimer waited;
    waited.start();
    for (const std::int64_t pid : pids) {
        // Detached runs are not the program's children: they are watched, not reaped.
        while (::kill(static_cast<pid_t>(pid), 0) == 0 && waited.elapsed() < boundMs)
            QThread::msleep(Multichar::POLL_MS / 2);
    }
}

const std::string rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
// The two characters that stand for a double quote inside the quoted query argument.
const std::string Q = "\\\"";

// A value that may stand in the query as it is, as a variable name and inside its literal.
bool isPlainValue(const std::string& value)
{
    if (value.empty())
        return false;
    for (const char c : value)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '_'))
            return false;
    return true;
}

// value as a SPARQL string literal.
std::string sparqlLiteral(const std::string& value)
{
    std::string literal = "\"";
    for (const char c : value) {
        switch (c) {
        case '\\':
            literal += "\\\\";
            break;
        case '"':
            literal += "\\\"";
            break;
        case '\n':
            literal += "\\n";
            break;
        case '\r':
            literal += "\\r";
            break;
        default:
            literal += c;
        }
    }
    return literal + "\"";
}

// A repository sample named by the answer: individual + "/" + sample + ".fgp", both plain
// names, so that no answer can lead the search outside the repository.
bool isSamplePath(const std::string& tail)
{
    const std::size_t slash = tail.find('/');
    if (slash == std::string::npos || tail.find('/', slash + 1) != std::string::npos)
        return false;
    const std::string individual = tail.substr(0, slash);
    const std::string sample = tail.substr(slash + 1);
    return !individual.empty() && individual != "." && individual != ".." && sample.size() > 4;
}

// Empties the store folder, but for the lock file: a tool run that created a new one would not
// see the lock held on the old one. A TDB2 store keeps its data in sub-folders, which a
// deletion of the files alone would leave behind.
void emptyFolder(const std::string& folder)
{
    const QDir dir(fromBytes(folder));
    if (!dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName() == QLatin1String(StoreLock::FILE_NAME))
            continue;
        const bool removed = entry.isDir() && !entry.isSymLink()
                                 ? QDir(entry.filePath()).removeRecursively()
                                 : QFile::remove(entry.filePath());
        if (!removed)
            Diagnostics::out() << "ERROR: Can't delete " << toBytes(entry.filePath()) << std::endl;
    }
}

} // namespace

std::string Multichar::buildQuery()
{
    query = "SELECT ?capture ?individual WHERE{ ";
    // A value names its own variable only once: two features sharing a value must not be
    // joined on one variable, or a sample holding "Unknown" for one of them would be lost. Nor
    // may it take the name of the query's own variables.
    std::set<std::string> used = {"capture", "individual"};
    int generated = 0;
    walkText(doc.firstChild(), false, [&](const QDomNode& text) {
        const std::string value = toBytes(text.nodeValue());
        if (value == "Unknown")
            return;
        const std::string feature = toBytes(text.parentNode().nodeName());
        std::string variable = value;
        std::string literal = Q + value + Q;
        if (!isPlainValue(value) || used.count(value) != 0) {
            do
                variable = "value" + std::to_string(++generated);
            while (used.count(variable) != 0);
            // Whatever the value holds stays inside the literal, as the tool receives it.
            literal = ToolCommand::quote(sparqlLiteral(value));
        }
        used.insert(variable);
        query += "?capture <" + ontologyNamespace + feature + "> ";
        query += "?" + variable + " . ";
        query += "FILTER( (?" + variable + ")=" + literal + " || ";
        query += "(?" + variable + ")=" + Q + "Unknown" + Q + " ) . ";
    });
    query += "?capture <" + rdfType + "> ?individual";
    query += "}";
    Diagnostics::out() << "QUERY: " << std::endl << query << std::endl;
    return query;
}

bool Multichar::loadResults(const std::string& path)
{
    QDomDocument answer;
    if (featurexml::readDocument(path, answer) != 1)
        return false;
    doc = answer;
    return true;
}

StringList Multichar::resultsList(const std::string& repositoryFolder)
{
    resultSamples.clear();
    currentCapture.clear();
    walkText(doc.firstChild(), false, [&](const QDomNode& text) {
        const QString binding =
            text.parentNode().parentNode().toElement().attribute(QStringLiteral("name"));
        if (binding == QStringLiteral("capture")) {
            currentCapture.clear();
            const std::string iri = toBytes(text.nodeValue());
            if (iri.compare(0, ontologyNamespace.size(), ontologyNamespace) != 0) {
                Diagnostics::out() << "ERROR: The answer names " << iri << ", outside "
                                   << ontologyNamespace << std::endl;
                return;
            }
            const std::string tail = iri.substr(ontologyNamespace.size());
            const std::size_t dot = tail.rfind('.');
            const std::string sample =
                (dot == std::string::npos ? tail : tail.substr(0, dot)) + ".fgp";
            if (!isSamplePath(sample)) {
                Diagnostics::out() << "ERROR: The answer names " << iri
                                   << ", not a repository sample" << std::endl;
                return;
            }
            currentCapture = sample;
        } else if (binding == QStringLiteral("individual") && !currentCapture.empty()) {
            resultSamples.append(repositoryFolder + currentCapture);
            currentCapture.clear();
        }
    });
    return resultSamples;
}

void Multichar::nameSample(const std::string& sample)
{
    QDomElement element = doc.documentElement();
    if (!element.isNull() && !sample.empty())
        element.setTagName(QStringLiteral("Features_") + fromBytes(sample));
}

ToolCommand Multichar::newAddCommand(const std::string& projectRoot) const
{
    ToolCommand add(kbBase + "AddToRepository.jar");
    add.show(" \"");
    add.addArgument(projectRoot + "/" + kbName);
    add.show("\"  ");
    return add;
}

bool Multichar::appendSampleTriples(ToolCommand& add, const std::string& individual)
{
    const std::string rootName = toBytes(doc.documentElement().tagName());
    if (rootName.size() <= 9 || rootName.compare(0, 9, "Features_") != 0) {
        Diagnostics::out() << "ERROR: \"" << rootName << "\" does not name a sample's features"
                           << std::endl;
        return false;
    }
    const std::string sample = rootName.substr(9);
    const std::string subject = ontologyNamespace + individual + "/" + sample + ".jpg";
    const auto triple = [&add](const std::string& s, const std::string& p, const std::string& o) {
        for (const std::string* part : {&s, &p, &o}) {
            add.show("\"");
            add.addArgument(*part);
            add.show("\" ");
        }
    };
    triple(subject, rdfType, ontologyNamespace + individual);
    walkText(doc.firstChild(), false, [&](const QDomNode& text) {
        triple(subject, ontologyNamespace + toBytes(text.parentNode().nodeName()),
               toBytes(text.nodeValue()));
    });
    return true;
}

bool Multichar::buildAddCommand(const std::string& projectRoot, const std::string& individual,
                                ToolCommand& add)
{
    add = newAddCommand(projectRoot);
    if (!appendSampleTriples(add, individual))
        return false;
    command = add.line();
    return true;
}

int Multichar::addToKB(const std::string& projectRoot, const std::string& individual)
{
    // The tools write where the store's path leads: never through a link out of the project.
    if (QFileInfo(fromBytes(projectRoot + "/" + kbName)).isSymLink()) {
        Diagnostics::out() << "ERROR: The knowledge base " << projectRoot << "/" << kbName
                           << " is a link out of the project; nothing is added to it" << std::endl;
        return 0;
    }
    ToolCommand add = newAddCommand(projectRoot);
    if (!buildAddCommand(projectRoot, individual, add))
        return 0;
    Diagnostics::out() << command << std::endl;
    if (!add.startDetached(&addPid)) {
        Diagnostics::out() << "ERROR: Java could not be started for AddToRepository.jar"
                           << std::endl;
        return 0;
    }
    rememberAdd(projectRoot + "/" + kbName, addPid);
    return 1;
}

int Multichar::relocateInKB(const std::string& projectRoot, const std::vector<std::string>& gone,
                            const std::vector<std::pair<std::string, std::string>>& arrived)
{
    const std::string store = projectRoot + "/" + kbName;
    if (QFileInfo(fromBytes(store)).isSymLink()) {
        Diagnostics::out() << "ERROR: The knowledge base " << store
                           << " is a link out of the project; nothing is changed in it"
                           << std::endl;
        return 0;
    }
    ToolCommand add = newAddCommand(projectRoot);
    add.addArgument("--forget");
    add.show("--forget ");
    for (const std::string& place : gone) {
        add.show("\"");
        add.addArgument(ontologyNamespace + place + ".jpg");
        add.show("\" ");
    }
    add.addArgument("--add");
    add.show("--add ");
    bool whole = true;
    for (const auto& [features, individual] : arrived) {
        if (readXML(features) != 1) {
            whole = false;
            continue;
        }
        nameSample(files.getBaseName(features));
        whole = appendSampleTriples(add, individual) && whole;
    }
    // After the runs this program started earlier: a sample filed just before it moved must
    // not be added at its old place once it has been forgotten there.
    waitForAdds(store, ADD_RUN_MS);
    return runAdd(add) && whole ? 1 : 0;
}

bool Multichar::runAdd(const ToolCommand& add)
{
    Diagnostics::out() << add.line() << std::endl;
    if (add.run(ADD_RUN_MS))
        return true;
    Diagnostics::out() << "ERROR: AddToRepository.jar did not store the samples" << std::endl;
    return false;
}

int Multichar::updateDDBB(const std::string& repositoryFolder)
{
    Diagnostics::out() << "updateDDBB(" << repositoryFolder << ")" << std::endl;
    files = FilesManager();
    std::string repository = repositoryFolder;
    if (!repository.empty() && repository.back() == '/')
        repository.pop_back();
    StringList list;
    files.listFilesByExt(list, repository, "fgp", true);
    const std::size_t slash = repository.rfind('/');
    const std::string project =
        slash == std::string::npos ? std::string() : repository.substr(0, slash);

    // A store that is a link is not the project's own: what it points to is left alone.
    if (QFileInfo(fromBytes(project + "/" + kbName)).isSymLink()) {
        Diagnostics::out() << "ERROR: The knowledge base " << project << "/" << kbName
                           << " is a link out of the project; it is not rebuilt" << std::endl;
        return 0;
    }
    {
        // A filing's add run may still be at work on the store.
        const StoreLock lock(project + "/" + kbName, STORE_LOCK_MS);
        if (!lock.held()) {
            Diagnostics::out() << "ERROR: The knowledge base " << project << "/" << kbName
                               << " stayed in use; it is not rebuilt" << std::endl;
            return 0;
        }
        emptyFolder(project + "/" + kbName);
    }
    featureCount = 0;
    const bool haveSchema = openXML(metadataPath) == 1;

    // One add run carries many samples and is waited for: a rebuild never has more than one
    // Java process at a time, and it ends with every sample stored.
    ToolCommand batch = newAddCommand(project);
    bool batchEmpty = true;
    bool allAdded = true;
    std::string path;
    while (list.cnt > 0 && list.extract_first(path)) {
        const std::string features = files.ChangeExt(path, "xml");
        std::string folder = files.getFolder(features);
        if (!folder.empty())
            folder.pop_back();
        const std::string individual = folder.substr(folder.rfind('/') + 1);
        doc = QDomDocument();
        const bool ready = prepareSample(features, haveSchema);
        if (ready)
            nameSample(files.getBaseName(path));
        if (!ready || !appendSampleTriples(batch, individual)) {
            Diagnostics::out() << "ERROR: " << path << " is not added to the knowledge base"
                               << std::endl;
            allAdded = false;
            continue;
        }
        batchEmpty = false;
        if (batch.argumentBytes() >= ADD_RUN_BYTES) {
            allAdded = runAdd(batch) && allAdded;
            batch = newAddCommand(project);
            batchEmpty = true;
        }
    }
    if (!batchEmpty)
        allAdded = runAdd(batch) && allAdded;
    return allAdded ? 1 : 0;
}

ToolCommand Multichar::askCommand(const std::string& queryText) const
{
    ToolCommand ask(kbBase + "AskToRepository.jar");
    ask.show(" \"");
    ask.addArgument(root + "/" + kbName);
    ask.show("\" \"");
    ask.addArgument(root + "/results.xml");
    ask.show("\" \"");
    ask.addArgument(ToolCommand::unquote(queryText), queryText);
    ask.show("\"");
    return ask;
}

bool Multichar::filterRepository(const std::string& capturePath,
                                 const std::string& repositoryFolder, StringList& samples)
{
    readXML(files.ChangeExt(capturePath, "xml"));
    waitForAdds(root + "/" + kbName, ANSWER_TOTAL_MS);
    const ToolCommand ask = askCommand(buildQuery());
    Diagnostics::out() << "call: " << ask.line() << std::endl;

    const std::string answer = root + "/results.xml";
    // An answer left by an earlier search must not pass for this one.
    QFile::remove(fromBytes(answer));
    std::unique_ptr<QProcess> process = ask.start();
    if (!process)
        Diagnostics::out() << "ERROR: Java could not be started for AskToRepository.jar"
                           << std::endl;

    QElapsedTimer total;
    total.start();
    QElapsedTimer sinceEnd;
    bool answered = false;
    for (;;) {
        if (loadResults(answer)) {
            answered = true;
            break;
        }
        if (total.elapsed() >= ANSWER_TOTAL_MS)
            break;
        if (process && process->state() != QProcess::NotRunning) {
            if (process->waitForFinished(POLL_MS))
                sinceEnd.start();
            continue;
        }
        if (!sinceEnd.isValid())
            sinceEnd.start();
        if (!process || sinceEnd.elapsed() >= ANSWER_AFTER_END_MS)
            break;
        QThread::msleep(POLL_MS);
    }
    if (process && process->state() != QProcess::NotRunning) {
        if (!answered)
            process->terminate();
        if (!process->waitForFinished(ANSWER_AFTER_END_MS)) {
            process->kill();
            process->waitForFinished();
        }
    }

    if (!answered) {
        Diagnostics::out()
            << "ERROR: The knowledge base gave no answer; the feature filter is not applied"
            << std::endl;
        return false;
    }
    files.BorrarArchivo(answer);
    samples.clear();
    samples = resultsList(repositoryFolder);
    return true;
}
