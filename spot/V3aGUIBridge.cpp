#include "spot/V3aGUIBridge.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

#include <QByteArray>
#include <QFile>
#include <QMetaMethod>
#include <QMetaType>

#include "common/Diagnostics.h"
#include "spot/V3a.h"
#include "storage/CaptureSighting.h"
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
        qRegisterMetaType<FeaturesFile::Values>("FeaturesFile::Values");
    });
}

V3aGUIBridge::V3aGUIBridge(const std::string& folder, const std::string& projectName,
                           bool parentIsFinal)
    : QThread(nullptr), engine(std::make_unique<V3a>()), batchSearch(false), projectsFolder(folder),
      currentProjectName(projectName), inSaveAndNext(false), repositoryWasEmpty(false),
      matchPending(false)
{
    registerMetaTypes();
    connect(&job, &BackgroundJob::ended, this, &V3aGUIBridge::jobEnded);
    if (!parentIsFinal)
        projectsFolder += "/ProyectosV3a/";
    std::error_code error;
    if (std::filesystem::is_directory(projectsFolder, error))
        Diagnostics::out() << "El directorio: " << projectsFolder << " ya está creado "
                           << std::endl;
    else
        FilesManager::createFolder(projectsFolder, "");
    engine->Init(projectsFolder, currentProjectName);
    repositoryWasEmpty = engine->IsRepositoryEmpty();
    if (repositoryWasEmpty)
        engine->OpenDatedFolder();
}

V3aGUIBridge::~V3aGUIBridge()
{
    // A search or rebuild still running uses the engine: it finishes first, unstopped, and
    // unreported to a window that may be going too.
    job.waitQuietly();
    QThread::wait();
    Diagnostics::out() << "V3aGUIBridge::~V3aGUIBridge; i = " << engine->resultsLists.cnt << std::endl;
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
    Diagnostics::out() << "SLOT getNewDefaultName de V3A" << std::endl;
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
    Diagnostics::out() << "Llega a V3aGUIBridge::slotSave" << std::endl;
    namesake = {};
    const std::string target = !rename.empty() ? rename
                               : engine->saved && engine->fp
                                   ? engine->fp->getName()
                                   : FilesManager::getBaseName(engine->imagePath);
    if (photographCheck && !photographCheck(engine->imagePath, false, target))
        return NOT_SAVED;
    engine->UpdateDataBase();
    const int r = engine->Save(rename, replace);
    switch (r) {
    case 1: {
        Diagnostics::out() << "Guardado con éxito." << std::endl;
        unsavedPoints = false;
        const std::string name = engine->fp->getName();
        const V3a::ForeignFiles foreign = engine->ForeignBesidePhotograph();
        if (foreign.features.empty())
            emit saveMetaInfo(fromBytes(FilesManager::getBaseName(engine->imagePath)),
                              fromBytes(FilesManager::getFolder(engine->imagePath)));
        emit saveMetaInfo(fromBytes(name), fromBytes(engine->getCapturesPath()));
        emit sightingWanted(fromBytes(name));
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
        Diagnostics::out() << "Número insuficiente de puntos. Imagen no guardada" << std::endl;
        emit notEnoughPoints();
        return 0;
    case -1:
        Diagnostics::out() << "Faltan referencias. Imagen no guardada" << std::endl;
        emit notEnoughReferences();
        return 0;
    case -2:
        Diagnostics::out()
            << "Existe el nombre en capturas. Llamar a reemplazar o rename. Imagen no "
               "guardada"
            << std::endl;
        // Two cameras may give one name to different photographs: the user sees both before
        // one replaces the other.
        noteNamesake(engine->imagePath, engine->files.capturePhoto(V3a::pendingName));
        emit replaceOrRenameSave(saveConflictText, true);
        return 0;
    case -3:
        Diagnostics::out() << "Longitud de nombre excesiva. Llamar a rename. Imagen no guardada"
                           << std::endl;
        emit replaceOrRenameSave(longNameText, false);
        return 0;
    case V3a::NAME_REFUSED:
        Diagnostics::out() << "Nombre no válido. Llamar a rename. Imagen no guardada" << std::endl;
        emit replaceOrRenameSave(engine->LastFailure(), false);
        return 0;
    case V3a::WRITE_FAILED:
    case V3a::TOO_MANY_SPOTS:
        emitFailure();
        return 0;
    default:
        Diagnostics::out() << "Default case slot save" << std::endl;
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
        Diagnostics::out() << "ENTRA EN BATCHPROCES" << std::endl;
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
        Diagnostics::out() << "Open Fails" << std::endl;
        return;
    }
    unsavedPoints = false;
    Diagnostics::out() << "Va a hacer el emit fpPoints" << std::endl;
    emit fpPoints(engine->fp.get());
    if (const auto loaded = engine->LoadedBesidePhotograph())
        emit annotationLoaded(fromBytes(loaded->path), loaded->saved);
    // The sample saved beside the photograph names the capture it was saved as.
    const std::string sample = engine->LoadedBesidePhotograph() ? engine->fp->getName() : "";
    if (const auto saved = CaptureSighting::savedWith(engine->files, engine->imagePath, sample))
        emit sightingLoaded(*saved);
    Diagnostics::out() << "Va a hacer el emit updateCapturesFolder" << std::endl;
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
    Diagnostics::out() << "Entra en BATCHPROCES por discart Sample" << std::endl;
    // Nothing of the discarded photograph may be saved, searched or filed.
    engine->Reset();
    unsavedPoints = false;
    nextBatchImage();
}

void V3aGUIBridge::requestStop()
{
    engine->progress.requestStop();
}

bool V3aGUIBridge::startSearch(bool batch)
{
    if (job.isRunning())
        return false;
    setBatchSearch(batch);
    jobKind = JobKind::search;
    // Its progress is cleared by the job, here: a Cancel given before the work got going stays.
    if (!job.start(
            [this, batch] {
                runSearch(batch);
                return 0;
            },
            &engine->progress))
        return false;
    // The listeners of a search's start and end know them as those of the bridge's thread.
    QMetaMethod::fromSignal(&QThread::started).invoke(this, Qt::DirectConnection);
    return true;
}

bool V3aGUIBridge::searchRunning() const
{
    return job.isRunning() && jobKind == JobKind::search;
}

bool V3aGUIBridge::updatingKnowledgeBase() const
{
    return job.isRunning() && jobKind == JobKind::rebuild;
}

void V3aGUIBridge::waitForJob()
{
    job.wait();
}

void V3aGUIBridge::endJob()
{
    job.requestStop();
    job.waitQuietly();
    jobKind = JobKind::none;
}

void V3aGUIBridge::jobEnded(int outcome)
{
    const JobKind kind = std::exchange(jobKind, JobKind::none);
    if (kind == JobKind::search) {
        QMetaMethod::fromSignal(&QThread::finished).invoke(this, Qt::DirectConnection);
        return;
    }
    if (kind != JobKind::rebuild)
        return;
    if (outcome == 1) {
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
    runSearch(batchSearch);
}

void V3aGUIBridge::runSearch(bool batch)
{
    if (batch) {
        Diagnostics::out() << "Va a hacer un search BATCH" << std::endl;
        slotSearchBatch();
    } else {
        Diagnostics::out() << "Va a hacer un SINGLE search" << std::endl;
        slotSearch();
    }
    Diagnostics::out() << "Acaba el RUN!!!!!!!!!!!!!" << std::endl;
}

void V3aGUIBridge::slotSearch(std::string, bool)
{
    Diagnostics::out() << "Ha pulsado Single search" << std::endl;
    engine->UpdateDataBase();
    engine->OpenDatedFolder();
    engine->featureFilterFailures = 0;
    engine->progress.begin(1);
    if (engine->fp) {
        const std::string path = engine->sampleFolder + engine->fp->getName() + ".fgp";
        Diagnostics::out() << "SE VA A TRATAR: " << path << std::endl;
        engine->progress.beginCapture(1);
        if (!engine->Search2(path, true) && !engine->LastFailure().empty())
            emit operationFailed(QString::fromStdString(engine->LastFailure()));
        Diagnostics::out() << "ACABA TRATAMIENTO PARA " << path << std::endl;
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
    Diagnostics::out() << "Entra en slot SEARCHBATCH" << std::endl;
    Diagnostics::out() << "Se inicializa proceso search con " << list.cnt << " resultados"
                       << std::endl;
    emit totalSearchComparison(list.cnt);
    engine->progress.begin(list.cnt);

    engine->featureFilterFailures = 0;
    engine->BeginBatchSearch();
    int done = 0;
    std::string path;
    while (list.cnt > 0 && !engine->progress.stopRequested() && list.extract_first(path)) {
        Diagnostics::out() << "SE VA A TRATAR: " << path << std::endl;
        engine->progress.beginCapture(done + 1);
        if (!engine->Search2(path, true)) {
            if (!engine->LastFailure().empty())
                emit operationFailed(QString::fromStdString(engine->LastFailure()));
            break;
        }
        Diagnostics::out() << "ACABA TRATAMIENTO PARA " << path << std::endl;
        emit searchImageFinished(++done);
    }
    engine->EndBatchSearch();

    const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    Diagnostics::out() << "Tiempo de Búsqueda TOTAL: " << ticks / 1000.0 << std::endl;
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
    Diagnostics::out() << "Slot RenameSearch with name: " << name << std::endl;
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
        Diagnostics::out() << "Listado de Resultados vacio en analyze capture" << std::endl;
        emit resultsFinished();
        rebuildCaptureHistories();
    }
    Diagnostics::out() << "AcabaAnalyzeCapture correctamente!" << std::endl;
}

void V3aGUIBridge::slotCandidateClicked(int index)
{
    Diagnostics::out() << "V3aGUIBridge::slotCandidateClicked() va a emitir fingerPrintCandidate()"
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
    Diagnostics::out() << "Match selection pressed" << std::endl;
    namesake = {};
    if (photographCheck && engine->fp &&
        !photographCheck(engine->imagePath, true, engine->fp->getName()))
        return;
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
        Diagnostics::out() << "Imagen " << engine->fp->getName()
                           << " introducida en DDBB como Recapture!" << std::endl;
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
    Diagnostics::out() << "Entra Principal" << std::endl;
    namesake = {};
    if (photographCheck && engine->fp &&
        !photographCheck(engine->imagePath, true, engine->fp->getName()))
        return;
    const int r = engine->NewIndividual(name, repositoryWasEmpty);
    switch (r) {
    case 0:
        Diagnostics::out() << "Entra NOMBRE EXISTE" << std::endl;
        matchPending = false;
        emit replaceOrRenameDDBB(newConflictText, false);
        break;
    case 1:
        Diagnostics::out() << "Imagen " << engine->fp->getName()
                           << " introducida en DDBB como Nuevo Individuo" << std::endl;
        AnalyzeCapture();
        break;
    case -1:
        Diagnostics::out() << "Imagen " << (engine->fp ? engine->fp->getName() : std::string())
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

void V3aGUIBridge::setSearchFilter(const SearchFilter& filter)
{
    engine->searchFilter = filter;
}

SearchFilter V3aGUIBridge::searchFilter() const
{
    return engine->searchFilter;
}

int V3aGUIBridge::samplesPassing(const SearchFilter& filter, int& total)
{
    engine->UpdateDataBase();
    total = engine->repositorySamples.cnt;
    return filter.apply(engine->repositorySamples, {}).cnt;
}

std::string V3aGUIBridge::getProjectPath()
{
    return engine->getProjectRoot() + "/";
}

void V3aGUIBridge::slotUpdateDBB()
{
    // The rebuild uses the engine as a search does: never both at once.
    if (job.isRunning())
        return;
    jobKind = JobKind::rebuild;
    V3a* rebuilding = engine.get();
    if (job.start([rebuilding] { return rebuilding->updateDDBB(); }))
        emit updateDDBBStarted();
}

void V3aGUIBridge::slotSaveFeatures(QString fileName, QString folder, FeaturesFile::Values values)
{
    // As before the features had their own writer: a file that cannot be written leaves the
    // sample saved, and the user is not asked about it.
    FeaturesFile::write(toBytes(folder + fileName + QStringLiteral(".xml")), fileName, values);
}

void V3aGUIBridge::slotSaveSighting(QString sample, SightingFile::Sighting sighting)
{
    const std::string notKept =
        CaptureSighting::keep(engine->files, toBytes(sample), engine->imagePath, sighting);
    if (!notKept.empty())
        emit operationFailed(fromBytes(notKept));
}

void V3aGUIBridge::rebuildCaptureHistories()
{
    engine->WriteChains();
    engine->WriteDates();
    engine->WriteDatesAndChains();
}
