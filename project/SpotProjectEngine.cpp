#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <QString>

#include "project/SpotProjectEngine.h"

#include "common/ByteString.h"
#include "kb/Multichar.h"
#include "project/RepositorySelfSearch.h"
#include "spot/FingerPrint.h"
#include "spot/LeaveOneOut.h"
#include "spot/V3a.h"
#include "storage/FeatureSchema.h"
#include "storage/NameOrder.h"
#include "storage/PhotoReader.h"
#include "storage/ResultsListFile.h"
#include "storage/SearchFilter.h"
#include "storage/SightingFile.h"

namespace {

// Why Save refused, as the window's boxes say it.
ProjectEngine::Outcome saveRefusal(int code, const V3a& engine)
{
    using Code = ProjectEngine::Code;
    switch (code) {
    case 0:
        return {Code::TooFewSpots,
                "The sample needs at least 12 spots besides its three references."};
    case -1:
        return {Code::MissingReferences,
                "The sample needs its three references: left, right and bottom."};
    case -2:
        return {Code::NameTaken, "A capture of that name is waiting in the captures folder "
                                 "already."};
    case -3:
        return {Code::NameTooLong, "The sample name is longer than 40 characters."};
    default:
        return {Code::Failed, engine.LastFailure().empty() ? "The sample was not saved."
                                                           : engine.LastFailure()};
    }
}

// What a filing step that was not done says; name taken as the caller words it.
ProjectEngine::Outcome filingRefusal(int code, const V3a& engine, std::string nameTaken)
{
    if (code == 0)
        return {ProjectEngine::Code::NameTaken, std::move(nameTaken)};
    return {ProjectEngine::Code::Failed, engine.LastFailure().empty()
                                             ? "The capture was not filed."
                                             : engine.LastFailure()};
}

} // namespace

SpotProjectEngine::SpotProjectEngine(const std::string& parent, const std::string& name)
    : owned(std::make_unique<V3a>()), engine(owned.get())
{
    engine->Init(parent, name, true);
}

SpotProjectEngine::SpotProjectEngine(V3a& driven) : engine(&driven) {}

SpotProjectEngine::~SpotProjectEngine() = default;

bool SpotProjectEngine::readOnly() const
{
    return engine->ReadOnly();
}

std::string SpotProjectEngine::takeRecoveryNote()
{
    return engine->TakeRecoveryNote();
}

const FilesManager& SpotProjectEngine::files() const
{
    return engine->files;
}

std::string SpotProjectEngine::openPhotograph() const
{
    return engine->imagePath;
}

bool SpotProjectEngine::captureSaved() const
{
    return engine->saved;
}

int SpotProjectEngine::resultsWaiting() const
{
    return engine->resultsLists.cnt;
}

std::string SpotProjectEngine::savedSampleOf(const std::string& capture) const
{
    return engine->files.captureSample(capture);
}

std::vector<std::string> SpotProjectEngine::captures() const
{
    return baseNames(engine->GetCapturesFiles());
}

StringList SpotProjectEngine::repositorySamplePaths() const
{
    engine->UpdateDataBase();
    return engine->repositorySamples;
}

std::vector<std::string> SpotProjectEngine::unreadableSamples() const
{
    std::vector<std::string> unreadable;
    const StringList samples = repositorySamplePaths();
    for (const StringNode* node = samples.first; node != nullptr; node = node->next) {
        FingerPrint sample;
        if (!sample.ReadFromFile(node->item, -1))
            unreadable.push_back(node->item);
    }
    return unreadable;
}

std::vector<std::string> SpotProjectEngine::lastSearchUnreadable() const
{
    return engine->UnreadableSamples();
}

ProjectEngine::Outcome SpotProjectEngine::annotate(const std::string& photo,
                                                   const Annotation& points,
                                                   const std::string& name)
{
    if (points.references.size() < 3)
        return saveRefusal(-1, *engine);
    // The engine opens a photograph it cannot read as a new capture and fails only when it
    // copies it: say so before anything is made.
    if (PhotoReader::inspect(bytestring::fromBytes(photo)) != PhotoReader::Status::Ok)
        return {Code::Unreadable, "The photograph " + photo + " cannot be opened."};
    // Saving needs nothing of the repository: it is not listed (100,000 samples take seconds).
    if (!engine->OpenImage(photo))
        return {Code::Unreadable, "The photograph " + photo + " cannot be opened."};
    // The points file is the whole annotation: an earlier one kept beside the photograph is not
    // added to it.
    *engine->fp = FingerPrint();
    engine->sampleFolder = engine->files.capturesPath;
    std::vector<Point> all = points.references;
    all.insert(all.end(), points.spots.begin(), points.spots.end());
    for (const Point& p : all) {
        const int r = engine->InsertPoint(p.x, p.y);
        if (r == V3a::TOO_MANY_SPOTS || r < 0)
            return {Code::PointRefused,
                    r == V3a::TOO_MANY_SPOTS
                        ? engine->LastFailure()
                        : "The point (" + QString::number(p.x).toStdString() + ", " +
                              QString::number(p.y).toStdString() +
                              ") cannot be placed on the photograph."};
    }
    const int r = engine->Save(name, false);
    if (r != 1)
        return saveRefusal(r, *engine);
    // As the window's Features tab left untouched: every feature at the schema's default, beside
    // the photograph and beside the sample.
    const std::string sample = engine->fp->getName();
    // The window's first search folder writes the schema; a project that has had none yet gets
    // it here.
    FeatureSchema::writeDefault(engine->files.root);
    const std::string schema = FeatureSchema::pathIn(engine->files.root);
    // A file beside the photograph that is not a features file is the user's own.
    const V3a::ForeignFiles foreign = engine->ForeignBesidePhotograph();
    Multichar features(Multichar::kbBaseOf(engine->files.root), engine->files.root);
    if (features.openXML(schema) == 1) {
        if (foreign.features.empty())
            features.writeSchemaFeatures(bytestring::fromBytes(FilesManager::getFolder(photo)),
                                         bytestring::fromBytes(FilesManager::getBaseName(photo)));
        features.writeSchemaFeatures(bytestring::fromBytes(engine->files.capturesPath),
                                     bytestring::fromBytes(sample));
    }
    return {Code::Done, sample, V3a::ForeignFilesNote(foreign)};
}

ProjectEngine::Outcome SpotProjectEngine::search(const std::vector<std::string>& captureNames)
{
    // As the window's batch search: the repository loaded once for every capture.
    engine->UpdateDataBase();
    engine->OpenDatedFolder();
    SearchProgress& counts = engine->progress;
    counts.begin(static_cast<int>(captureNames.size()));
    engine->BeginBatchSearch();
    int done = 0;
    for (const std::string& name : captureNames) {
        if (counts.stopRequested())
            break;
        counts.beginCapture(done + 1);
        if (!engine->Search2(engine->files.captureSample(name), true))
            break;
        ++done;
    }
    engine->EndBatchSearch();
    engine->RefreshResultsLists();
    if (!engine->LastFailure().empty())
        return {Code::Failed, engine->LastFailure()};
    if (done < static_cast<int>(captureNames.size()))
        return {Code::Stopped, "Stopped after " + std::to_string(done) + " of " +
                           std::to_string(captureNames.size()) + " captures."};
    return {Code::Done, {}};
}

void SpotProjectEngine::setSearchFilter(const SearchFilter& filter)
{
    engine->searchFilter = filter;
}

SearchProgress& SpotProjectEngine::progress()
{
    return engine->progress;
}

void SpotProjectEngine::setThreadCount(int threads)
{
    engine->setThreadCount(threads);
}

ProjectEngine::Outcome SpotProjectEngine::file(const std::string& listPath,
                                               const std::string& individual,
                                               const std::string& newName)
{
    engine->files.reopenDatedFolder(
        std::filesystem::path(listPath).parent_path().parent_path().string());
    if (!engine->ReadResults(listPath))
        return {Code::Unreadable, "The results list " + listPath + " cannot be read."};
    if (individual.empty()) {
        const int r = engine->NewIndividual(newName, false);
        if (r == 1)
            return {Code::Done, {}};
        return filingRefusal(r, *engine,
                             "The repository has an individual named " + newName + " already.");
    }
    for (int k = 0; k < engine->ncandidates; ++k) {
        if (individualOf(engine->files, engine->candidateNames.getNode(k)) != individual)
            continue;
        engine->SetCandidate(k);
        const int r = engine->Match("", false);
        if (r == 1)
            return {Code::Done, {}};
        return filingRefusal(r, *engine,
                             "The individual " + individual +
                                 " holds a sample of this capture's name already.");
    }
    return {Code::NotACandidate, individual + " is not among the candidates of this capture."};
}

ProjectEngine::Outcome SpotProjectEngine::fileFirst(const std::string& capture,
                                                    const std::string& newName)
{
    engine->OpenDatedFolder();
    engine->Reset();
    engine->fp->setName(capture);
    const int r = engine->NewIndividual(newName, true);
    if (r == 1)
        return {Code::Done, {}};
    return filingRefusal(r, *engine,
                         "The repository has an individual named " + newName + " already.");
}

std::string SpotProjectEngine::defaultName() const
{
    return engine->getNewDefaultName();
}

void SpotProjectEngine::rebuildCaptureHistories()
{
    engine->WriteChains();
    engine->WriteDates();
    engine->WriteDatesAndChains();
}

std::optional<std::vector<ProjectEngine::Candidate>>
SpotProjectEngine::candidates(const std::string& listPath) const
{
    const std::optional<ResultsListFile::Contents> list =
        ResultsListFile::load(listPath, engine->files);
    if (!list)
        return std::nullopt;
    std::vector<Candidate> found;
    for (const ResultsListFile::Entry& entry : list->entries) {
        Candidate candidate;
        candidate.rank = static_cast<int>(found.size()) + 1;
        candidate.score = entry.score;
        candidate.individual = individualOf(engine->files, entry.name);
        candidate.sample = FilesManager::getBaseName(entry.name);
        candidate.samplePath = entry.name;
        candidate.photograph = FilesManager::ChangeExt(entry.name, "jpg");
        found.push_back(std::move(candidate));
    }
    return found;
}

namespace {

class SpotSelfSearch : public RepositorySelfSearch
{
public:
    // A flank is only searched among the samples of its side and of sides not told: the
    // samples of each side are searched in a set of their own, and a repository without sides
    // in one set of every sample.
    SpotSelfSearch(const StringList& samples, int threads)
    {
        using Side = SightingFile::Side;
        std::vector<Side> present;
        for (const StringNode* node = samples.first; node != nullptr; node = node->next) {
            const Side side = SearchFilter::sideIn(SearchFilter::sightingPathOf(node->item, {}));
            if (std::find(present.begin(), present.end(), side) == present.end())
                present.push_back(side);
            order.emplace(node->item, order.size());
        }
        sided = present.size() > 1 || (present.size() == 1 && present.front() != Side::Unknown);
        if (!sided)
            present = {Side::Unknown};
        for (const Side side : present) {
            Group group{side, std::make_unique<LeaveOneOut>(
                                  sided ? SearchFilter().forCapture(side, samples, {}) : samples)};
            group.set->setThreadCount(threads);
            groups.push_back(std::move(group));
        }
    }
    int individualCount() const override
    {
        std::set<std::string> individuals;
        for (const Group& group : groups) {
            for (int k = 0; k < group.set->sampleCount(); ++k)
                individuals.insert(LeaveOneOut::individualOf(group.set->samplePath(k)));
        }
        return static_cast<int>(individuals.size());
    }
    SearchProgress& progress() override { return counts; }
    Result run() override
    {
        Result result;
        // Each query in repository order, whichever set searched it.
        std::vector<std::pair<std::size_t, LabelledSet::Query>> found;
        std::set<std::string> unreadable;
        for (const Group& group : groups) {
            std::vector<int> samples;
            std::vector<std::size_t> places;
            for (const int k : labelledSamples(*group.set)) {
                const std::string& path = group.set->samplePath(k);
                if (sided &&
                    SearchFilter::sideIn(SearchFilter::sightingPathOf(path, {})) != group.side)
                    continue;
                samples.push_back(k);
                places.push_back(order[path]);
            }
            result.wanted += samples.size();
            const std::vector<LabelledSet::Query> queries = group.set->searchAll(samples, counts);
            for (std::size_t q = 0; q < queries.size(); ++q)
                found.emplace_back(places[q], queries[q]);
            for (const std::string& path : group.set->unreadableSamples())
                unreadable.insert(path);
            if (counts.stopRequested())
                break;
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& query : found)
            result.queries.push_back(std::move(query.second));
        std::vector<std::pair<std::size_t, std::string>> missed;
        for (const std::string& path : unreadable)
            missed.emplace_back(order[path], path);
        std::sort(missed.begin(), missed.end());
        for (const auto& path : missed)
            result.unreadable.push_back(path.second);
        return result;
    }

private:
    struct Group
    {
        SightingFile::Side side;
        std::unique_ptr<LeaveOneOut> set;
    };
    std::vector<Group> groups;
    // Whether any sample tells its side.
    bool sided = false;
    // Each sample's place in the repository.
    std::map<std::string, std::size_t> order;
    SearchProgress counts;
};

} // namespace

std::unique_ptr<RepositorySelfSearch> SpotProjectEngine::selfSearch(int threads) const
{
    return std::make_unique<SpotSelfSearch>(repositorySamplePaths(), threads);
}

std::vector<std::string> SpotProjectEngine::sampleSuffixes() const
{
    return {".fgp", ".jpg", ".xml", SightingFile::SUFFIX};
}

std::string SpotProjectEngine::captureFileFor(const std::string& sample,
                                              const std::string& suffix) const
{
    return engine->files.capturesPath + sample + suffix;
}

void SpotProjectEngine::handOver(const std::vector<std::string>& gone,
                                 const std::vector<Place>& arrived)
{
    if (gone.empty() && arrived.empty())
        return;
    std::vector<std::pair<std::string, std::string>> features;
    for (const Place& place : arrived)
        features.emplace_back(place.folder + place.sample + ".xml", place.individual);
    const std::string& root = engine->files.root;
    Multichar(Multichar::kbBaseOf(root), root).relocateInKB(root, gone, features);
}

bool SpotProjectEngine::readyForSearch(const std::string&, std::string&)
{
    // The engine's lists follow the repository and the captures folder: the window offers
    // Search Batch from the captures list.
    engine->UpdateDataBase();
    engine->RefreshCaptures();
    return true;
}
