#include "storage/RepositoryCatalogue.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QString>

#include "common/ByteString.h"
#include "storage/ExifReader.h"

namespace {

// Runs of digits compare by their value, so that Ind2 comes before Ind10; the rest by letters,
// regardless of case. QCollator's numeric mode would do it, but not on builds without ICU.
bool naturallyBefore(const std::string& a, const std::string& b)
{
    const QString left = bytestring::fromBytes(a);
    const QString right = bytestring::fromBytes(b);
    qsizetype i = 0, j = 0;
    while (i < left.size() && j < right.size()) {
        if (left[i].isDigit() && right[j].isDigit()) {
            const qsizetype startI = i, startJ = j;
            while (i < left.size() && left[i].isDigit())
                ++i;
            while (j < right.size() && right[j].isDigit())
                ++j;
            QStringView x = QStringView(left).mid(startI, i - startI);
            QStringView y = QStringView(right).mid(startJ, j - startJ);
            while (x.size() > 1 && x.front() == QLatin1Char('0'))
                x = x.mid(1);
            while (y.size() > 1 && y.front() == QLatin1Char('0'))
                y = y.mid(1);
            if (x.size() != y.size())
                return x.size() < y.size();
            if (const int c = x.compare(y); c != 0)
                return c < 0;
            continue;
        }
        const QChar x = left[i].toCaseFolded();
        const QChar y = right[j].toCaseFolded();
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    if ((i < left.size()) != (j < right.size()))
        return j < right.size();
    return a < b;
}

} // namespace

bool RepositoryCatalogue::isPhotograph(const std::string& fileName)
{
    const QString name = bytestring::fromBytes(fileName);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return false;
    const QString extension = name.mid(dot + 1).toLower();
    const bool image = extension == QLatin1String("jpg") || extension == QLatin1String("jpeg") ||
                       extension == QLatin1String("png") || extension == QLatin1String("tif") ||
                       extension == QLatin1String("tiff");
    return image && !name.left(dot).endsWith(QLatin1String("_pr"));
}

std::vector<RepositoryCatalogue::Individual>
RepositoryCatalogue::read(const std::string& repositoryPath)
{
    std::vector<Individual> individuals;
    std::error_code error;
    // Links are not followed, as in every listing of a project: they may lead out of it.
    for (const auto& folder : std::filesystem::directory_iterator(repositoryPath, error)) {
        if (!folder.is_directory(error) || folder.is_symlink(error))
            continue;
        Individual individual;
        individual.name = folder.path().filename().string();
        for (const auto& file : std::filesystem::directory_iterator(folder.path(), error)) {
            if (file.is_regular_file(error) && !file.is_symlink(error) &&
                isPhotograph(file.path().filename().string()))
                individual.photographs.push_back({file.path().string(), std::string()});
        }
        std::sort(individual.photographs.begin(), individual.photographs.end(),
                  [](const Photograph& a, const Photograph& b) {
                      return naturallyBefore(a.path, b.path);
                  });
        for (Photograph& photograph : individual.photographs) {
            const std::filesystem::path place(photograph.path);
            if (const auto sighting = SightingFile::read(SightingFile::pathFor(
                    place.parent_path().string() + "/", place.stem().string()))) {
                photograph.side = sighting->side;
                photograph.sighting = sighting;
                individual.leftSide |= sighting->side == SightingFile::Side::Left;
                individual.rightSide |= sighting->side == SightingFile::Side::Right;
            }
            ExifReader::readExif(photograph.path);
            photograph.date = bytestring::toBytes(ExifReader::getExifDate());
            if (photograph.date.empty())
                continue;
            // "YYYY:MM:DD hh:mm:ss" sorts as it reads.
            if (individual.firstDate.empty() || photograph.date < individual.firstDate)
                individual.firstDate = photograph.date;
            if (individual.lastDate.empty() || photograph.date > individual.lastDate)
                individual.lastDate = photograph.date;
        }
        individuals.push_back(std::move(individual));
    }
    std::sort(individuals.begin(), individuals.end(), [](const Individual& a, const Individual& b) {
        return naturallyBefore(a.name, b.name);
    });
    return individuals;
}
