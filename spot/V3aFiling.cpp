// The spot-pattern engine: filing of the reviewed capture into the repository and the capture
// histories.
#include "spot/V3a.h"

#include <cerrno>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

#include "kb/Multichar.h"
#include "spot/CaptureHistory.h"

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
    // Only an individual's folder directly under the repository receives samples.
    const std::string folder = FilesManager::getFolder(candidateImage);
    const std::string& repository = files.repositoryPath;
    if (folder.size() <= repository.size() + 1 ||
        folder.compare(0, repository.size(), repository) != 0)
        return {};
    std::string why;
    if (!IsUsableName(folderName(folder.substr(repository.size())), "individual", why) ||
        folder.find('/', repository.size()) != folder.size() - 1)
        return {};
    return folder;
}

int V3a::Match(const std::string& name, bool replace)
{
    if (!fp)
        return fail(NO_CANDIDATE, "There is no sample under review.");
    const std::string captureName = fp->getName();
    const std::string sample = name.empty() ? captureName : name;
    std::string why;
    if (!name.empty() && !IsUsableName(name, "sample name", why)) {
        std::cout << "Nombre de muestra rechazado: " << name << std::endl;
        return fail(NAME_REFUSED, why + " Please enter another name.");
    }
    const std::string folder = candidateFolder();
    if (folder.empty())
        return fail(NO_CANDIDATE, "No candidate of the repository is selected, so the sample "
                                  "cannot be filed as a recapture. Select a candidate first, or "
                                  "file the sample as a new individual.");

    const std::string target = folder + sample + ".fgp";
    if (FilesManager::fileExists(target) && !replace) {
        std::cout << "Ya existe un individuo con este nombre en " << target << std::endl;
        return 0;
    }

    const std::string source = sampleFolder + captureName + ".fgp";
    const std::string imageTarget = folder + sample + ".jpg";
    const std::string features = files.capturesPath + captureName + ".xml";
    const std::string featuresTarget = folder + sample + ".xml";
    if (replace)
        std::cout << "Va a borrar el archivo: " << imageTarget << std::endl;
    std::cout << "Mueve el fichero: " << imagePath << ", " << imageTarget << std::endl;
    std::cout << "Deberá de mover el archivo: " << features << " a " << featuresTarget << std::endl;
    if (!moveCaptureFiles({{source, target, false},
                           {imagePath, imageTarget, false},
                           {features, featuresTarget, true}},
                          replace))
        return MOVE_FAILED;

    captures.remove_name(source);
    if (!files.datedPath.empty())
        FilesManager::BorrarArchivo(files.datedLogsPath + captureName + ".scl");
    StringList added;
    added.append(target);
    FilesManager::listDifference(added, repositorySamples);

    const std::string individual = folderName(folder);
    if (!name.empty())
        CaptureHistory(files, CaptureHistory::Method::SpotPattern).AppendRename(captureName, name);
    AppendResult(true, individual, sample);
    std::cout << "El folder es: " << individual << std::endl;
    handOverFeatures(featuresTarget, individual, true);
    return 1;
}

int V3a::NewIndividual(const std::string& name, bool firstInsert)
{
    const std::string folder = files.repositoryPath + name + "/";
    std::cout << "El folder path es:" << folder << std::endl;
    if (!fp || fp->getName().empty())
        return -1;
    const std::string sample = fp->getName();
    std::string why;
    if (!IsUsableName(name, "individual's name", why)) {
        std::cout << "Nombre de individuo rechazado: " << name << std::endl;
        return fail(NAME_REFUSED, why + " Please enter another name.");
    }

    if (::mkdir(folder.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            std::cout << "EXISTE UNA carpeta en repositorio CON ESTE NOMBRE: " << folder
                      << std::endl;
        else
            std::cout << "Error desconocido al crear nueva carpeta en repositorio" << std::endl;
        return 0;
    }
    std::cout << "Carpeta " << folder << " creada" << std::endl;

    // The capture saved while the repository was empty is filed from the captures folder, never
    // from the photograph's own folder.
    if (firstInsert)
        loadCaptureForFiling(sample);

    const std::string source = sampleFolder + sample + ".fgp";
    const std::string target = folder + sample + ".fgp";
    const std::string imageTarget = folder + sample + ".jpg";
    const std::string features = files.capturesPath + sample + ".xml";
    const std::string featuresTarget = folder + sample + ".xml";
    std::cout << "Mueve fgp de capturas a la nueva carpeta " << source << ", " << target
              << std::endl;
    std::cout << "fp capt " << source << std::endl;
    std::cout << "fp ddbb " << target << std::endl;
    std::cout << "Mueve la imagen de capturas a la nueva carpeta: " << imagePath << ", "
              << imageTarget << std::endl;
    if (!moveCaptureFiles({{source, target, false},
                           {imagePath, imageTarget, false},
                           {features, featuresTarget, true}},
                          false)) {
        ::rmdir(folder.c_str());
        return MOVE_FAILED;
    }

    captures.remove_name(source);
    if (!files.datedPath.empty())
        FilesManager::BorrarArchivo(files.datedLogsPath + sample + ".scl");
    StringList added;
    added.append(target);
    FilesManager::listDifference(added, repositorySamples);
    AppendResult(false, name, sample);
    // The counter advances only when the proposed default name was used.
    if (name == files.getDefaultName())
        files.updateDefaultName();
    handOverFeatures(featuresTarget, name, false);
    return 1;
}

bool V3a::moveCaptureFiles(const std::vector<FileMove>& moves, bool replace)
{
    const auto refuse = [this](const std::string& why) {
        fail(MOVE_FAILED, why + staysInCaptures);
        return false;
    };
    // Only a capture of the captures folder is ever moved, never the user's own photograph.
    for (const FileMove& move : moves) {
        if (FilesManager::getFolder(move.from) != files.capturesPath)
            return refuse("The file " + move.from +
                          " is not in the captures folder, so it is not filed.");
        if (!move.optional && !FilesManager::fileExists(move.from))
            return refuse("The file " + move.from + " is missing.");
    }

    // Replaced files are set aside rather than deleted, so that a move that fails can still put
    // the individual's earlier sample back.
    std::vector<std::pair<std::string, std::string>> setAside;
    const auto restore = [&setAside]() {
        for (auto it = setAside.rbegin(); it != setAside.rend(); ++it)
            FilesManager::moveFile(it->second, it->first);
    };
    if (replace) {
        for (const FileMove& move : moves) {
            if (!FilesManager::fileExists(move.to))
                continue;
            const std::string aside = move.to + ".replaced";
            FilesManager::BorrarArchivo(aside);
            if (!FilesManager::moveFile(move.to, aside)) {
                restore();
                return refuse("The file " + move.to + " could not be replaced.");
            }
            setAside.emplace_back(move.to, aside);
        }
    }

    std::vector<const FileMove*> done;
    for (const FileMove& move : moves) {
        if (move.optional && !FilesManager::fileExists(move.from))
            continue;
        if (!FilesManager::moveFile(move.from, move.to)) {
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                FilesManager::moveFile((*it)->to, (*it)->from);
            restore();
            return refuse("The file " + move.from + " could not be moved to " + move.to + ".");
        }
        done.push_back(&move);
    }
    for (const auto& [target, aside] : setAside)
        FilesManager::BorrarArchivo(aside);
    return true;
}

bool V3a::loadCaptureForFiling(const std::string& sample)
{
    const std::string path = files.capturesPath + sample + ".fgp";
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

void V3a::AppendResult(bool match, const std::string& individual, const std::string& sample)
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
    CaptureHistory(files, CaptureHistory::Method::SpotPattern)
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
        std::cout << "Se va a hacer addToKB(" << files.root << ", " << individual << ");"
                  << std::endl;
    else
        std::cout << "Va a hacer el addToKB(" << files.root << ", " << individual << ")"
                  << std::endl;
    kb.addToKB(files.root, individual);
}
