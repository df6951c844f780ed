#include "storage/SearchFilter.h"

#include <algorithm>

#include <QDate>
#include <QString>

#include "storage/ExifReader.h"
#include "storage/FilesManager.h"

namespace {

// The sample's name in the name of one of its files.
std::string sampleNameOf(const std::string& sampleFile, const std::string& suffix)
{
    std::string sample = FilesManager::getBaseName(sampleFile);
    if (!suffix.empty() && sample.size() > suffix.size() &&
        sample.compare(sample.size() - suffix.size(), suffix.size(), suffix) == 0)
        sample.resize(sample.size() - suffix.size());
    return sample;
}

// The day the photograph says it was taken, as YYYY-MM-DD; empty when it does not say.
std::string photographDay(const std::string& photograph)
{
    ExifReader::readExif(photograph);
    std::string date = ExifReader::getExifDate().toStdString();
    if (date.size() < 10)
        return {};
    date.resize(10);
    std::replace(date.begin(), date.end(), ':', '-');
    return SearchFilter::validDate(date) ? date : std::string();
}

} // namespace

bool SearchFilter::Criteria::empty() const
{
    return site.empty() && from.empty() && to.empty() && !side && quality == 0;
}

bool SearchFilter::compatible(SightingFile::Side capture, SightingFile::Side sample)
{
    return capture == SightingFile::Side::Unknown || sample == SightingFile::Side::Unknown ||
           capture == sample;
}

SightingFile::Side SearchFilter::sideIn(const std::string& sightingPath)
{
    const std::optional<SightingFile::Sighting> sighting = SightingFile::read(sightingPath);
    return sighting ? sighting->side : SightingFile::Side::Unknown;
}

std::string SearchFilter::sightingPathOf(const std::string& sampleFile, const std::string& suffix)
{
    return SightingFile::pathFor(FilesManager::getFolder(sampleFile),
                                 sampleNameOf(sampleFile, suffix));
}

bool SearchFilter::validDate(const std::string& text)
{
    return text.size() == 10 &&
           QDate::fromString(QString::fromStdString(text), QStringLiteral("yyyy-MM-dd")).isValid();
}

bool SearchFilter::passes(const std::string& sampleFile, const std::string& suffix,
                          SightingFile::Side captureSide) const
{
    const std::optional<SightingFile::Sighting> found =
        SightingFile::read(sightingPathOf(sampleFile, suffix));
    const SightingFile::Sighting sighting = found ? *found : SightingFile::Sighting();
    if (!compatible(captureSide, sighting.side))
        return false;
    if (wanted.side && sighting.side != *wanted.side)
        return false;
    if (!wanted.site.empty() && sighting.site != wanted.site)
        return false;
    if (sighting.quality < wanted.quality)
        return false;
    if (!wanted.from.empty() || !wanted.to.empty()) {
        const std::string day = photographDay(FilesManager::getFolder(sampleFile) +
                                              sampleNameOf(sampleFile, suffix) + ".jpg");
        if (day.empty() || (!wanted.from.empty() && day < wanted.from) ||
            (!wanted.to.empty() && day > wanted.to))
            return false;
    }
    return true;
}

StringList SearchFilter::apply(const StringList& samples, const std::string& suffix) const
{
    return forCapture(SightingFile::Side::Unknown, samples, suffix);
}

StringList SearchFilter::forCapture(SightingFile::Side captureSide, const StringList& samples,
                                    const std::string& suffix) const
{
    if (!active() && captureSide == SightingFile::Side::Unknown)
        return samples;
    StringList kept;
    for (const StringNode* node = samples.first; node != nullptr; node = node->next) {
        if (passes(node->item, suffix, captureSide))
            kept.append(node->item);
    }
    return kept;
}
