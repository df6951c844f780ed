#include "storage/FilesManager.h"

#include <cctype>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStringList>

#include "common/Diagnostics.h"
#include "storage/CheckedWrite.h"
#include "storage/ExifCarrier.h"
#include "storage/FilingTransaction.h"
#include "storage/NameRule.h"
#include "storage/PhotoReader.h"
#include "storage/ProjectLock.h"
#include "storage/ProjectPresence.h"
#include "storage/SightingFile.h"
#include "common/ByteString.h"

namespace {

struct DirCloser
{
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// What a listing sees of an entry: itself, never what a link points to. A link can lead out of
// the project or round in a loop, and a FIFO or a device under a photograph's name would block
// whoever opens it, so listings take real folders and regular files only.
enum class EntryKind
{
    Folder,
    File,
    Other
};

EntryKind kindOf(int folderFd, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_DIR:
        return EntryKind::Folder;
    case DT_REG:
        return EntryKind::File;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::Other;
    }
    // File systems that do not fill d_type.
    struct stat status;
    if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::Other;
    if (S_ISDIR(status.st_mode))
        return EntryKind::Folder;
    return S_ISREG(status.st_mode) ? EntryKind::File : EntryKind::Other;
}

} // namespace

std::string FilesManager::getFileName(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FilesManager::getBaseName(const std::string& path)
{
    const std::string name = getFileName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string FilesManager::getFolder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FilesManager::ChangeExt(const std::string& path, const std::string& ext)
{
    Diagnostics::out() << "FilesManager::ChangeExt(" << path << ", " << ext << std::endl;
    Diagnostics::out() << "s.size() = " << path.size() << std::endl;
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot + 1) + ext;
    const std::size_t keep = path.size() >= 3 ? path.size() - 3 : 0;
    return path.substr(0, keep) + ext;
}

bool FilesManager::fileExists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

bool FilesManager::isRegularFile(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool FilesManager::canWriteIn(const std::string& folder)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string probe = folder + "/.morvane-write-probe-" + std::to_string(::getpid()) +
                                  "-" + std::to_string(attempt);
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            ::unlink(probe.c_str());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

namespace {

// <name>.XXXXXX as Qt names the temporary file of a replacement of name.
bool isReplacementLeftover(const std::string& file)
{
    const std::size_t dot = file.rfind('.');
    if (dot == std::string::npos || dot == 0 || file.size() - dot != 7)
        return false;
    // Qt draws the six from letters of both cases and digits; a user's own suffix ("backup") is
    // a word of one kind.
    bool lower = false, upper = false, digit = false;
    for (std::size_t k = dot + 1; k < file.size(); ++k) {
        const unsigned char c = static_cast<unsigned char>(file[k]);
        if (!std::isalnum(c))
            return false;
        lower = lower || std::islower(c);
        upper = upper || std::isupper(c);
        digit = digit || std::isdigit(c);
    }
    if (int(lower) + int(upper) + int(digit) < 2)
        return false;
    const std::string replaced = file.substr(0, dot);
    static const char* const ours[] = {"mvk", "fgp", "xml", "scl", "csv", "bin", "ref", "jpg"};
    const std::size_t inner = replaced.rfind('.');
    if (replaced == FilingTransaction::JOURNAL)
        return true;
    if (inner == std::string::npos)
        return false;
    const std::string ext = replaced.substr(inner + 1);
    for (const char* e : ours)
        if (ext == e)
            return true;
    return false;
}

} // namespace

void FilesManager::tidyLeftovers() const
{
    constexpr std::time_t Settled = 10 * 60;
    const std::time_t now = std::time(nullptr);
    for (const std::string& folder :
         {root + "/", capturesPath, roiPath, patternsPath, csvFolder}) {
        if (folder.empty() || folder == "/")
            continue;
        DirHandle dir(::opendir(folder.c_str()));
        if (!dir)
            continue;
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string name = entry->d_name;
            const bool probe = name.rfind(".morvane-write-probe-", 0) == 0;
            if (!probe && !isReplacementLeftover(name))
                continue;
            struct stat status;
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISREG(status.st_mode) || now - status.st_mtime < Settled)
                continue;
            Diagnostics::out() << "Se borra un resto de escritura interrumpida: " << folder << name
                               << std::endl;
            ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
        }
    }
}

std::string FilesManager::linkedFolder() const
{
    for (std::string folder :
         {repositoryPath, capturesPath, roiPath, patternsPath, resultsPath, csvFolder}) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        struct stat status;
        if (!folder.empty() && ::lstat(folder.c_str(), &status) == 0 && S_ISLNK(status.st_mode))
            return folder;
    }
    return {};
}

std::string FilesManager::readOnlyText() const
{
    const std::string linked = linkedFolder();
    if (!linked.empty())
        return "The folder " + linked +
               " of the project is a link to another folder, so the project is only read: "
               "saving, searching, filing or clearing in it would reach whatever the link points "
               "to. It can still be viewed, checked, evaluated and exported; replace the link by "
               "the folder itself to work in it.";
    return "The project " + root +
           " is read-only (a backup, a read-only share, or a folder this user may not write), "
           "so nothing can be saved, searched or filed in it; it can still be viewed, checked, "
           "evaluated and exported. Copy it to a folder you can write to, or ask for write "
           "access.";
}

bool FilesManager::BorrarArchivo(const std::string& path)
{
    if (!fileExists(path)) {
        Diagnostics::out() << "El fichero " << path << " NO existe, por lo que no se puede borrar"
                           << std::endl;
        return true;
    }
    if (::unlink(path.c_str()) != 0) {
        Diagnostics::out() << "Error FilesManager::BorrarArchivo: no se pudo eliminar " << path
                           << std::endl;
        return false;
    }
    return true;
}

bool FilesManager::CopiarArchivo(const std::string& source, const std::string& folder,
                                 bool failIfExists)
{
    return copyFileAs(source, folder + "/" + getFileName(source), failIfExists);
}

bool FilesManager::copyFileAs(const std::string& source, const std::string& target,
                              bool failIfExists)
{
    const std::string folder =
        getFolder(target).empty() ? std::string() : target.substr(0, target.rfind('/'));
    const std::string name = getFileName(target);
    // The copy reaches its name only once whole: a copy cut short by a full disk must not block
    // the name nor pass for the photograph.
    if (!CheckedWrite::copy(source, target, failIfExists)) {
        const int error = errno;
        // Each failure is named for what it is: only an existing target asks for another name.
        if (!fileExists(source))
            Diagnostics::out() << "Error en FilesManager::CopiarArchivo: no existe el fichero "
                               << source << std::endl;
        else if (failIfExists && fileExists(target))
            Diagnostics::out() << "Error en FilesManager::CopiarArchivo: Ya existe en " << folder
                               << " un fichero con nombre:" << name
                               << ".Cambie el nombre del individuo para proseguir." << std::endl;
        else
            Diagnostics::out() << "Error en FilesManager::CopiarArchivo: no se pudo copiar "
                               << source << " en " << target << ": " << std::strerror(error)
                               << std::endl;
        return false;
    }
    Diagnostics::out() << "Fichero " << name << " copiado" << std::endl;
    return true;
}

bool FilesManager::isPhotographName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    const QString ext = bytestring::fromBytes(name.substr(dot + 1)).toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ||
           ext == QLatin1String("png") || ext == QLatin1String("tif") ||
           ext == QLatin1String("tiff");
}

StringList FilesManager::GetPhotographs(const std::string& folder, StringList* leftOut)
{
    StringList photographs;
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += "/";
    const QDir dir(bytestring::fromBytes(base));
    for (const QString& entry : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        const std::string name = bytestring::toBytes(entry);
        if (isPhotographName(name)) {
            photographs.append(base + name);
            continue;
        }
        const QString ext = QFileInfo(entry).suffix().toLower();
        if (leftOut && ext != QLatin1String("fgp") && ext != QLatin1String("xml"))
            leftOut->append(name);
    }
    return photographs;
}

bool FilesManager::copyPhotograph(const std::string& source, const std::string& target)
{
    const QString from = bytestring::fromBytes(source);
    if (QImageReader(from).format() == "jpeg")
        return copyFileAs(source, target, false);

    PhotoReader::Status status = PhotoReader::Status::Ok;
    QImage image = PhotoReader::read(from, &status);
    // A JPEG has no transparency: what the original leaves see-through comes out on white.
    if (image.hasAlphaChannel()) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter(&opaque).drawImage(0, 0, image);
        image = opaque;
    }
    QByteArray jpeg;
    QBuffer encoded(&jpeg);
    const bool ok = !image.isNull() && encoded.open(QIODevice::WriteOnly) &&
                    image.save(&encoded, "JPEG", 95);
    // Without its date and position the copy is still a copy; the carrier says why.
    if (ok)
        ExifCarrier::carry(source, jpeg);
    if (!ok || !CheckedWrite::replace(target, jpeg)) {
        Diagnostics::out() << "Error en FilesManager::copyPhotograph: no se pudo escribir "
                           << source << " como JPEG en " << target << std::endl;
        return false;
    }
    Diagnostics::out() << "Fichero " << getFileName(target) << " copiado" << std::endl;
    return true;
}

void FilesManager::deleteAllFiles(const std::string& folder)
{
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return;
    // Regular files only: a link goes as a link would (its target untouched) but is left, like
    // anything else the program did not put there.
    while (const dirent* entry = ::readdir(dir.get()))
        if (kindOf(::dirfd(dir.get()), entry) == EntryKind::File)
            ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
}

int FilesManager::listFilesByExt(StringList& list, const std::string& folder,
                                 const std::string& ext, bool recursive)
{
    DirHandle dir(::opendir(folder.c_str()));
    if (!dir)
        return 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry)
            return errno;
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const EntryKind kind = kindOf(::dirfd(dir.get()), entry);
        if (kind == EntryKind::Folder) {
            if (recursive) {
                const int result = listFilesByExt(list, folder + "/" + name, ext, recursive);
                if (result != 0)
                    return result;
            }
            continue;
        }
        if (kind != EntryKind::File)
            continue;
        const std::size_t dot = name.rfind('.');
        const std::string entryExt = dot == std::string::npos ? name : name.substr(dot + 1);
        if (entryExt == ext)
            list.append(folder + "/" + name);
    }
}

bool FilesManager::deleteFilesByExt(const std::string& folder, const std::string& ext,
                                    bool recursive)
{
    std::string start = folder;
    if (!start.empty() && start.back() == '/')
        start.pop_back();
    StringList files;
    listFilesByExt(files, start, ext, recursive);
    std::string path;
    while (files.cnt > 0 && files.extract_first(path))
        BorrarArchivo(path);
    return true;
}

void FilesManager::dropListsOfCapturesGone(const StringList& waiting) const
{
    if (root.empty())
        return;
    std::set<std::string> captures;
    for (const StringNode* node = waiting.first; node != nullptr; node = node->next)
        captures.insert(getBaseName(node->item));
    std::string start = resultsPath;
    if (!start.empty() && start.back() == '/')
        start.pop_back();
    StringList lists;
    listFilesByExt(lists, start, "scl", true);
    StringList gone;
    for (const StringNode* node = lists.first; node != nullptr; node = node->next)
        if (captures.count(getBaseName(node->item)) == 0)
            gone.append(node->item);
    if (gone.cnt == 0 || !ProjectPresence::others(root).empty())
        return;
    const ProjectLock lock(root, 2000);
    if (!lock.held())
        return;
    std::string path;
    while (gone.cnt > 0 && gone.extract_first(path))
        BorrarArchivo(path);
}

StringList FilesManager::GetFiles(const std::string& folder, const std::string& ext, bool withPath)
{
    return GetFiles(folder, std::string(), ext, withPath);
}

StringList FilesManager::GetFiles(const std::string& folder, const std::string& prefix,
                                  const std::string& ext, bool withPath)
{
    StringList files;
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += "/";
    const std::string pattern = prefix + "*." + ext;

    // Name filters ignore case, as the wildcard matching users' photo folders were made for.
    const QDir dir(bytestring::fromBytes(base));
    // Links are left out, as every listing of a project leaves them, and so are FIFOs and
    // devices, which would block whoever opens them; matching folders are listed as ever.
    const QStringList names = dir.entryList(
        QStringList{bytestring::fromBytes(pattern)},
        QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot,
        QDir::Unsorted);
    if (names.isEmpty()) {
        Diagnostics::out() << "Directorio " << base << pattern
                           << " VACIO.Imposible cargar arhivos. Funcion V3a::GetFiles" << std::endl;
        return files;
    }
    for (const QString& name : names) {
        const std::string bytes = bytestring::toBytes(name);
        files.append(withPath ? base + bytes : bytes);
    }
    return files;
}

namespace {

// A capture discarded takes its sighting details along: a later capture of its name would
// otherwise be filed with them. Most captures have none, which is not worth a line.
void dropSighting(const std::string& capturesPath, const std::string& name)
{
    std::error_code ignored;
    std::filesystem::remove(SightingFile::pathFor(capturesPath, name), ignored);
}

} // namespace

bool FilesManager::clearCaptureV3a(const std::string& name, StringList& captures)
{
    if (method == "v3a") {
        const std::string features = captureFeatures(name);
        if (!BorrarArchivo(features)) {
            Diagnostics::out() << "Can't delete " << features << std::endl;
            return false;
        }
    }
    const std::string sample = captureSample(name);
    const bool ok = BorrarArchivo(sample) && BorrarArchivo(capturePhoto(name)) &&
                    BorrarArchivo(resultsList(name));
    if (!ok) {
        Diagnostics::out() << "Archicos temporales de " << name << " NO borrados!" << std::endl;
        return false;
    }
    captures.remove_name(sample);
    dropSighting(capturesPath, name);
    Diagnostics::out() << "Archicos temporales de " << name << " BORRADOS!" << std::endl;
    return true;
}

bool FilesManager::clearCaptureITM(const std::string& name, StringList& captures, int count)
{
    for (int i = 0; i < count; ++i)
        BorrarArchivo(captureCell(name, i));
    BorrarArchivo(captureRegion(name));
    BorrarArchivo(captureRecord(name));
    BorrarArchivo(captureReferences(name));
    const std::string image = capturePhoto(name);
    if (!BorrarArchivo(image)) {
        Diagnostics::out() << "Archivos temporales de " << name << " NO borrados!" << std::endl;
        return false;
    }
    captures.remove_name(image);
    dropSighting(capturesPath, name);
    Diagnostics::out() << "Archivos temporales de " << name << " BORRADOS!" << std::endl;
    return true;
}

void FilesManager::listDifference(const StringList& a, StringList& b)
{
    StringList missing;
    a.difference(b, missing);
    b += missing;
}

std::string FilesManager::capturePhoto(const std::string& sample) const
{
    return capturesPath + sample + ".jpg";
}

std::string FilesManager::captureSample(const std::string& sample) const
{
    return capturesPath + sample + ".fgp";
}

std::string FilesManager::captureFeatures(const std::string& sample) const
{
    return capturesPath + sample + ".xml";
}

std::string FilesManager::captureRegion(const std::string& sample) const
{
    return roiPath + sample + ".jpg";
}

std::string FilesManager::captureRecord(const std::string& sample) const
{
    return roiPath + sample + ".bin";
}

std::string FilesManager::captureReferences(const std::string& sample) const
{
    return roiPath + sample + ".ref";
}

std::string FilesManager::captureCell(const std::string& sample, int k) const
{
    return patternsPath + sample + std::to_string(k) + ".jpg";
}

std::string FilesManager::resultsList(const std::string& sample) const
{
    return datedLogsPath + sample + ".scl";
}

std::string FilesManager::individualFolderOf(const std::string& path) const
{
    const std::string folder = getFolder(path);
    if (folder.size() <= repositoryPath.size() + 1 ||
        folder.compare(0, repositoryPath.size(), repositoryPath) != 0)
        return {};
    const std::string individual =
        folder.substr(repositoryPath.size(), folder.size() - repositoryPath.size() - 1);
    // One folder deep, and a name that cannot lead anywhere else.
    if (!NameRule::isSafeFileName(individual))
        return {};
    // Nor may a link: on disk too, the folder is one directly inside the repository.
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error)
        return {};
    const std::filesystem::path realRepository = std::filesystem::canonical(repositoryPath, error);
    if (error || real.parent_path() != realRepository)
        return {};
    return folder;
}

bool FilesManager::isRepositorySample(const std::string& path) const
{
    return NameRule::isSafeFileName(getFileName(path)) && !individualFolderOf(path).empty();
}

bool FilesManager::moveFile(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // File systems without the no-replace flag: a hard link also refuses an existing target.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0)
                return true;
            ::unlink(to.c_str());
            return false;
        }
        error = errno;
    }
    if (error != EXDEV)
        return false;
    if (!CheckedWrite::createCopy(from, to))
        return false;
    if (::unlink(from.c_str()) != 0) {
        ::unlink(to.c_str());
        return false;
    }
    return true;
}

std::string FilesManager::cutFiveName(const std::string& path)
{
    const std::string name = getFileName(path);
    return name.substr(0, name.size() >= 5 ? name.size() - 5 : 0);
}

std::string FilesManager::cutFiveJpg(const std::string& path)
{
    return path.substr(0, path.size() >= 5 ? path.size() - 5 : 0) + ".jpg";
}

std::string FilesManager::nameOfPath(const std::string& path)
{
    return getFileName(path);
}
