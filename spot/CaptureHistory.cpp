#include "spot/CaptureHistory.h"

#include <fstream>
#include <iostream>

#include "common/StringList.h"
#include "storage/NameOrder.h"
#include "storage/ExifReader.h"
#include "storage/FilingTransaction.h"

std::string CaptureHistory::csvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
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

bool CaptureHistory::AppendRename(const std::string& oldName, const std::string& newName) const
{
    std::ofstream out(files.renameCsv, std::ios::app);
    if (!out)
        return false;
    out << csvField(oldName) << "," << csvField(newName) << "\n";
    return bool(out);
}

bool CaptureHistory::AppendResult(bool match, const std::string& individual,
                                  const std::string& sample, const std::string& candidate) const
{
    // Until a search has opened its dated folder the results log has no folder: its bare name
    // would land in the working directory.
    std::ofstream out;
    if (!files.datedPath.empty())
        out.open(files.resultsCsv, std::ios::app);
    if (!out.is_open()) {
        std::cout << "el fichero results.csv no se puede abrir. No se ha insertado nada"
                  << std::endl;
        return false;
    }
    if (match)
        out << csvField(sample) << "," << csvField(individual) << "," << csvField(candidate) << ","
            << "SI"
            << "\n";
    else
        out << csvField(sample) << "," << csvField(individual) << ","
            << " ,"
            << "NO"
            << "\n";
    return bool(out);
}

bool CaptureHistory::HasResult(const std::string& individual, const std::string& sample) const
{
    if (files.datedPath.empty())
        return false;
    std::ifstream in(files.resultsCsv);
    const std::string start = csvField(sample) + "," + csvField(individual) + ",";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, start.size(), start) == 0)
            return true;
    return false;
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

    std::string path;
    const char* header = "";
    switch (summary) {
    case Summary::Chains:
        path = files.chainsCsv;
        header = "INDIVIDUAL NAME,SAMPLES,";
        break;
    case Summary::Dates:
        path = files.datesCsv;
        header = "INDIVIDUAL NAME,DATES,";
        break;
    case Summary::DatesAndChains:
        path = files.datesAndChainsCsv;
        header = "INDIVIDUAL NAME,DATE,NAME,";
        if (method == Method::SpotPattern)
            std::cout << "SE VA A CREAR EL FICHERO:" << path << std::endl;
        break;
    }

    StringList paths;
    std::string folder = files.repositoryPath;
    if (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    FilesManager::listFilesByExt(paths, folder, ext, true);
    NameOrder::sortBelow(paths, files.repositoryPath);

    std::ofstream out(path, std::ios::trunc);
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
    std::cout << "SE HAN INTRODUCIDO " << count << "RESULTADOS" << std::endl;
    return count;
}
