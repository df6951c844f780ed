#include "storage/FilesManager.h"

FilesManager::FilesManager() = default;
FilesManager::~FilesManager() = default;
void FilesManager::setMethod(const std::string&) {}
void FilesManager::setProjectRoot(const std::string&) {}
bool FilesManager::createFolder(const std::string&, const std::string&)
{
    return false;
}
void FilesManager::createProjectFolders() {}
void FilesManager::createProjectFile(const std::string&, const std::string&) {}
std::string FilesManager::getMethod(const std::string&)
{
    return {};
}
std::string FilesManager::getDefaultName() const
{
    return {};
}
void FilesManager::updateDefaultName() {}
void FilesManager::openDatedFolder() {}
std::string FilesManager::getDate()
{
    return {};
}
std::string FilesManager::getFileName(const std::string&)
{
    return {};
}
std::string FilesManager::getBaseName(const std::string&)
{
    return {};
}
std::string FilesManager::getFolder(const std::string&)
{
    return {};
}
std::string FilesManager::ChangeExt(const std::string&, const std::string&)
{
    return {};
}
bool FilesManager::fileExists(const std::string&)
{
    return false;
}
bool FilesManager::BorrarArchivo(const std::string&)
{
    return false;
}
bool FilesManager::CopiarArchivo(const std::string&, const std::string&, bool)
{
    return false;
}
void FilesManager::deleteAllFiles(const std::string&) {}
int FilesManager::listFilesByExt(StringList&, const std::string&, const std::string&, bool)
{
    return 0;
}
bool FilesManager::deleteFilesByExt(const std::string&, const std::string&, bool)
{
    return false;
}
StringList FilesManager::GetFiles(const std::string&, const std::string&, bool)
{
    return {};
}
StringList FilesManager::GetFiles(const std::string&, const std::string&, const std::string&, bool)
{
    return {};
}
bool FilesManager::clearCaptureV3a(const std::string&, StringList&)
{
    return false;
}
bool FilesManager::clearCaptureITM(const std::string&, StringList&, int)
{
    return false;
}
void FilesManager::listDifference(const StringList&, StringList&) {}
bool FilesManager::moveFile(const std::string&, const std::string&)
{
    return false;
}
std::string FilesManager::cutFiveName(const std::string&)
{
    return {};
}
std::string FilesManager::cutFiveJpg(const std::string&)
{
    return {};
}
std::string FilesManager::nameOfPath(const std::string&)
{
    return {};
}
