#pragma once
// The small spot-pattern project that the filing-journal target recovers, and in which make_seeds
// files a capture to write that target's seeds: both make it here, so that a seed's journal names
// the files the target's project holds. The project is made at a relative root, in the working
// folder: a journal holds its paths as the filing was given them, and only relative ones are the
// same in both programs.

#include <filesystem>
#include <fstream>
#include <string>

#include "storage/FilesManager.h"
#include "storage/SearchResultsLog.h"

namespace filingfixture {

// The project's folder, and a folder beside it that holds the same names.
inline const std::string Root = "p";
inline const std::string Beside = "q";
// The capture waiting in the captures folder, the individual it is filed into, and the search
// folder of the search that found it.
inline const std::string Capture = "IMG_0001";
inline const std::string Individual = "Ind1";
inline const std::string Search = "01-02-2020-10-00-00";

// The project at root as the engine sets it up, with the search folder reopened.
inline FilesManager filesOf(const std::string& root)
{
    FilesManager files;
    files.setMethod("v3a");
    files.setProjectRoot(root);
    files.reopenDatedFolder(files.resultsPath + Search);
    return files;
}

// Every file holds its own path, so that no two files of the tree are alike.
inline void put(const std::string& path)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << path << '\n';
}

// The project's folders and project file, a capture (sample, photograph, features file and
// results list) waiting in the captures folder, an individual with one sample, the search's
// Results.csv and the project's Rename.csv.
inline void make(const std::string& root)
{
    FilesManager files = filesOf(root);
    std::filesystem::create_directories(root);
    files.createProjectFolders();
    std::filesystem::create_directories(files.datedLogsPath);
    files.createProjectFile(root + "/" + root + ".mvk", "V3A");
    for (const char* ext : {".fgp", ".jpg", ".xml"})
        put(files.capturesPath + Capture + ext);
    put(files.resultsList(Capture));
    const std::string individual = files.repositoryPath + Individual + "/";
    for (const char* ext : {".fgp", ".jpg"})
        put(individual + Individual + "_1" + ext);
    SearchResultsLog::create(files.resultsCsv);
    SearchResultsLog::append(files.resultsCsv, {"IMG_0000", Individual, Individual, true});
}

} // namespace filingfixture
