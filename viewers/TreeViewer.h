#pragma once

#include <cstdint>
#include <string>

#include <QString>
#include <QWidget>

class QDomElement;
class QDomNode;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class SubQStandardItem;

// The "Features" tab: the project's feature schema as a tree of features and their values with
// one ticked value per feature, and the per-sample features file read into it and written from
// it.
class TreeViewer : public QWidget
{
    Q_OBJECT

public:
    explicit TreeViewer(QWidget* parent = nullptr);
    ~TreeViewer() override;

    // A fresh tree from the schema; false (tree unchanged) when the file cannot be opened or is
    // not XML.
    bool openXML(const QString& path);
    // 1 every value applied; 0 file not opened; -1 not XML; -2 some values are not in the tree
    // (the others are applied and a warning box lists the rest).
    int readXML(const std::string& path);
    // Writes folder + name + ".xml". False when it cannot be written, or when a name would not
    // make a well-formed element.
    bool saveFeatures(const QString& folder, const QString& name);

    QStandardItemModel* getModel() const { return model; }
    QTreeView* getTreeView() const { return treeView; }
    QString getMismatches() const { return mismatches; }

private:
    void buildTree(const QDomNode& first);
    void newFeature(const QString& name);
    void appendFeatureRow();
    void addValue(const QString& value);
    void matchValues(const QDomNode& first);
    bool selectValue(QStandardItem* parent, const QString& feature, const QString& value);
    bool writeChecked(QStandardItem* parent, QDomElement& element);

    std::string nameTag;
    std::string valueTag;
    SubQStandardItem* currentFeature = nullptr;
    QTreeView* treeView = nullptr;
    std::int32_t featureRowCount = 0;
    QStandardItemModel* model = nullptr;
    QString mismatches;
    std::string schemaPath;
};
