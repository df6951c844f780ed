// Multichar: the feature schema, the features files read, checked and repaired against it.
#include "kb/Multichar.h"

#include <iostream>

#include <QRegularExpression>
#include <QSettings>
#include <QStandardItemModel>
#include <QXmlStreamReader>

#include "common/Diagnostics.h"
#include "common/FeatureXml.h"
#include "storage/FeatureSchema.h"
#include "kb/KbText.h"

using kbtext::fromBytes;
using kbtext::toBytes;

namespace {

using featurexml::isChecked;

// The feature tree's rule of one ticked value per feature: the value ticked last stays.
void tick(QStandardItem* item)
{
    // An item directly under the model's invisible root has no parent() in Qt, so it is ticked
    // without any sibling being cleared.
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
        Diagnostics::out() << "ERROR: The setting KnowledgeBase/ontologyHost \"" << toBytes(host)
                           << "\" is not a host name; " << DEFAULT_ONTOLOGY_HOST << " is used"
                           << std::endl;
        host = QString::fromLatin1(DEFAULT_ONTOLOGY_HOST);
    }
    return "http://" + host.toStdString() + "/ontologies/grelix/";
}

// Two cuts are made: "/p/seals" becomes "/p", then "/". With fewer than two slashes, as in "a/b",
// the result is empty. A final "/" on root would use up the first cut and give a folder one level
// too deep.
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
    : metadataPath(FeatureSchema::pathIn(root)), ontologyNamespace(ontologyNamespaceSetting()),
      addCommand("java -jar \"" + kbBase + "AddToRepository.jar\""), kbName("KnowledgeBase"),
      featureRowCount(0), matchedRowCount(0), featureCount(0), writtenCount(0), nameTag("name"),
      valueTag("value"), currentFeature(nullptr), addPid(0), kbBase(kbBase), root(root)
{
}

// Defined here because the header only forward-declares QStandardItemModel, and destroying the
// unique_ptr members needs the complete type.
Multichar::~Multichar() = default;

int Multichar::openXML(const std::string& path)
{
    QDomDocument schema;
    if (FeatureSchema::read(path, schema) != 1)
        return 0;
    schemaModel = std::make_unique<QStandardItemModel>();
    featureRowCount = 0;
    featureCount = 0;
    currentFeature = nullptr;
    buildTree(schema.firstChild());
    return 1;
}

// The two callbacks share currentFeature: a name opens a new top-level row, and the values that
// follow go under it until the next name.
void Multichar::buildTree(const QDomNode& first)
{
    featurexml::walkSchema(
        first, nameTag, valueTag,
        [this](const QString& name) {
            currentFeature = new QStandardItem(name);
            currentFeature->setEditable(false);
            schemaModel->setItem(featureRowCount, 0, currentFeature);
            ++featureRowCount;
            ++featureCount;
        },
        [this](const QString& value) {
            if (!currentFeature)
                return;
            auto* item = new QStandardItem(value);
            // Each value for which this is true is ticked in turn and unticks the one before, so
            // the last such value becomes the feature's default.
            if (featurexml::appendSchemaValue(currentFeature, item))
                tick(item);
        });
}

int Multichar::readXML(const std::string& path)
{
    QDomDocument features;
    if (const int read = FeaturesFile::read(path, features); read != 1)
        return read;
    doc = features;

    if (openXML(metadataPath) != 1) {
        // Without a schema nothing can be checked, and a repair would throw the values away.
        schemaModel.reset();
        matchedModel.reset();
        featureCount = 0;
        Diagnostics::out() << "ERROR: No feature schema to check \"" << path << "\" against"
                           << std::endl;
        return NO_SCHEMA;
    }

    mismatches.clear();
    matchedModel = std::make_unique<QStandardItemModel>();
    matchedRowCount = 0;
    matchValues(doc);

    writtenCount =
        static_cast<std::int32_t>(checkedValues(matchedModel->invisibleRootItem()).size());

    int result = -3;
    if (writtenCount == featureCount)
        result = mismatches.isEmpty() ? 1 : -2;
    else if (writtenCount > featureCount)
        result = 1;
    if (result == 1)
        matchedModel.reset();
    return result;
}

void Multichar::matchValues(const QDomDocument& features)
{
    for (const auto& [feature, value] : FeaturesFile::values(features)) {
        if (!selectValue(schemaModel->invisibleRootItem(), feature, value)) {
            mismatches += featurexml::mismatchLine(feature, value);
            continue;
        }
        auto* featureItem = new QStandardItem(feature);
        featureItem->setEditable(false);
        auto* valueItem = new QStandardItem(value);
        valueItem->setData(Qt::Checked, Qt::CheckStateRole);
        featureItem->appendRow(valueItem);
        matchedModel->setItem(matchedRowCount, 0, featureItem);
        ++matchedRowCount;
    }
}

// A hit also moves the tick in schemaModel to the file's value. Features the file does not match
// keep their default tick, which completeMissing later copies.
bool Multichar::selectValue(QStandardItem* parent, const QString& feature, const QString& value)
{
    QStandardItem* item = featurexml::findValue(parent, feature, value);
    if (item)
        tick(item);
    return item != nullptr;
}

FeaturesFile::Values Multichar::checkedValues(QStandardItem* parent)
{
    FeaturesFile::Values values;
    featurexml::forEachChecked(parent, [&](const QString& feature, const QString& value) {
        values.push_back({feature, value});
        return true;
    });
    return values;
}

bool Multichar::writeFeatures(const QString& sample, QStandardItemModel* model,
                              const QString& path)
{
    if (!model) {
        Diagnostics::out() << "ERROR: No feature schema; \"" << toBytes(path) << "\" is not written"
                           << std::endl;
        return false;
    }
    const FeaturesFile::Values values = checkedValues(model->invisibleRootItem());
    writtenCount = static_cast<std::int32_t>(values.size());
    QDomDocument written;
    const bool saved = FeaturesFile::write(toBytes(path), sample, values, &written);
    if (!written.isNull())
        Diagnostics::out() << written.toString(1).toUtf8().toStdString();
    if (!saved)
        return false;
    doc = written;
    return true;
}

bool Multichar::writeSchemaFeatures(const QString& folder, const QString& name)
{
    return writeFeatures(name, schemaModel.get(), folder + name + QStringLiteral(".xml"));
}

bool Multichar::rewriteFeatures(const std::string& path)
{
    return writeFeatures(fromBytes(files.getBaseName(path)), matchedModel.get(), fromBytes(path));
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
            // The test is by feature name, not value, so a value from the file wins over the
            // default. If the file lacks "Shape" and the schema has "Round" ticked for it, the
            // pair Shape/Round is added.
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
            Diagnostics::out() << "ERROR: No feature schema to write \"" << features << "\" from"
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
