#include <cmath>
#include <filesystem>
#include <utility>

#include "project/TemplateProjectEngine.h"

#include "common/ByteString.h"
#include "project/RepositorySelfSearch.h"
#include "storage/NameOrder.h"
#include "storage/PhotoReader.h"
#include "storage/ResultsListFile.h"
#include "storage/SightingFile.h"
#include "template/ITM.h"
#include "template/Lista.h"
#include "template/RegionReferences.h"
#include "template/TemplateLeaveOneOut.h"

TemplateProjectEngine::TemplateProjectEngine(const std::string& parent, const std::string& name)
    : owned(std::make_unique<ITM>()), engine(owned.get())
{
    engine->Init(parent, name, true);
}

TemplateProjectEngine::TemplateProjectEngine(ITM& driven) : engine(&driven) {}

TemplateProjectEngine::~TemplateProjectEngine() = default;

bool TemplateProjectEngine::readOnly() const
{
    return engine->ReadOnly();
}

std::string TemplateProjectEngine::takeRecoveryNote()
{
    return engine->TakeRecoveryNote();
}

const FilesManager& TemplateProjectEngine::files() const
{
    return engine->files;
}

std::string TemplateProjectEngine::openPhotograph() const
{
    return engine->imagePath;
}

bool TemplateProjectEngine::captureSaved() const
{
    // A capture is saved once its region waits in the captures area.
    return !engine->sampleName.empty() &&
           FilesManager::fileExists(engine->files.roiPath + engine->sampleName + ".jpg");
}

int TemplateProjectEngine::resultsWaiting() const
{
    return engine->resultsFiles.cnt;
}

std::string TemplateProjectEngine::savedSampleOf(const std::string& capture) const
{
    return engine->files.captureRecord(capture);
}

std::vector<std::string> TemplateProjectEngine::captures() const
{
    // A capture waits with its region image; the photograph alone is not one.
    StringList list = FilesManager::GetFiles(engine->files.roiPath, "jpg", true);
    NameOrder::sort(list);
    return baseNames(list);
}

StringList TemplateProjectEngine::repositorySamplePaths() const
{
    engine->RefreshRepositoryPatterns();
    return engine->repositoryPatterns;
}

std::vector<std::string> TemplateProjectEngine::unreadableSamples() const
{
    // What the header and the end of each region image tell (its size, a JPEG cut short): a
    // full decode of every region would make info as slow as a search.
    const StringList regions = repositorySamplePaths();
    std::vector<std::string> unreadable;
    for (const StringNode* node = regions.first; node != nullptr; node = node->next)
        if (PhotoReader::inspect(bytestring::fromBytes(node->item)) != PhotoReader::Status::Ok)
            unreadable.push_back(node->item);
    return unreadable;
}

std::vector<std::string> TemplateProjectEngine::lastSearchUnreadable() const
{
    return engine->UnreadableSamples();
}

ProjectEngine::Outcome TemplateProjectEngine::annotate(const std::string& photo,
                                                       const Annotation& points,
                                                       const std::string& name)
{
    if (points.references.size() > 2 || !points.spots.empty())
        return {Code::PointRefused, "A template-method sample has exactly two references (left "
                                    "and right) and no spots."};
    if (!engine->OpenImage(photo))
        return {Code::Unreadable, engine->LastFailure()};
    // The template method's references are whole pixels.
    for (const Point& p : points.references)
        engine->InsertPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    const int r = engine->Save(name, false);
    switch (r) {
    case 1:
        return {Code::Done, engine->sampleName};
    case 0:
        return {Code::MissingReferences, "The sample needs its two references: left and right."};
    case ITM::NAME_CONFLICT:
        return {Code::NameTaken, "A capture of that name is waiting in the captures folder "
                                 "already."};
    default:
        return {Code::Failed, engine->LastFailure().empty() ? "The sample was not saved."
                                                            : engine->LastFailure()};
    }
}

ProjectEngine::Outcome TemplateProjectEngine::search(const std::vector<std::string>& captureNames)
{
    const int r = engine->SearchCaptures(captureNames);
    if (r == 1)
        return {Code::Done, {}};
    if (r == ITM::SEARCH_STOPPED)
        return {Code::Stopped, "Stopped after " + std::to_string(engine->resultsFiles.cnt) + " of " +
                           std::to_string(captureNames.size()) + " captures."};
    return {Code::Failed, engine->LastFailure()};
}

void TemplateProjectEngine::setSearchFilter(const SearchFilter& filter)
{
    engine->searchFilter = filter;
}

SearchProgress& TemplateProjectEngine::progress()
{
    return engine->progress;
}

void TemplateProjectEngine::setThreadCount(int threads)
{
    engine->setThreadCount(threads);
}

ProjectEngine::Outcome TemplateProjectEngine::file(const std::string& listPath,
                                                   const std::string& individual,
                                                   const std::string& newName)
{
    engine->files.reopenDatedFolder(
        std::filesystem::path(listPath).parent_path().parent_path().string());
    if (!engine->ChargeCandidates(listPath) || !engine->results)
        return {Code::Unreadable, "The results list " + listPath + " cannot be read."};
    int r = 0;
    std::string nameTaken;
    if (individual.empty()) {
        r = engine->InsertNew(newName, false);
        nameTaken = "The repository has an individual named " + newName + " already.";
    } else {
        int chosen = -1;
        for (int k = 0; k < engine->nCandidates && chosen < 0; ++k) {
            if (individualOf(engine->files, engine->results->GetNameNodo(k)) == individual)
                chosen = k;
        }
        if (chosen < 0)
            return {Code::NotACandidate,
                    individual + " is not among the candidates of this capture."};
        engine->SetCandidate(chosen);
        r = engine->InsertMatch("", false);
        nameTaken = "The individual " + individual + " holds a sample of this capture's name already.";
    }
    if (r == 1)
        return {Code::Done, {}};
    if (r == 0)
        return {Code::NameTaken, nameTaken};
    return {Code::Failed,
            engine->LastFailure().empty() ? "The capture was not filed." : engine->LastFailure()};
}

ProjectEngine::Outcome TemplateProjectEngine::fileFirst(const std::string& capture,
                                                        const std::string& newName)
{
    engine->files.openDatedFolder();
    engine->sampleName = capture;
    const int r = engine->InsertNew(newName, true);
    if (r == 1)
        return {Code::Done, {}};
    if (r == 0)
        return {Code::NameTaken, "The repository has an individual named " + newName + " already."};
    return {Code::Failed,
            engine->LastFailure().empty() ? "The capture was not filed." : engine->LastFailure()};
}

std::string TemplateProjectEngine::defaultName() const
{
    return engine->GetDefaultName();
}

void TemplateProjectEngine::rebuildCaptureHistories()
{
    engine->WriteChains();
    engine->WriteDates();
    engine->WriteDatesAndChains();
}

std::optional<std::vector<ProjectEngine::Candidate>>
TemplateProjectEngine::candidates(const std::string& listPath) const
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
        candidate.sample = engine->files.sampleOfRegion(entry.name);
        candidate.samplePath = entry.name;
        candidate.photograph = engine->files.photoOfRegion(entry.name);
        found.push_back(std::move(candidate));
    }
    return found;
}

namespace {

class TemplateSelfSearch : public RepositorySelfSearch
{
public:
    TemplateSelfSearch(const StringList& regions, const std::string& repository,
                       std::string patternSuffix, int threads)
        : set(regions, repository), suffix(std::move(patternSuffix))
    {
        set.setThreadCount(threads);
    }
    int individualCount() const override { return set.individualCount(); }
    SearchProgress& progress() override { return set.progress(); }
    Result run() override
    {
        Result result;
        result.lowerIsBetter = false;
        const std::vector<int> samples = labelledSamplesBySide(set, suffix);
        result.wanted = samples.size();
        if (!samples.empty())
            result.queries = set.searchAll(samples, result.failure);
        result.unreadable = set.unreadableSamples();
        return result;
    }

private:
    TemplateLeaveOneOut set;
    std::string suffix;
};

} // namespace

std::unique_ptr<RepositorySelfSearch> TemplateProjectEngine::selfSearch(int threads) const
{
    return std::make_unique<TemplateSelfSearch>(repositorySamplePaths(),
                                                engine->files.repositoryPath,
                                                engine->files.patternSuffix, threads);
}

std::vector<std::string> TemplateProjectEngine::sampleSuffixes() const
{
    return {engine->files.patternSuffix + ".jpg", ".jpg", engine->files.patternSuffix + ".ref",
            SightingFile::SUFFIX};
}

std::string TemplateProjectEngine::captureFileFor(const std::string& sample,
                                                  const std::string& suffix) const
{
    const FilesManager& f = engine->files;
    if (suffix == f.patternSuffix + ".jpg")
        return f.captureRegion(sample);
    if (suffix == f.patternSuffix + ".ref")
        return f.captureReferences(sample);
    if (suffix == SightingFile::SUFFIX)
        return SightingFile::pathFor(f.capturesPath, sample);
    return f.capturePhoto(sample);
}

void TemplateProjectEngine::handOver(const std::vector<std::string>&, const std::vector<Place>&)
{
    // The template method keeps no knowledge base.
}

bool TemplateProjectEngine::readyForSearch(const std::string& sample, std::string& why)
{
    // Filing dropped the pattern record and cells; they are cut again from the photograph
    // between the references it was saved with, as its save cut them, or from the region alone
    // for a sample saved before the references were kept.
    const FilesManager& f = engine->files;
    const auto references = RegionReferences::read(f.captureRegion(sample));
    bool made = false;
    if (references && engine->OpenImage(f.capturePhoto(sample))) {
        engine->SetReferences(references->first, references->second);
        made = engine->Save(sample, true) == 1;
    }
    if (!made) {
        engine->Reset();
        made = engine->ExtractPatterns(sample);
    }
    engine->RefreshRoiList();
    if (!made)
        why =
            "The pattern cells of " + sample + " could not be cut again: " + engine->LastFailure();
    return made;
}
