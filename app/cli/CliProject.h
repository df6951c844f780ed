#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "project/ProjectEngine.h"

struct CliContext;

// The project at root, what opening it put right told on err; null, with the reason on err,
// when root holds no project.
std::unique_ptr<ProjectEngine> openProject(CliContext& c, const QString& root);
// A project that the command is about to write into: a read-only one is refused, saying so.
std::unique_ptr<ProjectEngine> openProjectToWrite(CliContext& c, const QString& root);

// The search folders under results/, each a folder whose logs/ the searches write into.
std::vector<std::filesystem::path> searchFolders(const FilesManager& files);

// Repository samples that could not be read, by their place in the repository.
std::vector<std::string> unreadableLabels(const FilesManager& files,
                                          const std::vector<std::string>& paths);
