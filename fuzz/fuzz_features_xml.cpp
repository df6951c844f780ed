// Feeds a sample's features file and the project's feature schema (metadata.xml) to their
// readers (FeaturesFile, FeatureSchema) and to Multichar::readXML, which checks the one against
// the other and repairs it. The input is the features file, a zero byte, then the schema (no XML
// holds a zero byte); without a zero byte the input serves as both.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

#include <QDomDocument>
#include <QStandardItemModel>

#include "common/FeatureXml.h"
#include "fuzz/FuzzFiles.h"
#include "kb/Multichar.h"
#include "storage/FeatureSchema.h"
#include "storage/FeaturesFile.h"

namespace {

// A project folder of its own: Multichar finds the schema there as metadata.xml.
const std::string& projectRoot()
{
    static const std::string root = [] {
        const std::string path = fuzzfiles::scratch().file("project");
        std::filesystem::create_directory(path);
        return path;
    }();
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::uint8_t* end = data + size;
    const std::uint8_t* zero = std::find(data, end, 0);
    const std::uint8_t* schemaStart = zero == end ? data : zero + 1;
    const std::string features = projectRoot() + "/capture.xml";
    const std::string schema = projectRoot() + "/metadata.xml";
    fuzzfiles::writeBytes(features, data, static_cast<std::size_t>(zero - data));
    fuzzfiles::writeBytes(schema, schemaStart, static_cast<std::size_t>(end - schemaStart));

    QDomDocument schemaDoc;
    if (FeatureSchema::read(schema, schemaDoc) == 1)
        featurexml::walkSchema(
            schemaDoc.firstChild(), "name", "value", [](const QString&) {}, [](const QString&) {});
    QDomDocument featuresDoc;
    if (FeaturesFile::read(features, featuresDoc) == 1)
        FeaturesFile::values(featuresDoc);

    // As the knowledge base's rebuild treats a repository sample: check, then complete or
    // repair the file against the schema.
    Multichar multichar(fuzzfiles::scratch().path() + "/", projectRoot());
    switch (multichar.readXML(features)) {
    case -3:
        multichar.completeMissing(multichar.schemaModel->invisibleRootItem());
        multichar.rewriteFeatures(features);
        break;
    case -2:
        if (multichar.featureCount != 0)
            multichar.rewriteFeatures(features);
        break;
    default:
        break;
    }
    multichar.nameSample("capture");
    multichar.buildQuery();
    return 0;
}
