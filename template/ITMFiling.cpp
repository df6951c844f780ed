// Filing of the reviewed sample into the repository and the template method's capture histories.
#include "template/ITM.h"

#include "common/Diagnostics.h"
#include "study/CaptureHistory.h"
#include "storage/FilingTransaction.h"
#include "storage/SightingFile.h"
#include "template/ImageFile.h"
#include "template/Lista.h"
#include "template/RegionReferences.h"
#include "storage/NameRule.h"
#include "storage/ProjectLock.h"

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
        Diagnostics::out() << "Nuevo nombre en insertmatchindb: " << name << std::endl;
    }
    const std::string N = name.empty() ? S : name;

    // The target is found free and filed under one lock: no other program files a sample of
    // this name into the individual in between.
    const ProjectLock lock(files.root);
    if (!lock.held()) {
        fail(ProjectLock::busyText(files.root) + moveRefused);
        return MOVE_FAILED;
    }
    // Without a candidate there is no individual to file the sample into.
    const std::string candidate = candidatePath();
    const std::string F = files.individualFolderOf(candidate);
    if (F.empty()) {
        fail("No candidate is selected, so the sample cannot be filed as a recapture. Select a "
             "candidate first, or file the sample as a new individual.");
        return NO_CANDIDATE;
    }

    const std::string D1 = F + N + ".jpg";
    if (FilesManager::fileExists(D1) && !replace) {
        Diagnostics::out() << "Ya existe un individuo con este nombre en " << D1 << std::endl;
        return 0;
    }
    const std::string photograph = files.capturePhoto(S);
    const std::string region = imagePath;
    if (!sampleWaits(S, region))
        return MOVE_FAILED;

    const std::string D2 = F + N + files.patternSuffix + ".jpg";
    std::string individual = F.substr(0, F.size() - 1);
    individual = individual.substr(individual.rfind('/') + 1);
    FilingTransaction filing(files, S);
    filing.move(photograph, D1);
    filing.move(region, D2);
    // Samples saved before the references were kept have none.
    filing.move(RegionReferences::pathFor(region), RegionReferences::pathFor(D2), true);
    filing.move(SightingFile::pathFor(files.capturesPath, S), SightingFile::pathFor(F, N), true);
    if (!name.empty())
        filing.appendsTo(files.renameCsv);
    if (!fileSample(filing, S, replace, [&] {
            if (!name.empty() && !AppendRename(S, name))
                return false;
            // A sample replaced after it was filed in this same search keeps its one row.
            if (replace &&
                CaptureHistory(files, CaptureHistory::Method::Template).HasResult(individual, N))
                return true;
            return AppendResult(true, individual, N);
        }))
        return MOVE_FAILED;
    roiImages.remove_name(region);
    return 1;
}

int ITM::InsertNew(const std::string& name, bool repositoryWasEmpty)
{
    std::string why;
    if (!NameRule::check(name, "individual's name", 0, why)) {
        lastFailure = why;
        return NAME_REFUSED;
    }
    if (repositoryWasEmpty && roiImages.cnt == 0) {
        fail("There is no saved sample to file.");
        return MOVE_FAILED;
    }
    // The name is found free, and the counter moved past it, under the lock of the filing.
    const ProjectLock lock(files.root);
    if (!lock.held()) {
        fail(ProjectLock::busyText(files.root) + moveRefused);
        return MOVE_FAILED;
    }
    const std::string F = files.repositoryPath + name + "/";
    if (FilesManager::fileExists(F))
        return 0;

    if (repositoryWasEmpty)
        LoadSavedCapture();
    std::string S = FilesManager::getBaseName(imagePath);
    const std::size_t suffix = S.find(files.patternSuffix);
    if (suffix != std::string::npos)
        S = S.substr(0, suffix);

    const std::string photograph = files.capturePhoto(S);
    const std::string region = imagePath;
    if (!sampleWaits(S, region))
        return MOVE_FAILED;
    FilingTransaction filing(files, S);
    filing.createdFolder(F);
    filing.move(photograph, F + S + ".jpg");
    filing.move(region, F + S + files.patternSuffix + ".jpg");
    filing.move(RegionReferences::pathFor(region),
                RegionReferences::pathFor(F + S + files.patternSuffix + ".jpg"), true);
    filing.move(SightingFile::pathFor(files.capturesPath, S), SightingFile::pathFor(F, S), true);
    // The counter moves on within the filing, before it stands: a crash after it can no longer
    // leave the counter on the individual just made. (The proposed name skips taken ones anyway.)
    const bool proposed = name == files.freeDefaultName();
    if (!fileSample(filing, S, false, [&] {
            return (!proposed || files.takeDefaultName(name)) && AppendResult(false, name, S);
        }))
        return MOVE_FAILED;
    Diagnostics::out() << "Carpeta " << F << " creada" << std::endl;

    roiImages.remove_name(region);
    if (proposed)
        Diagnostics::out() << "Incrementado el DefaultName" << std::endl;
    return 1;
}

bool ITM::sampleWaits(const std::string& sample, const std::string& region)
{
    // Only a sample of the captures area is ever moved, never the user's own photograph.
    if (FilesManager::getFolder(region) == files.roiPath && FilesManager::fileExists(region) &&
        FilesManager::fileExists(files.capturePhoto(sample)))
        return true;
    return fail("The files of sample " + sample + " are missing from the captures folder." +
                moveRefused);
}

bool ITM::fileSample(FilingTransaction& filing, const std::string& sample, bool replace,
                     const std::function<bool()>& appendRows)
{
    // The sample's pattern record and cells are of no use once it is filed.
    filing.dropAfter(files.captureRecord(sample));
    for (int k = 0; k < CELL_COUNT; ++k)
        filing.dropAfter(files.captureCell(sample, k));
    std::string why;
    if (!filing.run(replace, appendRows, why))
        return fail(why + (filing.toldWhereTheCaptureIs() ? "" : moveRefused));
    return true;
}

void ITM::DeleteCells(const std::string& name)
{
    for (int k = 0; k < CELL_COUNT; ++k)
        FilesManager::BorrarArchivo(files.captureCell(name, k));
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

bool ITM::LoadSavedCapture()
{
    // The sample just saved is the one to file, whichever sample waits first in the list.
    const std::string path = files.captureRegion(sampleName);
    if (sampleName.empty() || !FilesManager::fileExists(path))
        return LoadFirstCapture();
    Reset();
    image = ImageFile::readColour(path);
    imagePath = path;
    return true;
}

bool ITM::AppendResult(bool match, const std::string& individual, const std::string& sample)
{
    const std::string candidate = match ? FilesManager::getFileName(candidatePath()) : "";
    return CaptureHistory(files, CaptureHistory::Method::Template)
        .AppendResult(match, individual, sample, candidate);
}

bool ITM::AppendRename(const std::string& oldName, const std::string& newName)
{
    return CaptureHistory(files, CaptureHistory::Method::Template).AppendRename(oldName, newName);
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
