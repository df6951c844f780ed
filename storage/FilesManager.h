#pragma once

#include <string>

#include "common/StringList.h"

// Starts every default individual name and is stored in every project file.
inline const std::string defaultNamePrefix = "Individual";

// Where everything of a project lives: folder layout, project file, default names, dated results
// folders, path utilities and the file operations the engines share.
class FilesManager
{
public:
    FilesManager();
    virtual ~FilesManager();
    FilesManager(const FilesManager&) = default;
    FilesManager& operator=(const FilesManager&) = default;

    // Project layout and project file.
    void setMethod(const std::string& method);
    void setProjectRoot(const std::string& root);
    static bool createFolder(const std::string& parent, const std::string& name);
    void createProjectFolders();
    void createProjectFile(const std::string& path, const std::string& tag);
    static std::string getMethod(const std::string& projectFilePath);
    std::string getDefaultName() const;
    void updateDefaultName();
    // The name New proposes: the stored counter's name, or the first one after it that no
    // folder of the repository has taken (a filing cut short before the counter was advanced,
    // another program's filing); empty when the project file cannot be read.
    std::string freeDefaultName() const;
    // The proposed name (of freeDefaultName) is being filed as a new individual: the counter
    // moves past it. False when the project file could not be written.
    bool takeDefaultName(const std::string& name);
    void openDatedFolder();
    // The search folder of an earlier search (results/<date>/), to file what it found.
    void reopenDatedFolder(const std::string& folder);
    static std::string getDate();

    // Path utilities ("/" is the only separator).
    static std::string getFileName(const std::string& path);
    static std::string getBaseName(const std::string& path);
    static std::string getFolder(const std::string& path);
    // Replaces what follows the file name's last dot (the last three characters when there is
    // none), so that "a.jpeg" and "a.jpg" both give "a.fgp".
    static std::string ChangeExt(const std::string& path, const std::string& ext);
    static bool fileExists(const std::string& path);
    // A regular file, or a link to one: what may be opened as a photograph, sample or record.
    // Anything else (a FIFO would block the reader for good) is refused.
    static bool isRegularFile(const std::string& path);
    // Whether a file can be made in folder: tried, since neither the permission bits nor
    // access() tell a read-only share or backup from a writable one for every user.
    static bool canWriteIn(const std::string& folder);
    // Removes what a crash left of writes that never completed: the temporary files of a
    // replacement (<file>.XXXXXX, where the file system has no unnamed temporary files) and the
    // write probes, in the project folder, the captures folders and the logs. Only files older
    // than a few minutes go, as another program may be writing the newer ones right now.
    void tidyLeftovers() const;
    // The first of the project's own folders (repository, captures, results, logs) that is a
    // link, or empty: a project whose folders lead elsewhere is only read, since clearing or
    // filing in it would reach whatever they point to.
    std::string linkedFolder() const;
    // The sentence a refused write of a read-only project says.
    std::string readOnlyText() const;

    // File operations. Extensions are passed without the dot.
    static bool BorrarArchivo(const std::string& path);
    static bool CopiarArchivo(const std::string& source, const std::string& folder,
                              bool failIfExists);
    // Copies source to the file target; the diagnostic line says whether the source was missing,
    // the target was there already or the copy itself failed.
    static bool copyFileAs(const std::string& source, const std::string& target, bool failIfExists);
    static void deleteAllFiles(const std::string& folder);
    static int listFilesByExt(StringList& list, const std::string& folder, const std::string& ext,
                              bool recursive);
    static bool deleteFilesByExt(const std::string& folder, const std::string& ext, bool recursive);
    // Drops the results lists under the results folder whose capture (the list's base name) no
    // longer waits: its capture was filed or discarded by a program whose filing took only its
    // own search's list. The lists of captures still waiting stay, whoever searched them. Done
    // only while no other program has the project open (the template method's self-search of
    // another program keeps lists of repository samples for a while) and under the project's
    // lock, so that no filing is half-way meanwhile.
    void dropListsOfCapturesGone(const StringList& waiting) const;
    static StringList GetFiles(const std::string& folder, const std::string& ext, bool withPath);
    static StringList GetFiles(const std::string& folder, const std::string& prefix,
                               const std::string& ext, bool withPath);
    // Photographs are JPEG (.jpg, .jpeg), PNG or TIFF (.tif, .tiff) files, in any letter case.
    static bool isPhotographName(const std::string& name);
    // The photographs of a folder (with paths, unsorted); leftOut, when given, receives the
    // names of its other files, except the samples and features files the program keeps
    // beside photographs, so that the user can be told what a batch did not take.
    static StringList GetPhotographs(const std::string& folder, StringList* leftOut = nullptr);
    // The project's copy of a photograph, always a JPEG whatever the original: a JPEG is copied
    // byte for byte (its EXIF date and orientation with it), a PNG or TIFF is written upright as
    // a JPEG of quality 95, its transparent parts on white, with its EXIF dates and GPS position
    // (ExifCarrier). An existing target is replaced.
    static bool copyPhotograph(const std::string& source, const std::string& target);
    bool clearCaptureV3a(const std::string& name, StringList& captures);
    bool clearCaptureITM(const std::string& name, StringList& captures, int count);
    static void listDifference(const StringList& a, StringList& b);
    // Where a capture waiting in the captures area keeps each of its files, by sample name: its
    // photograph, sample file and features file, the template method's region image, pattern
    // record, references (the region image's name with ".ref") and cell k, and its results list
    // of the current search.
    std::string capturePhoto(const std::string& sample) const;
    std::string captureSample(const std::string& sample) const;
    std::string captureFeatures(const std::string& sample) const;
    std::string captureRegion(const std::string& sample) const;
    std::string captureRecord(const std::string& sample) const;
    std::string captureReferences(const std::string& sample) const;
    std::string captureCell(const std::string& sample, int k) const;
    std::string resultsList(const std::string& sample) const;
    // The individual's folder (ending with "/") that holds the repository sample at path: an
    // existing folder directly under the repository with a safe name, also once links are
    // followed; empty for any other path.
    std::string individualFolderOf(const std::string& path) const;
    // The sample a template region image (<sample><patternSuffix>.jpg) belongs to: its base name
    // without the suffix.
    std::string sampleOfRegion(const std::string& path) const;
    // The photograph such a region image was cut from: the capture's photograph for a region of
    // the captures area, <sample>.jpg beside it in the repository.
    std::string photoOfRegion(const std::string& path) const;
    // A file with a safe name directly inside such a folder: what a results list may name.
    bool isRepositorySample(const std::string& path) const;
    // Moves a file without ever overwriting an existing target; false leaves the source in place.
    static bool moveFile(const std::string& from, const std::string& to);

    // Name utilities of the template method.
    static std::string cutFiveName(const std::string& path);
    static std::string cutFiveJpg(const std::string& path);
    static std::string nameOfPath(const std::string& path);

    std::string logsName;
    std::string method;
    std::string csvFolder;
    std::string resultsCsv;
    std::string renameCsv;
    std::string chainsCsv;
    std::string datesCsv;
    std::string datesAndChainsCsv;
    std::string projectFile;
    std::string root;
    std::string repositoryPath;
    std::string capturesPath;
    std::string roiPath;
    std::string patternsPath;
    std::string resultsPath;
    std::string datedPath;
    std::string datedLogsPath;
    std::string repositoryName;
    std::string capturesName;
    std::string resultsName;
    std::string roiName;
    std::string patternsName;
    std::string resultsExt;
    std::string patternSuffix;
};
