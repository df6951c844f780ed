// A project folder is shared, copied and restored: every file in it may have been made to harm.
// A project holding one hostile file of each kind still searches and files, and no file ever
// leaves it.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "core/TemplateFixture.h"
#include "core/V3aFixture.h"
#include "template/Lista.h"
#include "template/PatternRecord.h"

using testutils::le32;
using testutils::leDouble;
using testutils::readFile;
using testutils::StreamCapture;
using testutils::writeFile;
constexpr auto entry = testutils::resultsListEntry;

namespace {

// Every file under folder, as paths relative to it.
std::set<std::string> filesUnder(const std::string& folder)
{
    std::set<std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        files.insert(std::filesystem::relative(item.path(), folder).string());
    return files;
}

// A folder beside the project holding one sample of "Ind9", which hostile results lists point at.
std::string outsideFolder(const std::string& parent, const std::string& sample)
{
    const std::string folder = parent + "outside/Ind9/";
    std::filesystem::create_directories(folder);
    writeFile(folder + sample, "not of this project");
    writeFile(folder + "X.jpg", testutils::tinyJpeg());
    return folder;
}

} // namespace

TEST(HostileProject, SpotPatternProjectSearchesAndFilesWithinItself)
{
    v3atest::Project p;
    V3a& e = *p.engine;
    const synthetic::Individual animal = p.individual();
    p.fileDirectly(animal, "Ind1", "Ind1_1");
    const std::string r = p.repository();

    const auto point = [](double x, double y) { return leDouble(x) + leDouble(y); };
    const std::string refs = point(100, 100) + point(400, 100) + point(250, 400);
    std::string spots;
    for (int k = 0; k < 2 * 240; ++k)
        spots += point(120 + k % 200, 150 + k % 180);
    const struct
    {
        const char* individual;
        std::string bytes;
    } hostile[] = {
        {"Ind2", refs + le32(1) + point(std::numeric_limits<double>::quiet_NaN(), 5) + point(5, 5)},
        {"Ind3", refs + le32(1) + point(3e9, 5) + point(5, 5)},
        {"Ind4", refs + le32(240) + spots},
        {"Ind5", refs + le32(33554432)},
    };
    for (const auto& h : hostile) {
        std::filesystem::create_directories(r + h.individual);
        writeFile(r + h.individual + "/S.fgp", h.bytes);
        writeFile(r + h.individual + "/S.jpg", testutils::tinyJpeg());
    }
    std::filesystem::resize_file(r + "Ind5/S.fgp", std::uintmax_t(1) << 30);
    writeFile(e.files.projectFile,
              le32(1 << 20) + std::string(1 << 20, 'I') + le32(1) + le32(3) + "V3A");
    const std::string outside = outsideFolder(p.parent, "X.fgp");
    const std::set<std::string> outsideBefore = filesUnder(outside);

    p.annotate(p.photo("K7.jpg"), p.captureOf(animal));
    {
        StreamCapture quiet;
        ASSERT_EQ(e.Save("", false), 1);
    }
    p.searchAndReview();
    ASSERT_EQ(e.ncandidates, 1);
    EXPECT_EQ(e.candidateNames.getNode(0), r + "Ind1/Ind1_1.fgp");
    {
        StreamCapture quiet;
        EXPECT_EQ(e.getNewDefaultName(), "");
    }

    // The capture's list rewritten to lead out of the repository.
    const std::string list = e.files.datedLogsPath + "K7.scl";
    writeFile(list, le32(3) + entry(r + "Ind1/../../outside/Ind9/X.fgp", 0.1) +
                        entry(r + "../outside/Ind9/X.fgp", 0.2) +
                        entry(r + "Ind1/Ind1_1.fgp", 0.3));
    StreamCapture out;
    ASSERT_TRUE(e.ReadResults(list));
    ASSERT_EQ(e.ncandidates, 1);
    e.nextCandidate();
    ASSERT_EQ(e.Match("", false), 1);
    EXPECT_TRUE(p.exists(r + "Ind1/K7.fgp"));
    EXPECT_TRUE(p.exists(r + "Ind1/K7.jpg"));
    EXPECT_EQ(filesUnder(outside), outsideBefore);
    EXPECT_EQ(readFile(outside + "X.fgp"), "not of this project");
}

TEST(HostileProject, TemplateProjectSearchesAndFilesWithinItself)
{
    templatetest::Project project;
    ITM& engine = project.engine;
    const std::string r = engine.files.repositoryPath;
    StreamCapture quiet;
    FilesManager::createFolder(r, "Ind3");
    templatetest::writeJpeg(r + "Ind3/IMG_2.jpg", templatetest::texture(600, 500, 2));
    templatetest::writeJpeg(r + "Ind3/IMG_2_pr.jpg", templatetest::texture(459, 436, 2));
    // Region images that claim 900 million pixels, or are no images at all.
    FilesManager::createFolder(r, "Ind4");
    writeFile(r + "Ind4/Bomb.jpg", testutils::jpegDeclaring(30000, 30000));
    writeFile(r + "Ind4/Bomb_pr.jpg", testutils::jpegDeclaring(30000, 30000));
    FilesManager::createFolder(r, "Ind5");
    writeFile(r + "Ind5/Note.jpg", "a note");
    writeFile(r + "Ind5/Note_pr.jpg", "a note");
    const std::string outside = outsideFolder(project.parent(), "X_pr.jpg");
    const std::set<std::string> outsideBefore = filesUnder(outside);

    // A waiting capture whose pattern record puts its cells at the far end of the integers.
    project.mark(project.photo("IMG_8_photo.jpg", 1000, 800, 8), 100, 200, 300, 200);
    ASSERT_EQ(engine.Save("IMG_8", false), 1);
    PatternRecord record;
    ASSERT_TRUE(record.ReadFromFile(engine.files.captureRecord("IMG_8")));
    for (PatternCell& cell : record.cells) {
        cell.x = 2147483600;
        cell.width = 2147483647;
    }
    ASSERT_TRUE(record.WriteToFile(engine.files.captureRecord("IMG_8")));

    ASSERT_TRUE(project.saveAndReview("IMG_7", 7));
    EXPECT_EQ(engine.results->GetNameNodo(0), r + "Ind3/IMG_2_pr.jpg");

    const std::string list = engine.files.resultsList("IMG_7");
    writeFile(list, le32(2) + entry(r + "Ind3/../../outside/Ind9/X_pr.jpg", 9.0) +
                        entry(r + "Ind3/IMG_2_pr.jpg", 1.0));
    ASSERT_TRUE(engine.ChargeCandidates(list));
    EXPECT_EQ(engine.nCandidates, 1);
    engine.NextCandidate();
    ASSERT_EQ(engine.InsertMatch("", false), 1);
    EXPECT_TRUE(FilesManager::fileExists(r + "Ind3/IMG_7.jpg"));
    EXPECT_TRUE(FilesManager::fileExists(r + "Ind3/IMG_7_pr.jpg"));
    EXPECT_EQ(filesUnder(outside), outsideBefore);
}
