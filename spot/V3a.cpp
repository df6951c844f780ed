// The spot-pattern engine: project, annotation, saving and the captures folder.
#include "spot/V3a.h"

#include <filesystem>
#include <system_error>

#include <QFileInfo>

#include "common/ByteString.h"
#include "storage/CheckedWrite.h"
#include "storage/FeaturesFile.h"
#include "kb/Multichar.h"
#include "spot/Compare.h"
#include "storage/NameOrder.h"
#include "storage/NameRule.h"
#include "storage/ProjectLock.h"
#include "storage/ProjectReach.h"
#include "study/CaptureHistory.h"
#include "common/Diagnostics.h"

std::string V3a::pendingName;

namespace {

std::string tooManySpotsText()
{
    return "A sample holds at most " + std::to_string(FingerPrint::MaxSpots) +
           " spots: more would make every search with it take minutes. Remove spots or keep "
           "those that best tell the individual apart.";
}

void printLongName()
{
    Diagnostics::out()
        << "Error v3a::OpenImage().el nombre introducido excede el máximo permitido de "
        << FingerPrint::MaxNameLength << " caracteres. No se ha cargado en nombre en actual."
        << std::endl;
}

// Copies the photograph into the captures folder under the sample's name, replacing an earlier
// copy. The copy is always the JPEG <name>.jpg, whatever the original's format and extension,
// as filing and review look for it under that name.
bool copyImage(const std::string& from, const std::string& to)
{
    std::error_code error;
    if (std::filesystem::equivalent(from, to, error))
        return true; // the photograph opened is already the copy
    return FilesManager::copyPhotograph(from, to);
}

} // namespace

V3a::V3a()
    : saved(false), currentCandidate(-1), ncandidates(0), multicharActivated(false),
      featureFilterFailures(0), batchLoaded(false), batchLoadedAny(false)
{
    Diagnostics::out() << "Inicio V3a" << std::endl;
    files.setMethod("v3a");
}

V3a::~V3a() = default;

void V3a::Init(const std::string& parent, const std::string& project, bool keepResultsLists)
{
    fp.reset();
    files = FilesManager();
    files.setMethod("v3a");
    sampleFolder.clear();
    imagePath.clear();
    saved = false;
    ncandidates = 0;
    currentCandidate = -1;
    candidates.clear();

    const std::string root = parent + project;
    const std::string projectFile = root + "/" + project + ".mvk";
    if (!FilesManager::fileExists(root))
        FilesManager::createFolder(parent, project);
    files.setProjectRoot(root);
    readOnly = !CaptureHistory::OpenForWork(files, CaptureHistory::Method::SpotPattern,
                                            projectFile, "V3A", recoveryNote);

    UpdateDataBase();
    RefreshCaptures();
    if (!keepResultsLists && !readOnly)
        files.dropListsOfCapturesGone(captures);
    resultsLists.clear();
    batchImages.clear();
}

void V3a::UpdateDataBase()
{
    std::string folder = files.repositoryPath;
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    StringList found;
    const int result = FilesManager::listFilesByExt(found, folder, "fgp", true);
    if (result != 0) {
        Diagnostics::out() << "Error Funcion UpdateDataBase:" << result << std::endl;
        return;
    }
    NameOrder::sortBelow(found, files.repositoryPath);
    repositorySamples = std::move(found);
}

void V3a::Reset()
{
    fp = std::make_unique<FingerPrint>();
    sampleFolder.clear();
    imagePath.clear();
    saved = false;
    pendingName.clear();
}

bool V3a::OpenImage(const std::string& image)
{
    if (image.empty()) {
        Diagnostics::out() << "Error v3a::OpenImage().Nombre de archivo vacío.No se ha cargado ni "
                              "inicializado actual"
                           << std::endl;
        return false;
    }
    Reset();
    loadedBeside.reset();
    // A capture is always looked for beside its image.
    const std::string sample = FilesManager::ChangeExt(image, "fgp");
    imagePath = image;
    if (fp->ReadFromFile(sample, -1)) {
        sampleFolder = FilesManager::getFolder(sample);
        Diagnostics::out() << "V3a::OpenImage: Se han cargado " << fp->npoints
                           << " puntos! para:" << image << std::endl;
        // It may be another project's, or an old one: the user is told where it came from.
        loadedBeside =
            LoadedAnnotation{sample, QFileInfo(bytestring::fromBytes(sample)).lastModified()};
    } else {
        sampleFolder = files.capturesPath;
        Diagnostics::out() << "V3a::OpenImage. Se creará un nuevoFP para:" << image << std::endl;
    }
    return true;
}

int V3a::InsertPoint(double x, double y)
{
    if (!fp)
        return -1;
    if (fp->isRef1Unset()) {
        if (fp->setRef1(x, y))
            return 1;
        Diagnostics::out() << "Error al insertar Ref1 en V3A::InsertPoint." << std::endl;
        return -1;
    }
    if (fp->isRef2Unset()) {
        if (fp->setRef2(x, y))
            return 2;
        Diagnostics::out() << "Error al insertar Ref2 en V3A::InsertPoint." << std::endl;
        return -1;
    }
    if (fp->isRef3Unset()) {
        if (fp->setRef3(x, y))
            return 3;
        Diagnostics::out() << "Error al insertar Ref3 en V3A::InsertPoint." << std::endl;
        return -1;
    }
    if (fp->npoints >= FingerPrint::MaxSpots)
        return fail(TOO_MANY_SPOTS, tooManySpotsText());
    if (fp->insertPoint(x, y))
        return 0;
    Diagnostics::out() << "Error al insertar un punto normal en V3A::InsertPoint." << std::endl;
    return -1;
}

bool V3a::DeletePoint(int x, int y)
{
    const int idx = fp ? fp->findNearestPoint(x, y) : -1;
    if (idx == -1) {
        Diagnostics::out() << "Punto a borrar no encontrado en V3A::DeletePoint." << std::endl;
        return false;
    }
    if (idx == fp->npoints) {
        fp->resetRef1();
        return true;
    }
    if (idx == fp->npoints + 1) {
        fp->resetRef2();
        return true;
    }
    if (idx == fp->npoints + 2) {
        fp->resetRef3();
        return true;
    }
    if (!DeleteNormalPoint(idx)) {
        Diagnostics::out() << "Punto NO borrado en V3A:DeletePoint" << std::endl;
        return false;
    }
    return true;
}

bool V3a::DeleteNormalPoint(int index)
{
    if (!fp || !fp->deletePoint(index)) {
        Diagnostics::out() << "Error en V3a::DeleteNormalPoint de " << index << ". punto no borrado"
                           << std::endl;
        return false;
    }
    return true;
}

bool V3a::RestorePoints(const FingerPrint& points)
{
    if (!fp || points.npoints < 0 || points.npoints > FingerPrint::MaxSpots ||
        points.orig.size() != static_cast<std::size_t>(points.npoints))
        return false;
    for (const Point2D* ref : {&points.ref1, &points.ref2, &points.ref3}) {
        if (!ref->isUnset() && (!FingerPrint::isStorableCoordinate(ref->x) ||
                                !FingerPrint::isStorableCoordinate(ref->y)))
            return false;
    }
    for (const Point2D& p : points.orig) {
        if (!FingerPrint::isStorableCoordinate(p.x) || !FingerPrint::isStorableCoordinate(p.y))
            return false;
    }
    fp->ref1 = points.ref1;
    fp->ref2 = points.ref2;
    fp->ref3 = points.ref3;
    fp->orig = points.orig;
    fp->fpp = points.orig;
    fp->npoints = points.npoints;
    return true;
}

int V3a::Save(const std::string& name, bool replace)
{
    if (!fp)
        return 0;
    // The name is found free and taken under one lock, so that two programs saving captures of
    // one name never both write it.
    const ProjectLock lock(files.root);
    if (!lock.held())
        return fail(WRITE_FAILED, ProjectLock::busyText(files.root));
    if (replace) {
        // Replace overwrites the sample of the conflicting name in the captures folder.
        if (!pendingName.empty() && !fp->setName(pendingName)) {
            printLongName();
            return -3;
        }
        return SaveCapture();
    }
    const int checked = CheckSampleName(name);
    return checked == 1 ? SaveCapture() : checked;
}

int V3a::CheckSampleName(const std::string& name)
{
    if (!fp)
        return 0;
    const std::string imageFolder = FilesManager::getFolder(imagePath);
    std::string target;
    if (!name.empty())
        target = imageFolder + name + ".jpg";
    else if (saved)
        target = imageFolder + fp->getName() + ".jpg";
    else
        target = imagePath;

    const int valid = fp->isValid();
    if (valid != 1)
        return valid;
    if (fp->npoints > FingerPrint::MaxSpots)
        return fail(TOO_MANY_SPOTS, tooManySpotsText());

    // The name becomes file names in the captures folder and the repository.
    const std::string base = FilesManager::getBaseName(target);
    std::string why;
    if (!name.empty() && !NameRule::check(name, "sample name", 0, why)) {
        Diagnostics::out() << "Nombre de muestra rechazado: " << name << std::endl;
        return fail(NAME_REFUSED, why + " Please enter another name.");
    }
    if (name.empty() && !NameRule::check(base, "sample name", 0, why)) {
        Diagnostics::out() << "Nombre de muestra rechazado: " << base << std::endl;
        return fail(NAME_REFUSED, "The name of the photograph cannot be used as a sample name. " +
                                      why + " Please enter another name.");
    }

    if (!saved && FilesManager::fileExists(files.capturePhoto(base))) {
        Diagnostics::out()
            << "El nombre de la imagen ya existe en la carpeta temporal capturas, cambie el "
               "nombre e intente guardar de nuevo"
            << std::endl;
        pendingName = base;
        return -2;
    }
    if (!fp->setName(base)) {
        printLongName();
        return -3;
    }
    return 1;
}

int V3a::SaveCapture()
{
    if (!fp)
        return 0;
    const int valid = fp->isValid();
    if (valid != 1)
        return valid;
    if (fp->npoints > FingerPrint::MaxSpots)
        return fail(TOO_MANY_SPOTS, tooManySpotsText());

    sampleFolder = files.capturesPath;
    const std::string imageFolder = FilesManager::getFolder(imagePath);
    const std::string imageBase = FilesManager::getBaseName(imagePath);
    const std::string name = fp->getName();
    const bool renamed = imageBase != name;

    // The sample beside the photograph carries the photograph's own name, so that reopening the
    // photograph finds its annotation again. It is a convenience: a photograph folder that cannot
    // be written only costs that, and a file there that is not a sample is the user's own.
    foreignBeside = findForeignBeside();
    if (!foreignBeside.sample.empty()) {
        Diagnostics::out() << "V3a::SaveCapture: " << foreignBeside.sample
                           << " no es una muestra de este programa; no se sobrescribe" << std::endl;
    } else if (renamed) {
        fp->name = imageBase;
        fp->SaveToFile(imageFolder);
        fp->name = name;
    } else {
        fp->SaveToFile(imageFolder);
    }

    const bool copiedBefore = FilesManager::fileExists(files.capturePhoto(name));
    if (!copyImage(imagePath, files.capturePhoto(name)))
        return fail(WRITE_FAILED, "The photograph " + imagePath +
                                      " could not be copied into the captures folder " +
                                      files.capturesPath + ". The sample was not saved.");
    if (fp->SaveToFile(files.capturesPath) != 1) {
        // A photograph without its sample would only block the name of the next save.
        if (!copiedBefore)
            FilesManager::BorrarArchivo(files.capturePhoto(name));
        return fail(WRITE_FAILED, "The sample file " + files.captureSample(name) +
                                      " could not be written. The sample was not saved.");
    }
    if (renamed) {
        CaptureHistory(files, CaptureHistory::Method::SpotPattern).AppendRename(imageBase, name);
        Diagnostics::out() << "Proceso de creación LOG renombre..." << std::endl;
    }

    RefreshCaptures();
    saved = true;
    Diagnostics::out() << "IMAGEN GUARDADA CORRECTAMENTE: " << name << std::endl;
    return 1;
}

V3a::ForeignFiles V3a::findForeignBeside() const
{
    ForeignFiles foreign;
    const std::string base =
        FilesManager::getFolder(imagePath) + FilesManager::getBaseName(imagePath);
    const std::string sample = base + ".fgp";
    FingerPrint probe;
    if (FilesManager::fileExists(sample) && !probe.ReadFromFile(sample, -1))
        foreign.sample = sample;
    const std::string features = base + ".xml";
    if (FilesManager::fileExists(features) && !FeaturesFile::isFeaturesFile(features))
        foreign.features = features;
    return foreign;
}

std::string V3a::ForeignFilesNote(const ForeignFiles& foreign)
{
    std::string note;
    if (!foreign.features.empty())
        note = FilesManager::getFileName(foreign.features) +
               " beside the photograph is not a features file of this program; the features are "
               "kept in the captures folder only.";
    if (!foreign.sample.empty())
        note += (note.empty() ? "" : " ") + FilesManager::getFileName(foreign.sample) +
                " beside the photograph is not a sample file of this program; the sample is kept "
                "in the captures folder only.";
    return note;
}

StringList V3a::GetCapturesFiles() const
{
    StringList list = FilesManager::GetFiles(files.capturesPath, "fgp", true);
    NameOrder::sort(list);
    return list;
}

void V3a::RefreshCaptures()
{
    captures = GetCapturesFiles();
}

void V3a::DiscardCapture()
{
    if (fp)
        files.clearCaptureV3a(fp->getName(), captures);
}

void V3a::ClearCapturesFolder()
{
    Diagnostics::out() << "Va a borrar el directorio: " << files.capturesPath << std::endl;
    FilesManager::deleteAllFiles(files.capturesPath);
    captures.clear();
}

bool V3a::IsCapturesEmpty() const
{
    return captures.cnt == 0;
}

bool V3a::IsRepositoryEmpty() const
{
    return repositorySamples.cnt == 0;
}

void V3a::OpenDatedFolder()
{
    files.openDatedFolder();
}

std::string V3a::getNewDefaultName() const
{
    return files.freeDefaultName();
}

std::string V3a::getProjectRoot() const
{
    return files.root;
}

std::string V3a::getCapturesPath() const
{
    return files.capturesPath;
}

void V3a::OpenBatch(const std::string& folder)
{
    batchLeftOut.clear();
    batchImages = FilesManager::GetPhotographs(folder, &batchLeftOut);
    NameOrder::sort(batchImages);
}

void V3a::setMultichar(bool on)
{
    multicharActivated = on;
}

std::string V3a::getKnowledgeBaseFolder() const
{
    return Multichar::kbBaseOf(files.root);
}

Multichar& V3a::newMultichar()
{
    multichar = std::make_unique<Multichar>(getKnowledgeBaseFolder(), files.root);
    return *multichar;
}

int V3a::updateDDBB()
{
    const int result = newMultichar().updateDDBB(files.repositoryPath);
    multichar.reset();
    return result;
}

int V3a::fail(int code, const std::string& why)
{
    // A write that failed because the project's share is gone says so, not which file it was.
    const bool cutOff = (code == WRITE_FAILED || code == MOVE_FAILED) && !files.root.empty() &&
                        ProjectReach::lost(files.root, CheckedWrite::takeFailure());
    lastFailure = cutOff ? ProjectReach::text(files.root) : why;
    Diagnostics::out() << why << std::endl;
    return code;
}
