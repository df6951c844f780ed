#include "project/ReviewSample.h"

#include "common/ByteString.h"
#include "storage/FilesManager.h"
#include "storage/PhotoReader.h"
#include "template/RegionReferences.h"

namespace {

bool decodes(const std::string& path)
{
    return !path.empty() &&
           PhotoReader::inspect(bytestring::fromBytes(path)) == PhotoReader::Status::Ok;
}

} // namespace

ReviewSample ReviewSample::ofPhotograph(const std::string& photograph)
{
    ReviewSample sample;
    sample.image = photograph;
    sample.imageReadable = decodes(photograph);
    sample.name = FilesManager::getBaseName(photograph);
    return sample;
}

ReviewSample ReviewSample::ofRegion(const FilesManager& files, const std::string& region)
{
    ReviewSample sample;
    sample.image = region;
    sample.imageReadable = decodes(region);
    sample.name = files.sampleOfRegion(region);
    if (const std::string photograph = files.photoOfRegion(region); decodes(photograph)) {
        sample.photograph = photograph;
        sample.references = RegionReferences::read(region);
    }
    return sample;
}
