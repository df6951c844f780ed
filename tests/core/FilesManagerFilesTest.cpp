#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/FilesManager.h"

namespace {

using Items = std::vector<std::string>;

Items itemsOf(const StringList& list)
{
    Items items;
    for (const StringNode* node = list.first; node; node = node->next)
        items.push_back(node->item);
    return items;
}

// File-system order is not fixed: compare listings as sets.
Items sorted(Items items)
{
    std::sort(items.begin(), items.end());
    return items;
}

StringList listOf(const Items& items)
{
    StringList list;
    for (const std::string& item : items)
        list.append(item);
    return list;
}

bool makeFolder(const std::string& path)
{
    return ::mkdir(path.c_str(), 0777) == 0;
}

// A folder whose files are named relative to it; names ending in "/" are folders.
class FilesManagerFolderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(temp.isValid()); }
    void make(const Items& entries)
    {
        for (const std::string& entry : entries) {
            if (entry.back() == '/')
                ASSERT_TRUE(makeFolder(path(entry))) << entry;
            else
                ASSERT_TRUE(testutils::writeFile(path(entry), "data of " + entry)) << entry;
        }
    }
    std::string path(const std::string& relative) const { return temp.path() + "/" + relative; }
    bool exists(const std::string& relative) const
    {
        return FilesManager::fileExists(path(relative));
    }

    testutils::TempFolder temp;
};

TEST(FilesManagerPaths, UtilitiesKnowOnlySlashes)
{
    struct Case
    {
        std::string path;
        std::string fileName;
        std::string baseName;
        std::string folder;
    };
    const std::vector<Case> cases = {
        {"a/b.c/d", "d", "d", "a/b.c/"},      {"a/b/x.tar.gz", "x.tar.gz", "x.tar", "a/b/"},
        {"name", "name", "name", ""},         {"x.jpg", "x.jpg", "x", ""},
        {"a/b/x.jpg", "x.jpg", "x", "a/b/"},  {"dir/", "", "", "dir/"},
        {"a\\b.jpg", "a\\b.jpg", "a\\b", ""}, {"/root/.hidden", ".hidden", "", "/root/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FilesManager::getFileName(c.path), c.fileName);
        EXPECT_EQ(FilesManager::nameOfPath(c.path), c.fileName);
        EXPECT_EQ(FilesManager::getBaseName(c.path), c.baseName);
        EXPECT_EQ(FilesManager::getFolder(c.path), c.folder);
    }
}

TEST(FilesManagerPaths, ChangeExtReplacesTheExtension)
{
    struct Case
    {
        std::string path;
        std::string ext;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"a/b/sample.fgp", "jpg", "a/b/sample.jpg"},
        {"C:/caps/IMG_1.JPG", "xml", "C:/caps/IMG_1.xml"},
        {"a/b/x.jpeg", "fgp", "a/b/x.fgp"},
        {"a/b/x.tiff", "fgp", "a/b/x.fgp"},
        {"a.d/b/noext", "fgp", "a.d/b/nofgp"}, // no extension: the last three characters
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testutils::StreamCapture out;
        EXPECT_EQ(FilesManager::ChangeExt(c.path, c.ext), c.result);
        EXPECT_EQ(out.text(), "FilesManager::ChangeExt(" + c.path + ", " + c.ext +
                                  "\ns.size() = " + std::to_string(c.path.size()) + "\n");
    }
}

TEST(FilesManagerPaths, TemplateNameUtilities)
{
    EXPECT_EQ(FilesManager::cutFiveName("a/b/IMG_70.jpg"), "IMG_7");
    EXPECT_EQ(FilesManager::cutFiveJpg("IMG_70.jpg"), "IMG_7.jpg");
    EXPECT_EQ(FilesManager::cutFiveJpg("a/IMG_70"), "a/I.jpg");
    EXPECT_EQ(FilesManager::cutFiveName("ab"), "");
}

TEST_F(FilesManagerFolderTest, FileExistsSeesFilesAndFolders)
{
    make({"f.txt", "sub/"});
    EXPECT_TRUE(exists("f.txt"));
    EXPECT_TRUE(exists("sub"));
    EXPECT_TRUE(exists("sub/"));
    EXPECT_FALSE(exists("missing"));
}

TEST_F(FilesManagerFolderTest, BorrarArchivoCountsAMissingFileAsDeleted)
{
    make({"f.txt", "sub/"});
    struct Case
    {
        std::string name;
        bool result;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"f.txt", true, ""},
        {"f.txt", true,
         "El fichero " + path("f.txt") + " NO existe, por lo que no se puede borrar\n"},
        {"sub", false,
         "Error FilesManager::BorrarArchivo: no se pudo eliminar " + path("sub") + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testutils::StreamCapture out;
        EXPECT_EQ(FilesManager::BorrarArchivo(path(c.name)), c.result);
        EXPECT_EQ(out.text(), c.message);
    }
    EXPECT_FALSE(exists("f.txt"));
    EXPECT_TRUE(exists("sub"));
}

TEST_F(FilesManagerFolderTest, CopiarArchivoKeepsTheNameAndHonoursTheFlag)
{
    make({"src/", "src/IMG_1.jpg", "dst/"});
    {
        testutils::StreamCapture out;
        EXPECT_TRUE(FilesManager::CopiarArchivo(path("src/IMG_1.jpg"), path("dst"), true));
        EXPECT_EQ(out.text(), "Fichero IMG_1.jpg copiado\n");
    }
    EXPECT_EQ(testutils::readFile(path("dst/IMG_1.jpg")), "data of src/IMG_1.jpg");

    ASSERT_TRUE(testutils::writeFile(path("dst/IMG_1.jpg"), "older copy"));
    {
        testutils::StreamCapture out;
        EXPECT_FALSE(FilesManager::CopiarArchivo(path("src/IMG_1.jpg"), path("dst"), true));
        EXPECT_EQ(out.text(), "Error en FilesManager::CopiarArchivo: Ya existe en " + path("dst") +
                                  " un fichero con nombre:IMG_1.jpg.Cambie el nombre del individuo "
                                  "para proseguir.\n");
    }
    EXPECT_EQ(testutils::readFile(path("dst/IMG_1.jpg")), "older copy");

    testutils::StreamCapture quiet;
    EXPECT_TRUE(FilesManager::CopiarArchivo(path("src/IMG_1.jpg"), path("dst"), false));
    EXPECT_EQ(testutils::readFile(path("dst/IMG_1.jpg")), "data of src/IMG_1.jpg");
    {
        // A missing source is named as such, never as a target that exists.
        testutils::StreamCapture out;
        EXPECT_FALSE(FilesManager::CopiarArchivo(path("src/missing.jpg"), path("dst"), false));
        EXPECT_EQ(out.text(), "Error en FilesManager::CopiarArchivo: no existe el fichero " +
                                  path("src/missing.jpg") + "\n");
    }
}

TEST_F(FilesManagerFolderTest, DeleteAllFilesLeavesFolders)
{
    make({"store/", "store/a.ttl", "store/.hidden", "store/noext", "store/sub/",
          "store/sub/keep.ttl"});
    FilesManager::deleteAllFiles(path("store/"));
    EXPECT_FALSE(exists("store/a.ttl"));
    EXPECT_FALSE(exists("store/.hidden"));
    EXPECT_FALSE(exists("store/noext"));
    EXPECT_TRUE(exists("store/sub/keep.ttl"));
    FilesManager::deleteAllFiles(path("missing")); // nothing to do, nothing happens
}

TEST_F(FilesManagerFolderTest, ListFilesByExtIsCaseSensitiveAndSkipsDotNames)
{
    make({"A/", "A/x.fgp", "A/y.FGP", "A/x.fgp.jpg", ".hidden/", ".hidden/z.fgp", ".w.fgp",
          "top.fgp", "fgp", "B/", "B/C/", "B/C/deep.fgp", "dir.fgp/", "dir.fgp/in.jpg"});
    const std::string root = temp.path();
    struct Case
    {
        bool recursive;
        Items expected;
    };
    const std::vector<Case> cases = {
        {true, {root + "/A/x.fgp", root + "/B/C/deep.fgp", root + "/fgp", root + "/top.fgp"}},
        {false, {root + "/fgp", root + "/top.fgp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recursive);
        StringList list = listOf({"kept"});
        EXPECT_EQ(FilesManager::listFilesByExt(list, root, "fgp", c.recursive), 0);
        Items expected = c.expected;
        expected.push_back("kept");
        EXPECT_EQ(sorted(itemsOf(list)), sorted(expected));
        EXPECT_EQ(itemsOf(list).front(), "kept"); // appended after what was there
    }

    StringList list;
    EXPECT_EQ(FilesManager::listFilesByExt(list, path("missing"), "fgp", true), 0);
    EXPECT_EQ(list.cnt, 0);
}

TEST_F(FilesManagerFolderTest, DeleteFilesByExtRemovesEveryResultsList)
{
    make({"results/", "results/d1/", "results/d1/logs/", "results/d1/logs/a.scl",
          "results/d1/logs/a.txt", "results/b.scl", "results/B.SCL"});
    testutils::StreamCapture quiet;
    EXPECT_TRUE(FilesManager::deleteFilesByExt(path("results/"), "scl", true));
    EXPECT_FALSE(exists("results/d1/logs/a.scl"));
    EXPECT_FALSE(exists("results/b.scl"));
    EXPECT_TRUE(exists("results/d1/logs/a.txt"));
    EXPECT_TRUE(exists("results/B.SCL"));
}

TEST_F(FilesManagerFolderTest, GetFilesIgnoresCaseAndIncludesFolders)
{
    make({"caps/", "caps/x.FGP", "caps/y.fgp", "caps/dir.fgp/", "caps/z.jpg", "caps/IMG_1.jpg",
          "caps/img_2.JPG", "caps/other_3.jpg", "empty/"});
    const std::string caps = path("caps");
    struct Case
    {
        std::string folder;
        std::string prefix;
        std::string ext;
        bool withPath;
        Items expected;
    };
    const std::vector<Case> cases = {
        {caps, "", "fgp", false, {"dir.fgp", "x.FGP", "y.fgp"}},
        {caps + "/", "", "FGP", true, {caps + "/dir.fgp", caps + "/x.FGP", caps + "/y.fgp"}},
        {caps, "IMG", "jpg", false, {"IMG_1.jpg", "img_2.JPG"}},
        {caps,
         "",
         "jpg",
         true,
         {caps + "/IMG_1.jpg", caps + "/img_2.JPG", caps + "/other_3.jpg", caps + "/z.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " " + c.prefix + " " + c.ext);
        testutils::StreamCapture out;
        const StringList files =
            c.prefix.empty() ? FilesManager::GetFiles(c.folder, c.ext, c.withPath)
                             : FilesManager::GetFiles(c.folder, c.prefix, c.ext, c.withPath);
        EXPECT_EQ(sorted(itemsOf(files)), sorted(c.expected));
        EXPECT_EQ(out.text(), "");
    }
}

TEST_F(FilesManagerFolderTest, GetFilesOnAnEmptyOrMissingFolderSaysSo)
{
    make({"empty/", "other/", "other/a.jpg"});
    struct Case
    {
        std::string folder;
        std::string prefix;
        std::string pattern;
    };
    const std::vector<Case> cases = {
        {path("empty"), "", path("empty/*.fgp")},
        {path("missing/"), "", path("missing/*.fgp")},
        {path("other"), "", path("other/*.fgp")},
        {path("other"), "b", path("other/b*.fgp")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        testutils::StreamCapture out;
        const StringList files = c.prefix.empty()
                                     ? FilesManager::GetFiles(c.folder, "fgp", true)
                                     : FilesManager::GetFiles(c.folder, c.prefix, "fgp", true);
        EXPECT_EQ(files.cnt, 0);
        EXPECT_EQ(out.text(), "Directorio " + c.pattern +
                                  " VACIO.Imposible cargar arhivos. Funcion V3a::GetFiles\n");
    }
}

TEST(FilesManagerLists, ListDifferenceAppendsWhatIsMissing)
{
    StringList b = listOf({"b", "d"});
    FilesManager::listDifference(listOf({"a", "b", "c", "a"}), b);
    EXPECT_EQ(itemsOf(b), (Items{"b", "d", "a", "c", "a"}));

    FilesManager::listDifference(b, b);
    EXPECT_EQ(itemsOf(b), (Items{"b", "d", "a", "c", "a"}));
}

// A spot-pattern or template project's captures folder, set up without a project file.
class FilesManagerCaptureTest : public FilesManagerFolderTest
{
protected:
    void setUp(const std::string& method)
    {
        testutils::StreamCapture quiet;
        fm.setMethod(method);
        fm.setProjectRoot(temp.path());
        fm.createProjectFolders();
        fm.datedPath = fm.resultsPath + "d/";
        fm.datedLogsPath = fm.datedPath + "logs/";
        ASSERT_TRUE(makeFolder(fm.datedPath));
        ASSERT_TRUE(makeFolder(fm.datedLogsPath));
    }

    FilesManager fm;
};

TEST_F(FilesManagerCaptureTest, ClearCaptureV3aWithoutResultsList)
{
    setUp("v3a");
    make({"capturas/K7.fgp", "capturas/K7.jpg", "capturas/K7.xml", "capturas/K7.sighting.json",
          "capturas/K8.fgp"});
    StringList captures = listOf({fm.capturesPath + "K7.fgp", fm.capturesPath + "K8.fgp"});
    testutils::StreamCapture out;
    EXPECT_TRUE(fm.clearCaptureV3a("K7", captures));
    const std::string text = out.text();
    EXPECT_NE(text.find("El fichero " + fm.datedLogsPath + "K7.scl NO existe"), std::string::npos);
    EXPECT_NE(text.find("Archicos temporales de K7 BORRADOS!\n"), std::string::npos);
    EXPECT_EQ(itemsOf(captures), Items{fm.capturesPath + "K8.fgp"});
    EXPECT_FALSE(exists("capturas/K7.fgp"));
    EXPECT_FALSE(exists("capturas/K7.jpg"));
    EXPECT_FALSE(exists("capturas/K7.xml"));
    EXPECT_FALSE(exists("capturas/K7.sighting.json")); // a later K7 is not filed with them
    EXPECT_TRUE(exists("capturas/K8.fgp"));
}

TEST_F(FilesManagerCaptureTest, ClearCaptureV3aRemovesTheResultsList)
{
    setUp("v3a");
    make({"capturas/K7.fgp", "capturas/K7.jpg", "results/d/logs/K7.scl"});
    StringList captures = listOf({fm.capturesPath + "K7.fgp"});
    testutils::StreamCapture quiet;
    EXPECT_TRUE(fm.clearCaptureV3a("K7", captures));
    EXPECT_FALSE(exists("results/d/logs/K7.scl"));
    EXPECT_EQ(captures.cnt, 0);
}

TEST_F(FilesManagerCaptureTest, ClearCaptureV3aStopsAtAFileThatCannotGo)
{
    setUp("v3a");
    // A folder where the image should be cannot be deleted as a file.
    make({"capturas/K7.fgp", "capturas/K7.jpg/", "results/d/logs/K7.scl"});
    StringList captures = listOf({fm.capturesPath + "K7.fgp"});
    testutils::StreamCapture out;
    EXPECT_FALSE(fm.clearCaptureV3a("K7", captures));
    EXPECT_NE(out.text().find("Archicos temporales de K7 NO borrados!\n"), std::string::npos);
    EXPECT_EQ(itemsOf(captures), Items{fm.capturesPath + "K7.fgp"});
    EXPECT_FALSE(exists("capturas/K7.fgp"));
    EXPECT_TRUE(exists("results/d/logs/K7.scl"));
}

TEST_F(FilesManagerCaptureTest, ClearCaptureV3aNeedsTheFeaturesFileGone)
{
    setUp("v3a");
    make({"capturas/K7.xml/", "capturas/K7.fgp"});
    StringList captures = listOf({fm.capturesPath + "K7.fgp"});
    testutils::StreamCapture out;
    EXPECT_FALSE(fm.clearCaptureV3a("K7", captures));
    EXPECT_NE(out.text().find("Can't delete " + fm.capturesPath + "K7.xml\n"), std::string::npos);
    EXPECT_TRUE(exists("capturas/K7.fgp"));
}

TEST_F(FilesManagerCaptureTest, ClearCaptureItmDeletesCellsRegionAndImage)
{
    setUp("MATCHING");
    make({"capturas/IMG_7.jpg", "capturas/ROI/IMG_7.jpg", "capturas/ROI/IMG_7.bin",
          "capturas/IMG_7.sighting.json", "capturas/patterns/IMG_70.jpg", "capturas/patterns/IMG_75.jpg",
          "capturas/patterns/IMG_76.jpg"});
    StringList captures = listOf({fm.capturesPath + "IMG_7.jpg"});
    {
        testutils::StreamCapture out;
        EXPECT_TRUE(fm.clearCaptureITM("IMG_7", captures, 0));
        EXPECT_NE(out.text().find("Archivos temporales de IMG_7 BORRADOS!\n"), std::string::npos);
    }
    EXPECT_EQ(captures.cnt, 0);
    EXPECT_FALSE(exists("capturas/IMG_7.jpg"));
    EXPECT_FALSE(exists("capturas/ROI/IMG_7.jpg"));
    EXPECT_FALSE(exists("capturas/ROI/IMG_7.bin"));
    EXPECT_FALSE(exists("capturas/IMG_7.sighting.json"));
    EXPECT_TRUE(exists("capturas/patterns/IMG_70.jpg"));

    testutils::StreamCapture quiet;
    EXPECT_TRUE(fm.clearCaptureITM("IMG_7", captures, 6));
    EXPECT_FALSE(exists("capturas/patterns/IMG_70.jpg"));
    EXPECT_FALSE(exists("capturas/patterns/IMG_75.jpg"));
    EXPECT_TRUE(exists("capturas/patterns/IMG_76.jpg"));
}

TEST_F(FilesManagerFolderTest, MoveFileNeverOverwrites)
{
    make({"a.fgp", "b.fgp", "dir/"});
    EXPECT_FALSE(FilesManager::moveFile(path("a.fgp"), path("b.fgp")));
    EXPECT_EQ(testutils::readFile(path("a.fgp")), "data of a.fgp");
    EXPECT_EQ(testutils::readFile(path("b.fgp")), "data of b.fgp");

    EXPECT_FALSE(FilesManager::moveFile(path("a.fgp"), path("dir")));
    EXPECT_TRUE(exists("a.fgp"));

    EXPECT_TRUE(FilesManager::moveFile(path("a.fgp"), path("dir/a.fgp")));
    EXPECT_FALSE(exists("a.fgp"));
    EXPECT_EQ(testutils::readFile(path("dir/a.fgp")), "data of a.fgp");

    EXPECT_FALSE(FilesManager::moveFile(path("missing"), path("dir/missing")));
    EXPECT_FALSE(exists("dir/missing"));
}

TEST_F(FilesManagerFolderTest, MoveFileAcrossFileSystems)
{
    // /dev/shm is a separate memory file system on most Linux machines.
    struct stat here;
    struct stat shm;
    if (::stat(temp.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move across";
    const std::string away = "/dev/shm/morvane-move-" + std::to_string(::getpid());
    make({"photo.jpg", "taken.jpg"});
    ASSERT_TRUE(testutils::writeFile(away, "other file system"));
    ASSERT_EQ(::chmod(path("photo.jpg").c_str(), 0640), 0);

    EXPECT_FALSE(FilesManager::moveFile(path("taken.jpg"), away));
    EXPECT_EQ(testutils::readFile(away), "other file system");
    EXPECT_TRUE(exists("taken.jpg"));

    ASSERT_EQ(std::remove(away.c_str()), 0);
    EXPECT_TRUE(FilesManager::moveFile(path("photo.jpg"), away));
    EXPECT_FALSE(exists("photo.jpg"));
    EXPECT_EQ(testutils::readFile(away), "data of photo.jpg");
    struct stat moved;
    ASSERT_EQ(::stat(away.c_str(), &moved), 0);
    EXPECT_EQ(moved.st_mode & 0777, 0640u);

    EXPECT_TRUE(FilesManager::moveFile(away, path("back.jpg")));
    EXPECT_EQ(testutils::readFile(path("back.jpg")), "data of photo.jpg");
    EXPECT_FALSE(FilesManager::fileExists(away));
    std::remove(away.c_str());
}

} // namespace

TEST_F(FilesManagerFolderTest, PhotographsOfAFolderAndWhatIsLeftOut)
{
    make({"A.JPG", "b.jpeg", "c.Png", "d.TIFF", "e.tif", "f.txt", "g.fgp", "h.xml", "i.heic",
          "sub/", "sub/j.jpg", ".k.jpg"});
    StringList leftOut;
    StringList photographs = FilesManager::GetPhotographs(temp.path(), &leftOut);
    Items names;
    std::string name;
    while (photographs.extract_first(name))
        names.push_back(name);
    EXPECT_EQ(names,
              (Items{path("A.JPG"), path("b.jpeg"), path("c.Png"), path("d.TIFF"), path("e.tif")}));
    Items others;
    while (leftOut.extract_first(name))
        others.push_back(name);
    // The samples and features files kept beside photographs are the program's own.
    EXPECT_EQ(others, (Items{"f.txt", "i.heic"}));
}

// The project's copy is always a JPEG: a JPEG byte for byte, whatever its extension; anything
// else decoded and written as one.
TEST_F(FilesManagerFolderTest, CopyPhotographKeepsJpegsAndConvertsTheRest)
{
    const std::string jpeg = testutils::makeExifJpeg();
    ASSERT_TRUE(testutils::writeFile(path("a.jpeg"), jpeg));
    testutils::StreamCapture out;
    ASSERT_TRUE(FilesManager::copyPhotograph(path("a.jpeg"), path("copy_a.jpg")));
    EXPECT_EQ(testutils::readFile(path("copy_a.jpg")), jpeg);

    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    for (const char* name : {"b.png", "c.tif"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(image.save(QString::fromStdString(path(name))));
        const std::string copy = path(std::string("copy_") + name + ".jpg");
        ASSERT_TRUE(FilesManager::copyPhotograph(path(name), copy));
        QImageReader reader(QString::fromStdString(copy));
        EXPECT_EQ(reader.format(), "jpeg");
        EXPECT_EQ(reader.size(), QSize(40, 30));
    }
    EXPECT_FALSE(FilesManager::copyPhotograph(path("missing.png"), path("copy_m.jpg")));
    EXPECT_FALSE(exists("copy_m.jpg"));
}
