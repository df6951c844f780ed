#include "viewers/TreeViewer.h"

#include <QDomDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>

#include "common/Diagnostics.h"
#include "common/FeatureXml.h"
#include "storage/FeatureSchema.h"
#include "viewers/SubQStandardItem.h"
#include "viewers/ViewerText.h"

TreeViewer::TreeViewer(QWidget* parent) : QWidget(parent), nameTag("name"), valueTag("value") {}

TreeViewer::~TreeViewer() = default;

bool TreeViewer::openXML(const QString& path)
{
    schemaPath = viewertext::toBytes(path);
    Diagnostics::out() << "TreeViewer::openXML(" << schemaPath << ")" << std::endl;

    QDomDocument doc;
    if (FeatureSchema::read(schemaPath, doc) != 1)
        return false;

    delete treeView;
    treeView = nullptr;
    delete model;
    model = new QStandardItemModel(this);
    featureRowCount = 0;
    currentFeature = nullptr;

    buildTree(doc.firstChild());

    treeView = new QTreeView(this);
    treeView->setModel(model);
    // A one-column tree needs no header; Qt's default would read "1".
    treeView->setHeaderHidden(true);
    treeView->setMinimumHeight(400);
    treeView->setFixedWidth(200);
    treeView->expandAll();
    treeView->setVisible(true);
    return true;
}

void TreeViewer::buildTree(const QDomNode& first)
{
    featurexml::walkSchema(
        first, nameTag, valueTag,
        [this](const QString& name) {
            newFeature(name);
            appendFeatureRow();
        },
        [this](const QString& value) { addValue(value); });
}

void TreeViewer::newFeature(const QString& name)
{
    currentFeature = new SubQStandardItem(name);
    currentFeature->setEditable(false);
}

void TreeViewer::appendFeatureRow()
{
    model->setItem(featureRowCount, 0, currentFeature);
    ++featureRowCount;
}

void TreeViewer::addValue(const QString& value)
{
    if (!currentFeature)
        return;
    auto* item = new SubQStandardItem(value);
    if (featurexml::appendSchemaValue(currentFeature, item))
        item->setData(Qt::Checked, Qt::CheckStateRole);
}

int TreeViewer::readXML(const std::string& path)
{
    Diagnostics::out() << "TreeViewer::readXML" << std::endl;
    QDomDocument doc;
    if (const int read = FeaturesFile::read(path, doc); read != 1)
        return read;

    mismatches.clear();
    matchValues(FeaturesFile::values(doc));
    if (mismatches.isEmpty())
        return 1;

    QMessageBox box(QMessageBox::Warning, tr("Error reading XML"),
                    tr("PROBLEM SOLVED:\n") + tr("There was an error reading the file:\n") +
                        viewertext::fromBytes(path) + tr("\nThere are no correspondence with:\n") +
                        viewertext::fromBytes(schemaPath),
                    QMessageBox::NoButton, this);
    box.addButton(tr("OK"), QMessageBox::ActionRole);
    box.setDetailedText(mismatches);
    box.exec();
    return -2;
}

void TreeViewer::matchValues(const FeaturesFile::Values& values)
{
    for (const auto& [feature, value] : values) {
        Diagnostics::out() << "Valor: " << viewertext::toBytes(value) << std::endl;
        Diagnostics::out() << "Nombre padre: " << viewertext::toBytes(feature) << std::endl;
        const bool found = model && selectValue(model->invisibleRootItem(), feature, value);
        if (!found)
            mismatches += featurexml::mismatchLine(feature, value);
    }
}

bool TreeViewer::selectValue(QStandardItem* parent, const QString& feature, const QString& value)
{
    QStandardItem* item = featurexml::findValue(parent, feature, value);
    // Through setData, so the other values of the feature are unticked.
    if (item)
        item->setData(Qt::Checked, Qt::CheckStateRole);
    return item != nullptr;
}

FeaturesFile::Values TreeViewer::checkedValues() const
{
    FeaturesFile::Values values;
    if (model)
        featurexml::forEachChecked(model->invisibleRootItem(),
                                   [&](const QString& feature, const QString& value) {
                                       values.push_back({feature, value});
                                       return true;
                                   });
    return values;
}
