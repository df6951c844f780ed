#pragma once
// Pieces of the per-sample features files shared by the feature tree and the knowledge base,
// so that both write the same bytes and accept the same names.

#include <QByteArray>
#include <QStandardItem>
#include <QString>
#include <QXmlStreamReader>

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

// The root element of a sample's features file: "Features_" and the sample name, where every
// character that cannot stand in an XML name becomes "_". Readers take the sample's name from
// its files, never from this element, so a photograph named "cheetah (2)" still gets a file that
// can be read back.
inline QString rootElementName(const QString& sample)
{
    QString name = QStringLiteral("Features_");
    for (const char32_t c : sample.toUcs4()) {
        const QString candidate = name + QString::fromUcs4(&c, 1);
        name = isXmlName(candidate) ? candidate : name + QLatin1Char('_');
    }
    return name;
}

inline bool isChecked(const QStandardItem* item)
{
    const QVariant state = item->data(Qt::CheckStateRole);
    return state.isValid() && state.toInt() == Qt::Checked;
}

} // namespace featurexml
