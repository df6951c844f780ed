#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QFuture>

#include <opencv2/core/mat.hpp>

#include "common/SearchProgress.h"
#include "common/StringList.h"
#include "storage/FilesManager.h"
#include "storage/SearchFilter.h"
#include "template/CvPoint.h"
#include "template/PatternRecord.h"

class FilingTransaction;
class Lista;
class Matching;

// The template-method engine: the capture under annotation and its two references, the
// extraction of its normalised region and pattern cells, the search of the repository, the review
// of the ranked candidates and the filing of the sample into the repository.
class ITM
{
public:
    static constexpr std::int32_t ROI_WIDTH = PatternRecord::REGION_SIDE;
    static constexpr float ABOVE_FRACTION = 0.85f;
    static constexpr float BELOW_FRACTION = 0.10f;
    static constexpr int GRID_COLUMNS = 3;
    static constexpr int GRID_ROWS = 2;
    static constexpr float BAND_LEFT = 0.20f;
    static constexpr double BAND_BOTTOM_EXTRA = 0.05;
    static constexpr float BAND_HEIGHT = 0.5f;
    static constexpr double PICK_RADIUS = 15.0;
    static constexpr int CELL_COUNT = GRID_COLUMNS * GRID_ROWS;

    // Results of Save and CheckSampleName besides 1 (saved / name free), 0 (a reference is
    // missing) and -2 (name already in the captures folder).
    static constexpr int NAME_CONFLICT = -2;
    static constexpr int NAME_REFUSED = -3;
    static constexpr int EXTRACTION_FAILED = -4;
    // Results of InsertMatch and InsertNew besides 1 (filed) and 0 (name already used).
    static constexpr int NO_CANDIDATE = -1;
    static constexpr int MOVE_FAILED = -4;
    // Longest sample name whose cell file names (name, one digit, ".jpg") fit a record's name
    // field.
    static constexpr std::size_t MAX_SAMPLE_NAME = PatternRecord::NAME_FIELD - 1 - 5;

    ITM();
    virtual ~ITM();
    ITM(const ITM&) = delete;
    ITM& operator=(const ITM&) = delete;

    // Project, capture and references.
    // keepResultsLists as V3a::Init.
    void Init(const std::string& parent, const std::string& project, bool keepResultsLists = false);
    bool OpenImage(const std::string& path);
    void Reset();
    int InsertPoint(int x, int y);
    bool DeletePoint(int x, int y);
    int NearestReference(int x, int y) const;
    // Puts back both references as an earlier state had them ((-1, -1) for one not set), as
    // undoing an edit needs.
    void SetReferences(const CvPoint& left, const CvPoint& right);
    double ReferenceAngle() const;
    static double ReferenceAngle(const CvPoint& left, const CvPoint& right);
    // The corners of the region that saving cuts, in the photograph's own pixels (top left, top
    // right, bottom right, bottom left): the frame the references fix on the upright photograph,
    // turned back by the rotation that makes it upright. False when the references coincide.
    // The region may reach beyond the photograph; saving keeps its size and fills what lies
    // outside with black.
    static bool RegionCorners(const CvPoint& left, const CvPoint& right,
                              std::array<cv::Point2f, 4>& corners);
    // Whether those corners run past the edge of a photograph of that size.
    static bool RegionPastEdge(const std::array<cv::Point2f, 4>& corners, cv::Size photograph);
    void Rotate(double angle);
    void Scale(float factor);

    // Extraction and saving.
    bool ExtractROI(const std::string& name);
    bool ExtractPatterns(const std::string& name);
    int SaveCapture(const std::string& name);
    int Save(const std::string& name, bool replace);
    int CheckSampleName(const std::string& name);

    // Lists.
    StringList GetCapturesFiles() const;
    void RefreshRoiList();
    void RefreshRepositoryPatterns();
    bool IsRepositoryEmpty() const;
    bool IsCapturesEmpty() const;
    void OpenDatedFolder();

    // Search and review. 1 when every capture was searched, 0 when the search failed
    // (LastFailure), SEARCH_STOPPED when it was asked to stop: resultsFiles then holds the
    // lists of the captures finished before, and the capture under way has none.
    static constexpr int SEARCH_STOPPED = 2;
    int Search(bool batch);
    // The same over the named captures only, in the order given, into one search folder.
    int SearchCaptures(const std::vector<std::string>& captures);
    // How far the running search has got; its stop may be requested from any thread.
    SearchProgress progress;
    // The repository's region images the last search could not read, in repository order: no
    // cell was matched against them, so their individuals may be missing from the candidates.
    std::vector<std::string> UnreadableSamples() const { return unreadable; }
    // Cores the searches use at most; 0 (the default) leaves the choice to the matching.
    void setThreadCount(int count) { threads = count; }
    int threadCount() const { return threads; }
    // Whether the searches prepare the pattern cells (the default) or match each one by
    // cv::matchTemplate, as before; both give the same files (Matching::setPreparedCells).
    void setPreparedCells(bool prepared) { preparedCells = prepared; }
    void LoadBatch(const std::string& folder);
    bool ChargeCandidates(const std::string& path);
    void SetCandidate(int index);
    void NextCandidate();
    void PreviousCandidate();
    void DiscardSample();
    void ClearCapturesFolder();
    std::string GetDefaultName() const;

    // Filing and capture histories.
    int InsertMatch(const std::string& name, bool replace);
    int InsertNew(const std::string& name, bool repositoryWasEmpty);
    void DeleteCells(const std::string& name);
    bool LoadFirstCapture();
    // The sample saved last, or the first waiting one when it is gone.
    bool LoadSavedCapture();
    bool AppendResult(bool match, const std::string& individual, const std::string& sample);
    bool AppendRename(const std::string& oldName, const std::string& newName);
    void WriteChains();
    void WriteDates();
    void WriteDatesAndChains();

    // Why the last operation that returned a failure code failed, in words for the user.
    const std::string& LastFailure() const { return lastFailure; }
    // What opening the project did about a filing that a crash had cut short, once; empty when
    // there was none.
    std::string TakeRecoveryNote() { return std::exchange(recoveryNote, std::string()); }
    // The project could not be written when it was opened: it is only read.
    bool ReadOnly() const { return readOnly; }

    // The common name rule, with this method's length limit and its region-image suffix.
    static bool IsUsableSampleName(const std::string& name, std::string& why);

    CvPoint ref1;
    CvPoint ref2;
    bool ref1Set;
    bool ref2Set;
    std::string imagePath;
    std::string sampleName;
    std::int32_t currentCandidate;
    std::unique_ptr<Lista> results;
    std::int32_t nCandidates;
    StringList batchImages;
    // Files of the batch's folder that are not photographs the program takes (by name).
    StringList batchLeftOut;
    StringList resultsFiles;
    PatternRecord record;
    // The open photograph, once decoded: OpenImage decodes it on a worker thread, and whatever
    // needs its pixels goes through photograph(), which waits for it.
    cv::Mat image;
    const cv::Mat& photograph();
    FilesManager files;
    StringList roiImages;
    StringList repositoryPatterns;
    std::unique_ptr<Matching> matching;
    int threads = 0;
    bool preparedCells = true;
    // Which repository samples each search compares a capture with (the capture's side, and
    // what the user's filter asks); set for the searches to come.
    SearchFilter searchFilter;

    // The sample name of the last name conflict in the captures folder; one value for the whole
    // process.
    static std::string pendingName;

private:
    // The region on the upright, unscaled photograph: from (x, y), width wide and height high,
    // with the references' line above below its top edge.
    struct RegionFrame
    {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int above = 0;
    };
    static bool regionFrame(const CvPoint& left, const CvPoint& right, RegionFrame& frame);
    // The rotation about the left reference that Rotate applies to the photograph.
    static cv::Mat rotationAbout(const CvPoint& left, double angle);
    // The region of ExtractROI in the scaled photograph, from the references and the image size.
    struct RegionGeometry
    {
        int a = 0;
        float s = 0.0f;
        cv::Size scaledSize;
        int x = 0;
        int y = 0;
        int W1 = 0;
        int height = 0;
        int A1 = 0;
        // The rotation of the upright photograph about the left reference; the ratios by which
        // the resize of Scale really maps its pixel q, onto k (q + 0.5) - 0.5; and the two
        // together, with the cut, which map the upright photograph onto the region image.
        cv::Matx23d turn;
        double kx = 1.0;
        double ky = 1.0;
        cv::Matx23d toRegion;
    };
    bool regionGeometry(RegionGeometry& g);
    // The region cut from a rotation of the photograph onto a frame that holds the whole region,
    // for a region that the photograph's own frame, levelled, does not hold.
    cv::Mat regionBeyondFrame(const RegionGeometry& g) const;
    // Where the photograph lies in the region image ExtractROI wrote last (the file name
    // regionPhotographName); empty before.
    std::string regionPhotographName;
    std::vector<cv::Point2f> regionPhotograph;
    bool fail(const std::string& why);
    // True when sample's photograph and region image (region) wait in the captures area;
    // otherwise false with lastFailure set.
    bool sampleWaits(const std::string& sample, const std::string& region);
    // Runs the filing of sample: its pattern record and cells go once it stands. False, with
    // lastFailure set, when nothing was filed.
    bool fileSample(FilingTransaction& filing, const std::string& sample, bool replace,
                    const std::function<bool()>& appendRows);
    std::string candidatePath() const;

    // The decode OpenImage started; a future of nothing once image holds the result.
    QFuture<cv::Mat> decoding;
    // Decodes of photographs left for another before they ended: waited for when the engine
    // goes, so that none outlives it (or the program).
    std::vector<QFuture<cv::Mat>> abandoned;
    void abandonDecoding();
    // A search of the cells given, in their order, into a new search folder.
    int searchCells(StringList& cells);
    std::string lastFailure;
    std::string recoveryNote;
    bool readOnly = false;
    std::vector<std::string> unreadable;
};
