#include "spot/LeaveOneOut.h"

#include <algorithm>
#include <map>
#include <set>

#include "spot/Compare.h"
#include "spot/V3a.h"
#include "storage/FilesManager.h"

LeaveOneOut::LeaveOneOut(const StringList& samplePaths) : compare(std::make_unique<Compare>())
{
    compare->init(samplePaths);
    // init keeps only the samples it could read: their paths are in compare->paths.
    for (const StringNode* node = compare->paths.first; node != nullptr; node = node->next) {
        individuals.push_back(individualOf(node->item));
        names.push_back(FilesManager::getBaseName(node->item));
        paths.push_back(node->item);
    }
}

LeaveOneOut::~LeaveOneOut() = default;

std::string LeaveOneOut::individualOf(const std::string& samplePath)
{
    return LabelledSet::individualOf(samplePath);
}

int LeaveOneOut::sampleCount() const
{
    return static_cast<int>(individuals.size());
}

const std::string& LeaveOneOut::samplePath(int k) const
{
    return paths[static_cast<std::size_t>(k)];
}

std::vector<std::string> LeaveOneOut::unreadableSamples() const
{
    return compare->unreadableSamples();
}

int LeaveOneOut::individualCount() const
{
    return static_cast<int>(std::set<std::string>(individuals.begin(), individuals.end()).size());
}

int LeaveOneOut::samplesOfIndividual(int k) const
{
    return static_cast<int>(std::count(individuals.begin(), individuals.end(),
                                       individuals[static_cast<std::size_t>(k)]));
}

void LeaveOneOut::setThreadCount(int threads)
{
    compare->setThreadCount(threads);
}

void LeaveOneOut::setPruning(bool on)
{
    compare->setPruning(on);
}

const Compare::Stats& LeaveOneOut::lastStats() const
{
    return compare->lastStats();
}

LeaveOneOut::Query LeaveOneOut::search(int k)
{
    Query query;
    query.individual = individuals[static_cast<std::size_t>(k)];
    query.sample = names[static_cast<std::size_t>(k)];
    // The sample is scored like the others while it is the capture: a copy is compared.
    const FingerPrint capture = compare->fpa[static_cast<std::size_t>(k)];
    // What comes after the query's own individual changes nothing of its rank, or of what ranks
    // before it: no more is scored in full.
    std::vector<int> own;
    for (int other = 0; other < sampleCount(); ++other) {
        if (other != k && individuals[static_cast<std::size_t>(other)] == query.individual)
            own.push_back(other);
    }
    compare->setRankedThrough(own);
    std::vector<FingerPrint*> best(V3a::BEST_SIZE, nullptr);
    const bool searched = compare->compareAll(capture, best.data(), V3a::BEST_SIZE, true);
    compare->setRankedThrough({});
    if (!searched)
        return query;
    std::map<std::string, bool> seen;
    for (FingerPrint* sample : best) {
        if (sample == nullptr)
            continue;
        const std::size_t index = static_cast<std::size_t>(sample - compare->fpa.data());
        if (index == static_cast<std::size_t>(k) || seen[individuals[index]])
            continue;
        seen[individuals[index]] = true;
        query.ranking.push_back({individuals[index], names[index], sample->score});
        if (individuals[index] == query.individual && query.ownRank == 0)
            query.ownRank = static_cast<int>(query.ranking.size());
    }
    return query;
}

std::vector<LeaveOneOut::Query> LeaveOneOut::searchAll(const std::vector<int>& samples,
                                                       SearchProgress& progress)
{
    std::vector<Query> queries;
    progress.begin(static_cast<int>(samples.size()));
    compare->setProgress(&progress);
    for (std::size_t q = 0; q < samples.size() && !progress.stopRequested(); ++q) {
        progress.beginCapture(static_cast<int>(q) + 1);
        Query query = search(samples[q]);
        if (progress.stopRequested())
            break;
        queries.push_back(std::move(query));
    }
    compare->setProgress(nullptr);
    return queries;
}
