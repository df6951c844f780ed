#include "viewers/TreeViewer.h"

#include <iostream>
#include <vector>

#include <QDomDocument>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardItemModel>
#include <QTreeView>
#include <QXmlStreamReader>

#include "common/FeatureXml.h"
#include "viewers/SubQStandardItem.h"
#include "viewers/ViewerText.h"

namespace {

using featurexml::isChecked;
using featurexml::isXmlName;

// What the walks see of a text node: its text and the name of the element that holds it.
QString parentName(const QDomNode& text)
{
    return text.parentNode().nodeName();
}

} // namespace

TreeViewer::TreeViewer(QWidget* parent) : QWidget(parent), nameTag("name"), valueTag("value") {}

TreeViewer::~TreeViewer() = default;

bool TreeViewer::openXML(const QString& path)
{
    schemaPath = viewertext::toBytes(path);
    std::cout << "TreeViewer::openXML(" << schemaPath << ")" << std::endl;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "ERROR: Can't open the file " << schemaPath << std::endl;
        return false;
    }
    QDomDocument doc;
    if (!doc.setContent(&file, false)) {
        std::cout << "ERROR: The file " << schemaPath << " is not a valid xml." << std::endl;
        return false;
    }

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

// Walks the document in order, without recursion so that a deep document cannot exhaust the
// stack. A text node ends the walk of the siblings that follow it.
void TreeViewer::buildTree(const QDomNode& first)
{
    std::vector<QDomNode> pending{first};
    while (!pending.empty()) {
        const QDomNode node = pending.back();
        pending.pop_back();
        if (node.isNull())
            continue;
        if (node.isText()) {
            const QString parent = parentName(node);
            if (parent == QString::fromStdString(nameTag)) {
                newFeature(node.nodeValue());
                appendFeatureRow();
            } else if (parent == QString::fromStdString(valueTag)) {
                addValue(node.nodeValue());
            }
            continue;
        }
        pending.push_back(node.nextSibling());
        pending.push_back(node.firstChild());
    }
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
    currentFeature->appendRow(item);
    item->setCheckable(true);
    item->setEditable(false);
    if (value == QStringLiteral("Unknown"))
        item->setData(Qt::Checked, Qt::CheckStateRole);
}

int TreeViewer::readXML(const std::string& path)
{
    std::cout << "TreeViewer::readXML" << std::endl;
    QFile file(viewertext::fromBytes(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "ERROR: Can't open the file \"" << path << "\"" << std::endl;
        return 0;
    }
    QDomDocument doc;
    if (!doc.setContent(&file, false)) {
        std::cout << "ERROR: The XML \"" << path << "\" is not valid" << std::endl;
        return -1;
    }

    mismatches.clear();
    matchValues(doc.firstChild());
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

void TreeViewer::matchValues(const QDomNode& first)
{
    std::vector<QDomNode> pending{first};
    while (!pending.empty()) {
        const QDomNode node = pending.back();
        pending.pop_back();
        if (node.isNull())
            continue;
        if (node.isText()) {
            const QString value = node.nodeValue();
            const QString feature = parentName(node);
            std::cout << "Valor: " << viewertext::toBytes(value) << std::endl;
            std::cout << "Nombre padre: " << viewertext::toBytes(feature) << std::endl;
            const bool found = model && selectValue(model->invisibleRootItem(), feature, value);
            if (!found)
                mismatches += QStringLiteral("\nNot found: <") + feature + QStringLiteral(">") +
                              value + QStringLiteral("</") + feature + QStringLiteral(">");
        }
        pending.push_back(node.nextSibling());
        pending.push_back(node.firstChild());
    }
}

bool TreeViewer::selectValue(QStandardItem* parent, const QString& feature, const QString& value)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (!child)
            continue;
        if (child->isCheckable() && child->text() == value && parent->text() == feature) {
            // Through setData, so the other values of the feature are unticked.
            child->setData(Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        if (selectValue(child, feature, value))
            return true;
    }
    return false;
}

bool TreeViewer::saveFeatures(const QString& folder, const QString& name)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(featurexml::rootElementName(name));
    doc.appendChild(root);
    if (model && !writeChecked(model->invisibleRootItem(), root))
        return false;

    QSaveFile file(folder + name + QStringLiteral(".xml"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(featurexml::declaration);
    file.write(doc.toString(1).toUtf8());
    return file.commit();
}

bool TreeViewer::writeChecked(QStandardItem* parent, QDomElement& element)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (!child)
            continue;
        if (isChecked(child)) {
            const QString feature = parent->text();
            if (!isXmlName(feature)) {
                std::cout << "ERROR: \"" << viewertext::toBytes(feature)
                          << "\" is not a valid XML name; the features file is not written"
                          << std::endl;
                return false;
            }
            QDomElement valueElement = element.ownerDocument().createElement(feature);
            valueElement.appendChild(element.ownerDocument().createTextNode(child->text()));
            element.appendChild(valueElement);
        }
        if (!writeChecked(child, element))
            return false;
    }
    return true;
}
