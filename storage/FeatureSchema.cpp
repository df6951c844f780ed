#include "storage/FeatureSchema.h"

#include <QByteArray>

#include "common/FeatureXml.h"
#include "storage/CheckedWrite.h"
#include "storage/FilesManager.h"
#include "storage/MetadataTemplate.h"

std::string FeatureSchema::pathIn(const std::string& root)
{
    return root + "/" + FileName;
}

bool FeatureSchema::writeDefault(const std::string& root)
{
    const std::string path = pathIn(root);
    if (FilesManager::fileExists(path))
        return true;
    return CheckedWrite::replace(path, QByteArray(metadataTemplate, sizeof metadataTemplate - 1));
}

int FeatureSchema::read(const std::string& path, QDomDocument& doc)
{
    return featurexml::readSchema(path, doc);
}
