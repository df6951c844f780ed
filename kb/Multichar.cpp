#include "kb/Multichar.h"

#include <iostream>
#include <set>
#include <vector>

#include <QDir>
#include <QDomElement>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardItemModel>
#include <QThread>
#include <QXmlStreamReader>

namespace {

const std::string rdfType = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
const QByteArray xmlDeclaration = "<?xml version='1.0' encoding='utf-8'?>\n";
const QString unknownValue = QStringLiteral("Unknown");
// The two characters that stand for a double quote inside the quoted query argument.
const std::string Q = "\\\"";

QString fromBytes(const std::string& bytes)
{
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string toBytes(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}

bool isChecked(const QStandardItem* item)
{
    const QVariant state = item->data(Qt::CheckStateRole);
    return state.isValid() && state.toInt() == Qt::Checked;
}

// The feature tree's rule of one ticked value per feature: the value ticked last stays.
void tick(QStandardItem* item)
{
    if (QStandardItem* feature = item->parent())
        for (int row = 0; row < feature->rowCount(); ++row)
            if (QStandardItem* other = feature->child(row); other && other != item)
                other->setData(Qt::Unchecked, Qt::CheckStateRole);
    item->setData(Qt::Checked, Qt::CheckStateRole);
}

// Walks a document depth-first in document order, without recursion so that a deep document
// cannot exhaust the stack, and hands every text node to visit. The schema walk stops at a text
// node, leaving the siblings that follow it unvisited.
template <typename Visit> void walkText(const QDomNode& first, bool textEndsSiblings, Visit visit)
{
    std::vector<QDomNode> pending{first};
    while (!pending.empty()) {
        const QDomNode node = pending.back();
        pending.pop_back();
        if (node.isNull())
            continue;
        if (node.isText()) {
            visit(node);
            if (!textEndsSiblings)
                pending.push_back(node.nextSibling());
            continue;
        }
        pending.push_back(node.nextSibling());
        pending.push_back(node.firstChild());
    }
}

// Names are written as elements; the XML parser itself decides whether one would make a
// well-formed element, so that no file is written that cannot be read back.
bool isXmlName(const QString& name)
{
    if (name.isEmpty())
        return false;
    QXmlStreamReader reader(QStringLiteral("<") + name + QStringLiteral("/>"));
    reader.setNamespaceProcessing(false);
    if (reader.readNext() != QXmlStreamReader::StartDocument ||
        reader.readNext() != QXmlStreamReader::StartElement || reader.name() != name)
        return false;
    return reader.readNext() == QXmlStreamReader::EndElement &&
           reader.readNext() == QXmlStreamReader::EndDocument && !reader.hasError();
}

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

// Empties the store folder. A TDB2 store keeps its data in sub-folders, which a deletion of the
// files alone would leave behind.
void emptyFolder(const std::string& folder)
{
    const QDir dir(fromBytes(folder));
    if (!dir.exists())
        return;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const bool removed = entry.isDir() && !entry.isSymLink()
                                 ? QDir(entry.filePath()).removeRecursively()
                                 : QFile::remove(entry.filePath());
        if (!removed)
            std::cout << "ERROR: Can't delete " << toBytes(entry.filePath()) << std::endl;
    }
}

} // namespace

std::string Multichar::ontologyNamespaceSetting()
{
    const QSettings settings(QStringLiteral("Morvane"), QStringLiteral("Morvane"));
    QString host = settings
                       .value(QStringLiteral("KnowledgeBase/ontologyHost"),
                              QString::fromLatin1(DEFAULT_ONTOLOGY_HOST))
                       .toString()
                       .trimmed();
    static const QRegularExpression plainHost(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?$"));
    if (!plainHost.match(host).hasMatch()) {
        std::cout << "ERROR: The setting KnowledgeBase/ontologyHost \"" << toBytes(host)
                  << "\" is not a host name; " << DEFAULT_ONTOLOGY_HOST << " is used" << std::endl;
        host = QString::fromLatin1(DEFAULT_ONTOLOGY_HOST);
    }
    return "http://" + host.toStdString() + "/ontologies/grelix/";
}

std::string Multichar::kbBaseOf(const std::string& root)
{
    const std::size_t last = root.rfind('/');
    if (last == std::string::npos)
        return std::string();
    const std::string parent = root.substr(0, last);
    const std::size_t cut = parent.rfind('/');
    return cut == std::string::npos ? std::string() : parent.substr(0, cut + 1);
}

Multichar::Multichar(const std::string& kbBase, const std::string& root)
    : metadataPath(root + "/metadata.xml"), ontologyNamespace(ontologyNamespaceSetting()),
      addCommand("java -jar \"" + kbBase + "AddToRepository.jar\""), kbName("KnowledgeBase"),
      featureRowCount(0), matchedRowCount(0), featureCount(0), writtenCount(0), nameTag("name"),
      valueTag("value"), currentFeature(nullptr), addPid(0), kbBase(kbBase), root(root)
{
}

Multichar::~Multichar() = default;

int Multichar::openXML(const std::string& path)
{
    QFile file(fromBytes(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "ERROR: Can't open the file " << path << std::endl;
        return 0;
    }
    QDomDocument schema;
    if (!schema.setContent(&file, false)) {
        std::cout << "ERROR: The file " << path << " is not a valid xml." << std::endl;
        return 0;
    }
    schemaModel = std::make_unique<QStandardItemModel>();
    featureRowCount = 0;
    featureCount = 0;
    currentFeature = nullptr;
    buildTree(schema.firstChild());
    return 1;
}

void Multichar::buildTree(const QDomNode& first)
{
    const QString name = QString::fromStdString(nameTag);
    const QString value = QString::fromStdString(valueTag);
    walkText(first, true, [&](const QDomNode& text) {
        const QString parent = text.parentNode().nodeName();
        if (parent == name) {
            currentFeature = new QStandardItem(text.nodeValue());
            currentFeature->setEditable(false);
            schemaModel->setItem(featureRowCount, 0, currentFeature);
            ++featureRowCount;
            ++featureCount;
        } else if (parent == value && currentFeature) {
            auto* item = new QStandardItem(text.nodeValue());
            currentFeature->appendRow(item);
            item->setCheckable(true);
            item->setEditable(false);
            if (item->text() == unknownValue)
                tick(item);
        }
    });
}

int Multichar::readXML(const std::string& path)
{
    QFile file(fromBytes(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "ERROR: Can't open the file \"" << path << "\"" << std::endl;
        return 0;
    }
    QDomDocument features;
    if (!features.setContent(&file, false)) {
        std::cout << "ERROR: The XML \"" << path << "\" is not valid" << std::endl;
        return -1;
    }
    doc = features;

    if (openXML(metadataPath) != 1) {
        // Without a schema nothing can be checked, and a repair would throw the values away.
        schemaModel.reset();
        matchedModel.reset();
        featureCount = 0;
        std::cout << "ERROR: No feature schema to check \"" << path << "\" against" << std::endl;
        return NO_SCHEMA;
    }

    mismatches.clear();
    matchedModel = std::make_unique<QStandardItemModel>();
    matchedRowCount = 0;
    matchValues(doc.firstChild());

    writtenCount = 0;
    QDomDocument scratch;
    QDomElement scratchRoot = scratch.createElement(QStringLiteral("Features_"));
    scratch.appendChild(scratchRoot);
    writeChecked(matchedModel->invisibleRootItem(), scratchRoot);

    int result = -3;
    if (writtenCount == featureCount)
        result = mismatches.isEmpty() ? 1 : -2;
    else if (writtenCount > featureCount)
        result = 1;
    if (result == 1)
        matchedModel.reset();
    return result;
}

void Multichar::matchValues(const QDomNode& first)
{
    walkText(first, false, [&](const QDomNode& text) {
        const QString value = text.nodeValue();
        const QString feature = text.parentNode().nodeName();
        if (!selectValue(schemaModel->invisibleRootItem(), feature, value)) {
            mismatches += QStringLiteral("\nNot found: <") + feature + QStringLiteral(">") + value +
                          QStringLiteral("</") + feature + QStringLiteral(">");
            return;
        }
        auto* featureItem = new QStandardItem(feature);
        featureItem->setEditable(false);
        auto* valueItem = new QStandardItem(value);
        valueItem->setData(Qt::Checked, Qt::CheckStateRole);
        featureItem->appendRow(valueItem);
        matchedModel->setItem(matchedRowCount, 0, featureItem);
        ++matchedRowCount;
    });
}

bool Multichar::selectValue(QStandardItem* parent, const QString& feature, const QString& value)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (!child)
            continue;
        if (child->isCheckable() && child->text() == value && parent->text() == feature) {
            tick(child);
            return true;
        }
        if (selectValue(child, feature, value))
            return true;
    }
    return false;
}

void Multichar::writeChecked(QStandardItem* parent, QDomElement& element)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (!child)
            continue;
        if (isChecked(child)) {
            QDomDocument owner = element.ownerDocument();
            QDomElement valueElement = owner.createElement(parent->text());
            valueElement.appendChild(owner.createTextNode(child->text()));
            element.appendChild(valueElement);
            ++writtenCount;
        }
        writeChecked(child, element);
    }
}

bool Multichar::writeFeatures(const QString& rootName, QStandardItemModel* model,
                              const QString& path)
{
    if (!model) {
        std::cout << "ERROR: No feature schema; \"" << toBytes(path) << "\" is not written"
                  << std::endl;
        return false;
    }
    QDomDocument written;
    QDomElement rootElement = written.createElement(rootName);
    written.appendChild(rootElement);
    writtenCount = 0;
    writeChecked(model->invisibleRootItem(), rootElement);
    QStringList names{rootName};
    for (QDomElement element = rootElement.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement())
        names << element.tagName();
    for (const QString& name : names) {
        if (!isXmlName(name)) {
            std::cout << "ERROR: \"" << toBytes(name) << "\" is not a valid XML name; \""
                      << toBytes(path) << "\" is not written" << std::endl;
            return false;
        }
    }
    const QByteArray text = written.toString(1).toUtf8();
    std::cout << text.toStdString();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(xmlDeclaration);
    file.write(text);
    if (!file.commit())
        return false;
    doc = written;
    return true;
}

bool Multichar::writeSchemaFeatures(const QString& folder, const QString& name)
{
    return writeFeatures(QStringLiteral("Features_") + name, schemaModel.get(),
                         folder + name + QStringLiteral(".xml"));
}

bool Multichar::rewriteFeatures(const std::string& path)
{
    return writeFeatures(QStringLiteral("Features_") + fromBytes(files.getBaseName(path)),
                         matchedModel.get(), fromBytes(path));
}

void Multichar::completeMissing(QStandardItem* parent)
{
    if (!parent || !matchedModel)
        return;
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (!child)
            continue;
        if (isChecked(child)) {
            const QString feature = parent->text();
            bool held = false;
            QStandardItem* matched = matchedModel->invisibleRootItem();
            for (int f = 0; f < matched->rowCount() && !held; ++f) {
                const QStandardItem* pair = matched->child(f);
                for (int v = 0; pair && v < pair->rowCount() && !held; ++v)
                    held =
                        pair->child(v) && !pair->child(v)->hasChildren() && pair->text() == feature;
            }
            if (!held) {
                auto* featureItem = new QStandardItem(feature);
                featureItem->setEditable(false);
                auto* valueItem = new QStandardItem(child->text());
                valueItem->setData(Qt::Checked, Qt::CheckStateRole);
                featureItem->appendRow(valueItem);
                matchedModel->setItem(matchedRowCount, 0, featureItem);
                ++matchedRowCount;
            }
        }
        completeMissing(child);
    }
}

std::string Multichar::buildQuery()
{
    query = "SELECT ?capture ?individual WHERE{ ";
    // A value names its own variable only once: two features sharing a value must not be
    // joined on one variable, or a sample holding "Unknown" for one of them would be lost.
    std::set<std::string> used;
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
    std::cout << "QUERY: " << std::endl << query << std::endl;
    return query;
}

bool Multichar::loadResults(const std::string& path)
{
    QFile file(fromBytes(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "ERROR: Can't open the file \"" << path << "\"" << std::endl;
        return false;
    }
    QDomDocument answer;
    if (!answer.setContent(&file, false)) {
        std::cout << "ERROR: The XML \"" << path << "\" is not valid" << std::endl;
        return false;
    }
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
                std::cout << "ERROR: The answer names " << iri << ", outside " << ontologyNamespace
                          << std::endl;
                return;
            }
            const std::string tail = iri.substr(ontologyNamespace.size());
            const std::size_t dot = tail.rfind('.');
            const std::string sample =
                (dot == std::string::npos ? tail : tail.substr(0, dot)) + ".fgp";
            if (!isSamplePath(sample)) {
                std::cout << "ERROR: The answer names " << iri << ", not a repository sample"
                          << std::endl;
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
        std::cout << "ERROR: \"" << rootName << "\" does not name a sample's features" << std::endl;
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
    ToolCommand add(std::string{});
    if (!buildAddCommand(projectRoot, individual, add))
        return 0;
    std::cout << command << std::endl;
    if (!add.startDetached(&addPid)) {
        std::cout << "ERROR: Java could not be started for AddToRepository.jar" << std::endl;
        return 0;
    }
    return 1;
}

bool Multichar::runAdd(const ToolCommand& add)
{
    std::cout << add.line() << std::endl;
    if (add.run(ADD_RUN_MS))
        return true;
    std::cout << "ERROR: AddToRepository.jar did not store the samples" << std::endl;
    return false;
}

bool Multichar::prepareSample(const std::string& features, bool haveSchema)
{
    const QString folder = fromBytes(files.getFolder(features));
    const QString name = fromBytes(files.getBaseName(features));
    // A replaced file carries the schema's defaults, never the values of the sample read before.
    const auto writeDefaults = [&] {
        if (!haveSchema || openXML(metadataPath) != 1) {
            std::cout << "ERROR: No feature schema to write \"" << features << "\" from"
                      << std::endl;
            return false;
        }
        return writeSchemaFeatures(folder, name);
    };
    if (!files.fileExists(features))
        return writeDefaults();
    switch (readXML(features)) {
    case 1:
    case NO_SCHEMA:
        return true;
    case -2:
        return rewriteFeatures(features);
    case -3:
        completeMissing(schemaModel->invisibleRootItem());
        return rewriteFeatures(features);
    default:
        return writeDefaults();
    }
}

int Multichar::updateDDBB(const std::string& repositoryFolder)
{
    std::cout << "updateDDBB(" << repositoryFolder << ")" << std::endl;
    files = FilesManager();
    std::string repository = repositoryFolder;
    if (!repository.empty() && repository.back() == '/')
        repository.pop_back();
    StringList list;
    files.listFilesByExt(list, repository, "fgp", true);
    const std::size_t slash = repository.rfind('/');
    const std::string project =
        slash == std::string::npos ? std::string() : repository.substr(0, slash);

    emptyFolder(project + "/" + kbName);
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
        if (!prepareSample(features, haveSchema) || !appendSampleTriples(batch, individual)) {
            std::cout << "ERROR: " << path << " is not added to the knowledge base" << std::endl;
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
    const ToolCommand ask = askCommand(buildQuery());
    std::cout << "call: " << ask.line() << std::endl;

    const std::string answer = root + "/results.xml";
    // An answer left by an earlier search must not pass for this one.
    QFile::remove(fromBytes(answer));
    std::unique_ptr<QProcess> process = ask.start();
    if (!process)
        std::cout << "ERROR: Java could not be started for AskToRepository.jar" << std::endl;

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
        std::cout << "ERROR: The knowledge base gave no answer; the feature filter is not applied"
                  << std::endl;
        return false;
    }
    files.BorrarArchivo(answer);
    samples.clear();
    samples = resultsList(repositoryFolder);
    return true;
}
