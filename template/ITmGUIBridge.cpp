#include "template/ITmGUIBridge.h"

#include <filesystem>
#include <system_error>

#include <QFile>

#include "common/Diagnostics.h"
#include "template/ITM.h"
#include "common/ByteString.h"
#include "storage/CaptureSighting.h"
#include "storage/FileComparison.h"
#include "storage/FilesManager.h"

using bytestring::fromBytes;
using bytestring::toBytes;

namespace {

const char* const saveConflictText =
    "There is a conflict with another sample name in the temporal folder.";
const char* const searchConflictText = "The image has to be saved before proceding with the "
                                       "search. There is a conflict with another sample name.";
const char* const matchConflictText = "Ya existen en esta una carpeta un individuo con este "
                                      "nombre. Introduzca un nuevo nombre o remplacelo.";
const char* const newConflictText = "Ya existen en DDBB una carpeta con el nombre del nuevo "
                                    "individuo a insertar. Introduzca un nuevo nombre.";

} // namespace

ITmGUIBridge::ITmGUIBridge(const std::string& folder, const std::string& name, bool existing,
                           QObject* parent)
    : QObject(parent), conflictFromMatch(false), inSaveAndNext(false), repositoryEmpty(false),
      root(folder), projectName(name), engine(std::make_unique<ITM>())
{
    qRegisterMetaType<CvPoint>("CvPoint");
    connect(&search, &BackgroundJob::ended, this, &ITmGUIBridge::searchEnded);
    if (!existing)
        root += "/ProyectosGRELIX/";
    std::error_code error;
    if (!std::filesystem::create_directory(root, error))
        Diagnostics::out() << "El directorio: " << root << " ya está creado " << std::endl;
    engine->Init(root, projectName);
    repositoryEmpty = engine->IsRepositoryEmpty();
    if (repositoryEmpty)
        engine->OpenDatedFolder();
}

ITmGUIBridge::ITmGUIBridge(QObject* parent)
    : QObject(parent), conflictFromMatch(false), inSaveAndNext(false), repositoryEmpty(true),
      engine(std::make_unique<ITM>())
{
    qRegisterMetaType<CvPoint>("CvPoint");
    connect(&search, &BackgroundJob::ended, this, &ITmGUIBridge::searchEnded);
}

ITmGUIBridge::~ITmGUIBridge()
{
    requestStop();
    search.waitQuietly();
}

bool ITmGUIBridge::searchRunning() const
{
    return search.isRunning();
}

void ITmGUIBridge::requestStop()
{
    engine->progress.requestStop();
}

bool ITmGUIBridge::searchStopped() const
{
    return engine->progress.stopRequested();
}

std::vector<std::string> ITmGUIBridge::unreadableSamples() const
{
    return engine->UnreadableSamples();
}

SearchProgress* ITmGUIBridge::searchProgress() const
{
    return &engine->progress;
}

void ITmGUIBridge::waitForSearch()
{
    // Reported now rather than when the job's own report comes through the event loop.
    search.wait();
}

void ITmGUIBridge::startSearch(bool batch)
{
    // Two searches at once would share the engine across threads: a second request while one
    // runs is refused.
    ITM* searching = engine.get();
    if (!search.start([searching, batch] { return searching->Search(batch); }, &engine->progress))
        return;
    emit searchStarted();
}

void ITmGUIBridge::searchEnded(int outcome)
{
    if (outcome == 1 || (outcome == ITM::SEARCH_STOPPED && engine->resultsFiles.cnt > 0)) {
        emit searchFinished(engine->resultsFiles.cnt);
        AnalyzeCapture();
        Diagnostics::out() << "SEARCH ACABA CORRECTAMENT" << std::endl;
        return;
    }
    if (outcome != ITM::SEARCH_STOPPED)
        emitFailure();
    emit searchEndedWithoutResults();
}

StringList ITmGUIBridge::GetCapturesFiles()
{
    return engine->GetCapturesFiles();
}

bool ITmGUIBridge::IsRepositoryEmpty()
{
    return engine->IsRepositoryEmpty();
}

bool ITmGUIBridge::IsCapturesEmpty()
{
    return engine->IsCapturesEmpty();
}

std::string ITmGUIBridge::GetDefaultName()
{
    return engine->GetDefaultName();
}

std::string ITmGUIBridge::getNewDefaultName()
{
    return GetDefaultName();
}

void ITmGUIBridge::emitFailure()
{
    emit operationFailed(QString::fromStdString(engine->LastFailure()));
}

void ITmGUIBridge::SlotOpenFile(QString rut_file)
{
    if (engine->OpenImage(toBytes(rut_file))) {
        unsavedPoints = false;
        emit fpPointsSet();
        emit fpPoints(engine->ref1, engine->ref2);
        // The photograph saved as a capture of its own name, waiting to be searched.
        const std::string sample = FilesManager::getBaseName(engine->imagePath);
        const bool waiting =
            FileComparison::sameBytes(engine->imagePath, engine->files.capturePhoto(sample));
        if (const auto saved =
                CaptureSighting::savedWith(engine->files, engine->imagePath, waiting ? sample : ""))
            emit sightingLoaded(*saved);
        emit updateCapturesFolder(engine->GetCapturesFiles());
    } else {
        Diagnostics::out() << "Open Fails" << std::endl;
        if (!rut_file.isEmpty())
            emitFailure();
    }
}

void ITmGUIBridge::slotInsertPoint(int x, int y)
{
    // A third click changes nothing.
    if (!engine->ref1Set || !engine->ref2Set)
        unsavedPoints = true;
    engine->InsertPoint(x, y);
    emit fpPoints(engine->ref1, engine->ref2);
}

void ITmGUIBridge::slotDeletePoint(int x, int y)
{
    if (engine->DeletePoint(x, y)) {
        unsavedPoints = true;
        emit fpPoints(engine->ref1, engine->ref2);
    }
}

void ITmGUIBridge::slotRestoreReferences(CvPoint left, CvPoint right)
{
    engine->SetReferences(left, right);
    unsavedPoints = true;
    emit fpPoints(engine->ref1, engine->ref2);
}

void ITmGUIBridge::slotOpenBatch(QString path)
{
    Diagnostics::out() << "Ruta para abrir: " << toBytes(path) << std::endl;
    engine->RefreshRepositoryPatterns();
    repositoryEmpty = engine->IsRepositoryEmpty();
    engine->LoadBatch(toBytes(path));
    batch.start(engine->batchImages.cnt, engine->batchLeftOut);
    nextImageStep();
}

void ITmGUIBridge::nextImageStep()
{
    std::string path;
    if (batch.next(engine->batchImages, path)) {
        emit batchPosition(batch.position());
        emit nextImage(fromBytes(path));
        return;
    }
    emit batchPosition(QString());
    emit lastImageBatch();
    if (repositoryEmpty) {
        // The samples filed during the batch become the repository.
        engine->Init(root, projectName);
        repositoryEmpty = engine->IsRepositoryEmpty();
    }
}

int ITmGUIBridge::slotSave(std::string rename, bool replace)
{
    namesake = {};
    if (!photographMayBeSaved(rename))
        return NOT_SAVED;
    const int r = engine->Save(rename, replace);
    switch (r) {
    case 0:
        emit notEnoughReferences();
        return 0;
    case 1:
        Diagnostics::out() << "Guardado con éxito" << std::endl;
        unsavedPoints = false;
        emit sightingWanted(fromBytes(engine->sampleName));
        if (repositoryEmpty) {
            Diagnostics::out() << "ENTRA EN EMPTYDDBB" << std::endl;
            // The main window files the sample as a new individual before this returns.
            emit firstInsertDDBB();
            if (!engine->IsCapturesEmpty())
                return 0;
        }
        // The list shows the capture just saved, the batch's last one included.
        emit updateCapturesFolder(engine->GetCapturesFiles());
        return 1;
    case ITM::NAME_CONFLICT:
        Diagnostics::out()
            << "Existe el nombre en capturas. Llamar a reemplazar o rename. Imagen no "
               "guardada"
            << std::endl;
        noteNamesakeInCaptures(rename);
        emit replaceOrRenameSave(saveConflictText, true);
        return 0;
    case ITM::NAME_REFUSED:
        emit replaceOrRenameSave(engine->LastFailure(), false);
        return 0;
    case ITM::EXTRACTION_FAILED:
        emitFailure();
        return 0;
    default:
        Diagnostics::out() << "Default case slot save" << std::endl;
        return 0;
    }
}

int ITmGUIBridge::slotSave(std::string rename)
{
    return slotSave(rename, false);
}

int ITmGUIBridge::slotSave()
{
    return slotSave("", false);
}

void ITmGUIBridge::slotSaveAndNext(std::string rename, bool replace)
{
    inSaveAndNext = true;
    if (slotSave(rename, replace) != 1) {
        inSaveAndNext = false;
        return;
    }
    Diagnostics::out() << "ENTRA EN BATCHPROCES" << std::endl;
    nextImageStep();
    inSaveAndNext = false;
}

void ITmGUIBridge::slotSaveAndNext(std::string rename)
{
    slotSaveAndNext(rename, false);
}

void ITmGUIBridge::slotSaveAndNext()
{
    slotSaveAndNext("", false);
}

void ITmGUIBridge::slotRenameSave(std::string name)
{
    if (inSaveAndNext)
        slotSaveAndNext(name, false);
    else
        slotSave(name, false);
}

void ITmGUIBridge::slotReplaceSave()
{
    if (inSaveAndNext)
        slotSaveAndNext("", true);
    else
        slotSave("", true);
}

bool ITmGUIBridge::photographMayBeSaved(const std::string& rename) const
{
    return !photographCheck ||
           photographCheck(engine->imagePath, false,
                           rename.empty() ? FilesManager::getBaseName(engine->imagePath) : rename);
}

bool ITmGUIBridge::photographMayBeFiled() const
{
    // Into an empty repository the photograph opened is the one filed (it waits under its own
    // name); in a review, the photograph of the sample under review.
    if (!photographCheck)
        return true;
    if (repositoryEmpty)
        return photographCheck(engine->imagePath, true,
                               FilesManager::getBaseName(engine->imagePath));
    if (!engine->results)
        return true;
    return photographCheck(engine->files.capturePhoto(engine->results->name), true,
                           engine->results->name);
}

void ITmGUIBridge::slotSearch(std::string rename, bool replace)
{
    namesake = {};
    if (!photographMayBeSaved(rename))
        return;
    const int r = engine->Save(rename, replace);
    switch (r) {
    case 0:
        emit notEnoughReferences();
        break;
    case 1:
        unsavedPoints = false;
        emit sightingWanted(fromBytes(engine->sampleName));
        startSearch(false);
        break;
    case ITM::NAME_CONFLICT:
        Diagnostics::out()
            << "Existe el nombre en capturas. Llamar a reemplazar o rename. Imagen no "
               "guardada"
            << std::endl;
        noteNamesakeInCaptures(rename);
        emit replaceOrRenameSearch(searchConflictText, true);
        break;
    case ITM::NAME_REFUSED:
        emit replaceOrRenameSearch(engine->LastFailure(), false);
        break;
    case ITM::EXTRACTION_FAILED:
        emitFailure();
        break;
    default:
        Diagnostics::out() << "Default case slot save" << std::endl;
        break;
    }
}

void ITmGUIBridge::slotSearch(std::string rename)
{
    slotSearch(rename, false);
}

void ITmGUIBridge::slotSearch()
{
    slotSearch("", false);
}

void ITmGUIBridge::slotRenameSearch(std::string name)
{
    slotSearch(name, false);
}

void ITmGUIBridge::slotReplaceSearch()
{
    slotSearch("", true);
}

void ITmGUIBridge::slotSearchBatch()
{
    startSearch(true);
}

void ITmGUIBridge::AnalyzeCapture(bool)
{
    std::string path;
    if (engine->resultsFiles.cnt > 0 && engine->resultsFiles.extract_first(path)) {
        engine->ChargeCandidates(path);
        // A first list that cannot be read still shows an empty candidate list, never none.
        if (!engine->results)
            engine->results = std::make_unique<Lista>();
        engine->NextCandidate();
        emit resultsActual(&engine->imagePath);
        emit resultsCharged(engine->results.get(), engine->nCandidates);
        emitCandidate();
    } else {
        Diagnostics::out() << "Listado de Resultados vacio en analyze capture" << std::endl;
        emit resultsFinished();
        rebuildCaptureHistories();
    }
    Diagnostics::out() << "AcabaAnalyzeCapture correctamente!" << std::endl;
}

void ITmGUIBridge::emitCandidate()
{
    // The name is held here rather than in this frame: a receiver may be queued, or keep the
    // address until the next candidate is shown.
    shownCandidate = engine->results ? engine->results->GetNameNodo(engine->currentCandidate)
                                     : "Nodo no encontrado";
    emit resultsCandidate(&shownCandidate, engine->currentCandidate);
}

void ITmGUIBridge::slotNextCandidate()
{
    engine->NextCandidate();
    emitCandidate();
}

void ITmGUIBridge::slotPreviousCandidate()
{
    engine->PreviousCandidate();
    emitCandidate();
}

void ITmGUIBridge::slotCandidateClicked(int index)
{
    engine->SetCandidate(index);
    emitCandidate();
}

void ITmGUIBridge::slotMatchSelection(std::string name, bool replace)
{
    Diagnostics::out() << "Match selection pressed" << std::endl;
    namesake = {};
    if (!photographMayBeFiled())
        return;
    const int r = engine->InsertMatch(name, replace);
    switch (r) {
    case 0: {
        conflictFromMatch = true;
        pendingMatchName = name;
        // InsertMatch refuses only with a sample under review and a candidate selected.
        const std::string sample = engine->results->name;
        noteNamesake(engine->files.capturePhoto(sample),
                     engine->files.individualFolderOf(
                         engine->results->GetNameNodo(engine->currentCandidate)) +
                         (name.empty() ? sample : name) + ".jpg");
        emit replaceOrRenameDDBB(matchConflictText, true);
        break;
    }
    case 1:
        pendingMatchName.clear();
        Diagnostics::out() << "Imagen " + engine->imagePath + " introducida en DDBB como Recapture!"
                           << std::endl;
        AnalyzeCapture();
        break;
    case ITM::NAME_REFUSED:
        conflictFromMatch = true;
        emit replaceOrRenameDDBB(engine->LastFailure(), false);
        break;
    default:
        emitFailure();
        break;
    }
}

void ITmGUIBridge::slotMatchSelection(std::string name)
{
    slotMatchSelection(name, false);
}

void ITmGUIBridge::slotMatchSelection()
{
    slotMatchSelection("", false);
}

void ITmGUIBridge::slotReplaceDDBB()
{
    // The sample replaced is the one the question was about, under a new name if one was given.
    slotMatchSelection(pendingMatchName, true);
}

void ITmGUIBridge::noteNamesake(const std::string& capture, const std::string& other)
{
    namesake = FileComparison::sameBytes(capture, other)
                   ? std::pair<std::string, std::string>()
                   : std::pair<std::string, std::string>(capture, other);
}

void ITmGUIBridge::noteNamesakeInCaptures(const std::string& rename)
{
    const std::string sample =
        rename.empty() ? FilesManager::getBaseName(engine->imagePath) : rename;
    noteNamesake(engine->imagePath, engine->files.capturePhoto(sample));
}

void ITmGUIBridge::slotNewSelection(std::string name)
{
    namesake = {};
    if (!photographMayBeFiled())
        return;
    const int r = engine->InsertNew(name, repositoryEmpty);
    switch (r) {
    case 0:
        conflictFromMatch = false;
        emit replaceOrRenameDDBB(newConflictText, false);
        break;
    case 1:
        Diagnostics::out() << "Imagen " + engine->imagePath +
                                  " introducida en DDBB como Nuevo Individuo"
                           << std::endl;
        AnalyzeCapture();
        break;
    case ITM::NAME_REFUSED:
        conflictFromMatch = false;
        // While the repository is empty no results panel is there to ask for another name.
        if (repositoryEmpty)
            emitFailure();
        else
            emit replaceOrRenameDDBB(engine->LastFailure(), false);
        break;
    default:
        emitFailure();
        break;
    }
}

void ITmGUIBridge::slotRenameDDBB(std::string name)
{
    if (conflictFromMatch)
        slotMatchSelection(name, false);
    else
        slotNewSelection(name);
}

void ITmGUIBridge::slotDiscardEditSample()
{
    // Nothing of the discarded photograph may be saved, searched or filed.
    engine->Reset();
    unsavedPoints = false;
    nextImageStep();
}

bool ITmGUIBridge::isCaptureOpen() const
{
    return !engine->imagePath.empty();
}

void ITmGUIBridge::slotDiscardResultsSample()
{
    engine->DiscardSample();
    AnalyzeCapture();
}

void ITmGUIBridge::slotClearCaptureFolder()
{
    engine->ClearCapturesFolder();
    emit updateCapturesFolder(engine->GetCapturesFiles());
    emit disableSearchBatch();
}

void ITmGUIBridge::slotSaveSighting(QString sample, SightingFile::Sighting sighting)
{
    const std::string notKept =
        CaptureSighting::keep(engine->files, toBytes(sample), engine->imagePath, sighting);
    if (!notKept.empty())
        emit operationFailed(fromBytes(notKept));
}

void ITmGUIBridge::rebuildCaptureHistories()
{
    engine->WriteChains();
    engine->WriteDates();
    engine->WriteDatesAndChains();
}

void ITmGUIBridge::setSearchFilter(const SearchFilter& filter)
{
    engine->searchFilter = filter;
}

SearchFilter ITmGUIBridge::searchFilter() const
{
    return engine->searchFilter;
}

int ITmGUIBridge::samplesPassing(const SearchFilter& filter, int& total)
{
    engine->RefreshRepositoryPatterns();
    total = engine->repositoryPatterns.cnt;
    return filter.apply(engine->repositoryPatterns, engine->files.patternSuffix).cnt;
}
