#include "template/Matching.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <sstream>
#include <system_error>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/CpuBudget.h"
#include "common/Diagnostics.h"
#include "common/ParallelFor.h"
#include "storage/ProjectLock.h"
#include "storage/ResultsListFile.h"
#include "template/CellCorrelation.h"
#include "template/ImageFile.h"
#include "template/MatchRec.h"

// Every candidate a list keeps must be written, and read back by the review.
static_assert(Matching::MAX_LIST_ENTRIES <= ResultsListFile::MaxEntries);

namespace {

const char* const cellHeader =
    "ORIGEN,PATR\xD3N,PROBABILIDAD1,LOCALIZACI\xD3N1,PROBABILIDAD2,LOCALIZACION2 ";

// Transformed search windows kept from one capture of a batch for the next: the six of some
// 800 regions.
constexpr std::size_t MAX_DECODED_BYTES = std::size_t(512) << 20;

std::string formatMatchLine(const std::string& imageName, const std::string& cellName, double P1,
                            CvPoint L1, double P2, CvPoint L2, double P3, CvPoint L3)
{
    std::ostringstream line;
    line.imbue(std::locale::classic());
    line << imageName << "," << cellName << "," << P1 << ",(" << L1.x << "-" << L1.y << ")"
         << "," << P2 << ",(" << L2.x << "-" << L2.y << ")"
         << "," << P3 << ",(" << L3.x << "-" << L3.y << ")"
         << "\n";
    return line.str();
}

MatchRec makeRecord(const std::string& patternPath, const std::string& cellName, double P1,
                    CvPoint L1, double P2, CvPoint L2, double P3, CvPoint L3)
{
    MatchRec record;
    record.cellName = cellName;
    record.patternPath = patternPath;
    record.P1 = static_cast<float>(P1);
    record.P2 = static_cast<float>(P2);
    record.P3 = static_cast<float>(P3);
    record.L1 = L1;
    record.L2 = L2;
    record.L3 = L3;
    return record;
}

cv::Mat readGrey(const std::string& path)
{
    const cv::Mat colour = ImageFile::readColour(path);
    cv::Mat grey;
    if (!colour.empty())
        cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

// A search window of a repository image, transformed for the cells of one geometry.
struct KeptWindow
{
    cv::Rect rect;
    cv::Size cell;
    CellCorrelation::Window window;
};

bool hasBinExtension(const std::string& fileName)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || fileName.size() - dot != 4)
        return false;
    std::string ext = fileName.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == "bin";
}

std::vector<std::string> listToVector(const StringList& list)
{
    std::vector<std::string> items;
    items.reserve(static_cast<std::size_t>(std::max(0, list.cnt)));
    for (const StringNode* node = list.first; node != nullptr; node = node->next)
        items.push_back(node->item);
    return items;
}

void reportUnlocated(int x, int y)
{
    if (x == 0 && y == 0)
        Diagnostics::out()
            << "Error, localizacion del patron no encontrado en GetLocPatron, funcion "
               "matching."
            << std::endl;
    else
        Diagnostics::out()
            << "Error, tamaño del patron no encontrado en GetSizePatron, funcion matching."
            << std::endl;
}

} // namespace

Matching::Matching(const FilesManager& fm, const StringList& patterns, const StringList& cellList)
    : cells(cellList), repositoryPatterns(patterns), patternsFolder(fm.patternsPath),
      roiFolder(fm.roiPath), repositoryFolder(fm.repositoryPath),
      matchFilesFolder(fm.datedLogsPath), files(fm), patternPaths(listToVector(patterns)),
      unreadable(patternPaths.size(), 0)
{
}

std::vector<std::string> Matching::UnreadableImages() const
{
    std::vector<std::string> images;
    for (std::size_t p = 0; p < patternPaths.size(); ++p) {
        if (unreadable[p])
            images.push_back(patternPaths[p]);
    }
    return images;
}

Matching::~Matching() = default;

std::string Matching::matchLogPath() const
{
    return files.datedPath + "log_match.txt";
}

std::string Matching::matchFilePath(const std::string& cellName) const
{
    return matchFilesFolder + FilesManager::getBaseName(cellName) + ".bin";
}

bool Matching::abandon(const std::string& why)
{
    lastFailure = why;
    Diagnostics::out() << "Busqueda abandonada: " << why << std::endl;
    FilesManager::deleteFilesByExt(matchFilesFolder, "bin", false);
    std::error_code error;
    for (const std::string& capture : finishedCaptures) {
        std::filesystem::remove(matchFilesFolder + capture + ".scl", error);
        std::filesystem::remove(matchFilesFolder + "ListaPrincipal" + capture + ".jpg.txt", error);
    }
    finishedCaptures.clear();
    return false;
}

bool Matching::MatchProcess()
{
    Diagnostics::out() << "Imagenes de patrones en el repositorio: " << repositoryPatterns.cnt
                       << std::endl;
    const auto start = std::chrono::steady_clock::now();
    finishedCaptures.clear();
    stopped = false;
    if (!LogHeader())
        return abandon("The match log " + matchLogPath() +
                       " cannot be opened, so the search was stopped. No file was changed.");

    const std::vector<CellStep> steps = planCells();
    const bool ok = reuseDecodedImages ? runShared(steps) : runLiteral(steps);
    if (!ok)
        return false;
    if (!steps.empty() && !CrearListaCandidatos(currentCapture))
        return false;

    const double seconds =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count() /
        1000.0;
    std::ofstream log(matchLogPath(), std::ios::app | std::ios::binary);
    log.imbue(std::locale::classic());
    log << "\n"
        << "TIME = " << seconds << "seconds"
        << "\n";
    return true;
}

std::vector<Matching::CellStep> Matching::planCells()
{
    std::vector<CellStep> steps;
    PatternRecord record;
    std::string capture;
    bool first = true;
    std::string cell;
    while (cells.cnt > 0 && cells.extract_first(cell)) {
        CellStep step;
        step.path = cell;
        step.fileName = FilesManager::getFileName(cell);
        if (first || !record.HasPattern(step.fileName)) {
            // The cell starts another capture: its record tells where its cells lie. When the
            // record cannot be read the one before stays in use.
            const std::string name = FilesManager::cutFiveName(cell);
            const std::string recordPath = roiFolder + name + ".bin";
            if (!record.ReadFromFile(recordPath)) {
                if (first)
                    Diagnostics::out()
                        << "Error al abrir el fichero binario" << recordPath << std::endl;
                else
                    Diagnostics::out() << "Error al abrir el fichero binario" << std::endl;
            }
            if (!first) {
                step.finishPrevious = true;
                step.previousCapture = capture;
            }
            capture = name;
            first = false;
        }
        const CvPoint location = record.GetLocPatron(step.fileName);
        const cv::Size size = record.GetSizePatron(step.fileName);
        step.x = location.x;
        step.y = location.y;
        step.width = size.width;
        step.height = size.height;
        step.located =
            !(location.x == 0 && location.y == 0) && !(size.width == 0 && size.height == 0);
        steps.push_back(step);
    }
    currentCapture = capture;
    return steps;
}

bool Matching::logCellHeader()
{
    std::ofstream log(matchLogPath(), std::ios::app | std::ios::binary);
    if (!log) {
        Diagnostics::err() << "el fichero log_match no se puede abrir" << std::endl;
        return false;
    }
    log << "\n" << cellHeader << "\n";
    log.close();
    return bool(log);
}

bool Matching::ProcessPattern(const std::string& cell, const PatternRecord& record,
                              bool finishPrevious)
{
    CellStep step;
    step.path = cell;
    step.fileName = FilesManager::getFileName(cell);
    step.finishPrevious = finishPrevious;
    step.previousCapture = currentCapture;
    const CvPoint location = record.GetLocPatron(step.fileName);
    const cv::Size size = record.GetSizePatron(step.fileName);
    step.x = location.x;
    step.y = location.y;
    step.width = size.width;
    step.height = size.height;
    step.located = !(location.x == 0 && location.y == 0) && !(size.width == 0 && size.height == 0);
    if (finishPrevious || currentCapture.empty())
        currentCapture = FilesManager::cutFiveName(cell);
    return processLiteral(step);
}

bool Matching::processLiteral(const CellStep& step)
{
    if (step.finishPrevious && !CrearListaCandidatos(step.previousCapture))
        return false;
    if (!logCellHeader())
        return abandon("The match log " + matchLogPath() +
                       " cannot be opened, so the search was stopped. No file was changed.");
    if (!step.located) {
        reportUnlocated(step.x, step.y);
        return true;
    }
    for (const std::string& pattern : patternPaths) {
        if (!MatchOne(pattern, step.path, step.x, step.y, step.width, step.height, SEARCH_MARGIN))
            return false;
    }
    return true;
}

bool Matching::runLiteral(const std::vector<CellStep>& steps)
{
    for (const CellStep& step : steps) {
        if (!processLiteral(step))
            return false;
    }
    return true;
}

bool Matching::runShared(const std::vector<CellStep>& steps)
{
    std::ofstream log(matchLogPath(), std::ios::app | std::ios::binary);
    if (!log) {
        Diagnostics::err() << "el fichero log_match no se puede abrir" << std::endl;
        return abandon("The match log " + matchLogPath() +
                       " cannot be opened, so the search was stopped. No file was changed.");
    }
    log.imbue(std::locale::classic());

    const std::size_t patternCount = patternPaths.size();
    int captureCount = 0;
    for (std::size_t i = 0; i < steps.size(); ++i)
        captureCount += (i == 0 || steps[i].finishPrevious) ? 1 : 0;
    if (progress)
        progress->begin(captureCount);

    // The search windows of a repository image, transformed for one capture, are kept for the
    // next captures whose cells lie alike, as far as the budget goes; the others are decoded and
    // transformed again for each capture.
    std::vector<std::vector<KeptWindow>> kept(patternCount);
    std::vector<cv::Size> sizes(patternCount);
    std::vector<char> sized(patternCount, 0);
    std::atomic<std::size_t> keptBytes{0};
    // Without prepared cells: the grey images themselves, as far as the budget goes.
    std::vector<cv::Mat> decoded(preparedCells ? 0 : patternCount);
    const int workers =
        threads > 0
            ? threads
            : std::min(2, CpuBudget::cores());

    // One capture at a time, so that each capture's list is complete before the next one starts
    // and a stop loses only the capture under way.
    int captureIndex = 0;
    std::size_t begin = 0;
    while (begin < steps.size()) {
        std::size_t end = begin + 1;
        while (end < steps.size() && !steps[end].finishPrevious)
            ++end;
        if (steps[begin].finishPrevious && !CrearListaCandidatos(steps[begin].previousCapture))
            return false;
        if (progress) {
            progress->beginCapture(++captureIndex);
            progress->setSamples(static_cast<std::int64_t>(patternCount));
        }

        std::vector<cv::Mat> templates(end - begin);
        std::vector<std::vector<Result>> results(end - begin);
        for (std::size_t i = begin; i < end; ++i) {
            if (!steps[i].located)
                continue;
            templates[i - begin] = readGrey(steps[i].path);
            results[i - begin].resize(patternCount);
        }

        const bool keep = end < steps.size();
        const int workerCount = ParallelFor::workers(patternCount, 1, workers);
        // Per worker and cell, the cell prepared for each window size met (one, unless the
        // repository images differ in size).
        std::vector<std::vector<std::vector<std::unique_ptr<CellCorrelation>>>> prepared(
            static_cast<std::size_t>(workerCount));
        for (auto& cellsOfWorker : prepared)
            cellsOfWorker.resize(end - begin);
        // Per worker, the window transformed last when it was not kept (its buffers serve
        // again).
        std::vector<CellCorrelation::Window> scratch(static_cast<std::size_t>(workerCount));
        std::atomic<std::size_t> matched{0};
        auto decodeAndMatch = [&](int worker, std::size_t first, std::size_t last) {
            std::vector<std::vector<std::unique_ptr<CellCorrelation>>>& cellsOf =
                prepared[static_cast<std::size_t>(worker)];
            for (std::size_t p = first; p < last; ++p) {
                cv::Mat grey;
                bool decodedNow = false;
                auto decode = [&]() {
                    if (decodedNow || unreadable[p])
                        return;
                    decodedNow = true;
                    grey = readGrey(patternPaths[p]);
                    unreadable[p] = grey.empty();
                    sizes[p] = grey.size();
                    sized[p] = 1;
                };
                if (!sized[p])
                    decode();
                for (std::size_t i = begin; i < end; ++i) {
                    const CellStep& step = steps[i];
                    const cv::Mat& templ = templates[i - begin];
                    cv::Rect rect;
                    if (!step.located || unreadable[p] || templ.empty() ||
                        !SearchWindow(sizes[p], templ.size(), step.x, step.y, step.width,
                                      step.height, SEARCH_MARGIN, rect))
                        continue;
                    std::vector<std::unique_ptr<CellCorrelation>>& forms = cellsOf[i - begin];
                    auto form = std::find_if(forms.begin(), forms.end(), [&](const auto& c) {
                        return c->windowSize() == rect.size();
                    });
                    if (form == forms.end()) {
                        forms.push_back(std::make_unique<CellCorrelation>(templ, rect.size()));
                        form = forms.end() - 1;
                    }
                    const CellCorrelation& cell = **form;
                    const auto same = [&](const KeptWindow& w) {
                        return w.rect == rect && w.cell == templ.size();
                    };
                    const auto found = std::find_if(kept[p].begin(), kept[p].end(), same);
                    Result& result = results[i - begin][p];
                    try {
                        if (cell.prepared() && found != kept[p].end()) {
                            result = cell.match(found->window, cv::Mat());
                            continue;
                        }
                        decode();
                        if (grey.empty())
                            continue;
                        const cv::Mat window = grey(rect);
                        CellCorrelation::Window& fresh = scratch[static_cast<std::size_t>(worker)];
                        cell.prepare(window, fresh);
                        result = cell.match(fresh, window);
                        const std::size_t bytes = fresh.bytes();
                        if (keep && cell.prepared() &&
                            keptBytes.fetch_add(bytes) + bytes <= MAX_DECODED_BYTES)
                            kept[p].push_back(KeptWindow{rect, templ.size(), std::move(fresh)});
                        else if (keep && cell.prepared())
                            keptBytes.fetch_sub(bytes);
                    } catch (const cv::Exception&) {
                        decode();
                        result = MatchGrey(grey, templ, step.x, step.y, step.width, step.height,
                                           SEARCH_MARGIN);
                    }
                }
            }
            matched.fetch_add(last - first);
            if (progress)
                progress->addSamples(static_cast<std::int64_t>(last - first));
        };
        auto decodeAndMatchEach = [&](int, std::size_t first, std::size_t last) {
            for (std::size_t p = first; p < last; ++p) {
                cv::Mat grey = decoded[p];
                if (grey.empty() && !unreadable[p]) {
                    grey = readGrey(patternPaths[p]);
                    unreadable[p] = grey.empty();
                    const std::size_t bytes = grey.total() * grey.elemSize();
                    if (keep && keptBytes.fetch_add(bytes) + bytes <= MAX_DECODED_BYTES)
                        decoded[p] = grey;
                    else if (keep)
                        keptBytes.fetch_sub(bytes);
                }
                for (std::size_t i = begin; i < end; ++i) {
                    const CellStep& step = steps[i];
                    if (step.located)
                        results[i - begin][p] =
                            MatchGrey(grey, templates[i - begin], step.x, step.y, step.width,
                                      step.height, SEARCH_MARGIN);
                }
            }
            matched.fetch_add(last - first);
            if (progress)
                progress->addSamples(static_cast<std::int64_t>(last - first));
        };
        if (preparedCells)
            ParallelFor::run(patternCount, 1, workerCount, decodeAndMatch,
                             progress ? progress->stopFlag() : nullptr);
        else
            ParallelFor::run(patternCount, 1, workerCount, decodeAndMatchEach,
                             progress ? progress->stopFlag() : nullptr);
        if (matched.load() < patternCount) {
            // Stopped: nothing of this capture was written, and the captures before it have
            // their lists.
            stopped = true;
            Diagnostics::out() << "Búsqueda detenida: "
                               << FilesManager::cutFiveName(steps[begin].path) << std::endl;
            return false;
        }

        for (std::size_t i = begin; i < end; ++i) {
            const CellStep& step = steps[i];
            log << "\n" << cellHeader << "\n";
            if (!step.located) {
                reportUnlocated(step.x, step.y);
                continue;
            }
            for (std::size_t p = 0; p < patternCount; ++p) {
                if (unreadable[p])
                    Diagnostics::out()
                        << "Error al leer la imagen " << patternPaths[p] << std::endl;
            }
            if (!writeCell(step, results[i - begin], log))
                return false;
        }
        begin = end;
    }
    log.close();
    if (!log) {
        Diagnostics::err() << "el fichero log_match no se puede abrir" << std::endl;
        return abandon("The match log " + matchLogPath() +
                       " cannot be written, so the search was stopped. No file was changed.");
    }
    return true;
}

bool Matching::writeCell(const CellStep& step, const std::vector<Result>& results,
                         std::ofstream& log)
{
    std::ofstream out(matchFilePath(step.fileName), std::ios::app | std::ios::binary);
    for (std::size_t p = 0; p < patternPaths.size(); ++p) {
        const Result& r = results[p];
        log << formatMatchLine(FilesManager::nameOfPath(patternPaths[p]), step.fileName, r.P1, r.L1,
                               0.0, CvPoint{0, 0}, r.P3, r.L3);
        const std::array<char, MatchRec::SIZE> bytes =
            makeRecord(patternPaths[p], step.fileName, r.P1, r.L1, 0.0, CvPoint{0, 0}, r.P3, r.L3)
                .toBytes();
        out.write(bytes.data(), MatchRec::SIZE);
    }
    out.close();
    if (!out || !log) {
        Diagnostics::err() << "el fichero log_match no se puede abrir" << std::endl;
        return abandon("The match files in " + matchFilesFolder +
                       " cannot be written, so the search was stopped. No file was changed.");
    }
    return true;
}

bool Matching::SearchWindow(cv::Size pattern, cv::Size cell, int x, int y, int width, int height,
                            int margin, cv::Rect& window)
{
    // The cell comes from a pattern record on disk: any 32-bit values may stand there, so the
    // window is worked out in a wider type and only ever ends up inside the image.
    std::int64_t wx = std::int64_t(x) - margin;
    std::int64_t wy = std::int64_t(y) - margin;
    if (wx < 0 || wy < 0) {
        wx = 0;
        wy = 0;
    }
    std::int64_t ww = std::int64_t(width) + 2 * std::int64_t(margin);
    std::int64_t wh = std::int64_t(height) + 2 * std::int64_t(margin);
    if (wy + wh > pattern.height)
        wh = pattern.height - wy;
    if (wx + ww > pattern.width)
        ww = pattern.width - wx;
    // A window smaller than the cell (a small or odd repository image, or a cell outside it) has
    // no placement at all.
    if (ww < cell.width || wh < cell.height)
        return false;
    window = cv::Rect(int(wx), int(wy), int(ww), int(wh));
    return true;
}

Matching::Result Matching::MatchGrey(const cv::Mat& patternGrey, const cv::Mat& templateGrey, int x,
                                     int y, int width, int height, int margin)
{
    Result result;
    if (patternGrey.empty() || templateGrey.empty())
        return result;
    cv::Rect rect;
    if (!SearchWindow(patternGrey.size(), templateGrey.size(), x, y, width, height, margin, rect))
        return result;
    try {
        const cv::Mat window = patternGrey(rect);
        cv::Mat map;
        cv::matchTemplate(window, templateGrey, map, cv::TM_CCOEFF_NORMED);
        double minimum = 0.0;
        double maximum = 0.0;
        cv::Point minimumAt;
        cv::Point maximumAt;
        cv::minMaxLoc(map, &minimum, &maximum, &minimumAt, &maximumAt);
        result.P1 = maximum;
        result.L1 = CvPoint{maximumAt.x, maximumAt.y};
        result.P3 = minimum;
        result.L3 = CvPoint{minimumAt.x, minimumAt.y};
    } catch (const cv::Exception&) {
        return Result();
    }
    return result;
}

bool Matching::MatchOne(const std::string& patternPath, const std::string& cellPath, int x, int y,
                        int width, int height, int margin)
{
    const cv::Mat patternGrey = readGrey(patternPath);
    if (patternGrey.empty()) {
        Diagnostics::out() << "Error al leer la imagen " << patternPath << std::endl;
        const auto known = std::find(patternPaths.begin(), patternPaths.end(), patternPath);
        if (known != patternPaths.end())
            unreadable[static_cast<std::size_t>(known - patternPaths.begin())] = 1;
    }
    const cv::Mat templateGrey = readGrey(cellPath);
    const Result r = MatchGrey(patternGrey, templateGrey, x, y, width, height, margin);
    const std::string cellName = FilesManager::getFileName(cellPath);
    if (!LogMatch(FilesManager::nameOfPath(patternPath), cellName, r.P1, r.L1, 0.0, CvPoint{0, 0},
                  r.P3, r.L3))
        return abandon("The match log " + matchLogPath() +
                       " cannot be opened, so the search was stopped. No file was changed.");
    if (!AppendMatchRec(patternPath, cellName, r.P1, r.L1, 0.0, CvPoint{0, 0}, r.P3, r.L3))
        return abandon("The match files in " + matchFilesFolder +
                       " cannot be written, so the search was stopped. No file was changed.");
    return true;
}

bool Matching::LogHeader()
{
    std::ofstream log(matchLogPath(), std::ios::app | std::ios::binary);
    if (!log) {
        Diagnostics::err() << "el fichero log_match no se puede abrir" << std::endl;
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::ostringstream date;
    date.imbue(std::locale::classic());
    date << std::put_time(&local, "%a %b %e %H:%M:%S %Y");
    log << "\n"
        << date.str() << "\n"
        << std::string(60, '*') << " "
        << "\n";
    log.close();
    return bool(log);
}

bool Matching::LogMatch(const std::string& imageName, const std::string& cellName, double P1,
                        CvPoint L1, double P2, CvPoint L2, double P3, CvPoint L3)
{
    std::ofstream log(matchLogPath(), std::ios::app | std::ios::binary);
    if (!log) {
        Diagnostics::err() << "el fichero log_match no se puede abrir" << std::endl;
        return false;
    }
    log << formatMatchLine(imageName, cellName, P1, L1, P2, L2, P3, L3);
    log.close();
    return bool(log);
}

bool Matching::AppendMatchRec(const std::string& patternPath, const std::string& cellName,
                              double P1, CvPoint L1, double P2, CvPoint L2, double P3, CvPoint L3)
{
    std::ofstream out(matchFilePath(cellName), std::ios::app | std::ios::binary);
    if (!out)
        return false;
    const std::array<char, MatchRec::SIZE> bytes =
        makeRecord(patternPath, cellName, P1, L1, P2, L2, P3, L3).toBytes();
    out.write(bytes.data(), MatchRec::SIZE);
    out.close();
    return bool(out);
}

bool Matching::CrearListaCandidatos(const std::string& captureName)
{
    candidates.Init();
    candidates.name = captureName + ".jpg";

    std::vector<std::string> matchFiles;
    std::error_code error;
    for (std::filesystem::directory_iterator it(matchFilesFolder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string fileName = it->path().filename().string();
        if (hasBinExtension(fileName) && it->is_regular_file(error))
            matchFiles.push_back(matchFilesFolder + fileName);
    }
    if (matchFiles.empty())
        Diagnostics::out() << "Error al obtener el arxivo binario de la carpeta de pechos"
                           << std::endl;

    // The k-th record of every match file belongs to the k-th repository image.
    std::vector<std::string> contents;
    for (std::size_t f = 0; f < matchFiles.size() && f < static_cast<std::size_t>(CELLS); ++f) {
        std::ifstream in(matchFiles[f], std::ios::binary);
        if (!in) {
            Diagnostics::out() << "Error al abrir el fichero binario de la carpeta TEMP. Funcion "
                                  "CrearListaCandidatos"
                               << std::endl;
            continue;
        }
        contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (!contents.empty()) {
        std::size_t records = contents.front().size() / MatchRec::SIZE;
        for (const std::string& content : contents)
            records = std::min(records, content.size() / MatchRec::SIZE);
        MatchRec record;
        for (std::size_t k = 0; k < records; ++k) {
            float score = 0.0f;
            std::string name;
            for (std::size_t f = 0; f < contents.size(); ++f) {
                record.fromBytes(contents[f].data() + k * MatchRec::SIZE);
                if (f == 0)
                    name = record.GetPatternPath();
                const float p = record.GetP1();
                score += p < 0.0f ? static_cast<float>(NEGATIVE_SCORE) : p;
            }
            // A path longer than the record's field comes back cut; the list has it whole.
            if (k < patternPaths.size() && name.size() >= MatchRec::PATTERN_PATH_FIELD - 1)
                name = patternPaths[k];
            candidates.InsertOrdered(name, score);
        }
    }

    const bool textWritten = candidates.WriteListaPrincipal(matchFilesFolder);
    Diagnostics::out() << "Ha creado archivo txt" << std::endl;
    // Each list is written under the project's lock, never the whole search.
    bool listWritten = false;
    bool busy = false;
    {
        const ProjectLock lock(files.root);
        busy = !lock.held();
        listWritten = !busy && candidates.WriteScl(matchFilesFolder, MAX_LIST_ENTRIES);
    }
    Diagnostics::out() << "Ha creado el SCL" << std::endl;
    finishedCaptures.push_back(captureName);
    FilesManager::deleteFilesByExt(matchFilesFolder, "bin", false);
    Diagnostics::out() << "Ha borrado los binarios: " << matchFilesFolder << std::endl;
    if (busy)
        return abandon(ProjectLock::busyText(files.root) + " The search was stopped at " +
                       captureName + ".");
    if (!textWritten || !listWritten)
        return abandon("The results list of " + captureName + " cannot be written in " +
                       matchFilesFolder + ", so the search was stopped. No file was changed.");
    return true;
}
