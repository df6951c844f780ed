#include "common/FeatureXml.h"

#include <iostream>

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QSaveFile>

#include "common/ByteString.h"

namespace featurexml {

int readSchema(const std::string& path, QDomDocument& doc)
{
    QFile file(bytestring::fromBytes(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "ERROR: Can't open the file " << path << std::endl;
        return 0;
    }
    if (!doc.setContent(&file, false)) {
        std::cout << "ERROR: The file " << path << " is not a valid xml." << std::endl;
        return -1;
    }
    return 1;
}

int readDocument(const std::string& path, QDomDocument& doc)
{
    QFile file(bytestring::fromBytes(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::cout << "ERROR: Can't open the file \"" << path << "\"" << std::endl;
        return 0;
    }
    if (!doc.setContent(&file, false)) {
        std::cout << "ERROR: The XML \"" << path << "\" is not valid" << std::endl;
        return -1;
    }
    return 1;
}

bool appendSchemaValue(QStandardItem* feature, QStandardItem* item)
{
    feature->appendRow(item);
    item->setCheckable(true);
    item->setEditable(false);
    return item->text() == QStringLiteral("Unknown");
}

QStandardItem* findValue(QStandardItem* parent, const QString& feature, const QString& value)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (!child)
            continue;
        if (child->isCheckable() && child->text() == value && parent->text() == feature)
            return child;
        if (QStandardItem* found = findValue(child, feature, value))
            return found;
    }
    return nullptr;
}

QString mismatchLine(const QString& feature, const QString& value)
{
    return QStringLiteral("\nNot found: <") + feature + QStringLiteral(">") + value +
           QStringLiteral("</") + feature + QStringLiteral(">");
}

void appendValue(QDomElement& element, const QString& feature, const QString& value)
{
    QDomDocument owner = element.ownerDocument();
    QDomElement valueElement = owner.createElement(feature);
    valueElement.appendChild(owner.createTextNode(value));
    element.appendChild(valueElement);
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(declaration);
    file.write(text);
    return file.commit();
}

} // namespace featurexml
