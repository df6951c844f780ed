#include "common/FeatureXml.h"

#include <algorithm>

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include "common/ByteString.h"
#include "common/Diagnostics.h"

namespace featurexml {

namespace {

// Reads the file whole, but only when it is within the size and depth limits: Qt's DOM parser
// takes time quadratic in the depth, so the depth is measured first by a streaming pass that
// is linear. 1 read, 0 not opened, -1 too large, too deep or not XML; notAnXml prints the
// reader's own words for the last case. Nothing is printed when quiet.
template <typename NotXml>
int readBounded(const std::string& path, QDomDocument& doc, const NotXml& notAnXml,
                bool quiet = false)
{
    QFile file(bytestring::fromBytes(path));
    // A FIFO or a device in a features file's place would never end.
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return 0;
    // One byte more than allowed tells a file that is too large, whatever its size claims; a
    // small file is not given the largest buffer.
    const QByteArray text = file.read(std::min(file.size(), MaxFileBytes) + 1);
    if (text.size() > MaxFileBytes) {
        if (!quiet)
            Diagnostics::out() << "ERROR: The file " << path << " is larger than " << MaxFileBytes
                               << " bytes." << std::endl;
        return -1;
    }

    QXmlStreamReader stream(text);
    int depth = 0;
    while (!stream.atEnd()) {
        const QXmlStreamReader::TokenType token = stream.readNext();
        if (token == QXmlStreamReader::StartElement && ++depth > MaxDepth) {
            if (!quiet)
                Diagnostics::out() << "ERROR: The file " << path << " is nested deeper than "
                                   << MaxDepth << " levels." << std::endl;
            return -1;
        }
        if (token == QXmlStreamReader::EndElement)
            --depth;
    }
    if (stream.hasError() || !doc.setContent(text, false)) {
        if (!quiet)
            notAnXml();
        return -1;
    }
    return 1;
}

} // namespace

int readSchema(const std::string& path, QDomDocument& doc)
{
    const int read = readBounded(path, doc, [&path]() {
        Diagnostics::out() << "ERROR: The file " << path << " is not a valid xml." << std::endl;
    });
    if (read == 0)
        Diagnostics::out() << "ERROR: Can't open the file " << path << std::endl;
    return read;
}

int readDocument(const std::string& path, QDomDocument& doc)
{
    const int read = readBounded(path, doc, [&path]() {
        Diagnostics::out() << "ERROR: The XML \"" << path << "\" is not valid" << std::endl;
    });
    if (read == 0)
        Diagnostics::out() << "ERROR: Can't open the file \"" << path << "\"" << std::endl;
    return read;
}

int readDocumentQuietly(const std::string& path, QDomDocument& doc)
{
    const auto unsaid = [] {};
    return readBounded(path, doc, unsaid, true);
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

} // namespace featurexml
