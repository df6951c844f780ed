#include "study/CaptureHistory.h"

#include <iostream>
#include <sstream>

#include <QFile>
#include <QFileInfo>

#include "common/ByteString.h"
#include "common/Diagnostics.h"
#include "common/StringList.h"
#include "storage/NameOrder.h"
#include "storage/ExifReader.h"
#include "storage/FilingTransaction.h"
#include "storage/ProjectLock.h"
#include "storage/CheckedWrite.h"
#include "storage/CsvLog.h"
#include "storage/SearchResultsLog.h"

std::string CaptureHistory::csvField(const std::string& text)
{
    return CsvLog::field(text);
}

std::string CaptureHistory::RecoverInterruptedFiling() const
{
    const std::string note = FilingTransaction::recover(files.root);
    if (!note.empty()) {
        WriteChains();
        WriteDates();
        WriteDatesAndChains();
    }
    return note;
}

CaptureHistory::CaptureHistory(const FilesManager& fm, Method m) : files(fm), method(m) {}

const char* CaptureHistory::headerOf(Summary summary)
{
    switch (summary) {
    case Summary::Chains:
        return "INDIVIDUAL NAME,SAMPLES,";
    case Summary::Dates:
        return "INDIVIDUAL NAME,DATES,";
    case Summary::DatesAndChains:
        return "INDIVIDUAL NAME,DATE,NAME,";
    }
    return "";
}

std::string CaptureHistory::pathOf(Summary summary) const
{
    switch (summary) {
    case Summary::Chains:
        return files.chainsCsv;
    case Summary::Dates:
        return files.datesCsv;
    case Summary::DatesAndChains:
        return files.datesAndChainsCsv;
    }
    return {};
}

bool CaptureHistory::looksWhole(Summary summary) const
{
    QFile file(bytestring::fromBytes(pathOf(summary)));
    if (!QFileInfo(file).isFile())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        return true; // unreadable is not cut: rewriting it would not help
    const QByteArray header = QByteArray(headerOf(summary)) + "\n";
    if (file.read(header.size()) != header)
        return false;
    // Every row ends with a field's comma; the header alone ends with its line end.
    if (file.size() == header.size())
        return true;
    file.seek(file.size() - 1);
    return file.read(1) == ",";
}

bool CaptureHistory::OpenForWork(FilesManager& files, Method method,
                                 const std::string& projectFile, const std::string& tag,
                                 std::string& note)
{
    if (!FilesManager::canWriteIn(files.root) || !files.linkedFolder().empty()) {
        files.projectFile = projectFile;
        return false;
    }
    files.createProjectFolders();
    files.createProjectFile(projectFile, tag);
    // A filing cut short by a crash is put right before anything is listed.
    const CaptureHistory history(files, method);
    const std::string recovered = history.RecoverInterruptedFiling();
    if (!recovered.empty())
        note = recovered;
    else
        history.RepairSummaries();
    files.tidyLeftovers();
    return true;
}

bool CaptureHistory::RepairSummaries() const
{
    // Judged and rebuilt under one lock: another program's rebuild may be replacing a summary
    // right now, and its temporary file is no summary cut short.
    const ProjectLock lock(files.root);
    if (!lock.held())
        return false;
    const Summary all[] = {Summary::Chains, Summary::Dates, Summary::DatesAndChains};
    bool whole = true;
    bool present = true;
    for (const Summary summary : all) {
        present = FilesManager::fileExists(pathOf(summary)) && present;
        whole = (!FilesManager::fileExists(pathOf(summary)) || looksWhole(summary)) && whole;
    }
    if (whole && present)
        return false;
    if (whole) {
        // A project whose summaries were never written has nothing to rebuild while its
        // repository is empty.
        StringList samples;
        std::string folder = files.repositoryPath;
        if (!folder.empty() && folder.back() == '/')
            folder.pop_back();
        FilesManager::listFilesByExt(samples, folder, "jpg", true);
        if (samples.cnt == 0)
            return false;
    }
    Diagnostics::out() << "Se reconstruyen los resúmenes de capturas de " << files.csvFolder
                       << std::endl;
    WriteChains();
    WriteDates();
    WriteDatesAndChains();
    return true;
}

bool CaptureHistory::AppendRename(const std::string& oldName, const std::string& newName) const
{
    const std::string row = csvField(oldName) + "," + csvField(newName) + "\n";
    const ProjectLock lock(files.root);
    if (!lock.held()) {
        Diagnostics::out() << ProjectLock::busyText(files.root) << std::endl;
        return false;
    }
    // A filing whose program died is put right before anything is added: undoing it later
    // would cut the log back to where that filing found it, and take this row with it.
    RecoverInterruptedFiling();
    return CheckedWrite::append(files.renameCsv, QByteArray::fromStdString(row));
}

bool CaptureHistory::AppendResult(bool match, const std::string& individual,
                                  const std::string& sample, const std::string& candidate) const
{
    // Until a search has opened its dated folder the results log has no folder: its bare name
    // would land in the working directory.
    if (files.datedPath.empty() ||
        !SearchResultsLog::append(files.resultsCsv, {sample, individual, candidate, match})) {
        Diagnostics::out() << "el fichero results.csv no se puede abrir. No se ha insertado nada"
                  << std::endl;
        return false;
    }
    return true;
}

bool CaptureHistory::HasResult(const std::string& individual, const std::string& sample) const
{
    return !files.datedPath.empty() && SearchResultsLog::has(files.resultsCsv, individual, sample);
}

std::string CaptureHistory::formatDate(const std::string& exifDate)
{
    if (exifDate.size() < 9)
        return "unknown";
    return exifDate.substr(8, 2) + "/" + exifDate.substr(5, 2) + "/" + exifDate.substr(0, 4);
}

int CaptureHistory::WriteChains() const
{
    return writeSummary(Summary::Chains);
}

int CaptureHistory::WriteDates() const
{
    return writeSummary(Summary::Dates);
}

int CaptureHistory::WriteDatesAndChains() const
{
    return writeSummary(Summary::DatesAndChains);
}

int CaptureHistory::writeSummary(Summary summary) const
{
    const bool fromSamples = summary == Summary::Chains && method == Method::SpotPattern;
    const std::string ext = fromSamples ? "fgp" : "jpg";
    const bool skipPatterns = method == Method::Template;

    const std::string path = pathOf(summary);
    const char* header = headerOf(summary);
    if (summary == Summary::DatesAndChains && method == Method::SpotPattern)
        Diagnostics::out() << "SE VA A CREAR EL FICHERO:" << path << std::endl;

    // The repository is listed and the summary replaced under one lock: a filing of another
    // program in between would otherwise be missing from the summary written last.
    const ProjectLock lock(files.root);
    if (!lock.held()) {
        Diagnostics::out() << ProjectLock::busyText(files.root) << std::endl;
        return -1;
    }
    StringList paths;
    std::string folder = files.repositoryPath;
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    FilesManager::listFilesByExt(paths, folder, ext, true);
    NameOrder::sortBelow(paths, files.repositoryPath);

    std::ostringstream out;
    out << header << "\n";
    std::string last;
    int count = 0;
    std::string item;
    while (paths.cnt > 0 && paths.extract_first(item)) {
        ++count;
        const std::string rel =
            item.compare(0, files.repositoryPath.size(), files.repositoryPath) == 0
                ? item.substr(files.repositoryPath.size())
                : item;
        const std::size_t slash = rel.find('/');
        const std::string individual = slash == std::string::npos ? "" : rel.substr(0, slash);
        const std::string rest = slash == std::string::npos ? rel : rel.substr(slash + 1);
        const std::string sample = rest.size() >= 4 ? rest.substr(0, rest.size() - 4) : "";
        // The template method keeps each sample's region image beside its photograph.
        if (skipPatterns && sample.find(files.patternSuffix) != std::string::npos)
            continue;

        std::string entry;
        if (summary == Summary::Chains) {
            entry = csvField(sample) + ",";
        } else {
            ExifReader::readExif(item);
            const std::string date = formatDate(ExifReader::getExifDate().toStdString());
            entry = summary == Summary::Dates ? date + "," : date + "," + csvField(sample) + ",";
        }
        if (individual == last)
            out << entry;
        else
            out << "\n" << csvField(individual) << "," << entry;
        last = individual;
    }
    // Rebuilt whole or not at all: the earlier summary stays when the disk is full.
    if (!CheckedWrite::replace(path, QByteArray::fromStdString(out.str()))) {
        Diagnostics::out() << "Error: no se pudo escribir " << path << std::endl;
        return -1;
    }
    Diagnostics::out() << "SE HAN INTRODUCIDO " << count << "RESULTADOS" << std::endl;
    return count;
}
