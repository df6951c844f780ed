#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core/hal/hal.hpp>
#include <opencv2/core/mat.hpp>

#include "template/Matching.h"

// One pattern cell prepared for its normalised correlation with many search windows of one size.
// The correlation map is the one cv::matchTemplate (TM_CCOEFF_NORMED) gives, bit for bit: the
// same float spectra, transforms and double normalisation, in the same order. What OpenCV does
// again for every window is done here once: the cell's spectrum, its mean and norm, and the
// transform plans; and a window's own spectrum and sums can be kept for every further cell of
// the same geometry (the cells of the next captures of a batch, the queries of an evaluation).
// One object serves one thread; the Windows it prepares are read-only and may be shared.
class CellCorrelation
{
public:
    // The builds of the normalisation, each for the vector width of its instruction set; they
    // give the same bits.
    enum class Version
    {
        Plain,
        Avx2,
        Avx512
    };
    // The widest version this processor runs; the one used unless told otherwise.
    static Version widestVersion();
    static bool supported(Version version);
    // For the whole process (tests and benchmarks compare the versions); an unsupported one
    // is refused.
    static bool useVersion(Version version);
    static Version version();
    static const char* versionName(Version version);

    // A search window of a repository image as the cells of its geometry meet it: its spectrum
    // and, per placement of the cell, the window's sum and sum of squares under it (whole
    // numbers, held in 32 bits so that a batch keeps more windows).
    struct Window
    {
        cv::Mat spectrum;
        std::vector<std::int32_t> sums;
        std::vector<std::int32_t> squares;
        std::size_t bytes() const;
    };

    // templateGrey: the cell (8-bit grey, not empty); window: the size of the windows it will
    // be matched in, at least the cell's in both directions.
    CellCorrelation(const cv::Mat& templateGrey, cv::Size window);
    CellCorrelation(const CellCorrelation&) = delete;
    CellCorrelation& operator=(const CellCorrelation&) = delete;

    // Whether two cells lay out the spectra of a window alike, so that one Window serves both.
    bool sameGeometry(const CellCorrelation& other) const;
    // False when OpenCV would cut the map into tiles (a window many times the cell's size), or
    // when the sums under the cell may not fit 32 bits (a cell of more than 33,025 pixels): such
    // a cell is matched by cv::matchTemplate itself, and prepare leaves the Window empty.
    bool prepared() const { return direct; }
    cv::Size windowSize() const { return windowSz; }

    // window: the search window (8-bit grey, of the size given). The buffers out holds are used
    // again.
    void prepare(const cv::Mat& window, Window& out) const;
    // Best and worst correlation and where they lie, as Matching::MatchGrey finds them. The
    // window is the one prepared (direct cells) or the image itself (the others).
    Matching::Result match(const Window& prepared, const cv::Mat& window) const;
    // The whole correlation map behind match (valid until the next call).
    const cv::Mat& correlate(const Window& prepared, const cv::Mat& window) const;

    // The normalisation on its own, in the version asked for: corr (in place) from the raw
    // correlations to the normalised ones, as OpenCV turns them. For the tests of the versions.
    // The product of spectrum a with the conjugate of spectrum b into c (all three rows by cols,
    // step floats a row), as cv::mulSpectrums gives it. For the tests of the versions.
    static void conjugateProduct(Version version, const float* a, const float* b, float* c,
                                 int rows, int cols, std::size_t step);
    static void normalise(Version version, float* corr, const std::int32_t* sums,
                          const std::int32_t* squares, std::size_t count, double templMean,
                          double invArea, double templNorm);

private:
    cv::Mat templ;
    cv::Size windowSz;
    cv::Size corrSize;
    cv::Size dftSize;
    bool direct = false;
    bool flat = false;
    double invArea = 0.0;
    double templMean = 0.0;
    double templNorm = 0.0;
    cv::Mat templSpectrum;
    cv::Ptr<cv::hal::DFT2D> forward;
    cv::Ptr<cv::hal::DFT2D> inverse;
    mutable cv::Mat work;
    mutable std::vector<std::int32_t> columnSums;
    mutable std::vector<std::int32_t> columnSquares;
    mutable cv::Mat map;
};
