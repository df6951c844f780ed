// Search, results lists and candidate navigation of the template-method engine.
#include "template/ITM.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

#include "common/Diagnostics.h"
#include "storage/NameOrder.h"
#include "storage/ResultsListFile.h"
#include "template/Lista.h"
#include "template/Matching.h"

namespace {

// The cells of one capture must come together, and a capture's name may be another's followed
// by a digit (IMG_7 and IMG_71): order by capture name, then by cell index.
void sortCellsByCapture(StringList& cells)
{
    std::vector<std::string> items;
    for (const StringNode* node = cells.first; node != nullptr; node = node->next)
        items.push_back(node->item);
    std::stable_sort(items.begin(), items.end(), [](const std::string& a, const std::string& b) {
        const std::string captureA = FilesManager::cutFiveName(a);
        const std::string captureB = FilesManager::cutFiveName(b);
        if (captureA != captureB)
            return NameOrder::less(captureA, captureB);
        return NameOrder::less(FilesManager::getFileName(a), FilesManager::getFileName(b));
    });
    cells.clear();
    for (const std::string& item : items)
        cells.append(item);
}

bool sameItems(const StringList& a, const StringList& b)
{
    if (a.cnt != b.cnt)
        return false;
    for (const StringNode *x = a.first, *y = b.first; x != nullptr && y != nullptr;
         x = x->next, y = y->next) {
        if (x->item != y->item)
            return false;
    }
    return true;
}

} // namespace

int ITM::Search(bool batch)
{
    if (!batch)
        return SearchCaptures({sampleName});
    StringList cells = FilesManager::GetFiles(files.patternsPath, "jpg", true);
    sortCellsByCapture(cells);
    return searchCells(cells);
}

int ITM::SearchCaptures(const std::vector<std::string>& captures)
{
    StringList cells;
    for (const std::string& capture : captures) {
        for (int k = 0; k < CELL_COUNT; ++k) {
            const std::string cell = files.captureCell(capture, k);
            if (FilesManager::fileExists(cell))
                cells.append(cell);
        }
    }
    return searchCells(cells);
}

int ITM::searchCells(StringList& cells)
{
    abandonDecoding();
    image.release();
    const auto start = std::chrono::steady_clock::now();
    files.openDatedFolder();
    RefreshRepositoryPatterns();

    // Captures whose side (and the user's filter) leave the same repository samples are
    // matched together, each repository image decoded once for them; without sightings or a
    // filter that is every capture, against the whole repository, in one run.
    struct Group
    {
        StringList patterns;
        StringList cells;
    };
    std::vector<Group> groups;
    std::string capture;
    Group* group = nullptr;
    for (const StringNode* node = cells.first; node != nullptr; node = node->next) {
        const std::string name = FilesManager::cutFiveName(node->item);
        if (group == nullptr || name != capture) {
            capture = name;
            const SightingFile::Side side =
                SearchFilter::sideIn(SightingFile::pathFor(files.capturesPath, name));
            const StringList patterns =
                searchFilter.forCapture(side, repositoryPatterns, files.patternSuffix);
            const auto same = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
                return sameItems(g.patterns, patterns);
            });
            if (same == groups.end()) {
                groups.push_back({patterns, {}});
                group = &groups.back();
            } else {
                group = &*same;
            }
        }
        group->cells.append(node->item);
    }
    if (groups.empty())
        groups.push_back({searchFilter.apply(repositoryPatterns, files.patternSuffix), {}});

    bool ok = true;
    bool stopped = false;
    unreadable.clear();
    for (Group& each : groups) {
        matching = std::make_unique<Matching>(files, each.patterns, each.cells);
        matching->setProgress(&progress);
        matching->setThreadCount(threads);
        matching->setPreparedCells(preparedCells);
        ok = matching->MatchProcess();
        stopped = !ok && matching->Stopped();
        for (const std::string& path : matching->UnreadableImages()) {
            if (std::find(unreadable.begin(), unreadable.end(), path) == unreadable.end())
                unreadable.push_back(path);
        }
        if (!ok && !stopped)
            lastFailure = matching->LastFailure();
        matching.reset();
        if (!ok)
            break;
    }
    if (ok)
        Diagnostics::out() << "Acaba la Búsqueda correctamente!" << std::endl;
    const double seconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        1000.0;
    Diagnostics::out() << "Tiempo de Búsqueda" << seconds << std::endl;

    if (!ok && !stopped) {
        resultsFiles.clear();
        return 0;
    }
    resultsFiles = FilesManager::GetFiles(files.datedLogsPath, "scl", true);
    NameOrder::sort(resultsFiles);
    Diagnostics::out() << "RESULTS FILES: " << resultsFiles.cnt
                       << " del directorio: " << files.datedLogsPath << std::endl;
    return stopped ? SEARCH_STOPPED : 1;
}

void ITM::LoadBatch(const std::string& folder)
{
    batchLeftOut.clear();
    batchImages = FilesManager::GetPhotographs(folder, &batchLeftOut);
    NameOrder::sort(batchImages);
}

bool ITM::ChargeCandidates(const std::string& path)
{
    const std::optional<ResultsListFile::Contents> list = ResultsListFile::load(path, files);
    if (!list)
        return false;

    results = std::make_unique<Lista>();
    currentCandidate = -1;
    const std::string name = FilesManager::getBaseName(path);
    Reset();
    results->name = name;
    imagePath = files.captureRegion(name);

    if (list->bytesRead < 4) {
        Diagnostics::out() << "Fichero Resultados " << path << " está vacio!" << std::endl;
        nCandidates = 0;
        return true;
    }
    // No results list is written with more than MAX_LIST_ENTRIES entries; a larger or negative
    // count is not believed. The review keeps the count even when fewer entries are held.
    nCandidates = std::clamp<std::int32_t>(list->announced, 0, Matching::MAX_LIST_ENTRIES);
    nCandidates = std::max(nCandidates - list->refused, 0);
    const std::size_t held = std::min(list->entries.size(), static_cast<std::size_t>(nCandidates));
    for (std::size_t k = 0; k < held; ++k)
        results->InsertOrdered(list->entries[k].name, static_cast<float>(list->entries[k].score));
    Diagnostics::out() << "Acaba ChargeCandidate correctament!" << std::endl;
    return true;
}

void ITM::SetCandidate(int index)
{
    if (index >= 0 && index < nCandidates)
        currentCandidate = index;
    else
        Diagnostics::out() << "Error V3a::SetCandidate. Candidato " << index << " no encontrado"
                           << std::endl;
}

void ITM::NextCandidate()
{
    if (currentCandidate < nCandidates - 1)
        ++currentCandidate;
    else
        Diagnostics::out() << "Se ha alcanzado el último candidato" << std::endl;
}

void ITM::PreviousCandidate()
{
    if (currentCandidate > 0)
        --currentCandidate;
    else
        Diagnostics::out() << "Se ha alcanzado el último candidato" << std::endl;
    Diagnostics::out() << "CAPTURE: " << imagePath << std::endl;
    if (results) {
        Diagnostics::out() << "CANDIDATE: " << results->GetNameNodo(currentCandidate) << std::endl;
        Diagnostics::out() << "PROB CANDIDATE: " << results->GetProbNodo(currentCandidate)
                           << std::endl;
    }
}

void ITM::DiscardSample()
{
    const std::string name = FilesManager::getBaseName(imagePath);
    files.clearCaptureITM(name, roiImages, CELL_COUNT);
    roiImages.remove_name(imagePath);
}

void ITM::ClearCapturesFolder()
{
    FilesManager::deleteFilesByExt(files.roiPath, "jpg", true);
    FilesManager::deleteFilesByExt(files.roiPath, "bin", true);
    FilesManager::deleteFilesByExt(files.roiPath, "ref", true);
    FilesManager::deleteFilesByExt(files.patternsPath, "jpg", true);
    for (const char* ext : {"jpg", "JPG", "JPEG", "jpeg"})
        FilesManager::deleteFilesByExt(files.capturesPath, ext, true);
    roiImages.clear();
}

std::string ITM::GetDefaultName() const
{
    return files.freeDefaultName();
}
