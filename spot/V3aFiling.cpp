// The spot-pattern engine: filing of the reviewed capture into the repository and the capture
// histories.
#include "spot/V3a.h"

#include "common/Diagnostics.h"
#include "kb/Multichar.h"
#include "storage/FilingTransaction.h"
#include "storage/SightingFile.h"
#include "storage/NameRule.h"
#include "storage/ProjectLock.h"
#include "study/CaptureHistory.h"

namespace {

const char* const staysInCaptures =
    " The sample stays in the captures folder; nothing was filed or logged.";

// The last component of a folder path ending with "/".
std::string folderName(const std::string& folder)
{
    const std::string trimmed = folder.substr(0, folder.empty() ? 0 : folder.size() - 1);
    return FilesManager::getFileName(trimmed);
}

} // namespace

std::string V3a::candidateFolder() const
{
    if (currentCandidate < 0 || currentCandidate >= ncandidates || candidateImage.empty())
        return {};
    return files.individualFolderOf(candidateImage);
}

int V3a::Match(const std::string& name, bool replace)
{
    if (!fp)
        return fail(NO_CANDIDATE, "There is no sample under review.");
    const std::string captureName = fp->getName();
    const std::string sample = name.empty() ? captureName : name;
    std::string why;
    if (!name.empty() && !NameRule::check(name, "sample name", 0, why)) {
        Diagnostics::out() << "Nombre de muestra rechazado: " << name << std::endl;
        return fail(NAME_REFUSED, why + " Please enter another name.");
    }
    // The target is found free and filed under one lock: no other program files a sample of
    // this name into the individual in between.
    const ProjectLock lock(files.root);
    if (!lock.held())
        return fail(MOVE_FAILED, ProjectLock::busyText(files.root) + staysInCaptures);
    const std::string folder = candidateFolder();
    if (folder.empty())
        return fail(NO_CANDIDATE, "No candidate of the repository is selected, so the sample "
                                  "cannot be filed as a recapture. Select a candidate first, or "
                                  "file the sample as a new individual.");

    const std::string target = folder + sample + ".fgp";
    if (FilesManager::fileExists(target) && !replace) {
        Diagnostics::out() << "Ya existe un individuo con este nombre en " << target << std::endl;
        return 0;
    }

    const std::string source = sampleFolder + captureName + ".fgp";
    const std::string imageTarget = folder + sample + ".jpg";
    const std::string features = files.captureFeatures(captureName);
    const std::string featuresTarget = folder + sample + ".xml";
    if (replace)
        Diagnostics::out() << "Va a borrar el archivo: " << imageTarget << std::endl;
    Diagnostics::out() << "Mueve el fichero: " << imagePath << ", " << imageTarget << std::endl;
    Diagnostics::out() << "Deberá de mover el archivo: " << features << " a " << featuresTarget
                       << std::endl;
    const std::string individual = folderName(folder);
    FilingTransaction filing(files, captureName);
    filing.move(source, target);
    filing.move(imagePath, imageTarget);
    filing.move(features, featuresTarget, true);
    filing.move(SightingFile::pathFor(files.capturesPath, captureName),
                SightingFile::pathFor(folder, sample), true);
    if (!name.empty())
        filing.appendsTo(files.renameCsv);
    const bool filed = fileCapture(filing, replace, [&] {
        const CaptureHistory history(files, CaptureHistory::Method::SpotPattern);
        if (!name.empty() && !history.AppendRename(captureName, name))
            return false;
        // A sample replaced after it was filed in this same search keeps its one row.
        if (replace && history.HasResult(individual, sample))
            return true;
        return AppendResult(true, individual, sample);
    });
    if (!filed)
        return MOVE_FAILED;

    captures.remove_name(source);
    StringList added;
    added.append(target);
    FilesManager::listDifference(added, repositorySamples);
    Diagnostics::out() << "El folder es: " << individual << std::endl;
    handOverFeatures(featuresTarget, individual, true);
    return 1;
}

int V3a::NewIndividual(const std::string& name, bool firstInsert)
{
    const std::string folder = files.repositoryPath + name + "/";
    Diagnostics::out() << "El folder path es:" << folder << std::endl;
    if (!fp || fp->getName().empty())
        return -1;
    const std::string sample = fp->getName();
    std::string why;
    if (!NameRule::check(name, "individual's name", 0, why)) {
        Diagnostics::out() << "Nombre de individuo rechazado: " << name << std::endl;
        return fail(NAME_REFUSED, why + " Please enter another name.");
    }

    // The name is found free, and the counter moved past it, under the lock of the filing.
    const ProjectLock lock(files.root);
    if (!lock.held())
        return fail(MOVE_FAILED, ProjectLock::busyText(files.root) + staysInCaptures);
    if (FilesManager::fileExists(folder)) {
        Diagnostics::out() << "EXISTE UNA carpeta en repositorio CON ESTE NOMBRE: " << folder
                           << std::endl;
        return 0;
    }

    // The capture saved while the repository was empty is filed from the captures folder, never
    // from the photograph's own folder.
    if (firstInsert)
        loadCaptureForFiling(sample);

    const std::string source = sampleFolder + sample + ".fgp";
    const std::string target = folder + sample + ".fgp";
    const std::string imageTarget = folder + sample + ".jpg";
    const std::string features = files.captureFeatures(sample);
    const std::string featuresTarget = folder + sample + ".xml";
    Diagnostics::out() << "Mueve fgp de capturas a la nueva carpeta " << source << ", " << target
                       << std::endl;
    Diagnostics::out() << "fp capt " << source << std::endl;
    Diagnostics::out() << "fp ddbb " << target << std::endl;
    Diagnostics::out() << "Mueve la imagen de capturas a la nueva carpeta: " << imagePath << ", "
                       << imageTarget << std::endl;
    FilingTransaction filing(files, sample);
    filing.createdFolder(folder);
    filing.move(source, target);
    filing.move(imagePath, imageTarget);
    filing.move(features, featuresTarget, true);
    filing.move(SightingFile::pathFor(files.capturesPath, sample),
                SightingFile::pathFor(folder, sample), true);
    // The counter moves on within the filing, before it stands: a crash after it can no longer
    // leave the counter on the individual just made. (The proposed name skips taken ones anyway.)
    const bool proposed = name == files.freeDefaultName();
    if (!fileCapture(filing, false, [&] {
            return (!proposed || files.takeDefaultName(name)) &&
                   AppendResult(false, name, sample);
        }))
        return MOVE_FAILED;
    Diagnostics::out() << "Carpeta " << folder << " creada" << std::endl;

    captures.remove_name(source);
    StringList added;
    added.append(target);
    FilesManager::listDifference(added, repositorySamples);
    handOverFeatures(featuresTarget, name, false);
    return 1;
}

bool V3a::fileCapture(FilingTransaction& filing, bool replace,
                      const std::function<bool()>& appendRows)
{
    // Only a capture of the captures folder is ever moved, never the user's own photograph.
    for (const FilingTransaction::Move& move : filing.plannedMoves()) {
        if (FilesManager::getFolder(move.from) != files.capturesPath) {
            fail(MOVE_FAILED, "The file " + move.from +
                                  " is not in the captures folder, so it is not filed." +
                                  staysInCaptures);
            return false;
        }
    }
    std::string why;
    if (!filing.run(replace, appendRows, why)) {
        fail(MOVE_FAILED, why + (filing.toldWhereTheCaptureIs() ? "" : staysInCaptures));
        return false;
    }
    return true;
}

bool V3a::loadCaptureForFiling(const std::string& sample)
{
    const std::string path = files.captureSample(sample);
    if (!FilesManager::fileExists(path))
        return LoadFirstCapture();
    imagePath = FilesManager::ChangeExt(path, "jpg");
    fp->ReadFromFile(path, -1);
    sampleFolder = files.capturesPath;
    return true;
}

bool V3a::LoadFirstCapture()
{
    std::string path;
    if (captures.cnt == 0 || !captures.get_first(path))
        return false;
    imagePath = FilesManager::ChangeExt(path, "jpg");
    if (!fp)
        fp = std::make_unique<FingerPrint>();
    sampleFolder = fp->ReadFromFile(path, -1) ? FilesManager::getFolder(path) : files.capturesPath;
    return true;
}

bool V3a::AppendResult(bool match, const std::string& individual, const std::string& sample)
{
    std::string candidate;
    if (match) {
        // The individual of the candidate is the first folder below the repository.
        const std::string& repository = files.repositoryPath;
        std::string rest;
        if (candidateImage.compare(0, repository.size(), repository) == 0) {
            rest = candidateImage.substr(repository.size());
        } else {
            const std::size_t at = candidateImage.rfind(files.repositoryName);
            if (at != std::string::npos &&
                at + files.repositoryName.size() + 1 <= candidateImage.size())
                rest = candidateImage.substr(at + files.repositoryName.size() + 1);
        }
        candidate = rest.substr(0, rest.find('/'));
    }
    return CaptureHistory(files, CaptureHistory::Method::SpotPattern)
        .AppendResult(match, individual, sample, candidate);
}

void V3a::WriteChains()
{
    CaptureHistory(files, CaptureHistory::Method::SpotPattern).WriteChains();
}

void V3a::WriteDates()
{
    CaptureHistory(files, CaptureHistory::Method::SpotPattern).WriteDates();
}

void V3a::WriteDatesAndChains()
{
    CaptureHistory(files, CaptureHistory::Method::SpotPattern).WriteDatesAndChains();
}

void V3a::handOverFeatures(const std::string& featuresPath, const std::string& individual,
                           bool match)
{
    Multichar& kb = newMultichar();
    // A features file that does not fit the schema is left for the next rebuild to repair.
    if (kb.readXML(featuresPath) != 1)
        return;
    // A capture renamed as it was filed still carries its old name inside its features file;
    // the store must know the sample by the name it now has in the repository.
    kb.nameSample(FilesManager::getBaseName(featuresPath));
    if (match)
        Diagnostics::out() << "Se va a hacer addToKB(" << files.root << ", " << individual << ");"
                           << std::endl;
    else
        Diagnostics::out() << "Va a hacer el addToKB(" << files.root << ", " << individual << ")"
                           << std::endl;
    kb.addToKB(files.root, individual);
}
