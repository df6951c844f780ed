#include "storage/FeaturesFile.h"

#include <iostream>

#include <QDomElement>
#include <QDomNode>

#include "common/ByteString.h"
#include "common/FeatureXml.h"
#include "storage/CheckedWrite.h"
#include "common/Diagnostics.h"

int FeaturesFile::read(const std::string& path, QDomDocument& doc)
{
    return featurexml::readDocument(path, doc);
}

int FeaturesFile::readQuietly(const std::string& path, QDomDocument& doc)
{
    return featurexml::readDocumentQuietly(path, doc);
}

FeaturesFile::Values FeaturesFile::values(const QDomDocument& doc)
{
    Values values;
    featurexml::walkValues(doc.firstChild(), [&](const QString& feature, const QString& value) {
        values.push_back({feature, value});
    });
    return values;
}

bool FeaturesFile::write(const std::string& path, const QString& sample, const Values& values,
                         QDomDocument* written)
{
    // Names become elements as they are; one that the parser would not take back is refused
    // before anything is written.
    const QString rootName = rootElementName(sample);
    for (const Value& value : values) {
        if (!featurexml::isXmlName(value.feature)) {
            Diagnostics::out() << "ERROR: \"" << bytestring::toBytes(value.feature)
                      << "\" is not a valid XML name; \"" << path << "\" is not written"
                      << std::endl;
            return false;
        }
    }
    QDomDocument doc;
    QDomElement root = doc.createElement(rootName);
    doc.appendChild(root);
    for (const Value& value : values) {
        QDomElement element = doc.createElement(value.feature);
        element.appendChild(doc.createTextNode(value.value));
        root.appendChild(element);
    }
    if (written)
        *written = doc;
    return CheckedWrite::replace(path, featurexml::declaration + doc.toString(1).toUtf8());
}

bool FeaturesFile::isFeaturesFile(const std::string& path)
{
    QDomDocument doc;
    if (readQuietly(path, doc) != 1)
        return false;
    const QDomElement root = doc.documentElement();
    if (!root.tagName().startsWith(QStringLiteral("Features_")) || root.hasAttributes())
        return false;
    for (QDomNode node = root.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isComment())
            continue;
        if (!node.isElement() || node.toElement().hasAttributes())
            return false;
        const QDomNodeList content = node.childNodes();
        if (content.size() > 1 || (content.size() == 1 && !content.at(0).isText()))
            return false;
    }
    return true;
}

QString FeaturesFile::rootElementName(const QString& sample)
{
    QString name = QStringLiteral("Features_");
    for (const char32_t c : sample.toUcs4()) {
        const QString candidate = name + QString::fromUcs4(&c, 1);
        name = featurexml::isXmlName(candidate) ? candidate : name + QLatin1Char('_');
    }
    return name;
}
