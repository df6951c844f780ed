#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "core/V3aFixture.h"
#include "spot/V3a.h"

using testutils::readFile;
using testutils::StreamCapture;
using testutils::writeFile;
using v3atest::Project;

namespace {

// Clicks the three references and count spots on a grid.
void clickCapture(V3a& engine, int count)
{
    engine.InsertPoint(100, 200);
    engine.InsertPoint(700, 200);
    engine.InsertPoint(400, 650);
    for (int k = 0; k < count; ++k)
        engine.InsertPoint(300 + 20 * (k % 6), 300 + 25 * (k / 6));
}

// The folder's entries, sorted, each followed by a blank.
std::string listing(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string joined;
    for (const std::string& name : names)
        joined += name + " ";
    return joined;
}

} // namespace

TEST(V3aProject, InitLaysOutAProjectAndReopeningDropsResultsLists)
{
    testutils::TempFolder temp;
    const std::string parent = temp.path() + "/";
    StreamCapture out;
    {
        V3a engine;
        engine.Init(parent, "Lagoon");
        EXPECT_EQ(engine.getProjectRoot(), parent + "Lagoon");
        EXPECT_EQ(engine.getCapturesPath(), parent + "Lagoon/capturas/");
        EXPECT_EQ(readFile(parent + "Lagoon/Lagoon.mvk").size(), 25u);
        EXPECT_TRUE(engine.IsRepositoryEmpty());
        EXPECT_TRUE(engine.IsCapturesEmpty());
        EXPECT_EQ(engine.currentCandidate, -1);
        EXPECT_FALSE(engine.fp);
        engine.OpenDatedFolder();
        writeFile(engine.files.datedLogsPath + "K7.scl", std::string(4, '\0'));
        writeFile(engine.files.datedLogsPath + "K7.txt", "Resultado de: K7\n");
    }
    V3a engine;
    engine.Init(parent, "Lagoon");
    EXPECT_NE(out.text().find("Inicio V3a"), std::string::npos);
    StringList left;
    FilesManager::listFilesByExt(left, parent + "Lagoon/results", "scl", true);
    EXPECT_EQ(left.cnt, 0);
    StringList texts;
    FilesManager::listFilesByExt(texts, parent + "Lagoon/results", "txt", true);
    EXPECT_EQ(texts.cnt, 1);
}

TEST(V3aAnnotation, ClicksPlaceReferencesFirstAndADeletedReferenceComesBackFirst)
{
    Project p;
    V3a& e = *p.engine;
    StreamCapture out;
    e.OpenImage(p.photo("a.jpg"));
    EXPECT_EQ(e.InsertPoint(100, 200), 1);
    EXPECT_EQ(e.InsertPoint(700, 200), 2);
    EXPECT_EQ(e.InsertPoint(400, 650), 3);
    EXPECT_EQ(e.InsertPoint(350, 300), 0);
    EXPECT_EQ(e.InsertPoint(-1, 300), -1);

    EXPECT_TRUE(e.DeletePoint(703, 200));
    EXPECT_TRUE(e.fp->isRef2Unset());
    EXPECT_EQ(e.InsertPoint(690, 210), 2);
    EXPECT_EQ(e.InsertPoint(360, 310), 0);
    EXPECT_EQ(e.fp->npoints, 2);

    EXPECT_TRUE(e.DeletePoint(352, 301));
    EXPECT_EQ(e.fp->npoints, 1);
    EXPECT_FALSE(e.DeletePoint(500, 500));
    EXPECT_NE(out.text().find("Punto a borrar no encontrado en V3A::DeletePoint."),
              std::string::npos);

    // The references do not count as spots; the spot past the limit is refused with a reason.
    while (e.fp->npoints < FingerPrint::MaxSpots)
        ASSERT_EQ(e.InsertPoint(20 + e.fp->npoints, 20), 0);
    EXPECT_EQ(e.InsertPoint(20, 40), V3a::TOO_MANY_SPOTS);
    EXPECT_EQ(e.fp->npoints, FingerPrint::MaxSpots);
    EXPECT_EQ(e.LastFailure().rfind("A sample holds at most 100 spots", 0), 0u);
}

TEST(V3aAnnotation, NothingToEditBeforeACaptureIsOpened)
{
    Project p;
    StreamCapture out;
    EXPECT_EQ(p.engine->InsertPoint(10, 10), -1);
    EXPECT_FALSE(p.engine->DeletePoint(10, 10));
    EXPECT_EQ(p.engine->Save("", false), 0);
}

TEST(V3aSave, TooFewSpotsOrAMissingReferenceWritesNothing)
{
    Project p;
    V3a& e = *p.engine;
    StreamCapture out;
    e.OpenImage(p.photo("a.jpg"));
    clickCapture(e, 11);
    EXPECT_EQ(e.Save("", false), 0);
    e.InsertPoint(500, 500);
    e.fp->resetRef3();
    EXPECT_EQ(e.Save("", false), -1);
    EXPECT_EQ(e.Save("Ind7_1", false), -1);
    EXPECT_EQ(listing(p.captures()), "");
    EXPECT_EQ(listing(p.photos()), "a.jpg ");
    EXPECT_FALSE(e.saved);
}

TEST(V3aSave, UnderItsOwnNameBesideThePhotographAndInTheCapturesFolder)
{
    Project p;
    V3a& e = *p.engine;
    const std::string photo = p.photo("a.jpg", "2011:07:04 10:22:00");
    StreamCapture out;
    e.OpenImage(photo);
    clickCapture(e, 12);
    ASSERT_EQ(e.Save("", false), 1);
    EXPECT_TRUE(e.saved);
    EXPECT_EQ(e.sampleFolder, p.captures());
    EXPECT_EQ(readFile(p.photos() + "a.fgp").size(), 52u + 32u * 12u);
    EXPECT_EQ(readFile(p.captures() + "a.fgp"), readFile(p.photos() + "a.fgp"));
    EXPECT_EQ(readFile(p.captures() + "a.jpg"), readFile(photo));
    EXPECT_EQ(e.captures.cnt, 1);
    EXPECT_EQ(readFile(p.root() + "/results/logs/Rename.csv"), "OLDNAME,NEWNAME\n");

    // A later save of the same capture keeps its name and meets no conflict with itself.
    e.InsertPoint(520, 520);
    EXPECT_EQ(e.Save("", false), 1);
    EXPECT_EQ(readFile(p.captures() + "a.fgp").size(), 52u + 32u * 13u);

    // Reopening the photograph finds its annotation beside it.
    e.OpenImage(photo);
    EXPECT_EQ(e.fp->npoints, 13);
    EXPECT_EQ(e.fp->getName(), "a");
    EXPECT_EQ(e.sampleFolder, p.photos());
    EXPECT_FALSE(e.saved);
    EXPECT_NE(out.text().find("IMAGEN GUARDADA CORRECTAMENTE: a"), std::string::npos);
}

TEST(V3aSave, NameConflictThenReplaceOverwritesTheCapture)
{
    Project p;
    V3a& e = *p.engine;
    StreamCapture out;
    e.OpenImage(p.photo("a.jpg"));
    clickCapture(e, 12);
    ASSERT_EQ(e.Save("", false), 1);
    const std::string first = readFile(p.captures() + "a.fgp");

    // The same photograph opened again counts as a new capture.
    e.OpenImage(p.photo("a.jpg"));
    ASSERT_EQ(e.fp->npoints, 12);
    e.InsertPoint(600, 400);
    EXPECT_EQ(e.Save("", false), -2);
    EXPECT_EQ(V3a::pendingName, "a");
    EXPECT_EQ(readFile(p.captures() + "a.fgp"), first);

    EXPECT_EQ(e.Save("", true), 1);
    EXPECT_EQ(readFile(p.captures() + "a.fgp").size(), 52u + 32u * 13u);
    EXPECT_EQ(e.captures.cnt, 1);

    // Opening another image forgets the pending name.
    e.OpenImage(p.photo("b.jpg"));
    EXPECT_EQ(V3a::pendingName, "");
    EXPECT_NE(out.text().find("El nombre de la imagen ya existe en la carpeta temporal capturas"),
              std::string::npos);
}

TEST(V3aSave, UnderAnotherNameLogsTheRename)
{
    Project p;
    V3a& e = *p.engine;
    const std::string photo = p.photo("a.jpg");
    StreamCapture out;
    e.OpenImage(photo);
    clickCapture(e, 12);
    ASSERT_EQ(e.Save("Ind7_1", false), 1);
    EXPECT_EQ(e.fp->getName(), "Ind7_1");
    EXPECT_TRUE(p.exists(p.photos() + "a.fgp"));
    EXPECT_FALSE(p.exists(p.photos() + "Ind7_1.fgp"));
    EXPECT_EQ(readFile(p.captures() + "Ind7_1.jpg"), readFile(photo));
    EXPECT_EQ(readFile(p.captures() + "Ind7_1.fgp"), readFile(p.photos() + "a.fgp"));
    EXPECT_EQ(listing(p.captures()), "Ind7_1.fgp Ind7_1.jpg ");
    EXPECT_EQ(readFile(p.root() + "/results/logs/Rename.csv"), "OLDNAME,NEWNAME\na,Ind7_1\n");
}

TEST(V3aSave, ANameOfMoreThanFortyCharactersWritesNothing)
{
    Project p;
    V3a& e = *p.engine;
    StreamCapture out;
    e.OpenImage(p.photo("a.jpg"));
    clickCapture(e, 12);
    EXPECT_EQ(e.Save(std::string(41, 'n'), false), -3);
    EXPECT_EQ(listing(p.captures()), "");
    EXPECT_EQ(e.Save(std::string(40, 'n'), false), 1);
}

TEST(V3aSave, ThePhotographIsCopiedAsDotJpgWhateverTheCaseOfItsExtension)
{
    Project p;
    V3a& e = *p.engine;
    StreamCapture out;
    e.OpenImage(p.photo("b.JPG"));
    clickCapture(e, 12);
    ASSERT_EQ(e.Save("", false), 1);
    EXPECT_TRUE(p.exists(p.captures() + "b.jpg"));
    EXPECT_TRUE(p.exists(p.captures() + "b.fgp"));
}

// A typed name becomes file names: nothing may land outside the captures folder, and the user
// is told why the name is refused.
TEST(V3aSave, NamesThatAreNotPlainFileNamesAreRefused)
{
    const char* const names[] = {"../evil", "sub/x", "a\\b", "..", ".hidden", "x..y", "tab\tname"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        Project p;
        V3a& e = *p.engine;
        StreamCapture out;
        e.OpenImage(p.photo("a.jpg"));
        clickCapture(e, 12);
        EXPECT_EQ(e.Save(name, false), V3a::NAME_REFUSED);
        EXPECT_FALSE(e.LastFailure().empty());
        EXPECT_EQ(listing(p.captures()), "");
        EXPECT_EQ(listing(p.photos()), "a.jpg ");
        EXPECT_EQ(listing(p.parent), "Lagoon photos ");
        EXPECT_EQ(readFile(p.root() + "/results/logs/Rename.csv"), "OLDNAME,NEWNAME\n");
    }
}

TEST(V3aSave, ACapturesFolderThatCannotBeWrittenIsNotReportedAsSaved)
{
    Project p;
    V3a& e = *p.engine;
    StreamCapture out;
    e.OpenImage(p.photo("a.jpg"));
    clickCapture(e, 12);
    std::filesystem::remove_all(p.captures());
    writeFile(p.root() + "/capturas", "not a folder");
    EXPECT_EQ(e.Save("Ind7_1", false), V3a::WRITE_FAILED);
    EXPECT_FALSE(e.saved);
    EXPECT_NE(e.LastFailure().find("not saved"), std::string::npos);
    EXPECT_EQ(readFile(p.root() + "/results/logs/Rename.csv"), "OLDNAME,NEWNAME\n");
}

// A photograph whose extension is not ".jpg" finds its annotation again on reopening, and the
// project keeps a JPEG copy named <sample>.jpg.
TEST(V3aSave, AnyPhotographExtensionFindsItsAnnotationAgain)
{
    for (const char* fileName : {"b.jpeg", "c.JPEG", "d.png"}) {
        SCOPED_TRACE(fileName);
        Project p;
        V3a& e = *p.engine;
        const std::string photo = p.photo(fileName);
        if (std::string(fileName).find(".png") != std::string::npos) {
            QImage image(200, 150, QImage::Format_RGB32);
            image.fill(Qt::gray);
            ASSERT_TRUE(image.save(QString::fromStdString(photo), "PNG"));
        }
        StreamCapture out;
        e.OpenImage(photo);
        clickCapture(e, 12);
        ASSERT_EQ(e.Save("", false), 1);
        const std::string base = FilesManager::getBaseName(photo);
        EXPECT_TRUE(p.exists(p.photos() + base + ".fgp"));
        EXPECT_EQ(QImageReader(QString::fromStdString(p.captures() + base + ".jpg")).format(),
                  "jpeg");

        e.OpenImage(photo);
        EXPECT_EQ(e.fp->npoints, 12);
        EXPECT_FALSE(e.fp->isRef3Unset());
    }
}
