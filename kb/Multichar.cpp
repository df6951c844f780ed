// Multichar: the feature schema, the features files read, checked and repaired against it.
#include "kb/Multichar.h"

#include <iostream>

#include <QDomElement>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardItemModel>
#include <QXmlStreamReader>

#include "common/FeatureXml.h"
#include "kb/KbText.h"

using kbtext::fromBytes;
using kbtext::toBytes;
using kbtext::walkText;

namespace {

using featurexml::isChecked;
using featurexml::isXmlName;

const QString unknownValue = QStringLiteral("Unknown");

// The feature tree's rule of one ticked value per feature: the value ticked last stays.
void tick(QStandardItem* item)
{
    if (QStandardItem* feature = item->parent())
        for (int row = 0; row < feature->rowCount(); ++row)
            if (QStandardItem* other = feature->child(row); other && other != item)
                other->setData(Qt::Unchecked, Qt::CheckStateRole);
    item->setData(Qt::Checked, Qt::CheckStateRole);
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
    file.write(featurexml::declaration);
    file.write(text);
    if (!file.commit())
        return false;
    doc = written;
    return true;
}

bool Multichar::writeSchemaFeatures(const QString& folder, const QString& name)
{
    return writeFeatures(featurexml::rootElementName(name), schemaModel.get(),
                         folder + name + QStringLiteral(".xml"));
}

bool Multichar::rewriteFeatures(const std::string& path)
{
    return writeFeatures(featurexml::rootElementName(fromBytes(files.getBaseName(path))),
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
        // A schema that declares no feature (a misspelt one, say) knows none of the values;
        // rewriting against it would throw every value away.
        if (featureCount == 0)
            return true;
        return rewriteFeatures(features);
    case -3:
        completeMissing(schemaModel->invisibleRootItem());
        return rewriteFeatures(features);
    default:
        return writeDefaults();
    }
}
