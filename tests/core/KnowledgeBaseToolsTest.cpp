// The knowledge base with the real tools (the jars of the build folder) and a real TDB2 store in
// a temporary project: filing, the filtered search and the rebuild.
#include <cerrno>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "kb/Multichar.h"
#include "storage/MetadataTemplate.h"

namespace {

using Features = std::vector<std::pair<std::string, std::string>>;

const std::string toolsDir = KB_TOOLS_DIR;

std::string featuresFile(const std::string& sample, const Features& values)
{
    std::string text = "<?xml version='1.0' encoding='utf-8'?>\n";
    if (values.empty())
        return text + "<Features_" + sample + "/>\n";
    text += "<Features_" + sample + ">\n";
    for (const auto& [feature, value] : values)
        text += " <" + feature + ">" + value + "</" + feature + ">\n";
    return text + "</Features_" + sample + ">\n";
}

std::set<std::string> asSet(const StringList& list)
{
    std::set<std::string> items;
    for (int i = 0; i < list.cnt; ++i)
        items.insert(list.getNode(i));
    return items;
}

// A detached add run is not our child; it is over once its process id is gone.
void waitUntilEnded(std::int64_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    while (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

class KnowledgeBaseToolsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable("java").isEmpty())
            GTEST_SKIP() << "No Java runtime on the PATH: install default-jre-headless to run "
                            "the knowledge-base tools";
        for (const char* jar : {"AddToRepository.jar", "AskToRepository.jar"})
            if (!QFile::exists(QString::fromStdString(toolsDir + jar)))
                GTEST_SKIP() << toolsDir << jar
                             << " was not built (no JDK or Jena at configure time): install "
                                "default-jdk-headless and libapache-jena-java";
        ASSERT_TRUE(folder.isValid());
        root = folder.path() + "/ProyectosV3a/seals";
        repository = root + "/repositorio/";
        captures = root + "/capturas/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(repository)));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(captures)));
        setSchema(metadataTemplate);
    }

    void setSchema(const std::string& text) { testutils::writeFile(root + "/metadata.xml", text); }

    // A repository sample: its sample file and, unless featuresText is null, its features file.
    std::string addSample(const std::string& individual, const std::string& sample,
                          const std::string* featuresText)
    {
        const std::string folderPath = repository + individual + "/";
        QDir().mkpath(QString::fromStdString(folderPath));
        testutils::writeFile(folderPath + sample + ".fgp", "sample");
        if (featuresText)
            testutils::writeFile(folderPath + sample + ".xml", *featuresText);
        return folderPath + sample;
    }
    std::string addSample(const std::string& individual, const std::string& sample,
                          const Features& values)
    {
        const std::string text = featuresFile(sample, values);
        return addSample(individual, sample, &text);
    }

    // The filter of a search for a capture with these features (none: no features file).
    std::set<std::string> search(const Features* values)
    {
        const std::string capture = captures + "cap.fgp";
        QFile::remove(QString::fromStdString(captures + "cap.xml"));
        if (values)
            testutils::writeFile(captures + "cap.xml", featuresFile("cap", *values));
        Multichar multichar(toolsDir, root);
        StringList samples;
        samples.append("left over");
        EXPECT_TRUE(multichar.filterRepository(capture, repository, samples));
        EXPECT_FALSE(QFile::exists(QString::fromStdString(root + "/results.xml")));
        return asSet(samples);
    }
    std::set<std::string> search(const Features& values) { return search(&values); }

    testutils::TempFolder folder;
    std::string root;
    std::string repository;
    std::string captures;
};

TEST_F(KnowledgeBaseToolsTest, FiledSamplesAreFoundByTheirFeatures)
{
    // Filed one after another without waiting, as the review files them: the add runs meet on
    // the store and must each take their turn.
    const std::vector<std::pair<std::string, std::string>> filed = {
        {"Ind1", "Male"}, {"Ind2", "Female"}, {"Ind3", "Unknown"}};
    std::vector<std::int64_t> runs;
    for (const auto& [individual, sex] : filed) {
        const std::string sample =
            addSample(individual, "K" + individual.substr(3), {{"Sex", sex}});
        Multichar multichar(toolsDir, root);
        ASSERT_EQ(multichar.readXML(sample + ".xml"), 1);
        ASSERT_EQ(multichar.addToKB(root, individual), 1);
        runs.push_back(multichar.addPid);
    }
    for (const std::int64_t pid : runs)
        waitUntilEnded(pid);

    const std::string male = repository + "Ind1/K1.fgp";
    const std::string female = repository + "Ind2/K2.fgp";
    const std::string unknown = repository + "Ind3/K3.fgp";
    EXPECT_EQ(search({{"Sex", "Male"}}), std::set<std::string>({male, unknown}));
    EXPECT_EQ(search({{"Sex", "Unknown"}}), std::set<std::string>({male, female, unknown}));
    EXPECT_EQ(search(nullptr), std::set<std::string>({male, female, unknown}));
}

TEST_F(KnowledgeBaseToolsTest, RebuildRepairsEveryFeaturesFileAndStoresEverySample)
{
    setSchema("<data><feature><name>Sex</name><value>Male</value><value>Female</value>"
              "<value>Unknown</value></feature><feature><name>Age</name><value>Adult</value>"
              "<value>Young</value><value>Unknown</value></feature></data>");
    // A sample filed earlier and since gone from the repository: the rebuild forgets it.
    {
        const std::string gone = addSample("Gone", "G1", {{"Sex", "Male"}, {"Age", "Adult"}});
        Multichar multichar(toolsDir, root);
        ASSERT_EQ(multichar.readXML(gone + ".xml"), 1);
        ASSERT_EQ(multichar.addToKB(root, "Gone"), 1);
        waitUntilEnded(multichar.addPid);
        ASSERT_TRUE(QDir(QString::fromStdString(repository + "Gone")).removeRecursively());
    }

    const std::string missing = addSample("IndA", "A1", nullptr);
    const std::string lacking = addSample("IndB", "B1", {{"Sex", "Male"}});
    const std::string unknownValue =
        addSample("IndC", "C1", {{"Sex", "Female"}, {"Age", "Adult"}, {"Colour", "Blue"}});
    const std::string fitting = addSample("IndD", "D1", {{"Sex", "Male"}, {"Age", "Young"}});
    const std::string broken = "<Features_E1><Sex>Male</Features_E1>";
    const std::string notXml = addSample("IndE", "E1", &broken);

    Multichar multichar(toolsDir, root);
    EXPECT_EQ(multichar.updateDDBB(repository), 1);

    EXPECT_EQ(testutils::readFile(missing + ".xml"),
              featuresFile("A1", {{"Sex", "Unknown"}, {"Age", "Unknown"}}));
    EXPECT_EQ(testutils::readFile(lacking + ".xml"),
              featuresFile("B1", {{"Sex", "Male"}, {"Age", "Unknown"}}));
    EXPECT_EQ(testutils::readFile(unknownValue + ".xml"),
              featuresFile("C1", {{"Sex", "Female"}, {"Age", "Adult"}}));
    EXPECT_EQ(testutils::readFile(fitting + ".xml"),
              featuresFile("D1", {{"Sex", "Male"}, {"Age", "Young"}}));
    EXPECT_EQ(testutils::readFile(notXml + ".xml"),
              featuresFile("E1", {{"Sex", "Unknown"}, {"Age", "Unknown"}}));

    EXPECT_EQ(search({{"Sex", "Male"}, {"Age", "Unknown"}}),
              std::set<std::string>(
                  {missing + ".fgp", lacking + ".fgp", fitting + ".fgp", notXml + ".fgp"}));
    EXPECT_EQ(search({{"Sex", "Unknown"}, {"Age", "Adult"}}),
              std::set<std::string>(
                  {missing + ".fgp", lacking + ".fgp", unknownValue + ".fgp", notXml + ".fgp"}));
}

TEST_F(KnowledgeBaseToolsTest, RebuildOfThirtySamplesStoresThirty)
{
    std::set<std::string> all;
    for (int i = 0; i < 30; ++i) {
        const std::string sex = i % 3 == 0 ? "Male" : i % 3 == 1 ? "Female" : "Unknown";
        all.insert(
            addSample("Ind" + std::to_string(i / 2), "S" + std::to_string(i), {{"Sex", sex}}) +
            ".fgp");
    }
    Multichar multichar(toolsDir, root);
    EXPECT_EQ(multichar.updateDDBB(repository), 1);
    EXPECT_EQ(search(nullptr), all);
}

// Values that are not plain names travel through the query as literals and still select
// exactly their samples.
TEST_F(KnowledgeBaseToolsTest, ValuesWithQuotesAndBackslashesAreMatchedExactly)
{
    setSchema("<data><feature><name>Mark</name><value>two words</value>"
              "<value>quote&quot;and\\back</value><value>é\\u0022</value><value>Unknown</value>"
              "</feature></data>");
    const std::string quoted = addSample("Ind1", "K1", {{"Mark", "quote&quot;and\\back"}});
    const std::string spaced = addSample("Ind2", "K2", {{"Mark", "two words"}});
    const std::string escaped = addSample("Ind3", "K3", {{"Mark", "é\\u0022"}});
    const std::string unknown = addSample("Ind4", "K4", {{"Mark", "Unknown"}});
    Multichar multichar(toolsDir, root);
    ASSERT_EQ(multichar.updateDDBB(repository), 1);

    EXPECT_EQ(search({{"Mark", "quote&quot;and\\back"}}),
              std::set<std::string>({quoted + ".fgp", unknown + ".fgp"}));
    EXPECT_EQ(search({{"Mark", "é\\u0022"}}),
              std::set<std::string>({escaped + ".fgp", unknown + ".fgp"}));
    EXPECT_EQ(search({{"Mark", "two words"}}),
              std::set<std::string>({spaced + ".fgp", unknown + ".fgp"}));
}

// Without the tools the search is not held up: no answer, and the caller keeps the whole
// repository.
TEST(KnowledgeBaseWithoutToolsTest, MissingToolsGiveNoAnswerAndNoStore)
{
    testutils::TempFolder folder;
    const std::string root = folder.path() + "/ProyectosV3a/seals";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/repositorio/Ind1")));
    testutils::writeFile(root + "/metadata.xml", metadataTemplate);
    testutils::writeFile(root + "/repositorio/Ind1/K1.fgp", "sample");

    Multichar multichar(folder.path() + "/nowhere/", root);
    StringList samples;
    samples.append(root + "/repositorio/Ind1/K1.fgp");
    EXPECT_FALSE(
        multichar.filterRepository(root + "/capturas/cap.fgp", root + "/repositorio/", samples));
    ASSERT_EQ(samples.cnt, 1);
    EXPECT_EQ(samples.getNode(0), root + "/repositorio/Ind1/K1.fgp");

    EXPECT_EQ(multichar.updateDDBB(root + "/repositorio/"), 0);
    // The repair happened all the same.
    EXPECT_EQ(testutils::readFile(root + "/repositorio/Ind1/K1.xml"),
              featuresFile("K1", {{"Sex", "Unknown"}}));
}

} // namespace
