#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <QDirIterator>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "storage/FilesManager.h"

namespace {

std::string le32(std::int32_t value)
{
    const auto u = static_cast<std::uint32_t>(value);
    return {char(u & 0xff), char((u >> 8) & 0xff), char((u >> 16) & 0xff), char(u >> 24)};
}

std::string projectFileBytes(std::int32_t counter, const std::string& tag)
{
    return le32(10) + "Individual" + le32(counter) + le32(static_cast<std::int32_t>(tag.size())) +
           tag;
}

bool isFolder(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Every folder below root, as paths relative to it.
std::vector<std::string> foldersBelow(const std::string& root)
{
    std::vector<std::string> folders;
    const QString base = QString::fromStdString(root);
    QDirIterator it(base, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.push_back(QDir(base).relativeFilePath(it.next()).toStdString());
    std::sort(folders.begin(), folders.end());
    return folders;
}

const char* const metadataTenLines =
    "<?xml version='1.0' encoding='utf-8'?>\n"
    "<!--  Special symbols or spaces can not be used on name or value denominations. If you want "
    "to separate words in those names use an underscore. -->\n"
    "<data>\n"
    "\t<feature>\n"
    "\t\t<name>Sex</name>\n"
    "\t\t<value>Male</value>\n"
    "\t\t<value>Female</value>\n"
    "\t\t<value>Unknown</value>\n"
    "\t</feature>\n"
    "</data>\n";

// A project set up the way the engines do it: parent/name with name.mvk inside.
class FilesManagerProjectTest : public ::testing::Test
{
protected:
    void setUp(const std::string& method, const std::string& tag,
               const std::string& name = "Lagoon")
    {
        ASSERT_TRUE(temp.isValid());
        parent = temp.path() + "/";
        testutils::StreamCapture quiet;
        fm = FilesManager();
        fm.setMethod(method);
        if (!FilesManager::fileExists(parent + name))
            FilesManager::createFolder(parent, name);
        fm.setProjectRoot(parent + name);
        fm.createProjectFolders();
        fm.createProjectFile(parent + name + "/" + name + ".mvk", tag);
    }

    std::string defaultName()
    {
        testutils::StreamCapture quiet;
        return fm.getDefaultName();
    }
    std::string storedMethod()
    {
        testutils::StreamCapture quiet;
        return FilesManager::getMethod(fm.projectFile);
    }
    void advance()
    {
        testutils::StreamCapture quiet;
        fm.updateDefaultName();
    }
    void openDatedFolder()
    {
        testutils::StreamCapture quiet;
        fm.openDatedFolder();
    }

    testutils::TempFolder temp;
    std::string parent;
    FilesManager fm;
};

TEST_F(FilesManagerProjectTest, NewSpotPatternProjectFileIsExactly25Bytes)
{
    const std::string root = temp.path() + "/Lagoon";
    setUp("v3a", "V3A");
    EXPECT_EQ(fm.projectFile, root + "/Lagoon.mvk");
    EXPECT_EQ(testutils::readFile(fm.projectFile), projectFileBytes(1, "V3A"));
    EXPECT_EQ(testutils::readFile(fm.projectFile).size(), 25u);
    EXPECT_EQ(testutils::readFile(fm.renameCsv), "OLDNAME,NEWNAME\n");

    {
        testutils::StreamCapture lines;
        EXPECT_EQ(fm.getDefaultName(), "Individual1");
        EXPECT_EQ(FilesManager::getMethod(fm.projectFile), "V3A");
        EXPECT_EQ(lines.text(), "getDefaultName\nRetorna: Individual1\n"
                                "getMethod\nFilesManager::getMethod --> Retorna: V3A\n");
    }
    advance();
    EXPECT_EQ(defaultName(), "Individual2");
    EXPECT_EQ(storedMethod(), "V3A");
    EXPECT_EQ(testutils::readFile(fm.projectFile), projectFileBytes(2, "V3A"));
}

TEST_F(FilesManagerProjectTest, CreationDiagnostics)
{
    ASSERT_TRUE(temp.isValid());
    const std::string root = temp.path() + "/Lagoon";
    testutils::StreamCapture out;
    FilesManager::createFolder(temp.path() + "/", "Lagoon");
    fm.setMethod("v3a");
    fm.setProjectRoot(root);
    fm.createProjectFolders();
    fm.createProjectFile(root + "/Lagoon.mvk", "V3A");
    EXPECT_EQ(out.text(), "RUTA CSV = " + root + "/results/logs/\nChainsFile es: " + root +
                              "/results/logs/Chains.csv\nArchivo .mvk creado\n");
}

TEST_F(FilesManagerProjectTest, CounterRoundTripHasNoPadding)
{
    struct Case
    {
        std::int32_t counter;
        std::string tag;
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases = {
        {9, "V3A", "Individual9", "Individual10"},
        {99, "ITM", "Individual99", "Individual100"},
        {12, "V3A", "Individual12", "Individual13"},
        {0, "ITM", "Individual0", "Individual1"},
    };
    setUp("v3a", "V3A");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        ASSERT_TRUE(testutils::writeFile(fm.projectFile, projectFileBytes(c.counter, c.tag)));
        EXPECT_EQ(defaultName(), c.before);
        advance();
        EXPECT_EQ(defaultName(), c.after);
        EXPECT_EQ(storedMethod(), c.tag);
        EXPECT_EQ(testutils::readFile(fm.projectFile), projectFileBytes(c.counter + 1, c.tag));
    }
}

TEST_F(FilesManagerProjectTest, ReopeningKeepsProjectFileAndRestoresRenameHeader)
{
    setUp("MATCHING", "ITM");
    const std::string renameCsv = fm.renameCsv;
    ASSERT_TRUE(testutils::writeFile(fm.projectFile, projectFileBytes(7, "ITM")));
    ASSERT_TRUE(testutils::writeFile(renameCsv, "OLDNAME,NEWNAME\nIndividual3,Tom\n"));

    setUp("MATCHING", "ITM");
    EXPECT_EQ(testutils::readFile(fm.projectFile), projectFileBytes(7, "ITM"));
    EXPECT_EQ(testutils::readFile(renameCsv), "OLDNAME,NEWNAME\nIndividual3,Tom\n");

    ASSERT_EQ(std::remove(renameCsv.c_str()), 0);
    setUp("MATCHING", "ITM");
    EXPECT_EQ(testutils::readFile(renameCsv), "OLDNAME,NEWNAME\n");
}

TEST_F(FilesManagerProjectTest, BrokenProjectFilesReadAsUnreadable)
{
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"negative prefix length", le32(-1) + "Individual" + le32(1) + le32(3) + "V3A"},
        {"prefix length past the end", le32(1000) + "Individual" + le32(1) + le32(3) + "V3A"},
        {"huge prefix length", le32(0x7fffffff) + "Individual"},
        {"counter cut short", le32(10) + "Individual" + std::string("\x01\x00", 2)},
        {"negative tag length", le32(10) + "Individual" + le32(1) + le32(-3) + "V3A"},
        {"tag length past the end", le32(10) + "Individual" + le32(1) + le32(4) + "V3A"},
        {"tag length missing", le32(10) + "Individual" + le32(1)},
        // Whole, but longer than any name could use: a prefix of a megabyte would become every
        // new individual's default name.
        {"prefix longer than a file name",
         le32(256) + std::string(256, 'I') + le32(1) + le32(3) + "V3A"},
        {"tag longer than a file name",
         le32(10) + "Individual" + le32(1) + le32(256) + std::string(256, 'V')},
    };
    setUp("v3a", "V3A");
    const std::string error = "Error FilesManager::updateDefaultName al abrir el fichero .mvk \n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(testutils::writeFile(fm.projectFile, c.bytes));
        {
            testutils::StreamCapture out;
            EXPECT_EQ(fm.getDefaultName(), "");
            EXPECT_EQ(FilesManager::getMethod(fm.projectFile), "");
            EXPECT_EQ(out.text(), "getDefaultName\n" + error + "getMethod\n" + error);
        }
        advance();
        EXPECT_EQ(testutils::readFile(fm.projectFile), c.bytes);
    }
}

TEST_F(FilesManagerProjectTest, MissingProjectFileIsNeverCreatedByReaders)
{
    setUp("v3a", "V3A");
    ASSERT_EQ(std::remove(fm.projectFile.c_str()), 0);
    EXPECT_EQ(defaultName(), "");
    EXPECT_EQ(storedMethod(), "");
    advance();
    EXPECT_FALSE(FilesManager::fileExists(fm.projectFile));
}

TEST_F(FilesManagerProjectTest, FolderLayoutOfEachMethod)
{
    struct Case
    {
        std::string method;
        std::string tag;
        std::vector<std::string> folders;
        bool templateFolders;
    };
    const std::vector<Case> cases = {
        {"v3a", "V3A", {"capturas", "repositorio", "results", "results/logs"}, false},
        {"MATCHING",
         "ITM",
         {"capturas", "capturas/ROI", "capturas/patterns", "repositorio", "results",
          "results/logs"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        testutils::TempFolder folder;
        const std::string root = folder.path() + "/P";
        ASSERT_TRUE(FilesManager::createFolder(folder.path() + "/", "P"));
        FilesManager files;
        testutils::StreamCapture out;
        files.setMethod(c.method);
        files.setProjectRoot(root);
        files.createProjectFolders();
        files.createProjectFile(root + "/P.mvk", c.tag);
        const std::string lines = out.text();
        EXPECT_EQ(foldersBelow(root), c.folders);

        EXPECT_EQ(files.method, c.method);
        EXPECT_EQ(files.root, root);
        EXPECT_EQ(files.repositoryPath, root + "/repositorio/");
        EXPECT_EQ(files.capturesPath, root + "/capturas/");
        EXPECT_EQ(files.resultsPath, root + "/results/");
        EXPECT_EQ(files.csvFolder, root + "/results/logs/");
        EXPECT_EQ(files.renameCsv, root + "/results/logs/Rename.csv");
        EXPECT_EQ(files.chainsCsv, root + "/results/logs/Chains.csv");
        EXPECT_EQ(files.datesCsv, root + "/results/logs/Dates.csv");
        EXPECT_EQ(files.datesAndChainsCsv, root + "/results/logs/DatesAndChains.csv");
        EXPECT_EQ(files.resultsCsv, "Results.csv");
        EXPECT_EQ(files.logsName, "logs/");
        EXPECT_EQ(files.datedLogsPath, "logs/");
        EXPECT_EQ(files.resultsExt, ".scl");
        EXPECT_EQ(files.repositoryName, "repositorio");
        EXPECT_EQ(files.capturesName, "capturas");
        EXPECT_EQ(files.resultsName, "results");
        if (c.templateFolders) {
            EXPECT_EQ(files.roiPath, root + "/capturas/ROI/");
            EXPECT_EQ(files.patternsPath, root + "/capturas/patterns/");
            EXPECT_EQ(files.patternSuffix, "_pr");
            EXPECT_EQ(lines.rfind("ruta_ROI= ROI/\n", 0), 0u);
        } else {
            EXPECT_EQ(files.roiPath, "");
            EXPECT_EQ(files.patternsPath, "");
            EXPECT_EQ(files.patternSuffix, "");
            EXPECT_EQ(lines.find("ruta_ROI"), std::string::npos);
        }
    }
}

TEST_F(FilesManagerProjectTest, SettingTheRootAgainDoesNotStackPaths)
{
    setUp("MATCHING", "ITM");
    testutils::StreamCapture quiet;
    fm.setProjectRoot("/x/Q");
    EXPECT_EQ(fm.repositoryPath, "/x/Q/repositorio/");
    EXPECT_EQ(fm.roiPath, "/x/Q/capturas/ROI/");
    EXPECT_EQ(fm.csvFolder, "/x/Q/results/logs/");
}

TEST(FilesManagerFolders, CreateFolderMakesExactlyOneNewFolder)
{
    testutils::TempFolder temp;
    const std::string base = temp.path();
    struct Case
    {
        std::string parent;
        std::string name;
        bool created;
        std::string message;
    };
    const std::vector<Case> cases = {
        {base + "/", "new", true, ""},
        {base + "/new", "", false,
         "Error: el directorio " + base + "/new NO existe. Imposible crear la carpeta \n"},
        {base + "/", "new", false,
         "Error: el directorio " + base + "//new NO existe. Imposible crear la carpeta new\n"},
        {base + "/a/b", "c", false,
         "Error: el directorio " + base + "/a/b/c NO existe. Imposible crear la carpeta c\n"},
        {base + "/other/", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parent + " + " + c.name);
        testutils::StreamCapture out;
        EXPECT_EQ(FilesManager::createFolder(c.parent, c.name), c.created);
        EXPECT_EQ(out.text(), c.message);
    }
    EXPECT_TRUE(isFolder(base + "/new"));
    EXPECT_TRUE(isFolder(base + "/other"));
    EXPECT_FALSE(FilesManager::fileExists(base + "/a"));
}

TEST_F(FilesManagerProjectTest, OpenDatedFolderStartsAResultsFolderWithItsHeader)
{
    setUp("v3a", "V3A");
    openDatedFolder();
    const std::string date =
        FilesManager::getFileName(fm.datedPath.substr(0, fm.datedPath.size() - 1));
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d-\d\d-\d{4}-\d\d-\d\d-\d\d)"))) << date;
    EXPECT_EQ(fm.datedPath, fm.resultsPath + date + "/");
    EXPECT_EQ(fm.datedLogsPath, fm.datedPath + "logs/");
    EXPECT_EQ(fm.resultsCsv, fm.datedPath + "Results.csv");
    EXPECT_TRUE(isFolder(fm.datedLogsPath));
    EXPECT_EQ(testutils::readFile(fm.resultsCsv), "CAPTURE IMG,DDBB IMG\n");

    // A second search gets a folder of its own, even within the same second: the rows filed in
    // the first one stay.
    const std::string firstResults = fm.resultsCsv;
    ASSERT_TRUE(testutils::writeFile(firstResults, "CAPTURE IMG,DDBB IMG\nK1,Ind1\n"));
    openDatedFolder();
    EXPECT_NE(fm.resultsCsv, firstResults);
    EXPECT_EQ(testutils::readFile(fm.resultsCsv), "CAPTURE IMG,DDBB IMG\n");
    EXPECT_EQ(testutils::readFile(firstResults), "CAPTURE IMG,DDBB IMG\nK1,Ind1\n");
    EXPECT_TRUE(isFolder(fm.datedLogsPath));
}

TEST_F(FilesManagerProjectTest, SearchesWithinOneSecondGetFoldersOfTheirOwn)
{
    setUp("v3a", "V3A");
    // Folders of this second and the next two already hold rows, as searches made just before.
    std::vector<std::string> taken;
    for (int s = 0; s < 3; ++s) {
        const std::time_t when = std::time(nullptr) + s;
        std::tm local{};
        localtime_r(&when, &local);
        char date[64];
        std::strftime(date, sizeof date, "%d-%m-%Y-%H-%M-%S", &local);
        taken.push_back(fm.resultsPath + date + "/");
        std::filesystem::create_directories(taken.back() + "logs");
        ASSERT_TRUE(
            testutils::writeFile(taken.back() + "Results.csv", "CAPTURE IMG,DDBB IMG\nK1,Ind1\n"));
    }
    openDatedFolder();
    for (const std::string& folder : taken) {
        EXPECT_NE(fm.datedPath, folder);
        EXPECT_EQ(testutils::readFile(folder + "Results.csv"), "CAPTURE IMG,DDBB IMG\nK1,Ind1\n");
    }
    const std::string date =
        FilesManager::getFileName(fm.datedPath.substr(0, fm.datedPath.size() - 1));
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d-\d\d-\d{4}-\d\d-\d\d-\d\d(-\d+)?)")))
        << date;
    EXPECT_EQ(testutils::readFile(fm.resultsCsv), "CAPTURE IMG,DDBB IMG\n");
}

TEST_F(FilesManagerProjectTest, SpotPatternProjectGetsTheMetadataTemplateOnce)
{
    setUp("v3a", "V3A");
    const std::string schema = fm.root + "/metadata.xml";
    EXPECT_FALSE(FilesManager::fileExists(schema));
    openDatedFolder();
    EXPECT_EQ(testutils::readFile(schema), metadataTenLines);

    for (const std::string& userSchema :
         {std::string(), std::string("<data><feature><name>Age</name><value>Adult</value>"
                                     "</feature></data>\n")}) {
        ASSERT_TRUE(testutils::writeFile(schema, userSchema));
        openDatedFolder();
        EXPECT_EQ(testutils::readFile(schema), userSchema);
    }

    ASSERT_EQ(std::remove(schema.c_str()), 0);
    openDatedFolder();
    EXPECT_EQ(testutils::readFile(schema), metadataTenLines);
}

TEST_F(FilesManagerProjectTest, TemplateProjectNeverGetsMetadata)
{
    setUp("MATCHING", "ITM");
    openDatedFolder();
    EXPECT_EQ(testutils::readFile(fm.resultsCsv), "CAPTURE IMG,DDBB IMG\n");
    EXPECT_FALSE(FilesManager::fileExists(fm.root + "/metadata.xml"));
}

TEST(FilesManagerDate, LocalTimeInDayMonthYearOrder)
{
    const std::time_t before = std::time(nullptr);
    const std::string date = FilesManager::getDate();
    const std::time_t after = std::time(nullptr);
    char expected[2][32];
    for (int i = 0; i < 2; ++i) {
        std::tm local{};
        const std::time_t t = i == 0 ? before : after;
        localtime_r(&t, &local);
        std::strftime(expected[i], sizeof expected[i], "%d-%m-%Y-%H-%M-%S", &local);
    }
    EXPECT_TRUE(date == expected[0] || date == expected[1]) << date;
}

} // namespace
