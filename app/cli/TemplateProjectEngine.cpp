#include <cmath>
#include <filesystem>

#include "app/cli/TemplateProjectEngine.h"

#include "common/ByteString.h"
#include "storage/NameOrder.h"
#include "storage/PhotoReader.h"
#include "template/ITM.h"
#include "template/Lista.h"

TemplateProjectEngine::TemplateProjectEngine(const std::string& parent, const std::string& name)
    : engine(std::make_unique<ITM>())
{
    engine->Init(parent, name, true);
}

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
    if (points.references.size() != 2 || !points.spots.empty())
        return {false, "A template-method sample has exactly two references (left and right) "
                       "and no spots."};
    if (!engine->OpenImage(photo))
        return {false, engine->LastFailure()};
    // The template method's references are whole pixels.
    for (const Point& p : points.references)
        engine->InsertPoint(static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)));
    const int r = engine->Save(name, false);
    switch (r) {
    case 1:
        return {true, engine->sampleName};
    case 0:
        return {false, "The sample needs its two references: left and right."};
    case ITM::NAME_CONFLICT:
        return {false, "A capture of that name is waiting in the captures folder already: give "
                       "another one with --name."};
    default:
        return {false, engine->LastFailure().empty() ? "The sample was not saved."
                                                     : engine->LastFailure()};
    }
}

ProjectEngine::Outcome TemplateProjectEngine::search(const std::vector<std::string>& captureNames)
{
    const int r = engine->SearchCaptures(captureNames);
    if (r == 1)
        return {true, {}};
    if (r == ITM::SEARCH_STOPPED)
        return {false, "Stopped after " + std::to_string(engine->resultsFiles.cnt) + " of " +
                           std::to_string(captureNames.size()) + " captures."};
    return {false, engine->LastFailure()};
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
        return {false, "The results list " + listPath + " cannot be read."};
    int r = 0;
    if (individual.empty()) {
        r = engine->InsertNew(newName, false);
        if (r == 0)
            return {false, "The repository has an individual named " + newName +
                               " already: file the capture with --match " + newName +
                               " or give another name."};
    } else {
        int chosen = -1;
        for (int k = 0; k < engine->nCandidates && chosen < 0; ++k) {
            if (individualOf(engine->files, engine->results->GetNameNodo(k)) == individual)
                chosen = k;
        }
        if (chosen < 0)
            return {false, individual + " is not among the candidates of this capture: file it "
                                        "with --match and one of the individuals its search "
                                        "listed, or with --new."};
        engine->SetCandidate(chosen);
        r = engine->InsertMatch("", false);
        if (r == 0)
            return {false, "The individual " + individual +
                               " holds a sample of this capture's name already."};
    }
    if (r == 1)
        return {true, {}};
    return {false,
            engine->LastFailure().empty() ? "The capture was not filed." : engine->LastFailure()};
}

ProjectEngine::Outcome TemplateProjectEngine::fileFirst(const std::string& capture,
                                                        const std::string& newName)
{
    engine->files.openDatedFolder();
    engine->sampleName = capture;
    const int r = engine->InsertNew(newName, true);
    if (r == 1)
        return {true, {}};
    return {false,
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
