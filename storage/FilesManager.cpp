#include "storage/FilesManager.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>

#include <sys/stat.h>
#include <sys/types.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include "common/ByteString.h"
#include "storage/CheckedWrite.h"
#include "storage/FeatureSchema.h"
#include "storage/ProjectLock.h"
#include "storage/SearchFolderName.h"
#include "storage/SearchResultsLog.h"
#include "common/Diagnostics.h"

namespace {

const char* const unreadableProjectFile =
    "Error FilesManager::updateDefaultName al abrir el fichero .mvk ";

struct ProjectFileContent
{
    std::string prefix;
    std::int32_t counter = 0;
    std::string tag;
};

bool readInt32(QFile& file, std::int32_t& value)
{
    char bytes[4];
    if (file.read(bytes, sizeof bytes) != sizeof bytes)
        return false;
    value = qFromLittleEndian<std::int32_t>(bytes);
    return true;
}

// The prefix of the default names and the method tag: each becomes part of a file name at
// most, so nothing longer than a file name is believed.
constexpr std::int32_t MaxProjectTextBytes = 255;

// The length comes from the file: it is checked against what is left before anything is
// allocated or read.
bool readLengthAndBytes(QFile& file, std::string& out)
{
    std::int32_t length = 0;
    if (!readInt32(file, length))
        return false;
    if (length < 0 || length > MaxProjectTextBytes || length > file.size() - file.pos())
        return false;
    out.resize(static_cast<std::size_t>(length));
    return file.read(out.data(), length) == length;
}

// Opened for reading only: a project on a read-only share or backup must still say what it is.
// Never created here.
std::optional<ProjectFileContent> readProjectFile(const std::string& path)
{
    if (!FilesManager::isRegularFile(path))
        return std::nullopt;
    QFile file(bytestring::fromBytes(path));
    if (!file.open(QIODevice::ReadOnly | QIODevice::ExistingOnly))
        return std::nullopt;
    ProjectFileContent content;
    if (!readLengthAndBytes(file, content.prefix) || !readInt32(file, content.counter) ||
        !readLengthAndBytes(file, content.tag))
        return std::nullopt;
    return content;
}

void appendInt32(QByteArray& bytes, std::int32_t value)
{
    char le[4];
    qToLittleEndian(value, le);
    bytes.append(le, sizeof le);
}

bool writeProjectFile(const std::string& path, std::int32_t counter, const std::string& tag)
{
    QByteArray bytes;
    appendInt32(bytes, static_cast<std::int32_t>(defaultNamePrefix.size()));
    bytes.append(defaultNamePrefix.data(), static_cast<qsizetype>(defaultNamePrefix.size()));
    appendInt32(bytes, counter);
    appendInt32(bytes, static_cast<std::int32_t>(tag.size()));
    bytes.append(tag.data(), static_cast<qsizetype>(tag.size()));

    // Never seen half-written: the counter it holds names the next individual.
    return CheckedWrite::replace(path, bytes);
}

bool writeTextFile(const std::string& path, const char* text)
{
    return CheckedWrite::replace(path, QByteArray(text));
}

} // namespace

FilesManager::FilesManager() = default;

FilesManager::~FilesManager() = default;

void FilesManager::setMethod(const std::string& m)
{
    method = m;
    repositoryName = "repositorio";
    capturesName = "capturas";
    resultsName = "results";
    repositoryPath = "/" + repositoryName + "/";
    capturesPath = "/" + capturesName + "/";
    resultsPath = "/" + resultsName + "/";
    datedLogsPath = "logs/";
    logsName = "logs/";
    csvFolder = "logs/";
    resultsCsv = SearchResultsLog::FileName;
    renameCsv = "Rename.csv";
    chainsCsv = "Chains.csv";
    datesCsv = "Dates.csv";
    datesAndChainsCsv = "DatesAndChains.csv";
    if (m == "v3a") {
        resultsExt = ".scl";
    } else if (m == "MATCHING") {
        roiName = "ROI";
        patternsName = "patterns";
        roiPath = roiName + "/";
        patternsPath = patternsName + "/";
        patternSuffix = "_pr";
        resultsExt = ".scl";
        Diagnostics::out() << "ruta_ROI= " << roiPath << std::endl;
    }
}

void FilesManager::setProjectRoot(const std::string& r)
{
    // The tails are rebuilt from the folder names, so setting the root again does not stack
    // one root onto another.
    root = r;
    repositoryPath = r + "/" + repositoryName + "/";
    capturesPath = r + "/" + capturesName + "/";
    resultsPath = r + "/" + resultsName + "/";

    csvFolder = resultsPath + logsName;
    Diagnostics::out() << "RUTA CSV = " << csvFolder << std::endl;
    renameCsv = csvFolder + "Rename.csv";
    chainsCsv = csvFolder + "Chains.csv";
    datesCsv = csvFolder + "Dates.csv";
    datesAndChainsCsv = csvFolder + "DatesAndChains.csv";
    Diagnostics::out() << "ChainsFile es: " << chainsCsv << std::endl;

    if (method == "MATCHING") {
        roiPath = capturesPath + roiName + "/";
        patternsPath = capturesPath + patternsName + "/";
    }
}

bool FilesManager::createFolder(const std::string& parent, const std::string& name)
{
    const std::string path = name.empty() ? parent : parent + "/" + name;
    if (::mkdir(path.c_str(), 0777) != 0) {
        Diagnostics::out() << "Error: el directorio " << path
                           << " NO existe. Imposible crear la carpeta " << name << std::endl;
        return false;
    }
    return true;
}

void FilesManager::createProjectFolders()
{
    std::string folders[] = {repositoryPath, capturesPath, resultsPath, csvFolder};
    for (const std::string& folder : folders) {
        if (!fileExists(folder))
            createFolder(folder, "");
    }
    if (method == "MATCHING") {
        for (const std::string* folder : {&roiPath, &patternsPath}) {
            if (!fileExists(*folder))
                createFolder(*folder, "");
        }
    }
}

void FilesManager::createProjectFile(const std::string& path, const std::string& tag)
{
    projectFile = path;
    if (!fileExists(path) && writeProjectFile(path, 1, tag))
        Diagnostics::out() << "Archivo .mvk creado" << std::endl;
    if (!fileExists(renameCsv))
        writeTextFile(renameCsv, "OLDNAME,NEWNAME\n");
}

std::string FilesManager::getMethod(const std::string& projectFilePath)
{
    Diagnostics::out() << "getMethod" << std::endl;
    const std::optional<ProjectFileContent> content = readProjectFile(projectFilePath);
    if (!content) {
        Diagnostics::out() << unreadableProjectFile << std::endl;
        return {};
    }
    Diagnostics::out() << "FilesManager::getMethod --> Retorna: " << content->tag << std::endl;
    return content->tag;
}

std::string FilesManager::getDefaultName() const
{
    Diagnostics::out() << "getDefaultName" << std::endl;
    const std::optional<ProjectFileContent> content = readProjectFile(projectFile);
    if (!content) {
        Diagnostics::out() << unreadableProjectFile << std::endl;
        return {};
    }
    const std::string name = content->prefix + std::to_string(content->counter);
    Diagnostics::out() << "Retorna: " << name << std::endl;
    return name;
}

std::string FilesManager::freeDefaultName() const
{
    const std::optional<ProjectFileContent> content = readProjectFile(projectFile);
    if (!content) {
        Diagnostics::out() << unreadableProjectFile << std::endl;
        return {};
    }
    // Bounded, so that a repository of hostile names cannot keep it going.
    std::int64_t n = std::max<std::int32_t>(content->counter, 0);
    for (int tries = 0; tries < 1000000; ++tries, ++n) {
        const std::string name = content->prefix + std::to_string(n);
        struct stat status;
        if (::lstat((repositoryPath + name).c_str(), &status) != 0)
            return name;
    }
    return content->prefix + std::to_string(n);
}

bool FilesManager::takeDefaultName(const std::string& name)
{
    // Read and moved on under one lock, so that no two programs take the same number.
    const ProjectLock lock(root);
    if (!lock.held()) {
        Diagnostics::out() << ProjectLock::busyText(root) << std::endl;
        return false;
    }
    const std::optional<ProjectFileContent> content = readProjectFile(projectFile);
    if (!content)
        return false;
    const std::string& tag = content->tag;
    std::int64_t n = 0;
    const char* digits = name.data() + defaultNamePrefix.size();
    if (name.size() <= defaultNamePrefix.size() ||
        std::from_chars(digits, name.data() + name.size(), n).ec != std::errc() ||
        n >= std::numeric_limits<std::int32_t>::max() || n < content->counter)
        return true;
    return writeProjectFile(projectFile, static_cast<std::int32_t>(n + 1), tag);
}

void FilesManager::updateDefaultName()
{
    const ProjectLock lock(root);
    if (!lock.held()) {
        Diagnostics::out() << ProjectLock::busyText(root) << std::endl;
        return;
    }
    const std::string current = getDefaultName();
    const std::string tag = getMethod(projectFile);
    if (current.size() < defaultNamePrefix.size())
        return;
    const char* digits = current.data() + defaultNamePrefix.size();
    std::int32_t n = 0;
    if (std::from_chars(digits, current.data() + current.size(), n).ec != std::errc())
        n = 0;
    writeProjectFile(projectFile, static_cast<std::int32_t>(std::int64_t(n) + 1), tag);
}

void FilesManager::openDatedFolder()
{
    // A second search within the same second gets a folder of its own: reusing the first one
    // would rewrite its Results.csv and lose the rows of the captures filed there.
    // Any entry of that name counts as taken, a link too: the search must never write through
    // one.
    // Another program's search may be opening its folder in the same second; the folder and its
    // log's header are made under the project's lock, so that neither writes into the other's.
    // A folder is made even when the lock is not had in time: a name taken is never reused, so
    // the search still writes only into a folder of its own.
    const ProjectLock lock(root);
    if (!lock.held())
        Diagnostics::out() << "Carpeta de búsqueda creada sin el bloqueo de " << root << std::endl;
    const QDateTime opened = QDateTime::currentDateTime();
    std::string date = SearchFolderName::make(opened);
    struct stat status;
    for (int n = 2; !createFolder(resultsPath, date) &&
                    ::lstat((resultsPath + date).c_str(), &status) == 0 && n < 1000000;
         ++n)
        date = SearchFolderName::make(opened, n);
    datedPath = resultsPath + date + "/";
    datedLogsPath = datedPath + logsName;
    createFolder(datedLogsPath, "");

    resultsCsv = SearchResultsLog::pathIn(datedPath);
    SearchResultsLog::create(resultsCsv);

    if (method == "v3a")
        FeatureSchema::writeDefault(root);
}

void FilesManager::reopenDatedFolder(const std::string& folder)
{
    datedPath = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    datedLogsPath = datedPath + logsName;
    resultsCsv = SearchResultsLog::pathIn(datedPath);
}

std::string FilesManager::sampleOfRegion(const std::string& path) const
{
    std::string sample = getBaseName(path);
    if (!patternSuffix.empty() && sample.size() > patternSuffix.size() &&
        sample.compare(sample.size() - patternSuffix.size(), patternSuffix.size(), patternSuffix) ==
            0)
        sample.resize(sample.size() - patternSuffix.size());
    return sample;
}

std::string FilesManager::photoOfRegion(const std::string& path) const
{
    const std::string folder = getFolder(path);
    if (folder == roiPath)
        return capturePhoto(sampleOfRegion(path));
    return folder + sampleOfRegion(path) + ".jpg";
}

std::string FilesManager::getDate()
{
    return SearchFolderName::make(QDateTime::currentDateTime());
}
