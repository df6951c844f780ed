#include "template/TemplateLeaveOneOut.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <optional>

#include "common/Diagnostics.h"
#include "storage/ResultsListFile.h"
#include "storage/SearchFilter.h"
#include "template/ITM.h"
#include "template/ImageFile.h"

TemplateLeaveOneOut::TemplateLeaveOneOut(const StringList& regions, const std::string& repository)
    : engine(std::make_unique<ITM>())
{
    const std::string parent = scratch.path().toStdString() + "/";
    engine->Init(parent, "queries");
    // The scratch project's repository is the real one.
    std::error_code error;
    std::filesystem::remove_all(engine->files.repositoryPath, error);
    std::string target = repository;
    while (target.size() > 1 && target.back() == '/')
        target.pop_back();
    std::string link = engine->files.repositoryPath;
    while (link.size() > 1 && link.back() == '/')
        link.pop_back();
    std::filesystem::create_directory_symlink(target, link, error);
    repositoryFolder = target + "/";
    std::vector<std::string> given;
    for (const StringNode* node = regions.first; node != nullptr; node = node->next)
        given.push_back(node->item);
    // Decoded as the cells of a query are cut from it: a region that cannot be decoded is
    // neither a query nor, below, a candidate.
    unreadable = ImageFile::undecodable(given);
    for (const std::string& region : given) {
        if (std::find(unreadable.begin(), unreadable.end(), region) != unreadable.end()) {
            Diagnostics::out() << "Error al leer la imagen " << region << std::endl;
            continue;
        }
        paths.push_back(region);
        individuals.push_back(LabelledSet::individualOf(region));
        names.push_back(engine->files.sampleOfRegion(region));
    }
}

TemplateLeaveOneOut::~TemplateLeaveOneOut() = default;

int TemplateLeaveOneOut::sampleCount() const
{
    return static_cast<int>(paths.size());
}

const std::string& TemplateLeaveOneOut::samplePath(int k) const
{
    return paths[static_cast<std::size_t>(k)];
}

std::vector<std::string> TemplateLeaveOneOut::unreadableSamples() const
{
    std::vector<std::string> all = unreadable;
    // The search lists the repository through the scratch project's link.
    const std::string& seen = engine->files.repositoryPath;
    for (std::string path : engine->UnreadableSamples()) {
        if (path.compare(0, seen.size(), seen) == 0)
            path = repositoryFolder + path.substr(seen.size());
        if (std::find(all.begin(), all.end(), path) == all.end())
            all.push_back(path);
    }
    return all;
}

int TemplateLeaveOneOut::individualCount() const
{
    return static_cast<int>(std::set<std::string>(individuals.begin(), individuals.end()).size());
}

int TemplateLeaveOneOut::samplesOfIndividual(int k) const
{
    return static_cast<int>(std::count(individuals.begin(), individuals.end(),
                                       individuals[static_cast<std::size_t>(k)]));
}

void TemplateLeaveOneOut::setThreadCount(int threads)
{
    engine->setThreadCount(threads);
}

void TemplateLeaveOneOut::setPreparedCells(bool prepared)
{
    engine->setPreparedCells(prepared);
}

SearchProgress& TemplateLeaveOneOut::progress()
{
    return engine->progress;
}

std::vector<LabelledSet::Query> TemplateLeaveOneOut::searchAll(const std::vector<int>& samples,
                                                               std::string& why)
{
    std::vector<std::string> queries;
    for (int k : samples) {
        const std::string name = "Q" + std::to_string(k);
        std::error_code error;
        // The query keeps its side, so that it is matched as a capture of that side would be.
        const std::string sighting = engine->files.capturesPath + name + SightingFile::SUFFIX;
        std::filesystem::remove(sighting, error);
        error.clear();
        const std::optional<SightingFile::Sighting> own =
            SightingFile::read(SearchFilter::sightingPathOf(paths[static_cast<std::size_t>(k)],
                                                            engine->files.patternSuffix));
        if (own && own->side != SightingFile::Side::Unknown) {
            SightingFile::Sighting side;
            side.side = own->side;
            SightingFile::write(sighting, side);
        }
        std::filesystem::copy_file(paths[static_cast<std::size_t>(k)],
                                   engine->files.captureRegion(name),
                                   std::filesystem::copy_options::overwrite_existing, error);
        if (error || !engine->ExtractPatterns(name)) {
            why = "The region image " + paths[static_cast<std::size_t>(k)] +
                  " cannot be cut into cells: " + engine->LastFailure();
            return {};
        }
        queries.push_back(name);
    }
    const int outcome = engine->SearchCaptures(queries);
    if (outcome == 0) {
        why = engine->LastFailure();
        return {};
    }

    // The search scores what it cannot read as matching nothing; such an image ranks nowhere.
    std::set<std::pair<std::string, std::string>> unread;
    for (const std::string& path : unreadableSamples())
        unread.insert(
            {LabelledSet::individualOf(path), std::filesystem::path(path).filename().string()});
    const auto isUnreadable = [&unread](const std::string& individual, const std::string& image) {
        return unread.count({individual, image}) > 0;
    };
    std::vector<LabelledSet::Query> results;
    for (std::size_t q = 0; q < queries.size(); ++q) {
        const std::optional<ResultsListFile::Contents> list =
            ResultsListFile::read(engine->files.datedLogsPath + queries[q] + ".scl");
        if (!list)
            break; // the search stopped before this query
        const std::size_t self = static_cast<std::size_t>(samples[q]);
        LabelledSet::Query query;
        query.individual = individuals[self];
        query.sample = names[self];
        const std::string ownImage = std::filesystem::path(paths[self]).filename().string();
        std::map<std::string, bool> seen;
        for (const ResultsListFile::Entry& entry : list->entries) {
            const std::string individual = LabelledSet::individualOf(entry.name);
            const std::string image = std::filesystem::path(entry.name).filename().string();
            if ((individual == query.individual && image == ownImage) || seen[individual] ||
                isUnreadable(individual, image))
                continue;
            seen[individual] = true;
            query.ranking.push_back(
                {individual, engine->files.sampleOfRegion(entry.name), entry.score});
            if (individual == query.individual && query.ownRank == 0)
                query.ownRank = static_cast<int>(query.ranking.size());
        }
        results.push_back(std::move(query));
    }
    return results;
}
