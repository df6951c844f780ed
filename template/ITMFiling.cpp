// Filing of the reviewed sample into the repository and the template method's capture histories.
#include "template/ITM.h"

#include <cerrno>
#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

#include "spot/CaptureHistory.h"
#include "template/ImageFile.h"
#include "template/Lista.h"

namespace {

const char* const moveRefused =
    " The sample stays in the captures folder; nothing was filed or logged.";

} // namespace

std::string ITM::candidatePath() const
{
    if (!results || currentCandidate < 0 || !results->HasNodo(currentCandidate))
        return {};
    return results->GetNameNodo(currentCandidate);
}

int ITM::InsertMatch(const std::string& name, bool replace)
{
    if (!results) {
        fail("There is no sample under review.");
        return NO_CANDIDATE;
    }
    const std::string S = results->name;
    if (!name.empty()) {
        std::string why;
        if (!IsUsableSampleName(name, why)) {
            lastFailure = why;
            return NAME_REFUSED;
        }
        std::cout << "Nuevo nombre en insertmatchindb: " << name << std::endl;
    }
    const std::string N = name.empty() ? S : name;

    // Without a candidate there is no individual to file the sample into.
    const std::string candidate = candidatePath();
    const std::string F = FilesManager::getFolder(candidate);
    if (candidate.empty() || F.size() <= files.repositoryPath.size() ||
        F.compare(0, files.repositoryPath.size(), files.repositoryPath) != 0) {
        fail("No candidate is selected, so the sample cannot be filed as a recapture. Select a "
             "candidate first, or file the sample as a new individual.");
        return NO_CANDIDATE;
    }

    const std::string D1 = F + N + ".jpg";
    if (FilesManager::fileExists(D1) && !replace) {
        std::cout << "Ya existe un individuo con este nombre en " << D1 << std::endl;
        return 0;
    }
    const std::string photograph = files.capturesPath + S + ".jpg";
    const std::string region = imagePath;
    if (FilesManager::getFolder(region) != files.roiPath || !FilesManager::fileExists(region) ||
        !FilesManager::fileExists(photograph)) {
        fail("The files of sample " + S + " are missing from the captures folder." + moveRefused);
        return MOVE_FAILED;
    }

    const std::string D2 = F + N + files.patternSuffix + ".jpg";
    if (replace) {
        if (FilesManager::fileExists(D1))
            FilesManager::BorrarArchivo(D1);
        if (FilesManager::fileExists(D2))
            FilesManager::BorrarArchivo(D2);
    }
    if (!FilesManager::moveFile(photograph, D1)) {
        fail("The photograph " + photograph + " could not be moved to " + D1 + "." + moveRefused);
        return MOVE_FAILED;
    }
    if (!FilesManager::moveFile(region, D2)) {
        FilesManager::moveFile(D1, photograph);
        fail("The region image " + region + " could not be moved to " + D2 + "." + moveRefused);
        return MOVE_FAILED;
    }

    if (!name.empty())
        AppendRename(S, name);
    roiImages.remove_name(region);
    FilesManager::BorrarArchivo(files.datedLogsPath + S + ".scl");
    FilesManager::BorrarArchivo(files.roiPath + S + ".bin");
    DeleteCells(S);

    std::string individual = F.substr(0, F.size() - 1);
    individual = individual.substr(individual.rfind('/') + 1);
    AppendResult(true, individual, N);
    return 1;
}

int ITM::InsertNew(const std::string& name, bool repositoryWasEmpty)
{
    std::string why;
    if (!IsUsableIndividualName(name, why)) {
        lastFailure = why;
        return NAME_REFUSED;
    }
    if (repositoryWasEmpty && roiImages.cnt == 0) {
        fail("There is no saved sample to file.");
        return MOVE_FAILED;
    }
    const std::string F = files.repositoryPath + name + "/";
    if (::mkdir(F.c_str(), 0777) != 0) {
        if (errno == EEXIST)
            return 0;
        std::cout << "Error desconocido al crear nueva carpeta en repositorio" << std::endl;
        lastFailure = "The folder " + F + " cannot be created.";
        return 0;
    }
    std::cout << "Carpeta " << F << " creada" << std::endl;

    if (repositoryWasEmpty)
        LoadFirstCapture();
    std::string S = FilesManager::getBaseName(imagePath);
    const std::size_t suffix = S.find(files.patternSuffix);
    if (suffix != std::string::npos)
        S = S.substr(0, suffix);

    const std::string photograph = files.capturesPath + S + ".jpg";
    const std::string region = imagePath;
    const auto refuse = [&](const std::string& why) {
        ::rmdir(F.c_str());
        fail(why + moveRefused);
        return MOVE_FAILED;
    };
    // Only a sample of the captures area is ever moved, never the user's own photograph.
    if (FilesManager::getFolder(region) != files.roiPath || !FilesManager::fileExists(region) ||
        !FilesManager::fileExists(photograph))
        return refuse("The files of sample " + S + " are missing from the captures folder.");
    if (!FilesManager::moveFile(photograph, F + S + ".jpg"))
        return refuse("The photograph " + photograph + " could not be moved to " + F + ".");
    if (!FilesManager::moveFile(region, F + S + files.patternSuffix + ".jpg")) {
        FilesManager::moveFile(F + S + ".jpg", photograph);
        return refuse("The region image " + region + " could not be moved to " + F + ".");
    }

    roiImages.remove_name(region);
    FilesManager::BorrarArchivo(files.datedLogsPath + S + ".scl");
    FilesManager::BorrarArchivo(FilesManager::ChangeExt(region, "bin"));
    DeleteCells(S);
    AppendResult(false, name, S);
    if (name == files.getDefaultName()) {
        files.updateDefaultName();
        std::cout << "Incrementado el DefaultName" << std::endl;
    }
    return 1;
}

void ITM::DeleteCells(const std::string& name)
{
    for (int k = 0; k < CELL_COUNT; ++k)
        FilesManager::BorrarArchivo(files.patternsPath + name + std::to_string(k) + ".jpg");
}

bool ITM::LoadFirstCapture()
{
    std::string path;
    if (roiImages.cnt == 0 || !roiImages.get_first(path))
        return false;
    Reset();
    image = ImageFile::readColour(path);
    imagePath = path;
    return true;
}

void ITM::AppendResult(bool match, const std::string& individual, const std::string& sample)
{
    const std::string candidate = match ? FilesManager::getFileName(candidatePath()) : "";
    CaptureHistory(files, CaptureHistory::Method::Template)
        .AppendResult(match, individual, sample, candidate);
}

void ITM::AppendRename(const std::string& oldName, const std::string& newName)
{
    CaptureHistory(files, CaptureHistory::Method::Template).AppendRename(oldName, newName);
}

void ITM::WriteChains()
{
    CaptureHistory(files, CaptureHistory::Method::Template).WriteChains();
}

void ITM::WriteDates()
{
    CaptureHistory(files, CaptureHistory::Method::Template).WriteDates();
}

void ITM::WriteDatesAndChains()
{
    CaptureHistory(files, CaptureHistory::Method::Template).WriteDatesAndChains();
}
