#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "common/SearchProgress.h"
#include "common/StringList.h"
#include "storage/FilesManager.h"
#include "template/CvPoint.h"
#include "template/Lista.h"
#include "template/PatternRecord.h"

// Scores the repository's pattern images against the pattern cells of one or more captures by
// normalised template matching and writes, per capture, the ranked results list, its text list,
// the match log and the temporary match files in between. Lives for one search.
class Matching
{
public:
    static constexpr int SEARCH_MARGIN = 20;
    static constexpr double NEGATIVE_SCORE = 0.01;
    static constexpr int MAX_LIST_ENTRIES = 100;
    static constexpr int CELLS = 6;

    // One template match: best and worst correlation and where they lie in the search window.
    struct Result
    {
        double P1 = 0.0;
        CvPoint L1{0, 0};
        double P3 = 0.0;
        CvPoint L3{0, 0};
    };

    Matching(const FilesManager& files, const StringList& repositoryPatterns,
             const StringList& cells);
    virtual ~Matching();
    Matching(const Matching&) = delete;
    Matching& operator=(const Matching&) = delete;

    // The whole run over all cells. False when a log, match file or list file could not be
    // written: the run is then abandoned and the files it wrote are removed (LastFailure tells
    // why).
    bool MatchProcess();

    // By default the captures are searched one after the other, every repository image decoded
    // once for all the cells of a capture, and its search windows transformed once for all the
    // captures after it whose cells lie alike (while memory allows), over two cores. With false,
    // each cell decodes every repository image again (one MatchOne per cell and image): same
    // files, much slower.
    void setReuseDecodedImages(bool reuse) { reuseDecodedImages = reuse; }
    // With false, the shared path matches each cell by cv::matchTemplate on the grey images
    // (kept while memory allows), as it did before cells were prepared: same files, slower. The
    // reference the tests and benchmarks compare the prepared cells with.
    void setPreparedCells(bool prepared) { preparedCells = prepared; }
    // Where the run counts captures and repository images, and whose stop it obeys between
    // images: the captures finished keep their lists, the one under way leaves nothing.
    void setProgress(SearchProgress* searchProgress) { progress = searchProgress; }
    // Cores the run uses at most; 0 (the default): two, or one on a single core.
    void setThreadCount(int count) { threads = count; }
    // Whether the last MatchProcess ended because it was asked to stop.
    bool Stopped() const { return stopped; }
    // The repository images the run could not decode (damaged, cut short, not readable by this
    // user), in repository order: every cell scored nothing against them.
    std::vector<std::string> UnreadableImages() const;

    // One cell against every repository pattern image, in list order.
    bool ProcessPattern(const std::string& cell, const PatternRecord& record, bool finishPrevious);
    // One template match, logged and stored.
    bool MatchOne(const std::string& patternPath, const std::string& cellPath, int x, int y,
                  int width, int height, int margin);
    // The match itself on already decoded grey images; pattern or template may be empty. This
    // is cv::matchTemplate itself, as the literal path runs it; the shared path gets the same
    // bits through CellCorrelation.
    static Result MatchGrey(const cv::Mat& patternGrey, const cv::Mat& templateGrey, int x, int y,
                            int width, int height, int margin);
    // The window of a pattern image that a cell at (x, y) of width by height is searched in;
    // false when the cell has no placement there (the window cut at the image's edges is
    // smaller than the cell image).
    static bool SearchWindow(cv::Size pattern, cv::Size cell, int x, int y, int width, int height,
                             int margin, cv::Rect& window);

    bool LogHeader();
    bool LogMatch(const std::string& imageName, const std::string& cellName, double P1, CvPoint L1,
                  double P2, CvPoint L2, double P3, CvPoint L3);
    bool AppendMatchRec(const std::string& patternPath, const std::string& cellName, double P1,
                        CvPoint L1, double P2, CvPoint L2, double P3, CvPoint L3);
    // Combines the match files of the capture into its ranked list and writes the list files.
    bool CrearListaCandidatos(const std::string& captureName);

    const std::string& LastFailure() const { return lastFailure; }

    StringList cells;
    StringList repositoryPatterns;
    std::string patternsFolder;
    std::string roiFolder;
    std::string repositoryFolder;
    std::string matchFilesFolder;
    FilesManager files;

private:
    // One cell of the run as the cell list walk meets it.
    struct CellStep
    {
        std::string path;
        std::string fileName;
        bool finishPrevious = false;
        std::string previousCapture;
        bool located = false;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
    };

    std::vector<CellStep> planCells();
    bool runLiteral(const std::vector<CellStep>& steps);
    bool processLiteral(const CellStep& step);
    bool runShared(const std::vector<CellStep>& steps);
    bool writeCell(const CellStep& step, const std::vector<Result>& results, std::ofstream& log);
    bool logCellHeader();
    bool abandon(const std::string& why);
    std::string matchLogPath() const;
    std::string matchFilePath(const std::string& cellPath) const;

    bool reuseDecodedImages = true;
    bool preparedCells = true;
    SearchProgress* progress = nullptr;
    int threads = 0;
    bool stopped = false;
    std::vector<std::string> patternPaths;
    // Per repository image, whether it could not be decoded.
    std::vector<char> unreadable;
    std::vector<std::string> finishedCaptures;
    std::string currentCapture;
    Lista candidates;
    std::string lastFailure;
};
