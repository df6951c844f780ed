#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDateTime>

#include "common/SearchProgress.h"
#include "common/StringList.h"
#include "spot/FingerPrint.h"
#include "storage/FilesManager.h"
#include "storage/SearchFilter.h"

class Compare;
class FilingTransaction;
class Multichar;

// The spot-pattern engine: the open project, the capture being annotated or reviewed, the search
// of the repository, the candidates of a results list, and the filing of the capture into the
// repository with its capture-history rows.
class V3a
{
public:
    // Results of Save and CheckSampleName besides 1 (saved / name free), 0 (fewer than 12
    // spots), -1 (a reference missing), -2 (name already in the captures folder) and -3 (name
    // longer than 40 characters).
    static constexpr int NAME_REFUSED = -4; // the name would not be a plain file name
    static constexpr int WRITE_FAILED = -5; // the captures folder could not be written
    // Also of InsertPoint: the sample already holds FingerPrint::MaxSpots spots.
    static constexpr int TOO_MANY_SPOTS = -8;
    // Results of Match and NewIndividual besides 1 (filed), 0 (name already used), -1 (the
    // capture has no name) and NAME_REFUSED.
    static constexpr int NO_CANDIDATE = -6; // no candidate of the repository is selected
    static constexpr int MOVE_FAILED = -7;  // the capture's files could not be moved

    static constexpr int BEST_SIZE = 150;
    static constexpr int MAX_RESULTS = 100;

    V3a();
    virtual ~V3a();
    V3a(const V3a&) = delete;
    V3a& operator=(const V3a&) = delete;

    // Project and annotation.
    // The results lists of captures still waiting always stay: another program (morvane-cli
    // search) may have written them, and files from them. keepResultsLists false also drops the
    // lists of captures gone, when nobody else has the project open (the window's opening).
    void Init(const std::string& parent, const std::string& project, bool keepResultsLists = false);
    void UpdateDataBase();
    void Reset();
    bool OpenImage(const std::string& image);
    int InsertPoint(double x, double y);
    bool DeletePoint(int x, int y);
    bool DeleteNormalPoint(int index);
    // Puts back the references and spots of an earlier state of the current sample, in their
    // order, as undoing an edit needs; the sample's name and scores stay. False, with nothing
    // changed, when there is no sample or the points could not be stored.
    bool RestorePoints(const FingerPrint& points);

    // Saving.
    int Save(const std::string& name, bool replace);
    int CheckSampleName(const std::string& name);
    int SaveCapture();

    // Files named after the photograph beside it that this program did not write (a camera's or
    // an observer's sidecar), by path; empty where there is none or it is the program's own. A
    // save never writes over them: the sample and its features are kept in the captures folder
    // only.
    struct ForeignFiles
    {
        std::string sample;   // <photograph>.fgp that is not a sample file
        std::string features; // <photograph>.xml that is not a features file
    };
    // What the last save found beside its photograph.
    ForeignFiles ForeignBesidePhotograph() const { return foreignBeside; }
    // The sentences that tell the user which of them were left alone; empty when none.
    static std::string ForeignFilesNote(const ForeignFiles& foreign);

    // The annotation saved beside the photograph that the last OpenImage loaded, and when it was
    // saved (its file's modification time); none when the capture started empty.
    struct LoadedAnnotation
    {
        std::string path;
        QDateTime saved;
    };
    std::optional<LoadedAnnotation> LoadedBesidePhotograph() const { return loadedBeside; }

    // Captures folder.
    StringList GetCapturesFiles() const;
    void RefreshCaptures();
    void DiscardCapture();
    void ClearCapturesFolder();
    bool IsCapturesEmpty() const;
    bool IsRepositoryEmpty() const;
    void OpenDatedFolder();
    std::string getNewDefaultName() const;
    std::string getProjectRoot() const;
    std::string getCapturesPath() const;
    void OpenBatch(const std::string& folder);
    void setMultichar(bool on);
    // The folder that holds the projects folder, where the knowledge-base tools are looked for.
    std::string getKnowledgeBaseFolder() const;

    // Search and review. False when the search was stopped (no results list written) or when
    // its results list could not be written (LastFailure says so).
    bool Search2(const std::string& capturePath, bool refine);
    // How far the running search has got; its stop, requested from any thread, ends the search
    // at its next chunk of samples.
    SearchProgress progress;
    // Cores the searches use at most; 0 (the default) uses every core.
    void setThreadCount(int count) { threads = count; }
    int threadCount() const { return threads; }
    // A batch search loads the repository once and searches every capture against it; each
    // results list is the same, byte for byte, as Search2 alone writes.
    void BeginBatchSearch();
    void EndBatchSearch();
    // The repository samples the last search could not read, single or batch (every capture of
    // it), in the order it met them: they were compared with nothing, so their individuals may be
    // missing from the candidates.
    std::vector<std::string> UnreadableSamples() const { return unreadable; }
    void RefreshResultsLists();
    // False when the list cannot be opened: the previous capture and candidates stay.
    bool ReadResults(const std::string& path);
    void PrepareResults(const std::string& path);
    void nextCandidate();
    void SetCandidate(int index);
    void setCandidateImage();

    // Filing and capture histories.
    int Match(const std::string& name, bool replace);
    int NewIndividual(const std::string& name, bool firstInsert);
    bool AppendResult(bool match, const std::string& individual, const std::string& sample);
    bool LoadFirstCapture();
    void WriteChains();
    void WriteDates();
    void WriteDatesAndChains();

    // Knowledge base: rebuilds the store from every sample of the repository, repairing their
    // features files; 1 when every sample is in the store, 0 when some could not be added.
    int updateDDBB();

    // Why the last operation that returned NAME_REFUSED, WRITE_FAILED, NO_CANDIDATE or
    // MOVE_FAILED failed, in words for the user.
    const std::string& LastFailure() const { return lastFailure; }
    // What opening the project did about a filing that a crash had cut short, once; empty when
    // there was none.
    std::string TakeRecoveryNote() { return std::exchange(recoveryNote, std::string()); }
    // The project could not be written when it was opened: it is only read.
    bool ReadOnly() const { return readOnly; }

    std::string sampleFolder;
    std::unique_ptr<FingerPrint> fp;
    std::string imagePath;
    bool saved;
    std::string candidateImage;
    std::vector<FingerPrint> candidates;
    std::int32_t currentCandidate;
    std::int32_t ncandidates;
    StringList candidateNames;
    StringList batchImages;
    // Files of the batch's folder that are not photographs the program takes (by name).
    StringList batchLeftOut;
    StringList resultsLists;
    std::unique_ptr<Compare> compare;
    int threads = 0;
    FilesManager files;
    StringList repositorySamples;
    StringList captures;
    bool multicharActivated;
    // Which repository samples each search compares its capture with (the capture's side, and
    // what the user's filter asks); set for the searches to come.
    SearchFilter searchFilter;
    // The knowledge base of the last step that used it (filter, filing, rebuild), or none.
    std::unique_ptr<Multichar> multichar;
    // Searches since the count was last cleared whose feature filter could not be applied (the
    // knowledge base gave no answer) and which were therefore run over the whole repository.
    int featureFilterFailures;

    // The name of the last captures-folder name conflict, for a later replace; one value for the
    // whole process.
    static std::string pendingName;

private:
    // Runs a filing of the capture: only files of the captures folder are moved. False, with
    // lastFailure set, when nothing was filed.
    bool fileCapture(FilingTransaction& filing, bool replace,
                     const std::function<bool()>& appendRows);
    bool loadCaptureForFiling(const std::string& sample);
    // The individual's folder of the shown candidate (ending with "/"), or empty when no
    // candidate of the repository is selected.
    std::string candidateFolder() const;
    // The knowledge base's part in a search: samples = the repository samples whose features
    // suit the capture's. False when the store gave no answer; the search then goes over the
    // whole repository.
    bool filterRepositoryByFeatures(const std::string& capturePath, StringList& samples);
    // The knowledge base's part in filing: the filed sample (its features file already in the
    // individual's folder) is added to the store when its features fit the schema. match picks
    // the diagnostic line of a recapture rather than that of a new individual.
    void handOverFeatures(const std::string& featuresPath, const std::string& individual,
                          bool match);
    // A fresh knowledge base for this project, replacing the previous one.
    Multichar& newMultichar();
    // Records why for the user and returns code.
    int fail(int code, const std::string& why);
    // The files beside the photograph that a save would write over and are not the program's.
    ForeignFiles findForeignBeside() const;

    bool batchLoaded;
    bool batchLoadedAny;
    // How many samples the batch's loaded list holds: a capture whose own list is as long (it
    // is never longer) is searched against it.
    int batchListSize = 0;
    // Between BeginBatchSearch and EndBatchSearch, whether or not the repository is loaded once.
    bool inBatchSearch = false;
    std::vector<std::string> unreadable;
    ForeignFiles foreignBeside;
    std::optional<LoadedAnnotation> loadedBeside;
    std::string lastFailure;
    std::string recoveryNote;
    bool readOnly = false;
};
