// The spot-pattern engine: search of the repository, results lists and candidate review.
#include "spot/V3a.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/Diagnostics.h"
#include "kb/Multichar.h"
#include "spot/Compare.h"
#include "storage/NameOrder.h"
#include "storage/ProjectLock.h"
#include "storage/ResultsListFile.h"

// A search must be able to write every result it keeps, and its review to read them back.
static_assert(V3a::MAX_RESULTS <= ResultsListFile::MaxEntries);

bool V3a::Search2(const std::string& capturePath, bool refine)
{
    // The filtered list is this search's own: repositorySamples keeps the whole repository, so
    // that the next capture of a batch is filtered from all of it (or searched against all of it
    // when the store does not answer), and the repository never looks empty because a filter
    // found nothing.
    StringList filtered;
    const bool useFiltered =
        multicharActivated && filterRepositoryByFeatures(capturePath, filtered);
    const SightingFile::Side side = SearchFilter::sideIn(SightingFile::pathFor(
        FilesManager::getFolder(capturePath), FilesManager::getBaseName(capturePath)));
    const StringList chosen =
        searchFilter.forCapture(side, useFiltered ? filtered : repositorySamples, {});

    // A batch search has loaded the repository already (as the user's filter leaves it); a
    // capture the knowledge base or its side narrows further loads a list of its own here.
    const bool shared = batchLoaded && !multicharActivated && chosen.cnt == batchListSize;
    bool loaded = batchLoadedAny;
    std::unique_ptr<Compare> own;
    if (!shared) {
        own = std::make_unique<Compare>();
        own->setThreadCount(threads);
        own->setIndex(RepositoryIndex(files));
        loaded = own->init(chosen);
        // A batch whose captures each load their own list reports what any of them missed.
        if (!inBatchSearch)
            unreadable.clear();
        for (const std::string& path : own->unreadableSamples()) {
            if (std::find(unreadable.begin(), unreadable.end(), path) == unreadable.end())
                unreadable.push_back(path);
        }
    }
    Compare* const active = shared ? compare.get() : own.get();
    if (!loaded)
        Diagnostics::out() << "Error V3a::Search: DDBB VACIO al intentar realizar una búsqueda"
                           << std::endl;
    Diagnostics::out() << "Empieza Search2 con una BBDD de " << active->nfpa << " ficheros."
                       << std::endl;

    lastFailure.clear();
    FingerPrint capture;
    capture.ReadFromFile(capturePath, -1);
    const std::string captureName = FilesManager::getBaseName(capturePath);

    std::vector<FingerPrint*> best(BEST_SIZE, nullptr);
    active->setProgress(&progress);
    if (!active->compareAll(capture, best.data(), BEST_SIZE, refine)) {
        // A stopped search leaves no results list behind for its capture.
        Diagnostics::out() << "Búsqueda detenida: " << captureName << std::endl;
        return false;
    }
    const std::vector<std::string> names = active->sieveBest(best.data(), BEST_SIZE);
    Diagnostics::out() << "SaveResults(Best, " << BEST_SIZE << ", " << captureName << ", "
                       << files.datedLogsPath << ", allFilesTmp, " << MAX_RESULTS << ")"
                       << std::endl;
    // Each list is written under the project's lock, never the whole search: other programs'
    // filings go on meanwhile.
    bool written = false;
    bool busy = false;
    {
        const ProjectLock lock(files.root);
        busy = !lock.held();
        written = !busy && active->SaveResults(best.data(), BEST_SIZE, captureName,
                                               files.datedLogsPath, names, MAX_RESULTS);
    }
    if (busy) {
        fail(WRITE_FAILED, ProjectLock::busyText(files.root) + " The search stopped at " +
                               captureName + ", which waits in the captures folder.");
        return false;
    }
    // A capture whose list did not reach the disk was not searched: the review would take it
    // for one without candidates, and it would be filed as new.
    if (!written) {
        FilesManager::BorrarArchivo(files.resultsList(captureName));
        fail(WRITE_FAILED, "The results list of " + captureName + " could not be written in " +
                               files.datedLogsPath + " (is the disk full?), so the search "
                               "stopped there. The capture waits in the captures folder; search "
                               "it again once the disk has room.");
        return false;
    }
    return true;
}

void V3a::BeginBatchSearch()
{
    unreadable.clear();
    inBatchSearch = true;
    if (multicharActivated)
        return; // every capture is searched against its own filtered list
    compare = std::make_unique<Compare>();
    compare->setThreadCount(threads);
    const StringList samples = searchFilter.apply(repositorySamples, {});
    batchListSize = samples.cnt;
    compare->setIndex(RepositoryIndex(files));
    batchLoadedAny = compare->init(samples);
    batchLoaded = true;
    unreadable = compare->unreadableSamples();
}

void V3a::EndBatchSearch()
{
    compare.reset();
    batchLoaded = false;
    batchLoadedAny = false;
    batchListSize = 0;
    inBatchSearch = false;
}

void V3a::RefreshResultsLists()
{
    resultsLists = FilesManager::GetFiles(files.datedLogsPath, "scl", true);
    NameOrder::sort(resultsLists);
}

bool V3a::ReadResults(const std::string& path)
{
    const std::optional<ResultsListFile::Contents> list = ResultsListFile::load(path, files);
    if (!list)
        return false;
    PrepareResults(path);

    if (list->bytesRead <= 4) {
        Diagnostics::out() << "Fichero Resultados " << path << " está vacio!" << std::endl;
        ncandidates = 0;
        return true;
    }

    // The announced count is only believed as far as the file holds entries, and no list holds
    // more than ResultsListFile::MaxEntries.
    const std::vector<ResultsListFile::Entry>& entries = list->entries;
    if (static_cast<std::int64_t>(entries.size()) < list->announced)
        Diagnostics::out() << "Fichero Resultados " << path << " anuncia " << list->announced
                           << " resultados y contiene " << entries.size() << std::endl;

    ncandidates = static_cast<std::int32_t>(entries.size());
    candidates.assign(entries.size(), FingerPrint());
    for (std::size_t k = 0; k < entries.size(); ++k) {
        candidateNames.append(entries[k].name);
        // A candidate whose sample cannot be read stays a default record with its name and
        // score.
        candidates[k].ReadFromFile(entries[k].name, static_cast<int>(k));
        candidates[k].score = entries[k].score;
    }
    Diagnostics::out() << "Acaba ChargeCandidate correctament!" << std::endl;
    return true;
}

void V3a::PrepareResults(const std::string& path)
{
    ncandidates = 0;
    candidateNames.clear();
    candidates.clear();
    currentCandidate = -1;
    candidateImage.clear();

    // A results list is named after its capture.
    const std::string name = FilesManager::getBaseName(path);
    Reset();
    sampleFolder = files.capturesPath;
    const std::string sample = files.captureSample(name);
    fp->ReadFromFile(sample, -1);
    imagePath = FilesManager::ChangeExt(sample, "jpg");
}

void V3a::nextCandidate()
{
    if (currentCandidate >= ncandidates - 1) {
        Diagnostics::out() << "Se ha alcanzado el último candidato" << std::endl;
        return;
    }
    ++currentCandidate;
    setCandidateImage();
    const FingerPrint& candidate = candidates[static_cast<std::size_t>(currentCandidate)];
    Diagnostics::out() << "Actual: " << (fp ? fp->getName() : std::string())
                       << "  Candidate: " << candidate.getName() << " Score:" << candidate.score
                       << candidateNames.getNode(currentCandidate) << std::endl;
}

void V3a::SetCandidate(int index)
{
    if (index < 0 || index >= ncandidates) {
        Diagnostics::out() << "Error V3a::SetCandidate. Candidato " << index << " no encontrado"
                           << std::endl;
        return;
    }
    currentCandidate = index;
    setCandidateImage();
}

void V3a::setCandidateImage()
{
    candidateImage = FilesManager::ChangeExt(candidateNames.getNode(currentCandidate), "jpg");
}

bool V3a::filterRepositoryByFeatures(const std::string& capturePath, StringList& samples)
{
    const bool answered =
        newMultichar().filterRepository(capturePath, files.repositoryPath, samples);
    // Its item models belong to the search thread; they go with it rather than later on the
    // window's thread.
    multichar.reset();
    if (!answered) {
        ++featureFilterFailures;
        return false;
    }
    // The store answers in an order of its own; in repository order, equal scores rank as they
    // do in a search without the filter.
    NameOrder::sortBelow(samples, files.repositoryPath);
    return true;
}
