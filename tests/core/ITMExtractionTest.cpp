#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "core/TemplateFixture.h"
#include "template/ITM.h"
#include "template/PatternRecord.h"

using templatetest::cString;
using templatetest::imageSize;
using templatetest::le32At;
using testutils::readFile;
using testutils::StreamCapture;

namespace {

class ITMExtraction : public ::testing::Test
{
protected:
    templatetest::Project project;
    ITM& engine = project.engine;
    std::string roi() const { return engine.files.roiPath; }
    std::string patterns() const { return engine.files.patternsPath; }
    std::string captures() const { return engine.files.capturesPath; }
};

} // namespace

// References (100, 200) and (300, 200) on a 1000 x 800 photograph: the worked example, to the
// pixel, through the record file and the images written.
TEST_F(ITMExtraction, WorkedExampleGeometryToThePixel)
{
    project.mark(project.photo("IMG_7.jpg"), 100, 200, 300, 200);
    StreamCapture out;
    ASSERT_EQ(engine.Save("", false), 1);
    out.text();

    EXPECT_EQ(imageSize(roi() + "IMG_7.jpg"), cv::Size(459, 436));
    EXPECT_TRUE(FilesManager::fileExists(captures() + "IMG_7.jpg"));
    EXPECT_EQ(engine.sampleName, "IMG_7");

    const std::string bytes = readFile(roi() + "IMG_7.bin");
    ASSERT_EQ(bytes.size(), 480u);
    EXPECT_EQ(cString(bytes, 0, 52), "IMG_7.jpg");
    EXPECT_EQ(le32At(bytes, 52), 0);
    EXPECT_EQ(le32At(bytes, 56), 390);
    EXPECT_EQ(le32At(bytes, 60), 459);
    EXPECT_EQ(le32At(bytes, 64), 390);
    EXPECT_EQ(le32At(bytes, 476), 0);
    // Name fields are zero after their terminator.
    EXPECT_EQ(bytes.substr(9, 43), std::string(43, '\0'));

    const int xs[] = {91, 182, 273, 91, 182, 273};
    const int ys[] = {207, 207, 207, 310, 310, 310};
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const std::size_t cell = 68 + 68 * static_cast<std::size_t>(k);
        const std::string name = "IMG_7" + std::to_string(k) + ".jpg";
        EXPECT_EQ(cString(bytes, cell, 52), name);
        EXPECT_EQ(le32At(bytes, cell + 52), xs[k]);
        EXPECT_EQ(le32At(bytes, cell + 56), ys[k]);
        EXPECT_EQ(le32At(bytes, cell + 60), 103);
        EXPECT_EQ(le32At(bytes, cell + 64), 91);
        EXPECT_EQ(imageSize(patterns() + name), cv::Size(91, 103));
    }

    // Back at the freshly opened photograph.
    EXPECT_FALSE(engine.ref1Set);
    EXPECT_FALSE(engine.ref2Set);
    EXPECT_FALSE(engine.photograph().empty());
    EXPECT_EQ(engine.roiImages.cnt, 1);
}

TEST_F(ITMExtraction, RegionExactly460WideGivesNarrowerCells)
{
    ASSERT_TRUE(templatetest::writeJpeg(roi() + "W.jpg", templatetest::texture(460, 437, 3)));
    StreamCapture out;
    ASSERT_TRUE(engine.ExtractPatterns("W"));
    out.text();
    PatternRecord record;
    ASSERT_TRUE(record.ReadFromFile(roi() + "W.bin"));
    EXPECT_EQ(record.cells[0].x, 92);
    EXPECT_EQ(record.cells[0].width, 91);
    EXPECT_EQ(record.cells[0].y, 208);
    EXPECT_EQ(record.cells[0].height, 103);
    EXPECT_EQ(record.cells[5].x, 92 + 2 * 91);
    EXPECT_EQ(record.cells[5].y, 208 + 103);
    EXPECT_EQ(record.GetLocPatron("W4.jpg").x, 183);
    EXPECT_EQ(record.GetSizePatron("W4.jpg"), cv::Size(91, 103));
    EXPECT_EQ(record.GetLocPatron("W6.jpg").x, 0);
    EXPECT_FALSE(record.HasPattern("W6.jpg"));
}

TEST_F(ITMExtraction, AngleSignsAndRotationLevelTheReferences)
{
    struct Case
    {
        int x1, y1, x2, y2;
        double angle;
    };
    const Case cases[] = {
        {100, 100, 200, 200, 45.0}, {100, 200, 200, 100, -45.0}, {100, 200, 300, 200, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        engine.ref1 = CvPoint{c.x1, c.y1};
        engine.ref2 = CvPoint{c.x2, c.y2};
        EXPECT_NEAR(engine.ReferenceAngle(), c.angle, 1e-4);

        // A white square on the right reference lands on the horizontal line through the left
        // one, at the references' distance to its right.
        engine.image = cv::Mat::zeros(400, 400, CV_8UC3);
        cv::rectangle(engine.image, cv::Rect(c.x2 - 2, c.y2 - 2, 5, 5), cv::Scalar::all(255),
                      cv::FILLED);
        StreamCapture out;
        engine.Rotate(engine.ReferenceAngle());
        out.text();
        cv::Mat grey;
        cv::cvtColor(engine.image, grey, cv::COLOR_BGR2GRAY);
        const cv::Moments m = cv::moments(grey, true);
        const double d = std::hypot(c.x2 - c.x1, c.y2 - c.y1);
        EXPECT_NEAR(m.m10 / m.m00, c.x1 + d, 1.5);
        EXPECT_NEAR(m.m01 / m.m00, c.y1, 1.5);
    }
}

TEST_F(ITMExtraction, NearestReferenceNeedsAStrictWinnerWithinFifteenPixels)
{
    engine.InsertPoint(100, 100);
    engine.InsertPoint(200, 100);
    struct Case
    {
        int x, y, expected;
    };
    const Case cases[] = {{150, 100, -1}, {115, 100, -1}, {114, 100, 1}, {186, 100, 2},
                          {200, 115, -1}, {100, 114, 1},  {400, 400, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        StreamCapture out;
        EXPECT_EQ(engine.NearestReference(c.x, c.y), c.expected);
        EXPECT_NE(out.text().find("  --  "), std::string::npos);
    }

    StreamCapture out;
    EXPECT_FALSE(engine.DeletePoint(150, 100));
    EXPECT_TRUE(engine.DeletePoint(195, 104));
    EXPECT_EQ(out.text(), "50  --  50\n"
                          "Ref no encontrada en ITM:DeletePoint\n"
                          "95.0842  --  6.40312\n"
                          "REF2 Borrado con Éxito\n");
    EXPECT_FALSE(engine.ref2Set);
    EXPECT_EQ(engine.ref2.x, -1);
    EXPECT_EQ(engine.ref2.y, -1);
    // The next click sets the reference that is missing.
    EXPECT_EQ(engine.InsertPoint(210, 90), 1);
    EXPECT_EQ(engine.ref2.x, 210);
    EXPECT_EQ(engine.InsertPoint(300, 300), 1);
    EXPECT_EQ(engine.ref1.x, 100);
    EXPECT_EQ(engine.ref2.x, 210);
}

TEST_F(ITMExtraction, SavingWithOneReferenceWritesNothing)
{
    engine.OpenImage(project.photo("IMG_1.jpg"));
    engine.InsertPoint(100, 200);
    EXPECT_EQ(engine.Save("S", false), 0);
    EXPECT_EQ(engine.Save("", true), 0);
    EXPECT_FALSE(FilesManager::fileExists(captures() + "S.jpg"));
    EXPECT_FALSE(FilesManager::fileExists(roi() + "S.jpg"));
    EXPECT_TRUE(engine.IsCapturesEmpty());
}

TEST_F(ITMExtraction, NameConflictThenReplaceOverwrites)
{
    const std::string first = project.photo("first.jpg", 1000, 800, 11);
    const std::string second = project.photo("second.jpg", 1000, 800, 12);
    StreamCapture out;
    project.mark(first, 100, 200, 300, 200);
    ASSERT_EQ(engine.Save("A", false), 1);
    const std::string firstRegion = readFile(roi() + "A.jpg");

    project.mark(second, 120, 220, 320, 230);
    EXPECT_EQ(engine.Save("A", false), -2);
    EXPECT_EQ(ITM::pendingName, "A");
    EXPECT_EQ(readFile(captures() + "A.jpg"), readFile(first));

    EXPECT_EQ(engine.Save("", true), 1);
    EXPECT_EQ(readFile(captures() + "A.jpg"), readFile(second));
    EXPECT_NE(readFile(roi() + "A.jpg"), firstRegion);
    EXPECT_EQ(engine.sampleName, "A");
    EXPECT_EQ(ITM::pendingName, "");
    EXPECT_FALSE(FilesManager::fileExists(captures() + "second.jpg"));
    const std::string text = out.text();
    EXPECT_NE(text.find("El nombre de la imagen ya existe en la carpeta temporal capturas, cambie "
                        "el nombre e intente guardar de nuevo"),
              std::string::npos);
    EXPECT_NE(text.find("Replace despues de un rename!!!"), std::string::npos);

    // Saving the same photograph again under its own name meets its own earlier copy.
    project.mark(second, 120, 220, 320, 230);
    EXPECT_EQ(engine.Save("", false), 1);
    project.mark(second, 120, 220, 320, 230);
    EXPECT_EQ(engine.Save("", false), -2);
    EXPECT_EQ(ITM::pendingName, "");
}

TEST_F(ITMExtraction, PhotographCopyAlwaysEndsInLowerCaseJpg)
{
    project.mark(project.photo("IMG_9.JPG"), 100, 200, 300, 200);
    StreamCapture out;
    ASSERT_EQ(engine.Save("", false), 1);
    EXPECT_TRUE(FilesManager::fileExists(captures() + "IMG_9.jpg"));
    EXPECT_TRUE(FilesManager::fileExists(roi() + "IMG_9.jpg"));
}

// A portrait shot stored sideways with an orientation tag, and the same shot stored upright:
// references clicked where the viewer shows them cut the same region from both.
TEST_F(ITMExtraction, OrientationTagGivesTheSameRegionAsAnUprightPhotograph)
{
    const cv::Mat upright = templatetest::texture(600, 800, 5);
    const std::vector<int> best = {cv::IMWRITE_JPEG_QUALITY, 100};
    std::vector<uchar> bytes;
    ASSERT_TRUE(cv::imencode(".jpg", upright, bytes, best));
    ASSERT_TRUE(testutils::writeFile(project.temp.file("upright.jpg"),
                                     std::string(bytes.begin(), bytes.end())));
    for (const auto& [orientation, stored] :
         {std::pair{6, cv::ROTATE_90_COUNTERCLOCKWISE}, {8, cv::ROTATE_90_CLOCKWISE}}) {
        SCOPED_TRACE(orientation);
        cv::Mat sideways;
        cv::rotate(upright, sideways, stored);
        ASSERT_TRUE(cv::imencode(".jpg", sideways, bytes, best));
        const std::string name = "tagged" + std::to_string(orientation);
        ASSERT_TRUE(testutils::writeFile(
            project.temp.file(name + ".jpg"),
            testutils::withOrientation(std::string(bytes.begin(), bytes.end()), orientation)));

        StreamCapture out;
        project.mark(project.temp.file("upright.jpg"), 150, 300, 450, 320);
        ASSERT_EQ(engine.Save("upright" + std::to_string(orientation), false), 1);
        project.mark(project.temp.file(name + ".jpg"), 150, 300, 450, 320);
        ASSERT_EQ(engine.Save(name, false), 1);

        const cv::Mat a = cv::imread(roi() + "upright" + std::to_string(orientation) + ".jpg");
        const cv::Mat b = cv::imread(roi() + name + ".jpg");
        ASSERT_EQ(a.size(), b.size());
        // Two encodings of the same pixels: equal but for JPEG's rounding.
        EXPECT_LT(cv::norm(a, b, cv::NORM_L1) / double(a.total() * a.channels()), 2.0);
    }
}

TEST_F(ITMExtraction, NamesThatWouldBecomeBadPathsAreRefused)
{
    const std::string photo = project.photo("IMG_3.jpg");
    const std::vector<std::string> refused = {
        "../escape", "a/b", "a\\b", ".hidden", "x..y", std::string(47, 'n'), "Ind_pr", "_pr2"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        project.mark(photo, 100, 200, 300, 200);
        StreamCapture out;
        EXPECT_EQ(engine.Save(name, false), ITM::NAME_REFUSED);
        EXPECT_FALSE(engine.LastFailure().empty());
    }
    EXPECT_TRUE(FilesManager::GetFiles(roi(), "jpg", false).cnt == 0);
    EXPECT_FALSE(FilesManager::fileExists(project.temp.path() + "/escape.jpg"));

    // The longest name whose cell file names still fit the record's 52-byte field.
    project.mark(photo, 100, 200, 300, 200);
    StreamCapture out;
    const std::string longest(46, 'n');
    ASSERT_EQ(engine.Save(longest, false), 1);
    PatternRecord record;
    ASSERT_TRUE(record.ReadFromFile(roi() + longest + ".bin"));
    EXPECT_EQ(record.cells[5].name, longest + "5.jpg");
    EXPECT_EQ(record.roiName, longest + ".jpg");

    // A photograph whose own name cannot be a sample name asks for another name.
    project.mark(project.photo("..dots.jpg"), 100, 200, 300, 200);
    EXPECT_EQ(engine.Save("", false), ITM::NAME_REFUSED);
    EXPECT_EQ(engine.Save("", true), ITM::NAME_REFUSED);
    EXPECT_FALSE(FilesManager::fileExists(captures() + "..dots.jpg"));
    EXPECT_EQ(engine.Save("dots", false), 1);
}

TEST_F(ITMExtraction, UndecodableOrDegenerateInputStopsTheSave)
{
    const std::string text = project.temp.file("notes.jpg");
    testutils::writeFile(text, "this is not a JPEG");
    StreamCapture out;
    EXPECT_FALSE(engine.OpenImage(text));
    EXPECT_FALSE(engine.OpenImage(""));
    engine.InsertPoint(100, 200);
    engine.InsertPoint(300, 200);
    EXPECT_EQ(engine.Save("N", false), ITM::EXTRACTION_FAILED);
    EXPECT_FALSE(engine.LastFailure().empty());

    // Both references on one pixel, and references so close that the photograph would have to
    // grow beyond memory.
    const std::string photo = project.photo("IMG_4.jpg");
    project.mark(photo, 100, 200, 100, 200);
    EXPECT_EQ(engine.Save("N", false), ITM::EXTRACTION_FAILED);
    project.mark(photo, 100, 200, 101, 200);
    EXPECT_EQ(engine.Save("N", false), ITM::EXTRACTION_FAILED);
    // References on the top edge: the pattern band is cut away with the region.
    project.mark(photo, 100, 0, 900, 0);
    EXPECT_EQ(engine.Save("N", false), ITM::EXTRACTION_FAILED);
    EXPECT_TRUE(engine.ref1Set);
    EXPECT_FALSE(engine.photograph().empty());

    EXPECT_FALSE(engine.ExtractPatterns("missing"));
    EXPECT_EQ(FilesManager::GetFiles(roi(), "jpg", false).cnt, 0);
    EXPECT_EQ(FilesManager::GetFiles(patterns(), "jpg", false).cnt, 0);
    EXPECT_EQ(FilesManager::GetFiles(captures(), "jpg", false).cnt, 0);
}

// The region keeps the size and the place the references give it when it runs past the
// photograph's edge: what lies outside is black, the rest is what the same references cut from a
// photograph that holds the whole region, and the cells stay where the references put them.
TEST_F(ITMExtraction, RegionPastTheEdgeKeepsItsSizeAndItsCells)
{
    // 460 pixels between the references: the region is cut at scale 1, pixel for pixel. Saved
    // losslessly, so that only the region's own JPEG rounding tells the cuts apart.
    const cv::Mat whole = templatetest::texture(560, 700, 11);
    auto save = [&](const std::string& name, const cv::Mat& photo, int y) {
        const std::string path = project.temp.file(name + ".png");
        EXPECT_TRUE(cv::imwrite(path, photo));
        project.mark(path, 20, y, 480, y);
        StreamCapture out;
        return engine.Save(name, false);
    };
    // Region rows 0 to 436 are rows 29 to 465 of the whole photograph.
    constexpr int regionTop = 29;
    ASSERT_EQ(save("inside", whole, 420), 1);
    const cv::Mat inside = cv::imread(roi() + "inside.jpg");
    ASSERT_EQ(inside.size(), cv::Size(460, 437));
    PatternRecord expected;
    ASSERT_TRUE(expected.ReadFromFile(roi() + "inside.bin"));

    auto meanOf = [](const cv::Mat& m) {
        const cv::Scalar mean = cv::mean(m);
        return (mean[0] + mean[1] + mean[2]) / 3.0;
    };
    auto meanDifference = [](const cv::Mat& a, const cv::Mat& b) {
        return cv::norm(a, b, cv::NORM_L1) / double(a.total() * a.channels());
    };
    // Rows within 8 of where the photograph ends share JPEG blocks with the black.
    constexpr int margin = 8;
    struct Case
    {
        const char* name;
        int firstRow; // of the whole photograph, where this one starts
        int rows;
    };
    // Framed higher up, so that the region runs 250 rows past the top (through the upper
    // cells), and cut short, so that it runs 16 rows past the bottom.
    const Case cases[] = {{"top", 279, 421}, {"bottom", 0, 450}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cv::Mat photo = whole.rowRange(c.firstRow, c.firstRow + c.rows);
        ASSERT_EQ(save(c.name, photo, 420 - c.firstRow), 1);
        const cv::Mat region = cv::imread(roi() + c.name + ".jpg");
        ASSERT_EQ(region.size(), inside.size());
        // The region rows the photograph holds.
        const int from = std::max(0, c.firstRow - regionTop);
        const int to = std::min(region.rows, c.firstRow + c.rows - regionTop);
        EXPECT_LT(meanDifference(region.rowRange(from + margin, to - margin),
                                 inside.rowRange(from + margin, to - margin)),
                  3.0);
        if (from > margin) {
            EXPECT_LT(meanOf(region.rowRange(0, from - margin)), 8.0);
        }
        if (to < region.rows - margin) {
            EXPECT_LT(meanOf(region.rowRange(to + margin, region.rows)), 8.0);
        }

        PatternRecord record;
        ASSERT_TRUE(record.ReadFromFile(roi() + c.name + ".bin"));
        EXPECT_EQ(record.leftRef.y, expected.leftRef.y);
        EXPECT_EQ(record.rightRef.x, expected.rightRef.x);
        for (int k = 0; k < ITM::CELL_COUNT; ++k) {
            SCOPED_TRACE(k);
            const PatternCell& want = expected.cells[static_cast<std::size_t>(k)];
            const PatternCell& got = record.cells[static_cast<std::size_t>(k)];
            ASSERT_EQ(cv::Rect(got.x, got.y, got.width, got.height),
                      cv::Rect(want.x, want.y, want.width, want.height));
            const cv::Mat cell = cv::imread(patterns() + got.name);
            const cv::Mat wanted = cv::imread(patterns() + want.name);
            ASSERT_EQ(cell.size(), wanted.size());
            // The cell's rows the photograph holds, in the cell's own rows.
            const int first = std::clamp(from - got.y, 0, cell.rows);
            const int last = std::clamp(to - got.y, 0, cell.rows);
            if (last - first > 2 * margin) {
                EXPECT_LT(meanDifference(cell.rowRange(first + margin, last - margin),
                                         wanted.rowRange(first + margin, last - margin)),
                          3.0);
            }
            if (first > margin) {
                EXPECT_LT(meanOf(cell.rowRange(0, first - margin)), 8.0);
            }
        }
    }
}

// Turned and scaled: the photograph framed 560 rows lower, so that the region runs past its top
// edge (and past the top of the photograph levelled about the left reference), gives the same
// region where it holds the animal. The references are 230 pixels apart, so the scale is 2 and
// the region of both framings starts on the same pixel.
TEST_F(ITMExtraction, RegionPastTheEdgeAtAnAngleLinesUpWithTheWholeOne)
{
    const cv::Mat whole = templatetest::texture(900, 900, 21);
    auto region = [&](const std::string& name, const cv::Mat& photo, int shift) {
        const std::string path = project.temp.file(name + ".png");
        EXPECT_TRUE(cv::imwrite(path, photo));
        project.mark(path, 300, 700 - shift, 500, 586 - shift);
        {
            StreamCapture out;
            EXPECT_EQ(engine.Save(name, false), 1);
        }
        return cv::imread(roi() + name + ".jpg");
    };
    const cv::Mat inside = region("inside", whole, 0);
    const cv::Mat cut = region("cut", whole.rowRange(560, 900), 560);
    ASSERT_FALSE(inside.empty());
    ASSERT_EQ(cut.size(), inside.size());
    // Where the photograph is, a few pixels in from its edge.
    cv::Mat grey, held;
    cv::cvtColor(cut, grey, cv::COLOR_BGR2GRAY);
    cv::threshold(grey, held, 40, 255, cv::THRESH_BINARY);
    cv::erode(held, held, cv::Mat::ones(9, 9, CV_8U));
    ASSERT_GT(cv::countNonZero(held), int(cut.total() / 3));
    EXPECT_LT(cv::countNonZero(held), int(cut.total() * 9 / 10));
    cv::Mat difference;
    cv::absdiff(cut, inside, difference);
    EXPECT_LT(cv::mean(difference, held)[0], 2.0);
}

// References across the photograph's diagonal: the region lies inside the photograph, though
// past the edge of the same frame turned level, and is cut whole, with nothing black in it.
TEST_F(ITMExtraction, RegionInsideATurnedPhotographIsCutWhole)
{
    // 400 pixels apart at -45 degrees; every corner of the region is inside the 620 x 620 frame,
    // but levelled about the left reference the region reaches x 660.
    project.mark(project.photo("diagonal.jpg", 620, 620, 12), 260, 560, 543, 277);
    int saved = 0;
    {
        StreamCapture out;
        saved = engine.Save("diagonal", false);
    }
    ASSERT_EQ(saved, 1);
    const cv::Mat region = cv::imread(roi() + "diagonal.jpg", cv::IMREAD_GRAYSCALE);
    // Scale 460 / 400 as a float: 459 wide, 0.95 x 400 x 1.15 = 436 high.
    ASSERT_EQ(region.size(), cv::Size(459, 436));
    cv::Mat dark;
    cv::threshold(region, dark, 40, 1, cv::THRESH_BINARY_INV);
    EXPECT_EQ(cv::countNonZero(dark), 0);
}

TEST_F(ITMExtraction, RepositoryPatternsAreTheRegionImagesOnly)
{
    // The project's own folder name carries the suffix too.
    templatetest::Project other;
    StreamCapture out;
    other.engine.Init(other.parent(), "my_project");
    const std::string repository = other.engine.files.repositoryPath;
    ASSERT_TRUE(FilesManager::createFolder(repository, "Ind1"));
    for (const char* name : {"a.jpg", "b.jpg", "a_pr.jpg", "b_pr.jpg"})
        testutils::writeFile(repository + "Ind1/" + name, "x");
    other.engine.RefreshRepositoryPatterns();
    ASSERT_EQ(other.engine.repositoryPatterns.cnt, 2);
    std::vector<std::string> found = {other.engine.repositoryPatterns.getNode(0),
                                      other.engine.repositoryPatterns.getNode(1)};
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found[0], repository + "Ind1/a_pr.jpg");
    EXPECT_EQ(found[1], repository + "Ind1/b_pr.jpg");
    EXPECT_FALSE(other.engine.IsRepositoryEmpty());
}

TEST(PatternRecordFile, ShortFilesAndUnterminatedNamesAreReadWithBounds)
{
    testutils::TempFolder temp;
    PatternRecord record;
    record.roiName = "keep.jpg";
    testutils::writeFile(temp.file("short.bin"), std::string(479, 'a'));
    EXPECT_FALSE(record.ReadFromFile(temp.file("short.bin")));
    EXPECT_FALSE(record.ReadFromFile(temp.file("missing.bin")));
    EXPECT_EQ(record.roiName, "keep.jpg");

    // Names without terminators, cells inside the region.
    std::string full(480, 'z');
    for (int k = 0; k < PatternRecord::CELLS; ++k)
        std::memset(full.data() + 68 + PatternCell::SIZE * k + PatternCell::NAME_FIELD, 0, 16);
    testutils::writeFile(temp.file("full.bin"), full);
    ASSERT_TRUE(record.ReadFromFile(temp.file("full.bin")));
    EXPECT_EQ(record.roiName, std::string(52, 'z'));
    EXPECT_EQ(record.cells[5].name, std::string(52, 'z'));

    // A name that does not fit is cut so that its terminator still does.
    record.roiName = std::string(60, 'q');
    const auto bytes = record.toBytes();
    EXPECT_EQ(std::string(bytes.data(), 52), std::string(51, 'q') + '\0');
    EXPECT_EQ(PatternRecord().toBytes()[14], '\0');
    EXPECT_EQ(std::string(PatternRecord().toBytes().data() + 68, 14), "no_name_filled");
}

// A record is only believed when each cell lies inside the region; the search's window
// arithmetic never sees anything else.
TEST(PatternRecordFile, CellsOutsideTheRegionAreRefused)
{
    struct Case
    {
        const char* what;
        std::int32_t x, y, width, height;
        bool accepted;
    };
    const Case cases[] = {
        {"cell as written", 92, 207, 92, 103, true},
        {"unset cell", 0, 0, 0, 0, true},
        {"touching the far edges", 0, 0, 460, 460, true},
        {"past the right edge", 400, 0, 61, 10, false},
        {"past the bottom edge", 0, 400, 10, 61, false},
        {"negative x", -1, 0, 10, 10, false},
        {"negative height", 0, 0, 10, -10, false},
        {"sum that overflows", 2147483640, 0, 2147483647, 10, false},
        {"the largest size", 0, 0, 2147483647, 2147483647, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatternRecord written;
        written.roiName = "IMG_1.jpg";
        PatternCell& cell = written.cells[3];
        cell.name = "IMG_13.jpg";
        cell.x = c.x;
        cell.y = c.y;
        cell.width = c.width;
        cell.height = c.height;
        const auto bytes = written.toBytes();
        PatternRecord read;
        read.roiName = "kept.jpg";
        EXPECT_EQ(read.fromBytes(bytes.data(), bytes.size()), c.accepted);
        EXPECT_EQ(read.roiName, c.accepted ? "IMG_1.jpg" : "kept.jpg");
    }
}
