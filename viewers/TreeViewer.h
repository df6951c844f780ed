#pragma once

#include <cstdint>
#include <string>

#include <QString>
#include <QWidget>

#include "storage/FeaturesFile.h"

class QDomNode;
class QStandardItem;
class QStandardItemModel;
class QTreeView;
class SubQStandardItem;

// The "Features" tab: the project's feature schema as a tree of features and their values with
// one ticked value per feature, the per-sample features file read into it and the values to
// write back.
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
    // The ticked values, features in row order and values in row order: what the sample's
    // features file is to hold (FeaturesFile writes it, on the bridge's side).
    FeaturesFile::Values checkedValues() const;

    QStandardItemModel* getModel() const { return model; }
    QTreeView* getTreeView() const { return treeView; }
    QString getMismatches() const { return mismatches; }

private:
    void buildTree(const QDomNode& first);
    void newFeature(const QString& name);
    void appendFeatureRow();
    void addValue(const QString& value);
    void matchValues(const FeaturesFile::Values& values);
    bool selectValue(QStandardItem* parent, const QString& feature, const QString& value);

    std::string nameTag;
    std::string valueTag;
    SubQStandardItem* currentFeature = nullptr;
    QTreeView* treeView = nullptr;
    std::int32_t featureRowCount = 0;
    QStandardItemModel* model = nullptr;
    QString mismatches;
    std::string schemaPath;
};
