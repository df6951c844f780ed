#include "template/CellCorrelation.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

// OpenCV's tiling of a correlation: blocks of about 4.5 cells a side, at least 256 pixels of
// transform, each transformed at the optimal size for it.
constexpr double BLOCK_SCALE = 4.5;
constexpr int MIN_BLOCK_SIZE = 256;

// The normalisation of TM_CCOEFF_NORMED, operation for operation as OpenCV writes it; every step
// is one IEEE operation on doubles (contraction into fused multiply-adds is off for this file),
// so the vector versions round as the plain one does.
inline void normaliseBody(float* corr, const std::int32_t* sums, const std::int32_t* squares,
                          std::size_t count, double templMean, double invArea, double templNorm)
{
    for (std::size_t i = 0; i < count; ++i) {
        double num = corr[i];
        const double t = static_cast<double>(sums[i]);
        double wndMean2 = t * t;
        num -= t * templMean;
        wndMean2 *= invArea;
        const double wndSum2 = static_cast<double>(squares[i]);
        const double diff2 = std::max(wndSum2 - wndMean2, 0.0);
        const double norm = std::sqrt(diff2) * templNorm;
        const double magnitude = std::fabs(num);
        // Written as selections so that it vectorises; the quotient of a lane not chosen is
        // thrown away.
        const double quotient = num / norm;
        const double unit = num > 0 ? 1.0 : -1.0;
        const double r = magnitude < norm ? quotient : magnitude < norm * 1.125 ? unit : 0.0;
        corr[i] = static_cast<float>(r);
    }
}

// The product of a window's spectrum with the conjugate of the cell's, as cv::mulSpectrums
// forms it for OpenCV's packed real spectra: the real first column (and last, for an even width)
// pair by pair down the rows, every other entry pair by pair along its row; each pair's two
// products in double, rounded once to float.
inline void conjugateProductBody(const float* a, const float* b, float* c, int rows, int cols,
                                 std::size_t step)
{
    const auto column = [&](int x) {
        c[x] = a[x] * b[x];
        for (int y = 1; y <= rows - 2; y += 2) {
            const std::size_t re = static_cast<std::size_t>(y) * step + x;
            const std::size_t im = re + step;
            const double aRe = a[re];
            const double aIm = a[im];
            const double bRe = b[re];
            const double bIm = -static_cast<double>(b[im]);
            c[re] = static_cast<float>(aRe * bRe - aIm * bIm);
            c[im] = static_cast<float>(aRe * bIm + aIm * bRe);
        }
        if ((rows & 1) == 0) {
            const std::size_t last = static_cast<std::size_t>(rows - 1) * step + x;
            c[last] = a[last] * b[last];
        }
    };
    column(0);
    if ((cols & 1) == 0)
        column(cols - 1);
    const int end = cols - ((cols & 1) == 0 ? 1 : 0);
    for (int y = 0; y < rows; ++y) {
        const float* ar = a + static_cast<std::size_t>(y) * step;
        const float* br = b + static_cast<std::size_t>(y) * step;
        float* cr = c + static_cast<std::size_t>(y) * step;
        for (int x = 1; x < end; x += 2) {
            const double aRe = ar[x];
            const double aIm = ar[x + 1];
            const double bRe = br[x];
            const double bIm = -static_cast<double>(br[x + 1]);
            cr[x] = static_cast<float>(aRe * bRe - aIm * bIm);
            cr[x + 1] = static_cast<float>(aRe * bIm + aIm * bRe);
        }
    }
}

typedef void (*ConjugateProduct)(const float*, const float*, float*, int, int, std::size_t);

__attribute__((target("avx512f"))) void conjugateProductAvx512(const float* a, const float* b,
                                                               float* c, int rows, int cols,
                                                               std::size_t step)
{
    conjugateProductBody(a, b, c, rows, cols, step);
}

__attribute__((target("avx2"))) void conjugateProductAvx2(const float* a, const float* b, float* c,
                                                          int rows, int cols, std::size_t step)
{
    conjugateProductBody(a, b, c, rows, cols, step);
}

void conjugateProductPlain(const float* a, const float* b, float* c, int rows, int cols,
                           std::size_t step)
{
    conjugateProductBody(a, b, c, rows, cols, step);
}

typedef void (*Normalise)(float*, const std::int32_t*, const std::int32_t*, std::size_t, double,
                          double, double);

__attribute__((target("avx512f"))) void normaliseAvx512(float* corr, const std::int32_t* sums,
                                                        const std::int32_t* squares,
                                                        std::size_t count, double templMean,
                                                        double invArea, double templNorm)
{
    normaliseBody(corr, sums, squares, count, templMean, invArea, templNorm);
}

__attribute__((target("avx2"))) void normaliseAvx2(float* corr, const std::int32_t* sums,
                                                   const std::int32_t* squares, std::size_t count,
                                                   double templMean, double invArea,
                                                   double templNorm)
{
    normaliseBody(corr, sums, squares, count, templMean, invArea, templNorm);
}

void normalisePlain(float* corr, const std::int32_t* sums, const std::int32_t* squares,
                    std::size_t count, double templMean, double invArea, double templNorm)
{
    normaliseBody(corr, sums, squares, count, templMean, invArea, templNorm);
}

bool cpuHas(CellCorrelation::Version version)
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    switch (version) {
    case CellCorrelation::Version::Avx512:
        return __builtin_cpu_supports("avx512f");
    case CellCorrelation::Version::Avx2:
        return __builtin_cpu_supports("avx2");
    case CellCorrelation::Version::Plain:
        return true;
    }
    return false;
#else
    return version == CellCorrelation::Version::Plain;
#endif
}

CellCorrelation::Version detectWidest()
{
    if (cpuHas(CellCorrelation::Version::Avx512))
        return CellCorrelation::Version::Avx512;
    if (cpuHas(CellCorrelation::Version::Avx2))
        return CellCorrelation::Version::Avx2;
    return CellCorrelation::Version::Plain;
}

std::atomic<int>& chosenVersion()
{
    static std::atomic<int> chosen{static_cast<int>(detectWidest())};
    return chosen;
}

ConjugateProduct conjugateProductOf(CellCorrelation::Version version)
{
    switch (version) {
    case CellCorrelation::Version::Avx512:
        return conjugateProductAvx512;
    case CellCorrelation::Version::Avx2:
        return conjugateProductAvx2;
    case CellCorrelation::Version::Plain:
        break;
    }
    return conjugateProductPlain;
}

Normalise normaliseOf(CellCorrelation::Version version)
{
    switch (version) {
    case CellCorrelation::Version::Avx512:
        return normaliseAvx512;
    case CellCorrelation::Version::Avx2:
        return normaliseAvx2;
    case CellCorrelation::Version::Plain:
        break;
    }
    return normalisePlain;
}

} // namespace

CellCorrelation::Version CellCorrelation::widestVersion()
{
    static const Version widest = detectWidest();
    return widest;
}

bool CellCorrelation::supported(Version version)
{
    return cpuHas(version);
}

bool CellCorrelation::useVersion(Version version)
{
    if (!supported(version))
        return false;
    chosenVersion().store(static_cast<int>(version));
    return true;
}

CellCorrelation::Version CellCorrelation::version()
{
    return static_cast<Version>(chosenVersion().load());
}

const char* CellCorrelation::versionName(Version version)
{
    switch (version) {
    case Version::Avx512:
        return "AVX-512 (512-bit)";
    case Version::Avx2:
        return "AVX2 (256-bit)";
    case Version::Plain:
        break;
    }
    return "plain";
}

void CellCorrelation::conjugateProduct(Version version, const float* a, const float* b, float* c,
                                       int rows, int cols, std::size_t step)
{
    conjugateProductOf(version)(a, b, c, rows, cols, step);
}

void CellCorrelation::normalise(Version version, float* corr, const std::int32_t* sums,
                                const std::int32_t* squares, std::size_t count, double templMean,
                                double invArea, double templNorm)
{
    normaliseOf(version)(corr, sums, squares, count, templMean, invArea, templNorm);
}

std::size_t CellCorrelation::Window::bytes() const
{
    return spectrum.total() * spectrum.elemSize() +
           (sums.size() + squares.size()) * sizeof(std::int32_t);
}

CellCorrelation::CellCorrelation(const cv::Mat& templateGrey, cv::Size window)
    : templ(templateGrey), windowSz(window),
      corrSize(window.width - templateGrey.cols + 1, window.height - templateGrey.rows + 1)
{
    // The block and transform sizes crossCorr picks for this map.
    cv::Size block(cvRound(templ.cols * BLOCK_SCALE), cvRound(templ.rows * BLOCK_SCALE));
    block.width = std::min(std::max(block.width, MIN_BLOCK_SIZE - templ.cols + 1), corrSize.width);
    block.height =
        std::min(std::max(block.height, MIN_BLOCK_SIZE - templ.rows + 1), corrSize.height);
    dftSize.width = std::max(cv::getOptimalDFTSize(block.width + templ.cols - 1), 2);
    dftSize.height = cv::getOptimalDFTSize(block.height + templ.rows - 1);
    block.width = std::min(dftSize.width - templ.cols + 1, corrSize.width);
    block.height = std::min(dftSize.height - templ.rows + 1, corrSize.height);
    // One block covers the map: the only case done here (the cells of a region always are one).
    direct = block.width == corrSize.width && block.height == corrSize.height &&
             templ.type() == CV_8UC1 && dftSize.width > 0 && dftSize.height > 0 &&
             static_cast<std::int64_t>(templ.total()) * 255 * 255 <= INT32_MAX;

    invArea = 1. / (static_cast<double>(templ.rows) * templ.cols);
    cv::Scalar mean;
    cv::Scalar deviation;
    cv::meanStdDev(templ, mean, deviation);
    double norm = deviation[0] * deviation[0] + deviation[1] * deviation[1] +
                  deviation[2] * deviation[2] + deviation[3] * deviation[3];
    flat = norm < DBL_EPSILON;
    templMean = mean[0];
    norm = std::sqrt(norm);
    templNorm = norm / std::sqrt(invArea);
    if (!direct)
        return;

    templSpectrum = cv::Mat::zeros(dftSize, CV_32F);
    templ.convertTo(templSpectrum(cv::Rect(0, 0, templ.cols, templ.rows)), CV_32F);
    const cv::Ptr<cv::hal::DFT2D> plan = cv::hal::DFT2D::create(
        dftSize.width, dftSize.height, CV_32F, 1, 1, CV_HAL_DFT_IS_INPLACE, templ.rows);
    plan->apply(templSpectrum.data, static_cast<int>(templSpectrum.step), templSpectrum.data,
                static_cast<int>(templSpectrum.step));
    forward = cv::hal::DFT2D::create(dftSize.width, dftSize.height, CV_32F, 1, 1,
                                     CV_HAL_DFT_IS_INPLACE, window.height);
    inverse = cv::hal::DFT2D::create(dftSize.width, dftSize.height, CV_32F, 1, 1,
                                     CV_HAL_DFT_IS_INPLACE | CV_HAL_DFT_INVERSE | CV_HAL_DFT_SCALE,
                                     corrSize.height);
    work.create(dftSize, CV_32F);
}

bool CellCorrelation::sameGeometry(const CellCorrelation& other) const
{
    return windowSz == other.windowSz && templ.size() == other.templ.size() &&
           direct == other.direct;
}

void CellCorrelation::prepare(const cv::Mat& window, Window& out) const
{
    if (!direct) {
        out = Window();
        return;
    }
    // The buffers of a Window prepared before are used again.
    out.spectrum.create(dftSize, CV_32F);
    out.spectrum = cv::Scalar::all(0);
    window.convertTo(out.spectrum(cv::Rect(0, 0, window.cols, window.rows)), CV_32F);
    forward->apply(out.spectrum.data, static_cast<int>(out.spectrum.step), out.spectrum.data,
                   static_cast<int>(out.spectrum.step));

    // Sums of 8-bit pixels under each placement of the cell: whole numbers, exact in any order
    // (the same as OpenCV's from its integral images), and within 32 bits for the cells taken
    // here. Column sums over the cell's height, moved down a row at a time, then summed along.
    const std::size_t count = corrSize.area();
    out.sums.resize(count);
    out.squares.resize(count);
    columnSums.assign(static_cast<std::size_t>(window.cols), 0);
    columnSquares.assign(static_cast<std::size_t>(window.cols), 0);
    const auto addRow = [&](int y, int sign) {
        const std::uint8_t* row = window.ptr<std::uint8_t>(y);
        for (int x = 0; x < window.cols; ++x) {
            const std::int32_t v = row[x];
            columnSums[static_cast<std::size_t>(x)] += sign * v;
            columnSquares[static_cast<std::size_t>(x)] += sign * v * v;
        }
    };
    for (int y = 0; y < templ.rows; ++y)
        addRow(y, 1);
    for (int i = 0; i < corrSize.height; ++i) {
        if (i > 0) {
            addRow(i - 1, -1);
            addRow(i + templ.rows - 1, 1);
        }
        std::int32_t sum = 0;
        std::int32_t square = 0;
        for (int x = 0; x < templ.cols; ++x) {
            sum += columnSums[static_cast<std::size_t>(x)];
            square += columnSquares[static_cast<std::size_t>(x)];
        }
        std::int32_t* sums = out.sums.data() + static_cast<std::size_t>(i) * corrSize.width;
        std::int32_t* squares = out.squares.data() + static_cast<std::size_t>(i) * corrSize.width;
        for (int j = 0; j < corrSize.width; ++j) {
            if (j > 0) {
                const std::size_t leaving = static_cast<std::size_t>(j - 1);
                const std::size_t entering = static_cast<std::size_t>(j + templ.cols - 1);
                sum += columnSums[entering] - columnSums[leaving];
                square += columnSquares[entering] - columnSquares[leaving];
            }
            sums[j] = sum;
            squares[j] = square;
        }
    }
}

const cv::Mat& CellCorrelation::correlate(const Window& prepared, const cv::Mat& window) const
{
    if (!direct || prepared.spectrum.empty()) {
        cv::matchTemplate(window, templ, map, cv::TM_CCOEFF_NORMED);
        return map;
    }
    map.create(corrSize, CV_32F);
    if (flat) {
        map = cv::Scalar::all(1);
        return map;
    }
    const Version chosen = version();
    conjugateProductOf(chosen)(prepared.spectrum.ptr<float>(), templSpectrum.ptr<float>(),
                               work.ptr<float>(), dftSize.height, dftSize.width,
                               prepared.spectrum.step1());
    inverse->apply(work.data, static_cast<int>(work.step), work.data, static_cast<int>(work.step));
    work(cv::Rect(0, 0, corrSize.width, corrSize.height)).copyTo(map);
    normaliseOf(chosen)(map.ptr<float>(), prepared.sums.data(), prepared.squares.data(),
                        map.total(), templMean, invArea, templNorm);
    return map;
}

Matching::Result CellCorrelation::match(const Window& prepared, const cv::Mat& window) const
{
    const cv::Mat& correlations = correlate(prepared, window);
    Matching::Result result;
    cv::Point minimumAt;
    cv::Point maximumAt;
    cv::minMaxLoc(correlations, &result.P3, &result.P1, &minimumAt, &maximumAt);
    result.L1 = CvPoint{maximumAt.x, maximumAt.y};
    result.L3 = CvPoint{minimumAt.x, minimumAt.y};
    return result;
}
