#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sstream>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "common/DiagnosticsCapture.h"
#include "core/TemplateFixture.h"
#include "storage/NameOrder.h"
#include "template/ITM.h"
#include "template/CellCorrelation.h"
#include "template/Lista.h"
#include "template/MatchRec.h"
#include "template/Matching.h"

using templatetest::le32At;
using templatetest::texture;
using templatetest::writeJpeg;
using testutils::le32;
using testutils::leDouble;
using testutils::readFile;
using testutils::StreamCapture;

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

struct SclEntry
{
    std::string name;
    double score;
};

// Reads a results list written by the engine; the test's own files are well formed.
std::vector<SclEntry> readScl(const std::string& path, std::int32_t* count = nullptr)
{
    const std::string bytes = readFile(path);
    std::vector<SclEntry> entries;
    if (bytes.size() < 4)
        return entries;
    const std::int32_t n = le32At(bytes, 0);
    if (count)
        *count = n;
    std::size_t at = 4;
    for (std::int32_t i = 0; i < n; ++i) {
        const auto length = static_cast<std::size_t>(le32At(bytes, at));
        SclEntry entry;
        entry.name = bytes.substr(at + 4, length);
        std::memcpy(&entry.score, bytes.data() + at + 4 + length, 8);
        entries.push_back(entry);
        at += 12 + length;
    }
    return entries;
}

std::vector<std::string> filesWithExt(const std::string& folder, const std::string& ext)
{
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() == ext)
            found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Puts the process back on the widest version of the prepared cells whatever the test did.
struct VersionGuard
{
    ~VersionGuard() { CellCorrelation::useVersion(CellCorrelation::widestVersion()); }
};

class TemplateSearch : public ::testing::Test
{
protected:
    templatetest::Project project;
    ITM& engine = project.engine;

    std::string repository() const { return engine.files.repositoryPath; }

    // A repository sample: the photograph and its region image, straight into the folder.
    void addRepositorySample(const std::string& individual, const std::string& name,
                             const cv::Mat& region)
    {
        FilesManager::createFolder(repository(), individual);
        writeJpeg(repository() + individual + "/" + name + ".jpg", region);
        writeJpeg(repository() + individual + "/" + name + "_pr.jpg", region);
    }

    // Saves a photograph marked as in the worked example under the given name.
    void saveCapture(const std::string& name, std::uint64_t seed)
    {
        project.mark(project.photo(name + "_photo.jpg", 1000, 800, seed), 100, 200, 300, 200);
        ASSERT_EQ(engine.Save(name, false), 1);
    }
};

} // namespace

TEST_F(TemplateSearch, OneCaptureAgainstTwoRepositorySamples)
{
    StreamCapture out;
    addRepositorySample("Ind1", "A", texture(459, 436, 21));
    addRepositorySample("Ind2", "B", texture(459, 436, 22));
    saveCapture("IMG_7", 7);
    ASSERT_EQ(engine.Search(false), 1);
    out.text();

    const std::vector<std::string> log = lines(readFile(engine.files.datedPath + "log_match.txt"));
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "");
    EXPECT_EQ(log[2], std::string(60, '*') + " ");
    std::tm parsed{};
    EXPECT_NE(strptime(log[1].c_str(), "%a %b %e %H:%M:%S %Y", &parsed), nullptr) << log[1];
    const std::string header =
        "ORIGEN,PATR\xD3N,PROBABILIDAD1,LOCALIZACI\xD3N1,PROBABILIDAD2,LOCALIZACION2 ";
    EXPECT_EQ(std::count(log.begin(), log.end(), header), 6);
    std::vector<std::string> matchLines;
    for (const std::string& line : log) {
        if (line.rfind("A_pr.jpg,", 0) == 0 || line.rfind("B_pr.jpg,", 0) == 0)
            matchLines.push_back(line);
    }
    ASSERT_EQ(matchLines.size(), 12u);
    // Eight fields: the two names, then value and location three times; P2 and L2 are zero.
    EXPECT_EQ(std::count(matchLines[0].begin(), matchLines[0].end(), ','), 7);
    EXPECT_NE(matchLines[0].find(",IMG_70.jpg,"), std::string::npos);
    EXPECT_NE(matchLines[0].find(",0,(0-0),"), std::string::npos);
    EXPECT_EQ(log[log.size() - 2], "");
    EXPECT_EQ(log.back().rfind("TIME = ", 0), 0u);
    EXPECT_EQ(log.back().substr(log.back().size() - 7), "seconds");
    EXPECT_EQ(log.size(), 3u + 6 * 2 + 12 + 2);

    const std::string logs = engine.files.datedLogsPath;
    const std::vector<std::string> text = lines(readFile(logs + "ListaPrincipalIMG_7.jpg.txt"));
    ASSERT_EQ(text.size(), 2u);
    EXPECT_NE(text[0].find("-> "), std::string::npos);
    const std::vector<SclEntry> entries = readScl(logs + "IMG_7.scl");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_GE(entries[0].score, entries[1].score);
    EXPECT_EQ(text[0].substr(0, text[0].find("-> ")), entries[0].name);
    EXPECT_TRUE(filesWithExt(logs, ".bin").empty());
    EXPECT_EQ(engine.resultsFiles.cnt, 1);
    EXPECT_EQ(engine.resultsFiles.getNode(0), logs + "IMG_7.scl");
    EXPECT_TRUE(engine.image.empty());
}

TEST_F(TemplateSearch, OwnRegionRanksFirstAndCellsOfOtherSamplesStayOut)
{
    StreamCapture out;
    addRepositorySample("Other", "O", texture(459, 436, 31));
    saveCapture("IMG_7", 7);
    saveCapture("IMG_71", 71);
    FilesManager::createFolder(repository(), "Self");
    std::filesystem::copy_file(engine.files.roiPath + "IMG_7.jpg", repository() + "Self/S_pr.jpg");
    engine.sampleName = "IMG_7";
    ASSERT_EQ(engine.Search(false), 1);
    out.text();

    const std::vector<SclEntry> entries = readScl(engine.files.datedLogsPath + "IMG_7.scl");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, repository() + "Self/S_pr.jpg");
    EXPECT_GT(entries[0].score, 5.9);
    EXPECT_LT(entries[1].score, 4.0);
    EXPECT_EQ(engine.resultsFiles.cnt, 1);
    // Only IMG_70.jpg ... IMG_75.jpg were matched.
    int matched = 0;
    for (const std::string& line : lines(readFile(engine.files.datedPath + "log_match.txt"))) {
        if (line.find("_pr.jpg,") == std::string::npos)
            continue;
        const std::string cell = line.substr(line.find(',') + 1, 10);
        EXPECT_TRUE(cell.rfind("IMG_7", 0) == 0 && cell[5] >= '0' && cell[5] <= '5' &&
                    cell.substr(6) == ".jpg")
            << line;
        ++matched;
    }
    EXPECT_EQ(matched, 12);
}

TEST_F(TemplateSearch, BatchSearchListsEverySampleEvenWhenOneNameExtendsAnother)
{
    StreamCapture out;
    addRepositorySample("Ind1", "A", texture(459, 436, 41));
    addRepositorySample("Ind2", "B", texture(459, 436, 42));
    addRepositorySample("Ind3", "C", texture(459, 436, 43));
    saveCapture("K7", 1);
    saveCapture("K71", 2);
    saveCapture("a7", 3);
    ASSERT_EQ(engine.Search(true), 1);
    out.text();
    const std::string logs = engine.files.datedLogsPath;
    ASSERT_EQ(engine.resultsFiles.cnt, 3);
    EXPECT_EQ(engine.resultsFiles.getNode(0), logs + "a7.scl");
    EXPECT_EQ(engine.resultsFiles.getNode(1), logs + "K7.scl");
    EXPECT_EQ(engine.resultsFiles.getNode(2), logs + "K71.scl");
    for (const char* capture : {"a7", "K7", "K71"}) {
        SCOPED_TRACE(capture);
        EXPECT_EQ(readScl(logs + capture + std::string(".scl")).size(), 3u);
        EXPECT_EQ(lines(readFile(logs + "ListaPrincipal" + capture + ".jpg.txt")).size(), 3u);
    }
    const std::string log = readFile(engine.files.datedPath + "log_match.txt");
    EXPECT_EQ(lines(log).size(), 3u + 18 * 2 + 18 * 3 + 2);
}

TEST_F(TemplateSearch, EqualScoresKeepRepositoryOrder)
{
    StreamCapture out;
    const cv::Mat region = texture(459, 436, 51);
    for (const char* individual : {"Ind_c", "Ind_a", "Ind_b"})
        addRepositorySample(individual, std::string("S") + individual, region);
    saveCapture("IMG_1", 52);
    ASSERT_EQ(engine.Search(false), 1);
    out.text();
    const std::vector<SclEntry> entries = readScl(engine.files.datedLogsPath + "IMG_1.scl");
    ASSERT_EQ(entries.size(), 3u);
    ASSERT_EQ(engine.repositoryPatterns.cnt, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].name, engine.repositoryPatterns.getNode(i));
        EXPECT_EQ(entries[static_cast<std::size_t>(i)].score, entries[0].score);
    }
    EXPECT_EQ(entries[0].name, repository() + "Ind_a/SInd_a_pr.jpg");
}

TEST_F(TemplateSearch, HundredAndFiftyRepositorySamplesGiveAHundredEntries)
{
    StreamCapture out;
    for (int i = 0; i < 150; ++i)
        addRepositorySample("I" + std::to_string(i), "R" + std::to_string(i),
                            texture(200, 200, 1000 + static_cast<std::uint64_t>(i)));
    saveCapture("IMG_5", 5);
    ASSERT_EQ(engine.Search(false), 1);
    out.text();
    const std::string logs = engine.files.datedLogsPath;
    EXPECT_EQ(lines(readFile(logs + "ListaPrincipalIMG_5.jpg.txt")).size(), 150u);
    std::int32_t count = 0;
    const std::vector<SclEntry> entries = readScl(logs + "IMG_5.scl", &count);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(entries.size(), 100u);
    EXPECT_TRUE(
        std::is_sorted(entries.begin(), entries.end(),
                       [](const SclEntry& a, const SclEntry& b) { return a.score > b.score; }));
}

TEST_F(TemplateSearch, SearchWithoutRepositoryImagesGivesAnEmptyListNamedAfterTheCapture)
{
    StreamCapture out;
    saveCapture("Lone", 9);
    ASSERT_EQ(engine.Search(false), 1);
    out.text();
    std::int32_t count = -1;
    EXPECT_TRUE(readScl(engine.files.datedLogsPath + "Lone.scl", &count).empty());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(engine.resultsFiles.cnt, 1);
}

// The literal path (every cell decodes every image again and is matched by cv::matchTemplate) is
// the reference: the shared path writes the very same files with OpenCV's matching, and with the
// prepared cells in every vector version and on one, two and three threads.
TEST_F(TemplateSearch, LiteralAndSharedDecodingWriteTheSameFiles)
{
    StreamCapture out;
    const VersionGuard guard;
    for (int i = 0; i < 5; ++i)
        addRepositorySample("I" + std::to_string(i), "R" + std::to_string(i),
                            texture(459, 436, 600 + static_cast<std::uint64_t>(i)));
    saveCapture("P", 61);
    saveCapture("Q", 62);
    engine.RefreshRepositoryPatterns();
    const StringList cells = FilesManager::GetFiles(engine.files.patternsPath, "jpg", true);

    struct Run
    {
        std::string name;
        bool reuse;
        bool prepared;
        CellCorrelation::Version version;
        int threads;
    };
    const CellCorrelation::Version widest = CellCorrelation::widestVersion();
    std::vector<Run> runs = {{"literal", false, false, widest, 0},
                             {"shared, matchTemplate", true, false, widest, 2}};
    for (CellCorrelation::Version version :
         {CellCorrelation::Version::Plain, CellCorrelation::Version::Avx2,
          CellCorrelation::Version::Avx512}) {
        if (!CellCorrelation::supported(version))
            continue;
        for (int threads : {1, 2, 3})
            runs.push_back({std::string("prepared, ") + CellCorrelation::versionName(version) +
                                ", " + std::to_string(threads) + " threads",
                            true, true, version, threads});
    }

    // Once with both captures; once with P alone, whose match files get a second name first so
    // that what the run wrote into them can still be read after it deleted them.
    for (bool keepMatchFiles : {false, true}) {
        SCOPED_TRACE(keepMatchFiles);
        std::vector<std::vector<std::string>> written;
        for (std::size_t r = 0; r < runs.size(); ++r) {
            const Run& run = runs[r];
            SCOPED_TRACE(run.name);
            ASSERT_TRUE(CellCorrelation::useVersion(run.version));
            FilesManager files = engine.files;
            files.datedPath = project.temp.path() + "/" + std::to_string(keepMatchFiles) + "-" +
                              std::to_string(r) + "/";
            files.datedLogsPath = files.datedPath + "logs/";
            std::filesystem::create_directories(files.datedLogsPath + "kept");
            StringList ordered;
            for (const StringNode* node = cells.first; node; node = node->next) {
                if (!keepMatchFiles || FilesManager::getFileName(node->item)[0] == 'P')
                    ordered.append(node->item);
            }
            NameOrder::sort(ordered);
            std::vector<std::string> kept;
            if (keepMatchFiles) {
                for (int k = 0; k < 6; ++k) {
                    const std::string name = "P" + std::to_string(k) + ".bin";
                    testutils::writeFile(files.datedLogsPath + name, "");
                    kept.push_back(files.datedLogsPath + "kept/" + name);
                    std::filesystem::create_hard_link(files.datedLogsPath + name, kept.back());
                }
            }
            Matching matching(files, engine.repositoryPatterns, ordered);
            matching.setReuseDecodedImages(run.reuse);
            matching.setPreparedCells(run.prepared);
            matching.setThreadCount(run.threads);
            ASSERT_TRUE(matching.MatchProcess());
            std::vector<std::string> log = lines(readFile(files.datedPath + "log_match.txt"));
            log.erase(log.begin() + 1); // date
            log.pop_back();             // time
            std::string all;
            for (const std::string& line : log)
                all += line + "\n";
            std::vector<std::string> output = {
                all, readFile(files.datedLogsPath + "P.scl"),
                readFile(files.datedLogsPath + "ListaPrincipalP.jpg.txt")};
            if (!keepMatchFiles) {
                output.push_back(readFile(files.datedLogsPath + "Q.scl"));
                output.push_back(readFile(files.datedLogsPath + "ListaPrincipalQ.jpg.txt"));
            }
            for (const std::string& path : kept) {
                output.push_back(readFile(path));
                EXPECT_EQ(output.back().size(), 5u * 340u);
            }
            EXPECT_TRUE(filesWithExt(files.datedLogsPath, ".bin").empty());
            written.push_back(output);
        }
        for (std::size_t r = 1; r < written.size(); ++r) {
            SCOPED_TRACE(runs[r].name);
            ASSERT_EQ(written[0].size(), written[r].size());
            for (std::size_t i = 0; i < written[0].size(); ++i) {
                EXPECT_FALSE(written[0][i].empty());
                EXPECT_EQ(written[0][i], written[r][i]) << i;
            }
        }
    }
}

// A stop asked for as the second of three captures begins: the first keeps the very list a
// whole search writes for it, the others leave no list and no match file, and the stop is not
// reported as a failure.
TEST_F(TemplateSearch, AStoppedBatchKeepsTheListsOfTheCapturesBefore)
{
    StreamCapture out;
    for (int i = 0; i < 4; ++i)
        addRepositorySample("I" + std::to_string(i), "R" + std::to_string(i),
                            texture(459, 436, 700 + static_cast<std::uint64_t>(i)));
    for (const char* name : {"P", "Q", "R"})
        saveCapture(name, 80 + name[0]);

    ASSERT_EQ(engine.Search(true), 1);
    const std::string wholeList = readFile(engine.files.datedLogsPath + "P.scl");
    ASSERT_FALSE(wholeList.empty());
    EXPECT_EQ(engine.progress.snapshot().captures, 3);

    // A search in the same second gets a folder of its own.
    std::vector<int> begun;
    engine.progress.setCaptureObserver([&](int capture, int captures) {
        begun.push_back(capture);
        EXPECT_EQ(captures, 3);
        if (capture == 2)
            engine.progress.requestStop();
    });
    engine.progress.reset();
    ASSERT_EQ(engine.Search(true), ITM::SEARCH_STOPPED);
    EXPECT_EQ(begun, (std::vector<int>{1, 2}));
    EXPECT_TRUE(engine.LastFailure().empty());
    EXPECT_EQ(engine.resultsFiles.cnt, 1);
    EXPECT_EQ(readFile(engine.files.datedLogsPath + "P.scl"), wholeList);
    EXPECT_FALSE(FilesManager::fileExists(engine.files.datedLogsPath + "Q.scl"));
    EXPECT_FALSE(FilesManager::fileExists(engine.files.datedLogsPath + "ListaPrincipalQ.jpg.txt"));
    EXPECT_TRUE(filesWithExt(engine.files.datedLogsPath, ".bin").empty());
    for (const char* name : {"P", "Q", "R"})
        EXPECT_TRUE(FilesManager::fileExists(engine.files.capturesPath + name + ".jpg")) << name;
}

TEST_F(TemplateSearch, UnwritableMatchLogStopsTheSearchAndKeepsEveryFile)
{
    StreamCapture out;
    addRepositorySample("Ind1", "A", texture(459, 436, 71));
    saveCapture("IMG_2", 72);
    // A file where the results folder belongs: the search gets no dated folder for its log.
    const std::string results = engine.files.root + "/" + engine.files.resultsName;
    std::filesystem::rename(results, results + ".kept");
    testutils::writeFile(results, "");
    DiagnosticsCapture lines;
    EXPECT_EQ(engine.Search(false), 0);
    EXPECT_NE(lines.text(Diagnostics::Error).find("el fichero log_match no se puede abrir"),
              std::string::npos);
    EXPECT_NE(engine.LastFailure().find("log_match.txt"), std::string::npos);
    EXPECT_EQ(engine.resultsFiles.cnt, 0);
    EXPECT_TRUE(filesWithExt(engine.files.datedLogsPath, ".bin").empty());
    EXPECT_TRUE(filesWithExt(engine.files.datedLogsPath, ".scl").empty());
    EXPECT_TRUE(FilesManager::fileExists(engine.files.capturesPath + "IMG_2.jpg"));
    EXPECT_TRUE(FilesManager::fileExists(engine.files.roiPath + "IMG_2.bin"));
    EXPECT_TRUE(FilesManager::fileExists(engine.files.patternsPath + "IMG_25.jpg"));
    EXPECT_TRUE(FilesManager::fileExists(repository() + "Ind1/A_pr.jpg"));
}

// A capture cut from a rotated, rescaled and re-lit copy of a repository photograph ranks its
// own individual first among real animals and random textures.
TEST_F(TemplateSearch, RecaptureOfARealPhotographRanksItsIndividualFirst)
{
    StreamCapture out;
    engine.OpenDatedFolder();
    struct Individual
    {
        const char* name;
        std::string photo;
        int x1, y1, x2, y2;
    };
    const std::string photos = PHOTOS_DIR;
    const std::vector<Individual> individuals = {
        {"Cheetah", photos + "/cheetah.jpg", 330, 440, 640, 400},
        {"Tiger", photos + "/tiger.jpg", 300, 420, 650, 430},
        {"Tabby", photos + "/tabby-cat.jpg", 350, 500, 650, 500},
        {"Noise1", project.photo("noise1.jpg", 1000, 800, 91), 300, 450, 620, 430},
        {"Noise2", project.photo("noise2.jpg", 1000, 800, 92), 320, 440, 640, 420}};
    for (const Individual& individual : individuals) {
        SCOPED_TRACE(individual.name);
        project.mark(individual.photo, individual.x1, individual.y1, individual.x2, individual.y2);
        ASSERT_EQ(engine.Save("", false), 1);
        ASSERT_EQ(engine.InsertNew(individual.name, true), 1);
    }
    EXPECT_TRUE(engine.IsCapturesEmpty());

    // The recapture: 12 degrees, 85 %, darker, then cut.
    const cv::Mat original = cv::imread(photos + "/cheetah.jpg");
    const cv::Mat transform = cv::getRotationMatrix2D(cv::Point2f(512, 384), 12.0, 0.85);
    cv::Mat warped;
    cv::warpAffine(original, warped, transform, original.size(), cv::INTER_LINEAR,
                   cv::BORDER_REFLECT);
    warped.convertTo(warped, -1, 0.9, -10);
    const cv::Rect cut(60, 40, 900, 700);
    writeJpeg(project.temp.file("recapture.jpg"), warped(cut));
    const auto mapped = [&](int x, int y) {
        const double mx = transform.at<double>(0, 0) * x + transform.at<double>(0, 1) * y +
                          transform.at<double>(0, 2) - cut.x;
        const double my = transform.at<double>(1, 0) * x + transform.at<double>(1, 1) * y +
                          transform.at<double>(1, 2) - cut.y;
        return cv::Point(static_cast<int>(std::lround(mx)), static_cast<int>(std::lround(my)));
    };
    const cv::Point r1 = mapped(330, 440);
    const cv::Point r2 = mapped(640, 400);
    project.mark(project.temp.file("recapture.jpg"), r1.x, r1.y, r2.x, r2.y);
    ASSERT_EQ(engine.Save("Recapture", false), 1);
    ASSERT_EQ(engine.Search(false), 1);
    out.text();

    const std::vector<SclEntry> entries = readScl(engine.files.datedLogsPath + "Recapture.scl");
    ASSERT_EQ(entries.size(), individuals.size());
    EXPECT_EQ(FilesManager::getFolder(entries[0].name), repository() + "Cheetah/");
    EXPECT_GT(entries[0].score - entries[1].score, 0.5)
        << entries[0].score << " vs " << entries[1].score << " (" << entries[1].name << ")";
}

TEST(TemplateMatchGrey, WindowIsClippedAtTheEdges)
{
    const cv::Mat pattern = [] {
        cv::Mat grey;
        cv::cvtColor(texture(120, 100, 5), grey, cv::COLOR_BGR2GRAY);
        return grey;
    }();
    struct Case
    {
        cv::Rect cell;
        cv::Point expected;
    };
    // A cell at x 10 has its window start at (0, 0) whatever its y; one near the right and
    // bottom edges has its window cut there.
    const Case cases[] = {{cv::Rect(10, 30, 30, 25), cv::Point(10, 30)},
                          {cv::Rect(85, 70, 30, 25), cv::Point(20, 20)},
                          {cv::Rect(40, 40, 30, 25), cv::Point(20, 20)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell.x);
        const Matching::Result r =
            Matching::MatchGrey(pattern, pattern(c.cell).clone(), c.cell.x, c.cell.y, c.cell.width,
                                c.cell.height, Matching::SEARCH_MARGIN);
        EXPECT_NEAR(r.P1, 1.0, 1e-4);
        EXPECT_EQ(r.L1.x, c.expected.x);
        EXPECT_EQ(r.L1.y, c.expected.y);
        EXPECT_LT(r.P3, 0.5);
    }
    // A window smaller than the cell, or no image, gives zeros instead of an OpenCV error.
    const Matching::Result none =
        Matching::MatchGrey(pattern, cv::Mat(200, 50, CV_8UC1, cv::Scalar(1)), 10, 10, 50, 200, 20);
    EXPECT_EQ(none.P1, 0.0);
    EXPECT_EQ(Matching::MatchGrey(cv::Mat(), pattern, 10, 10, 5, 5, 20).P1, 0.0);

    // Cells of a hostile pattern record: extreme coordinates and sizes give no placement, and
    // no arithmetic overflows on the way.
    const cv::Mat cell = pattern(cv::Rect(10, 30, 30, 25)).clone();
    const int big = std::numeric_limits<int>::max();
    const int small = std::numeric_limits<int>::min();
    const int extremes[][4] = {{big, 30, 30, 25},   {small, 30, 30, 25}, {10, big, 30, 25},
                               {10, small, 30, 25}, {10, 30, big, 25},   {10, 30, 30, big},
                               {10, 30, small, 25}, {big, big, big, big}};
    for (const auto& e : extremes) {
        SCOPED_TRACE(testing::Message() << e[0] << "," << e[1] << "," << e[2] << "," << e[3]);
        const Matching::Result r =
            Matching::MatchGrey(pattern, cell, e[0], e[1], e[2], e[3], Matching::SEARCH_MARGIN);
        EXPECT_TRUE(r.P1 == 0.0 || (r.P1 >= -1.0 && r.P1 <= 1.0001));
    }
}

TEST(TemplateScores, NegativeCorrelationsCountAsOneHundredthAndZeroAsZero)
{
    testutils::TempFolder temp;
    StreamCapture out;
    FilesManager files;
    files.setMethod("MATCHING");
    files.setProjectRoot(temp.path() + "/p");
    FilesManager::createFolder(temp.path(), "p");
    files.createProjectFolders();
    files.datedPath = files.resultsPath;
    files.datedLogsPath = files.resultsPath + "logs/";
    FilesManager::createFolder(files.datedLogsPath, "");

    // Six identical cells whose whole search window is the repository image itself.
    cv::Mat cell(30, 40, CV_8UC3);
    for (int y = 0; y < cell.rows; ++y)
        for (int x = 0; x < cell.cols; ++x)
            cell.at<cv::Vec3b>(y, x) = cv::Vec3b::all(static_cast<uchar>(40 + 4 * x + 2 * y));
    PatternRecord record;
    StringList cells;
    for (int k = 0; k < 6; ++k) {
        const std::string name = "C" + std::to_string(k) + ".jpg";
        writeJpeg(files.patternsPath + name, cell);
        record.cells[static_cast<std::size_t>(k)].name = name;
        record.cells[static_cast<std::size_t>(k)].x = 10;
        record.cells[static_cast<std::size_t>(k)].y = 10;
        record.cells[static_cast<std::size_t>(k)].width = 40;
        record.cells[static_cast<std::size_t>(k)].height = 30;
        cells.append(files.patternsPath + name);
    }
    ASSERT_TRUE(record.WriteToFile(files.roiPath + "C.bin"));
    cv::Mat inverted;
    cv::bitwise_not(cell, inverted);
    writeJpeg(temp.file("inverted_pr.jpg"), inverted);
    writeJpeg(temp.file("flat_pr.jpg"), cv::Mat(30, 40, CV_8UC3, cv::Scalar::all(128)));
    StringList repository;
    repository.append(temp.file("flat_pr.jpg"));
    repository.append(temp.file("inverted_pr.jpg"));

    Matching matching(files, repository, cells);
    const bool ran = matching.MatchProcess();
    out.text();
    ASSERT_TRUE(ran);
    const std::vector<SclEntry> entries = readScl(files.datedLogsPath + "C.scl");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, temp.file("inverted_pr.jpg"));
    float sixNegatives = 0.0f;
    for (int k = 0; k < 6; ++k)
        sixNegatives += 0.01f;
    EXPECT_EQ(entries[0].score, static_cast<double>(sixNegatives));
    EXPECT_EQ(entries[1].name, temp.file("flat_pr.jpg"));
    EXPECT_EQ(entries[1].score, 0.0);
    const std::string log = readFile(files.datedPath + "log_match.txt");
    EXPECT_NE(log.find("inverted_pr.jpg,C0.jpg,-1,(0-0),0,(0-0),-1,(0-0)"), std::string::npos);
    EXPECT_NE(log.find("flat_pr.jpg,C0.jpg,0,(0-0),0,(0-0),0,(0-0)"), std::string::npos);
}

TEST(TemplateLista, OrderTiesAndMissingNodes)
{
    Lista list;
    EXPECT_EQ(list.name, "0");
    EXPECT_EQ(list.GetNameNodo(0), "Nodo no encontrado");
    list.InsertOrdered("b", 0.5f);
    list.InsertOrdered("a", 0.75f);
    list.InsertOrdered("c", 0.5f);
    list.InsertOrdered("d", 0.1f);
    list.InsertOrdered("e", 0.75f);
    ASSERT_EQ(list.count, 5);
    const char* expected[] = {"a", "e", "b", "c", "d"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(list.GetNameNodo(i), expected[i]);
    EXPECT_EQ(list.GetNameNodo(5), "Nodo no encontrado");
    EXPECT_EQ(list.GetNameNodo(-1), "Nodo no encontrado");
    StreamCapture out;
    EXPECT_EQ(list.GetProbNodo(5), 0.0f);
    EXPECT_EQ(list.GetProbNodo(1), 0.75f);
    EXPECT_EQ(out.text(), "nodo no encontrado en GetProbNodo!!!\n");
    list.Init();
    EXPECT_EQ(list.count, 0);
    EXPECT_EQ(list.head, nullptr);
}

TEST(TemplateLista, ResultsListFileLayout)
{
    testutils::TempFolder temp;
    Lista list;
    list.name = "IMG_7.jpg";
    list.InsertOrdered("c:/p/repositorio/Ind1/X_pr.jpg", 2.5f);
    list.InsertOrdered("Y", 0.1f);
    ASSERT_TRUE(list.WriteScl(temp.path() + "/", 1));
    const std::string expected =
        le32(1) + le32(30) + "c:/p/repositorio/Ind1/X_pr.jpg" + leDouble(2.5);
    EXPECT_EQ(readFile(temp.file("IMG_7.scl")), expected);
    ASSERT_TRUE(list.WriteListaPrincipal(temp.path() + "/"));
    ASSERT_TRUE(list.WriteListaPrincipal(temp.path() + "/"));
    EXPECT_EQ(readFile(temp.file("ListaPrincipalIMG_7.jpg.txt")),
              "c:/p/repositorio/Ind1/X_pr.jpg-> 2.5\nY-> 0.1\n"
              "c:/p/repositorio/Ind1/X_pr.jpg-> 2.5\nY-> 0.1\n");
}

TEST(TemplateMatchRec, RecordLayoutAndBoundedNames)
{
    MatchRec record;
    record.cellName = "IMG_73.jpg";
    record.patternPath = "/p/repositorio/Ind1/IMG_1_pr.jpg";
    record.P1 = 0.5f;
    record.P3 = -0.25f;
    record.L1 = CvPoint{3, 4};
    record.L3 = CvPoint{5, 6};
    const auto bytes = record.toBytes();
    const std::string raw(bytes.data(), bytes.size());
    ASSERT_EQ(raw.size(), 340u);
    EXPECT_EQ(templatetest::cString(raw, 4, 50), "IMG_73.jpg");
    EXPECT_EQ(templatetest::cString(raw, 54, 250), "/p/repositorio/Ind1/IMG_1_pr.jpg");
    EXPECT_EQ(raw.substr(304, 4), std::string("\0\0\0\x3f", 4));
    EXPECT_EQ(le32At(raw, 308), 0);
    EXPECT_EQ(le32At(raw, 316), 3);
    EXPECT_EQ(le32At(raw, 320), 4);
    EXPECT_EQ(le32At(raw, 324), 0);
    EXPECT_EQ(le32At(raw, 332), 5);
    EXPECT_EQ(le32At(raw, 336), 6);

    MatchRec back;
    back.fromBytes(bytes.data());
    EXPECT_EQ(back.GetCellName(), "IMG_73.jpg");
    EXPECT_EQ(back.GetPatternPath(), record.patternPath);
    EXPECT_EQ(back.GetP1(), 0.5f);

    const std::string filled(340, 'x');
    back.fromBytes(filled.data());
    EXPECT_EQ(back.GetCellName(), std::string(50, 'x'));
    EXPECT_EQ(back.GetPatternPath(), std::string(250, 'x'));
}
