#pragma once
// Pieces of the project's XML files (the feature schema, the per-sample features files and the
// knowledge base's answers) shared by the feature tree and the knowledge base, so that both
// accept the same names, read the same files within the same bounds and report the same
// mismatches. storage/FeaturesFile writes the features files.

#include <string>

#include <QByteArray>
#include <QDomNode>
#include <QStandardItem>
#include <QString>
#include <QXmlStreamReader>

#include "common/XmlWalk.h"

class QDomDocument;

namespace featurexml {

inline const QByteArray declaration = "<?xml version='1.0' encoding='utf-8'?>\n";

// Names are written as elements; the XML parser itself decides whether one would make a
// well-formed element, so that no file is written that cannot be read back.
inline bool isXmlName(const QString& name)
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

inline bool isChecked(const QStandardItem* item)
{
    const QVariant state = item->data(Qt::CheckStateRole);
    return state.isValid() && state.toInt() == Qt::Checked;
}

// The largest features file, schema or knowledge-base answer read (a season's answer names a
// few thousand samples in well under a megabyte), and the deepest nesting: a features tree is
// four levels deep.
constexpr qint64 MaxFileBytes = 16 * 1024 * 1024;
constexpr int MaxDepth = 32;

// The file at path (engine bytes) into doc: 1 read, 0 not opened, -1 not XML, larger than
// MaxFileBytes or nested deeper than MaxDepth. Why not is told on the standard output, in the
// schema readers' words or in those of the readers of features files and answers, which have
// always differed.
int readSchema(const std::string& path, QDomDocument& doc);
int readDocument(const std::string& path, QDomDocument& doc);
// readDocument without a word on the standard output, for readers that report in their own way
// or run off the GUI thread, where they must not write to a stream another thread writes to.
int readDocumentQuietly(const std::string& path, QDomDocument& doc);

// Hands the schema's features and values over in document order: the text of every element
// named nameTag to onFeature, of every element named valueTag to onValue.
template <typename OnFeature, typename OnValue>
void walkSchema(const QDomNode& first, const std::string& nameTag, const std::string& valueTag,
                OnFeature onFeature, OnValue onValue)
{
    const QString name = QString::fromStdString(nameTag);
    const QString value = QString::fromStdString(valueTag);
    xmlwalk::walkText(first, true, [&](const QDomNode& text) {
        const QString parent = text.parentNode().nodeName();
        if (parent == name)
            onFeature(text.nodeValue());
        else if (parent == value)
            onValue(text.nodeValue());
    });
}

// Appends item to feature as one of its values, tickable and read-only. True when it holds
// "Unknown", the value a feature starts with: the caller ticks it by its own tree's rule.
bool appendSchemaValue(QStandardItem* feature, QStandardItem* item);

// Hands every value of a features file to visit with its feature, the element that holds it.
template <typename Visit> void walkValues(const QDomNode& first, Visit visit)
{
    xmlwalk::walkText(first, false, [&](const QDomNode& text) {
        visit(text.parentNode().nodeName(), text.nodeValue());
    });
}

// The tickable item below parent that holds value under feature, depth-first in row order;
// nullptr when the tree does not know the pair.
QStandardItem* findValue(QStandardItem* parent, const QString& feature, const QString& value);

// The line a value the schema does not know adds to the mismatch report.
QString mismatchLine(const QString& feature, const QString& value);

// Hands every ticked value below parent to visit with its feature, the row that holds it,
// depth-first in row order. visit gives false to stop the walk, which then gives false too.
template <typename Visit> bool forEachChecked(QStandardItem* parent, const Visit& visit)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (!child)
            continue;
        if (isChecked(child) && !visit(parent->text(), child->text()))
            return false;
        if (!forEachChecked(child, visit))
            return false;
    }
    return true;
}

} // namespace featurexml
