#include "spot/V3aGUIBridge.h"

#include <chrono>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <system_error>

#include <QByteArray>
#include <QFile>
#include <QMetaType>

#include "spot/V3a.h"
#include "storage/FileComparison.h"
#include "storage/FilesManager.h"
#include "storage/PhotoReader.h"
#include "common/ByteString.h"

using bytestring::fromBytes;
using bytestring::toBytes;

namespace {

const char* const saveConflictText =
    "There is a conflict with another sample name in the temporal folder.";
const char* const longNameText =
    "The original name of the image is too long. Please enter a shorter name.";
const char* const matchConflictText =
    "It does already exists a sample with this name. Please, replace or rename the file.";
const char* const newConflictText =
    "The DDBB already contains a folder with this name. Please, introduce a new name.";

} // namespace

void V3aGUIBridge::registerMetaTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qRegisterMetaType<StringList>("StringList");
        qRegisterMetaType<FingerPrint*>("FingerPrint*");
        qRegisterMetaType<std::string>("std::string");
        qRegisterMetaType<std::string>("string");
        qRegisterMetaType<std::string*>("std::string*");
        qRegisterMetaType<std::string*>("string*");
    });
}

V3aGUIBridge::V3aGUIBridge(const std::string& folder, const std::string& projectName,
                           bool parentIsFinal)
    : QThread(nullptr), engine(std::make_unique<V3a>()), batchSearch(false), projectsFolder(folder),
      currentProjectName(projectName), inSaveAndNext(false), repositoryWasEmpty(false),
      matchPending(false)
{
    registerMetaTypes();
    if (!parentIsFinal)
        projectsFolder += "/ProyectosV3a/";
    std::error_code error;
    if (std::filesystem::is_directory(projectsFolder, error))
        std::cout << "El directorio: " << projectsFolder << " ya está creado " << std::endl;
    else
        FilesManager::createFolder(projectsFolder, "");
    engine->Init(projectsFolder, currentProjectName);
    repositoryWasEmpty = engine->IsRepositoryEmpty();
    if (repositoryWasEmpty)
        engine->OpenDatedFolder();
}

V3aGUIBridge::~V3aGUIBridge()
{
    // A search still running uses the engine: it finishes first.
    wait();
    std::cout << "V3aGUIBridge::~V3aGUIBridge; i = " << engine->resultsLists.cnt << std::endl;
}

void V3aGUIBridge::reopenProject()
{
    unsavedPoints = false;
    engine->Init(projectsFolder, currentProjectName);
    repositoryWasEmpty = engine->IsRepositoryEmpty();
    if (repositoryWasEmpty)
        engine->OpenDatedFolder();
}

StringList V3aGUIBridge::getCapturesFiles()
{
    return engine->GetCapturesFiles();
}

bool V3aGUIBridge::isCapturesEmpty()
{
    return engine->IsCapturesEmpty();
}

bool V3aGUIBridge::isRepositoryEmpty()
{
    return engine->IsRepositoryEmpty();
}

void V3aGUIBridge::setBatchSearch(bool batch)
{
    batchSearch = batch;
}

int V3aGUIBridge::pendingResults()
{
    return engine->resultsLists.cnt;
}

std::string V3aGUIBridge::getNewDefaultName()
{
    std::cout << "SLOT getNewDefaultName de V3A" << std::endl;
    return engine->getNewDefaultName();
}

void V3aGUIBridge::emitFailure()
{
    emit operationFailed(QString::fromStdString(engine->LastFailure()));
}

void V3aGUIBridge::noteNamesake(const std::string& capture, const std::string& other)
{
    namesake = FileComparison::sameBytes(capture, other)
                   ? std::pair<std::string, std::string>()
                   : std::pair<std::string, std::string>(capture, other);
}

int V3aGUIBridge::slotSave(std::string rename, bool replace)
{
    std::cout << "Llega a V3aGUIBridge::slotSave" << std::endl;
    namesake = {};
    engine->UpdateDataBase();
    const int r = engine->Save(rename, replace);
    switch (r) {
    case 1: {
        std::cout << "Guardado con éxito." << std::endl;
        unsavedPoints = false;
        const std::string name = engine->fp->getName();
        const V3a::ForeignFiles foreign = engine->ForeignBesidePhotograph();
        if (foreign.features.empty())
            emit saveMetaInfo(fromBytes(FilesManager::getBaseName(engine->imagePath)),
                              fromBytes(FilesManager::getFolder(engine->imagePath)));
        emit saveMetaInfo(fromBytes(name), fromBytes(engine->getCapturesPath()));
        if (const std::string note = V3a::ForeignFilesNote(foreign); !note.empty())
            emit keptInCapturesOnly(fromBytes(note));
        if (repositoryWasEmpty) {
            // The main window names the first individual and files the capture before this
            // returns.
            emit firstInsertDDBB();
            if (FilesManager::fileExists(engine->getCapturesPath() + name + ".fgp"))
                return 0;
        }
        emit updateCapturesFolder(engine->GetCapturesFiles());
        return 1;
    }
    case 0:
        std::cout << "Número insuficiente de puntos. Imagen no guardada" << std::endl;
        emit notEnoughPoints();
        return 0;
    case -1:
        std::cout << "Faltan referencias. Imagen no guardada" << std::endl;
        emit notEnoughReferences();
        return 0;
    case -2:
        std::cout << "Existe el nombre en capturas. Llamar a reemplazar o rename. Imagen no "
                     "guardada"
                  << std::endl;
        // Two cameras may give one name to different photographs: the user sees both before
        // one replaces the other.
        noteNamesake(engine->imagePath, engine->files.capturePhoto(V3a::pendingName));
        emit replaceOrRenameSave(saveConflictText, true);
        return 0;
    case -3:
        std::cout << "Longitud de nombre excesiva. Llamar a rename. Imagen no guardada"
                  << std::endl;
        emit replaceOrRenameSave(longNameText, false);
        return 0;
    case V3a::NAME_REFUSED:
        std::cout << "Nombre no válido. Llamar a rename. Imagen no guardada" << std::endl;
        emit replaceOrRenameSave(engine->LastFailure(), false);
        return 0;
    case V3a::WRITE_FAILED:
    case V3a::TOO_MANY_SPOTS:
        emitFailure();
        return 0;
    default:
        std::cout << "Default case slot save" << std::endl;
        return 0;
    }
}

int V3aGUIBridge::slotSave(std::string rename)
{
    return slotSave(rename, false);
}

int V3aGUIBridge::slotSave()
{
    return slotSave("", false);
}

void V3aGUIBridge::slotSaveAndNext(std::string rename, bool replace)
{
    inSaveAndNext = true;
    // A rename or replace answered inside slotSave comes back through slotSaveAndNext and
    // advances the batch from there.
    if (slotSave(rename, replace) == 1) {
        std::cout << "ENTRA EN BATCHPROCES" << std::endl;
        nextBatchImage();
    }
    inSaveAndNext = false;
}

void V3aGUIBridge::slotSaveAndNext(std::string rename)
{
    slotSaveAndNext(rename, false);
}

void V3aGUIBridge::slotSaveAndNext()
{
    slotSaveAndNext("", false);
}

void V3aGUIBridge::slotRenameSave(std::string name)
{
    if (inSaveAndNext)
        slotSaveAndNext(name, false);
    else
        slotSave(name, false);
}

void V3aGUIBridge::slotReplaceSave()
{
    if (inSaveAndNext)
        slotSaveAndNext("", true);
    else
        slotSave("", true);
}

void V3aGUIBridge::SlotOpenFile(QString rut_file)
{
    if (!engine->OpenImage(toBytes(rut_file))) {
        std::cout << "Open Fails" << std::endl;
        return;
    }
    unsavedPoints = false;
    std::cout << "Va a hacer el emit fpPoints" << std::endl;
    emit fpPoints(engine->fp.get());
    if (const auto loaded = engine->LoadedBesidePhotograph())
        emit annotationLoaded(fromBytes(loaded->path), loaded->saved);
    std::cout << "Va a hacer el emit updateCapturesFolder" << std::endl;
    emit updateCapturesFolder(engine->GetCapturesFiles());
}

void V3aGUIBridge::slotInsertPoint(int x, int y)
{
    const int r = engine->InsertPoint(x, y);
    if (r >= 0) {
        unsavedPoints = true;
        emit fpPoints(engine->fp.get());
    }
    else if (r == V3a::TOO_MANY_SPOTS)
        emitFailure();
}

void V3aGUIBridge::slotDeletePoint(int x, int y)
{
    if (engine->DeletePoint(x, y)) {
        unsavedPoints = true;
        emit fpPoints(engine->fp.get());
    }
}

void V3aGUIBridge::slotRestorePoints(const FingerPrint& points)
{
    if (engine->RestorePoints(points)) {
        unsavedPoints = true;
        emit fpPoints(engine->fp.get());
    }
}

void V3aGUIBridge::slotProposeSpots(SpotDetector::Settings settings)
{
    const FingerPrint* fp = engine->fp.get();
    if (!fp || fp->isRef1Unset() || fp->isRef2Unset() || fp->isRef3Unset() ||
        engine->imagePath.empty()) {
        emit spotsProposed({});
        return;
    }
    const cv::Mat photo = PhotoReader::readColour(engine->imagePath);
    emit spotsProposed(SpotDetector::detect(photo, fp->ref1, fp->ref2, fp->ref3, settings));
}

void V3aGUIBridge::slotOpenBatch(QString path)
{
    repositoryWasEmpty = engine->IsRepositoryEmpty();
    engine->OpenBatch(toBytes(path));
    batch.start(engine->batchImages.cnt, engine->batchLeftOut);
    nextBatchImage();
}

bool V3aGUIBridge::isCaptureOpen() const
{
    return !engine->imagePath.empty();
}

void V3aGUIBridge::nextBatchImage()
{
    std::string path;
    if (batch.next(engine->batchImages, path)) {
        emit batchPosition(batch.position());
        emit nextImage(fromBytes(path), fromBytes(engine->getProjectRoot() + "/"));
        return;
    }
    emit batchPosition(QString());
    emit lastImageBatch();
    repositoryWasEmpty = engine->IsRepositoryEmpty();
}

void V3aGUIBridge::slotDiscardEditSample()
{
    std::cout << "Entra en BATCHPROCES por discart Sample" << std::endl;
    // Nothing of the discarded photograph may be saved, searched or filed.
    engine->Reset();
    unsavedPoints = false;
    nextBatchImage();
}

void V3aGUIBridge::requestStop()
{
    engine->progress.requestStop();
}

void V3aGUIBridge::startSearch(bool batch)
{
    // The previous search's thread reports its end just before it stops; a new search started
    // in between would not start at all.
    wait();
    // Cleared here rather than on the thread: a Cancel given before the thread got going stays.
    engine->progress.reset();
    setBatchSearch(batch);
    start(QThread::NormalPriority);
}

bool V3aGUIBridge::searchStopped() const
{
    return engine->progress.stopRequested();
}

std::vector<std::string> V3aGUIBridge::unreadableSamples() const
{
    return engine->UnreadableSamples();
}

SearchProgress* V3aGUIBridge::searchProgress() const
{
    return &engine->progress;
}

void V3aGUIBridge::run()
{
    if (batchSearch) {
        std::cout << "Va a hacer un search BATCH" << std::endl;
        slotSearchBatch();
    } else {
        std::cout << "Va a hacer un SINGLE search" << std::endl;
        slotSearch();
    }
    std::cout << "Acaba el RUN!!!!!!!!!!!!!" << std::endl;
}

void V3aGUIBridge::slotSearch(std::string, bool)
{
    std::cout << "Ha pulsado Single search" << std::endl;
    engine->UpdateDataBase();
    engine->OpenDatedFolder();
    engine->featureFilterFailures = 0;
    engine->progress.begin(1);
    if (engine->fp) {
        const std::string path = engine->sampleFolder + engine->fp->getName() + ".fgp";
        std::cout << "SE VA A TRATAR: " << path << std::endl;
        engine->progress.beginCapture(1);
        if (!engine->Search2(path, true) && !engine->LastFailure().empty())
            emit operationFailed(QString::fromStdString(engine->LastFailure()));
        std::cout << "ACABA TRATAMIENTO PARA " << path << std::endl;
    }
    engine->RefreshResultsLists();
    reportFeatureFilter(1);
}

void V3aGUIBridge::slotSearch(std::string rename)
{
    slotSearch(rename, false);
}

void V3aGUIBridge::slotSearch()
{
    slotSearch("", false);
}

void V3aGUIBridge::slotSearchBatch()
{
    const auto start = std::chrono::steady_clock::now();
    StringList list = engine->GetCapturesFiles();
    engine->UpdateDataBase();
    engine->OpenDatedFolder();
    std::cout << "Entra en slot SEARCHBATCH" << std::endl;
    std::cout << "Se inicializa proceso search con " << list.cnt << " resultados" << std::endl;
    emit totalSearchComparison(list.cnt);
    engine->progress.begin(list.cnt);

    engine->featureFilterFailures = 0;
    engine->BeginBatchSearch();
    int done = 0;
    std::string path;
    while (list.cnt > 0 && !engine->progress.stopRequested() && list.extract_first(path)) {
        std::cout << "SE VA A TRATAR: " << path << std::endl;
        engine->progress.beginCapture(done + 1);
        if (!engine->Search2(path, true)) {
            if (!engine->LastFailure().empty())
                emit operationFailed(QString::fromStdString(engine->LastFailure()));
            break;
        }
        std::cout << "ACABA TRATAMIENTO PARA " << path << std::endl;
        emit searchImageFinished(++done);
    }
    engine->EndBatchSearch();

    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    std::cout << "Tiempo de Búsqueda TOTAL: " << ticks / 1000.0 << std::endl;
    engine->RefreshResultsLists();
    reportFeatureFilter(done);
}

void V3aGUIBridge::reportFeatureFilter(int searched)
{
    const int failures = engine->featureFilterFailures;
    engine->featureFilterFailures = 0;
    if (failures <= 0)
        return;
    const std::string tools = "Check that Java is installed and that AddToRepository.jar and "
                              "AskToRepository.jar are in " +
                              engine->getKnowledgeBaseFolder() + ".";
    std::string message;
    if (searched <= 1)
        message = "The knowledge base gave no answer, so the search could not be restricted to "
                  "the samples whose features suit the capture: the capture was compared with "
                  "the whole repository. ";
    else
        message = "The knowledge base gave no answer for " + std::to_string(failures) + " of " +
                  std::to_string(searched) +
                  " captures, so their searches could not be restricted to the samples whose "
                  "features suit them: they were compared with the whole repository. ";
    emit featureFilterNotApplied(fromBytes(message + tools));
}

void V3aGUIBridge::slotRenameSearch(std::string name)
{
    std::cout << "Slot RenameSearch with name: " << name << std::endl;
    slotSearch();
}

void V3aGUIBridge::slotReplaceSearch()
{
    slotSearch();
}

void V3aGUIBridge::AnalyzeCapture()
{
    // A list that cannot be opened is passed over: the review goes on with the next one.
    bool found = false;
    std::string path;
    while (!found && engine->resultsLists.cnt > 0 && engine->resultsLists.extract_first(path))
        found = engine->ReadResults(path);

    if (found) {
        engine->nextCandidate();
        if (engine->currentCandidate < 0) {
            emit resultsActual(&engine->imagePath);
            emit fingerPrintActual(engine->fp.get());
            emit noMatch();
        } else {
            emit resultsActual(&engine->imagePath);
            emit resultsCharged(engine->candidates.data(), engine->candidateNames,
                                engine->ncandidates);
            emit resultsCandidate(&engine->candidateImage, 0);
            emit fingerPrintCandidate(&engine->candidates[0]);
            emit fingerPrintActual(engine->fp.get());
        }
    } else {
        std::cout << "Listado de Resultados vacio en analyze capture" << std::endl;
        emit resultsFinished();
        rebuildCaptureHistories();
    }
    std::cout << "AcabaAnalyzeCapture correctamente!" << std::endl;
}

void V3aGUIBridge::slotCandidateClicked(int index)
{
    std::cout << "V3aGUIBridge::slotCandidateClicked() va a emitir fingerPrintCandidate()"
              << std::endl;
    engine->SetCandidate(index);
    const int current = engine->currentCandidate;
    if (current < 0)
        return; // no candidate to show
    emit resultsCandidate(&engine->candidateImage, current);
    emit fingerPrintCandidate(&engine->candidates[static_cast<std::size_t>(current)]);
}

void V3aGUIBridge::slotMatchSelection(std::string name, bool replace)
{
    std::cout << "Match selection pressed" << std::endl;
    namesake = {};
    const int r = engine->Match(name, replace);
    switch (r) {
    case 0: {
        matchPending = true;
        pendingMatchName = name;
        const std::string sample = name.empty() ? engine->fp->getName() : name;
        noteNamesake(engine->imagePath,
                     engine->files.individualFolderOf(engine->candidateImage) + sample + ".jpg");
        emit replaceOrRenameDDBB(matchConflictText, true);
        break;
    }
    case 1:
        pendingMatchName.clear();
        std::cout << "Imagen " << engine->fp->getName() << " introducida en DDBB como Recapture!"
                  << std::endl;
        AnalyzeCapture();
        break;
    case V3a::NAME_REFUSED:
        matchPending = true;
        emit replaceOrRenameDDBB(engine->LastFailure(), false);
        break;
    case V3a::NO_CANDIDATE:
    case V3a::MOVE_FAILED:
        emitFailure();
        break;
    default:
        break;
    }
}

void V3aGUIBridge::slotMatchSelection(std::string name)
{
    slotMatchSelection(name, false);
}

void V3aGUIBridge::slotMatchSelection()
{
    slotMatchSelection("", false);
}

void V3aGUIBridge::slotNewSelection(std::string name)
{
    std::cout << "Entra Principal" << std::endl;
    namesake = {};
    const int r = engine->NewIndividual(name, repositoryWasEmpty);
    switch (r) {
    case 0:
        std::cout << "Entra NOMBRE EXISTE" << std::endl;
        matchPending = false;
        emit replaceOrRenameDDBB(newConflictText, false);
        break;
    case 1:
        std::cout << "Imagen " << engine->fp->getName()
                  << " introducida en DDBB como Nuevo Individuo" << std::endl;
        AnalyzeCapture();
        break;
    case -1:
        std::cout << "Imagen " << (engine->fp ? engine->fp->getName() : std::string())
                  << " introducida en DDBB como Nuevo Individuo" << std::endl;
        break;
    case V3a::NAME_REFUSED:
        matchPending = false;
        // While the repository is empty no results panel is there to ask for another name.
        if (repositoryWasEmpty)
            emitFailure();
        else
            emit replaceOrRenameDDBB(engine->LastFailure(), false);
        break;
    case V3a::MOVE_FAILED:
        emitFailure();
        break;
    default:
        break;
    }
}

void V3aGUIBridge::slotNewSelection()
{
    slotNewSelection("");
}

void V3aGUIBridge::slotRenameDDBB(std::string name)
{
    if (matchPending)
        slotMatchSelection(name, false);
    else
        slotNewSelection(name);
}

void V3aGUIBridge::slotReplaceDDBB()
{
    // The sample replaced is the one the question was about, under a new name if one was given.
    slotMatchSelection(pendingMatchName, true);
}

void V3aGUIBridge::slotDiscardResultsSample()
{
    engine->DiscardCapture();
    AnalyzeCapture();
}

void V3aGUIBridge::slotClearCaptureFolder()
{
    engine->ClearCapturesFolder();
    emit updateCapturesFolder(engine->captures);
    emit disableSearchBatch();
}

void V3aGUIBridge::setMulticharActivated(bool b)
{
    engine->setMultichar(b);
}

std::string V3aGUIBridge::getProjectPath()
{
    return engine->getProjectRoot() + "/";
}

void V3aGUIBridge::slotUpdateDBB()
{
    if (engine->updateDDBB() == 1) {
        emit updateDDBBFinished();
        return;
    }
    // The window must not report an up-to-date repository when samples are missing from the
    // store.
    emit updateDDBBFailed(fromBytes(
        "The knowledge base could not be brought up to date: some samples of the repository "
        "could not be added to it, so searches with multichar will not find them. Check that "
        "Java is installed and that AddToRepository.jar and AskToRepository.jar are in " +
        engine->getKnowledgeBaseFolder() + ", then update the database again."));
}

void V3aGUIBridge::rebuildCaptureHistories()
{
    engine->WriteChains();
    engine->WriteDates();
    engine->WriteDatesAndChains();
}
