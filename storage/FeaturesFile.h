#pragma once

#include <string>
#include <vector>

#include <QDomDocument>
#include <QMetaType>
#include <QString>

// A sample's features file: <sample>.xml beside its photograph and its sample, the value chosen
// for each feature of the project's schema. Written here alone, whoever chose the values (the
// Features tab, through the bridge; the knowledge base's repair; the command line), and read
// within the bounds of every XML file of a project (featurexml::MaxFileBytes, MaxDepth).
//
// The declaration line, then the root element "Features_" and the sample name on a line of its
// own (an empty-element tag alone when nothing is chosen), one line " <feature>value</feature>"
// for each value in its order, and the root's end tag.
class FeaturesFile
{
public:
    struct Value
    {
        QString feature;
        QString value;
        bool operator==(const Value& other) const
        {
            return feature == other.feature && value == other.value;
        }
    };
    using Values = std::vector<Value>;

    FeaturesFile() = delete;

    // The file at path into doc: 1 read, 0 not opened, -1 not XML, too large or nested too
    // deep; why not is said on the standard output.
    static int read(const std::string& path, QDomDocument& doc);
    // read without a word, for readers that report in their own way or run off the GUI thread.
    static int readQuietly(const std::string& path, QDomDocument& doc);
    // Every value of a file read so with its feature (the element that holds it), in document
    // order.
    static Values values(const QDomDocument& doc);

    // The features file of sample holding values, at path, replaced whole or not at all. False,
    // and nothing written, when a feature's name would not make a well-formed element or the
    // file cannot be written; a line says which name. written, when given, receives the
    // document once it could be made, written or not.
    static bool write(const std::string& path, const QString& sample, const Values& values,
                      QDomDocument* written = nullptr);

    // Whether the file at path is a features file as this program writes them: an XML document
    // whose root element, named "Features_" and the sample name, has no attributes and holds
    // nothing but elements without attributes, each with one value of text (or none). Decided
    // from the content, never the name: a camera's or an observer's sidecar of the photograph's
    // name (IMG_0001.xml) is not one. Nothing is printed.
    static bool isFeaturesFile(const std::string& path);

    // "Features_" and the sample name, where every character that cannot stand in an XML name
    // becomes "_". Readers take the sample's name from its files, never from this element, so a
    // photograph named "cheetah (2)" still gets a file that can be read back.
    static QString rootElementName(const QString& sample);
};

Q_DECLARE_METATYPE(FeaturesFile::Values)
