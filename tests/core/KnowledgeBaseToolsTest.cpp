// The knowledge base with the real tools (the jars of the build folder) and a real TDB2 store in
// a temporary project: filing, the filtered search and the rebuild.
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "kb/Multichar.h"
#include "storage/MetadataTemplate.h"

namespace {

using Features = std::vector<std::pair<std::string, std::string>>;

// Jar names are appended to this directly, so the configured path has to end in a slash.
const std::string toolsDir = KB_TOOLS_DIR;

// Builds a features file in exactly the layout the rebuild writes, so the same helper makes both
// the input files and the texts they are compared with byte for byte. For sample K1 with Sex Male
// the root element is Features_K1 and holds one line with a Sex element. Values go in unescaped,
// so a caller has to pass XML-ready text such as quote&quot;and.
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

// Turns the filter's list into a set because the order of the hits does not matter to the tests.
// Duplicates collapse too, so a sample listed twice would not be noticed here.
std::set<std::string> asSet(const StringList& list)
{
    std::set<std::string> items;
    for (int i = 0; i < list.cnt; ++i)
        items.insert(list.getNode(i));
    return items;
}

// Each test gets a fresh fixture and with it a project folder and store of its own. Filing,
// rebuilding and searching use separate Multichar objects, so what one step leaves for the next
// passes through the files on disk.
class KnowledgeBaseToolsTest : public ::testing::Test
{
protected:
    // A skip or a failed assertion in here ends the setup and keeps the test body from running, so
    // the tests can rely on Java, both jars and the folders being there.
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
        // The root has no trailing slash, while the repository and capture paths end in one
        // because individual and file names are appended to them directly.
        root = folder.path() + "/ProyectosV3a/seals";
        repository = root + "/repositorio/";
        captures = root + "/capturas/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(repository)));
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(captures)));
        // The default schema; a test that needs other features overwrites it before it creates its
        // own Multichar.
        setSchema(metadataTemplate);
    }

    void setSchema(const std::string& text) { testutils::writeFile(root + "/metadata.xml", text); }

    // A repository sample: its sample file and, unless featuresText is null, its features file.
    std::string addSample(const std::string& individual, const std::string& sample,
                          const std::string* featuresText)
    {
        // Creating a folder that already exists succeeds, so several samples can share one
        // individual.
        const std::string folderPath = repository + individual + "/";
        QDir().mkpath(QString::fromStdString(folderPath));
        testutils::writeFile(folderPath + sample + ".fgp", "sample");
        if (featuresText)
            testutils::writeFile(folderPath + sample + ".xml", *featuresText);
        // The path comes back without an extension: callers add .fgp to name a search hit and .xml
        // to name the features file.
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
        // Every search reuses the same capture name, so the features file of the search before has
        // to go first. Otherwise a search without features would pick up the old values.
        QFile::remove(QString::fromStdString(captures + "cap.xml"));
        if (values)
            testutils::writeFile(captures + "cap.xml", featuresFile("cap", *values));
        Multichar multichar(toolsDir, root);
        StringList samples;
        // The filter has to replace the list, not add to it. This entry is in none of the expected
        // sets, so a comparison fails if it survives.
        samples.append("left over");
        EXPECT_TRUE(multichar.filterRepository(capture, repository, samples));
        // The result file must be gone after the search, so that no later search can read an old
        // answer.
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
    // addToKB returns while its run may still be going, so the process ids are kept to wait for
    // later.
    std::vector<std::int64_t> runs;
    for (const auto& [individual, sex] : filed) {
        // The sample takes its number from the individual: "Ind2" without its first three
        // characters is "2", which gives K2.
        const std::string sample =
            addSample(individual, "K" + individual.substr(3), {{"Sex", sex}});
        Multichar multichar(toolsDir, root);
        // The features are read first, because addToKB is given only the project root and the
        // individual.
        ASSERT_EQ(multichar.readXML(sample + ".xml"), 1);
        ASSERT_EQ(multichar.addToKB(root, individual), 1);
        runs.push_back(multichar.addPid);
    }
    // All runs have to end before the first search, or it could miss a sample that is not stored
    // yet.
    for (const std::int64_t pid : runs)
        testutils::waitUntilEnded(pid);

    const std::string male = repository + "Ind1/K1.fgp";
    const std::string female = repository + "Ind2/K2.fgp";
    const std::string unknown = repository + "Ind3/K3.fgp";
    // Unknown matches in both directions. A search for Male keeps K3, whose sex is Unknown, and
    // drops only the Female K2; a search for Unknown, or one without a features file, rules
    // nothing out.
    EXPECT_EQ(search({{"Sex", "Male"}}), std::set<std::string>({male, unknown}));
    EXPECT_EQ(search({{"Sex", "Unknown"}}), std::set<std::string>({male, female, unknown}));
    EXPECT_EQ(search(nullptr), std::set<std::string>({male, female, unknown}));
}

TEST_F(KnowledgeBaseToolsTest, RebuildRepairsEveryFeaturesFileAndStoresEverySample)
{
    // Sex is declared before Age, and the repaired files below list the two in that order.
    setSchema("<data><feature><name>Sex</name><value>Male</value><value>Female</value>"
              "<value>Unknown</value></feature><feature><name>Age</name><value>Adult</value>"
              "<value>Young</value><value>Unknown</value></feature></data>");
    // A sample filed earlier and since gone from the repository: the rebuild forgets it.
    {
        // Its values would match the first search below, so its absence from that result shows
        // that the rebuild dropped the old entry.
        const std::string gone = addSample("Gone", "G1", {{"Sex", "Male"}, {"Age", "Adult"}});
        Multichar multichar(toolsDir, root);
        ASSERT_EQ(multichar.readXML(gone + ".xml"), 1);
        ASSERT_EQ(multichar.addToKB(root, "Gone"), 1);
        // The folder may only be removed once the run has ended, so that the sample is really in
        // the store when it disappears from the repository.
        testutils::waitUntilEnded(multichar.addPid);
        ASSERT_TRUE(QDir(QString::fromStdString(repository + "Gone")).removeRecursively());
    }

    // The samples cover the repair cases: A1 has no features file, B1 lacks Age, C1 has a feature
    // the schema does not know, D1 already fits, E1 is not well-formed and F (1) has an awkward
    // name.
    const std::string missing = addSample("IndA", "A1", nullptr);
    const std::string lacking = addSample("IndB", "B1", {{"Sex", "Male"}});
    const std::string unknownValue =
        addSample("IndC", "C1", {{"Sex", "Female"}, {"Age", "Adult"}, {"Colour", "Blue"}});
    const std::string fitting = addSample("IndD", "D1", {{"Sex", "Male"}, {"Age", "Young"}});
    const std::string broken = "<Features_E1><Sex>Male</Features_E1>";
    const std::string notXml = addSample("IndE", "E1", &broken);
    // A photograph's name need not be an XML name; its file's root element is made one.
    const std::string oddName = addSample("IndF", "F (1)", nullptr);

    Multichar multichar(toolsDir, root);
    EXPECT_EQ(multichar.updateDDBB(repository), 1);

    EXPECT_EQ(testutils::readFile(missing + ".xml"),
              featuresFile("A1", {{"Sex", "Unknown"}, {"Age", "Unknown"}}));
    // A value that fits is kept and only the missing feature is filled in with Unknown.
    EXPECT_EQ(testutils::readFile(lacking + ".xml"),
              featuresFile("B1", {{"Sex", "Male"}, {"Age", "Unknown"}}));
    EXPECT_EQ(testutils::readFile(unknownValue + ".xml"),
              featuresFile("C1", {{"Sex", "Female"}, {"Age", "Adult"}}));
    EXPECT_EQ(testutils::readFile(fitting + ".xml"),
              featuresFile("D1", {{"Sex", "Male"}, {"Age", "Young"}}));
    // Nothing is rescued from a file that does not parse: E1 held the text Male, yet its Sex
    // becomes Unknown.
    EXPECT_EQ(testutils::readFile(notXml + ".xml"),
              featuresFile("E1", {{"Sex", "Unknown"}, {"Age", "Unknown"}}));
    // The space and both brackets each become an underscore, so "F (1)" gives F__1_ in the root
    // element, while the file itself keeps its name.
    EXPECT_EQ(testutils::readFile(oddName + ".xml"),
              featuresFile("F__1_", {{"Sex", "Unknown"}, {"Age", "Unknown"}}));

    // Only C1 is left out, being Female. Age does not narrow the search, as it is Unknown in the
    // capture.
    EXPECT_EQ(search({{"Sex", "Male"}, {"Age", "Unknown"}}),
              std::set<std::string>({missing + ".fgp", lacking + ".fgp", fitting + ".fgp",
                                     notXml + ".fgp", oddName + ".fgp"}));
    // Here D1 is the one left out, because it is Young. B1 stays, since its Age was filled in as
    // Unknown.
    EXPECT_EQ(search({{"Sex", "Unknown"}, {"Age", "Adult"}}),
              std::set<std::string>({missing + ".fgp", lacking + ".fgp", unknownValue + ".fgp",
                                     notXml + ".fgp", oddName + ".fgp"}));
}

// A schema that declares no feature (misspelt, say) knows none of the samples' values: the
// rebuild stores the files as they are instead of emptying them.
TEST_F(KnowledgeBaseToolsTest, RebuildKeepsTheValuesWhenTheSchemaDeclaresNoFeature)
{
    // With the name element misspelt, the feature has no name the rebuild could go by.
    setSchema("<data>\n <feature><nmae>Sex</nmae><value>Male</value></feature>\n</data>");
    const std::string male = addSample("Ind1", "K1", {{"Sex", "Male"}, {"Age", "Adult"}});
    const std::string female = addSample("Ind2", "K2", {{"Sex", "Female"}});
    Multichar multichar(toolsDir, root);
    EXPECT_EQ(multichar.updateDDBB(repository), 1);
    EXPECT_EQ(testutils::readFile(male + ".xml"),
              featuresFile("K1", {{"Sex", "Male"}, {"Age", "Adult"}}));
    // K2 is Female and missing from the result, so the values were stored as well as kept in the
    // files.
    EXPECT_EQ(search({{"Sex", "Male"}}), std::set<std::string>({male + ".fgp"}));
}

// The rebuild empties the store only once no tool run holds it, and leaves the lock file in
// place for the runs to come.
TEST_F(KnowledgeBaseToolsTest, RebuildWaitsForARunHoldingTheStore)
{
    const std::string store = root + "/KnowledgeBase";
    const std::string lockFile = store + "/morvane-tool.lock";
    // Written while the lock is still held. A rebuild that emptied the store without waiting would
    // do so before this file appears, and the file would survive.
    const std::string late = store + "/written-by-the-run";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(store)));
    const std::string sample = addSample("Ind1", "K1", {{"Sex", "Male"}});

    // Another process holds the store as a tool run does, and writes into it before it lets go.
    int ready[2];
    // The pipe tells the parent when the child has the lock; without it the rebuild could start
    // first and find the store free.
    ASSERT_EQ(::pipe(ready), 0);
    // A separate process is needed because fcntl locks belong to a process: a lock taken by the
    // test itself would not conflict with its own later requests.
    const pid_t run = ::fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        const int fd = ::open(lockFile.c_str(), O_WRONLY | O_CREAT, 0644);
        // Start and length stay zero, which for fcntl means the whole file, however long it grows.
        struct flock whole = {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        // F_SETLK fails at once instead of waiting. The child leaves through _exit, so it runs
        // none of the destructors or exit handlers it inherited from the test process.
        if (fd < 0 || ::fcntl(fd, F_SETLK, &whole) != 0)
            ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        ::usleep(700 * 1000);
        // The lock is dropped only when the process ends, so this file is created before the
        // rebuild can get in.
        const int written = ::open(late.c_str(), O_WRONLY | O_CREAT, 0644);
        ::_exit(written < 0 ? 1 : 0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);

    Multichar multichar(toolsDir, root);
    EXPECT_EQ(multichar.updateDDBB(repository), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(run, &status, 0), run);
    // A zero status proves that the child got the lock and created its file, so the file's absence
    // below means that the rebuild removed it.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(late)));
    // If the lock file were deleted, a later run could lock a new file of the same name while
    // another still held the old one, and both would enter the store.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(lockFile)));
    EXPECT_EQ(search({{"Sex", "Male"}}), std::set<std::string>({sample + ".fgp"}));
}

TEST_F(KnowledgeBaseToolsTest, RebuildOfThirtySamplesStoresThirty)
{
    std::set<std::string> all;
    for (int i = 0; i < 30; ++i) {
        // The remainder spreads the values evenly, ten samples each. Halving the index puts two
        // samples in each individual, so S0 and S1 both go to Ind0.
        const std::string sex = i % 3 == 0 ? "Male" : i % 3 == 1 ? "Female" : "Unknown";
        all.insert(
            addSample("Ind" + std::to_string(i / 2), "S" + std::to_string(i), {{"Sex", sex}}) +
            ".fgp");
    }
    Multichar multichar(toolsDir, root);
    EXPECT_EQ(multichar.updateDDBB(repository), 1);
    EXPECT_EQ(search(nullptr), all);
}

// A rebuild whose triples would make one command line too long is split into several add runs,
// one after the other, and still stores every sample.
TEST_F(KnowledgeBaseToolsTest, LongRebuildIsSplitIntoSeveralRuns)
{
    // Eight characters at a time, the value reaches exactly 30000 after 3750 rounds. Thirty
    // samples then carry 900000 characters of values between them.
    std::string mark;
    while (mark.size() < 30000)
        mark += "spotted ";
    setSchema("<data><feature><name>Mark</name><value>" + mark +
              "</value><value>Unknown</value></feature></data>");
    std::set<std::string> all;
    for (int i = 0; i < 30; ++i)
        all.insert(addSample("Ind" + std::to_string(i), "S" + std::to_string(i), {{"Mark", mark}}) +
                   ".fgp");
    Multichar multichar(toolsDir, root);
    int rebuilt = 0;
    std::string printed;
    {
        // The capture lives in its own block, so it has ended before the expectations run; the
        // result and the text are declared outside to outlast it.
        testutils::StreamCapture out;
        rebuilt = multichar.updateDDBB(repository);
        printed = out.text();
    }
    EXPECT_EQ(rebuilt, 1);
    // Runs are counted by how often the jar's name occurs in the printed output, so this check
    // depends on the rebuild printing its commands.
    std::size_t runs = 0;
    for (std::size_t at = printed.find("AddToRepository.jar"); at != std::string::npos;
         at = printed.find("AddToRepository.jar", at + 1))
        ++runs;
    // Only a lower bound, so the size of the parts can change without breaking the test.
    EXPECT_GE(runs, 2u);
    EXPECT_EQ(search({{"Mark", mark}}), all);
}

// Values that are not plain names travel through the query as literals and still select
// exactly their samples.
TEST_F(KnowledgeBaseToolsTest, ValuesWithQuotesAndBackslashesAreMatchedExactly)
{
    // The text passes through several layers. The first special value is quote&quot;and\back in
    // the file and quote"and\back once parsed. The other holds a literal backslash followed by
    // u0022, which SPARQL would read as a double quote if the backslash were not escaped in the
    // query.
    setSchema("<data><feature><name>Mark</name><value>two words</value>"
              "<value>quote&quot;and\\back</value><value>é\\u0022</value><value>Unknown</value>"
              "</feature></data>");
    const std::string quoted = addSample("Ind1", "K1", {{"Mark", "quote&quot;and\\back"}});
    const std::string spaced = addSample("Ind2", "K2", {{"Mark", "two words"}});
    const std::string escaped = addSample("Ind3", "K3", {{"Mark", "é\\u0022"}});
    // The Unknown sample matches whatever value is searched for, so it belongs in each expected
    // set below.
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
    // This test does without the fixture, whose setup would skip it on a machine without Java, and
    // so builds its folders itself.
    testutils::TempFolder folder;
    const std::string root = folder.path() + "/ProyectosV3a/seals";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/repositorio/Ind1")));
    testutils::writeFile(root + "/metadata.xml", metadataTemplate);
    testutils::writeFile(root + "/repositorio/Ind1/K1.fgp", "sample");

    Multichar multichar(folder.path() + "/nowhere/", root);
    StringList samples;
    // The list starts out holding the whole repository, and a failed filter has to leave it
    // exactly so.
    samples.append(root + "/repositorio/Ind1/K1.fgp");
    EXPECT_FALSE(
        multichar.filterRepository(root + "/capturas/cap.fgp", root + "/repositorio/", samples));
    ASSERT_EQ(samples.cnt, 1);
    EXPECT_EQ(samples.getNode(0), root + "/repositorio/Ind1/K1.fgp");

    // Zero reports that no store was built, in contrast to the 1 of a complete rebuild.
    EXPECT_EQ(multichar.updateDDBB(root + "/repositorio/"), 0);
    // The repair happened all the same.
    EXPECT_EQ(testutils::readFile(root + "/repositorio/Ind1/K1.xml"),
              featuresFile("K1", {{"Sex", "Unknown"}}));
}

} // namespace
