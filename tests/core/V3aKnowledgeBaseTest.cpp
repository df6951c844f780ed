// The spot-pattern engine with its knowledge base: filing hands samples to the store, a search
// with multichar on compares the capture only with the samples whose features suit it, and the
// rebuild repairs and stores the whole repository. Real tools, real TDB2 store.
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStandardPaths>

#include "TestUtils.h"
#include "core/V3aFixture.h"
#include "kb/Multichar.h"
#include "spot/V3a.h"

using testutils::readFile;
using testutils::StreamCapture;
using testutils::writeFile;

namespace {

using Features = std::vector<std::pair<std::string, std::string>>;

std::string featuresFile(const std::string& sample, const Features& values)
{
    std::string text = "<?xml version='1.0' encoding='utf-8'?>\n<Features_" + sample + ">\n";
    for (const auto& [feature, value] : values)
        text += " <" + feature + ">" + value + "</" + feature + ">\n";
    return text + "</Features_" + sample + ">\n";
}

// What f prints. Checks stay outside, where a failure's message is not captured with the rest.
template <typename F> std::string printed(F f)
{
    StreamCapture out;
    f();
    return out.text();
}

// A project laid out as the program lays it out, under the projects folder, with the tools in
// the folder that holds that one.
struct KbProject : v3atest::Project
{
    KbProject()
    {
        parent = temp.path() + "/ProyectosV3a/";
        std::filesystem::create_directories(parent);
        StreamCapture quiet;
        engine->Init(parent, "Lagoon");
        engine->OpenDatedFolder(); // and with it the feature schema
    }
    std::string toolsFolder() const { return temp.path() + "/"; }

    // Annotates a photograph of animal, saves it (as name when given) and writes its features
    // file into the captures folder, as the annotation window does after a save.
    std::string saveCapture(const synthetic::Individual& animal, const std::string& photoName,
                            const Features* values, const std::string& name = "")
    {
        annotate(photo(photoName + ".jpg"), captureOf(animal));
        int saved = 0;
        printed([&] { saved = engine->Save(name, false); });
        EXPECT_EQ(saved, 1);
        const std::string sample = engine->fp->getName();
        if (values)
            writeFile(captures() + sample + ".xml", featuresFile(sample, *values));
        return sample;
    }

    // The add run the last filing started.
    void waitForFiling() const
    {
        ASSERT_TRUE(engine->multichar);
        ASSERT_GT(engine->multichar->addPid, 0);
        testutils::waitUntilEnded(engine->multichar->addPid);
    }

    // The results list a search wrote for the capture: its candidates' paths.
    std::set<std::string> candidatesOf(const std::string& capture)
    {
        bool read = false;
        printed(
            [&] { read = engine->ReadResults(engine->files.datedLogsPath + capture + ".scl"); });
        EXPECT_TRUE(read);
        std::set<std::string> names;
        for (int i = 0; i < engine->candidateNames.cnt; ++i)
            names.insert(engine->candidateNames.getNode(i));
        return names;
    }

    // A search of the capture in the captures folder as the bridge runs it; its output.
    std::string search(const std::string& capture)
    {
        return printed([&] {
            engine->UpdateDataBase();
            engine->Search2(captures() + capture + ".fgp", true);
        });
    }
};

std::string loaded(int count)
{
    return "Empieza Search2 con una BBDD de " + std::to_string(count) + " ficheros.";
}

class V3aKnowledgeBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = testutils::installKbTools(p.toolsFolder());
        if (!why.empty())
            GTEST_SKIP() << why;
    }

    KbProject p;
};

} // namespace

// A search started right after a filing, while the filing's add run may not have reached the
// store yet, still finds the filed sample among the candidates its features suit.
TEST_F(V3aKnowledgeBase, ASearchRightAfterAFilingSeesTheFiledSample)
{
    V3a& e = *p.engine;
    const auto animal = p.individual();
    const Features male = {{"Sex", "Male"}};
    p.saveCapture(animal, "A", &male);

    // A Java that is slow to start the add tool, as a loaded machine is: without waiting for the
    // add run, the query would reach the store first.
    const QString java = QStandardPaths::findExecutable(QStringLiteral("java"));
    const std::string slowFolder = p.temp.path() + "/slowjava/";
    std::filesystem::create_directories(slowFolder);
    writeFile(slowFolder + "java", "#!/bin/sh\ncase \"$*\" in *AddToRepository.jar*) sleep 3;; "
                                   "esac\nexec \"" + java.toStdString() + "\" \"$@\"\n");
    std::filesystem::permissions(slowFolder + "java", std::filesystem::perms::owner_all);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(slowFolder) + ":" + path);
    int filed = 0;
    printed([&] { filed = e.NewIndividual("Ind1", true); });
    qputenv("PATH", path);
    ASSERT_EQ(filed, 1);

    p.saveCapture(animal, "D", &male);
    e.setMultichar(true);
    e.OpenDatedFolder();
    p.search("D");
    EXPECT_EQ(e.featureFilterFailures, 0);
    EXPECT_EQ(p.candidatesOf("D"), std::set<std::string>({p.repository() + "Ind1/A.fgp"}));
}

// Three samples filed through the review, one Male, one Female, one Unknown (the last renamed
// as it is filed); a Male capture is then compared with the Male and the Unknown samples only,
// and a capture without known features with all three.
TEST_F(V3aKnowledgeBase, FiledSamplesAreSearchedByTheirFeatures)
{
    V3a& e = *p.engine;
    const auto animal = p.individual();
    const Features male = {{"Sex", "Male"}};
    const Features female = {{"Sex", "Female"}};
    const Features unknown = {{"Sex", "Unknown"}};

    p.saveCapture(animal, "A", &male);
    int filed = 0;
    std::string out = printed([&] { filed = e.NewIndividual("Ind1", true); });
    ASSERT_EQ(filed, 1);
    EXPECT_NE(out.find("Va a hacer el addToKB(" + p.root() + ", Ind1)\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("Se va a hacer addToKB("), std::string::npos);
    p.waitForFiling();
    p.saveCapture(animal, "B", &female);
    printed([&] { filed = e.NewIndividual("Ind2", true); });
    ASSERT_EQ(filed, 1);
    p.waitForFiling();

    // The Unknown one is a recapture of Ind2, filed under a new name.
    p.saveCapture(animal, "C", &unknown);
    e.OpenDatedFolder();
    p.search("C");
    ASSERT_EQ(p.candidatesOf("C"), std::set<std::string>({p.repository() + "Ind1/A.fgp",
                                                          p.repository() + "Ind2/B.fgp"}));
    printed([&] {
        e.SetCandidate(e.candidateNames.getNode(0) == p.repository() + "Ind2/B.fgp" ? 0 : 1);
    });
    ASSERT_EQ(e.candidateImage, p.repository() + "Ind2/B.jpg");
    out = printed([&] { filed = e.Match("C2", false); });
    ASSERT_EQ(filed, 1);
    EXPECT_NE(out.find("Se va a hacer addToKB(" + p.root() + ", Ind2);\n"), std::string::npos)
        << out;
    p.waitForFiling();
    EXPECT_EQ(readFile(p.repository() + "Ind2/C2.xml"), featuresFile("C", unknown));

    const std::string maleSample = p.repository() + "Ind1/A.fgp";
    const std::string femaleSample = p.repository() + "Ind2/B.fgp";
    const std::string unknownSample = p.repository() + "Ind2/C2.fgp";
    p.saveCapture(animal, "D", &male);
    e.setMultichar(true);
    e.OpenDatedFolder();
    out = p.search("D");
    EXPECT_NE(out.find(loaded(2)), std::string::npos) << out;
    EXPECT_EQ(p.candidatesOf("D"), std::set<std::string>({maleSample, unknownSample}));
    EXPECT_EQ(e.featureFilterFailures, 0);
    // The filtered list was the search's own.
    EXPECT_EQ(e.repositorySamples.cnt, 3);
    EXPECT_FALSE(p.exists(p.root() + "/results.xml"));

    // All "Unknown": no condition. No features file: the same.
    writeFile(p.captures() + "D.xml", featuresFile("D", unknown));
    out = p.search("D");
    EXPECT_NE(out.find(loaded(3)), std::string::npos) << out;
    const std::set<std::string> all = p.candidatesOf("D");
    EXPECT_EQ(all.size(), 2u); // one sample per individual
    EXPECT_EQ(all.count(maleSample), 1u);
    EXPECT_TRUE(all.count(femaleSample) + all.count(unknownSample) == 1);

    ASSERT_TRUE(FilesManager::BorrarArchivo(p.captures() + "D.xml"));
    out = p.search("D");
    EXPECT_NE(out.find(loaded(3)), std::string::npos) << out;
    EXPECT_EQ(e.featureFilterFailures, 0);
}

// The rebuild through the engine repairs every features file as the repair table says, and the
// store then answers for every sample, a renamed one under its name in the repository.
TEST_F(V3aKnowledgeBase, RebuildRepairsTheRepositoryAndStoresEverySample)
{
    V3a& e = *p.engine;
    ASSERT_TRUE(p.exists(p.root() + "/metadata.xml"));
    writeFile(p.root() + "/metadata.xml",
              "<data><feature><name>Sex</name><value>Male</value><value>Female</value>"
              "<value>Unknown</value></feature><feature><name>Age</name><value>Adult</value>"
              "<value>Young</value><value>Unknown</value></feature></data>");
    const auto animal = p.individual();
    const std::string repository = p.repository();
    for (const char* individual : {"IndA", "IndB", "IndC", "IndD"})
        p.fileDirectly(animal, individual, std::string(individual).substr(3) + "1");
    // A1 has no features file; B1 lacks Age (-3); C1 holds a value the schema does not know
    // (-2); D1 fits, but was renamed from K9 when it was filed.
    writeFile(repository + "IndB/B1.xml", featuresFile("B1", {{"Sex", "Male"}}));
    writeFile(repository + "IndC/C1.xml",
              featuresFile("C1", {{"Sex", "Female"}, {"Age", "Adult"}, {"Colour", "Blue"}}));
    const std::string renamed = featuresFile("K9", {{"Sex", "Male"}, {"Age", "Young"}});
    writeFile(repository + "IndD/D1.xml", renamed);

    int rebuilt = 0;
    const std::string printedByRebuild = printed([&] { rebuilt = e.updateDDBB(); });
    EXPECT_EQ(rebuilt, 1) << printedByRebuild;
    EXPECT_NE(printedByRebuild.find("updateDDBB(" + repository + ")"), std::string::npos);
    EXPECT_FALSE(e.multichar);
    EXPECT_EQ(readFile(repository + "IndA/A1.xml"),
              featuresFile("A1", {{"Sex", "Unknown"}, {"Age", "Unknown"}}));
    EXPECT_EQ(readFile(repository + "IndB/B1.xml"),
              featuresFile("B1", {{"Sex", "Male"}, {"Age", "Unknown"}}));
    EXPECT_EQ(readFile(repository + "IndC/C1.xml"),
              featuresFile("C1", {{"Sex", "Female"}, {"Age", "Adult"}}));
    EXPECT_EQ(readFile(repository + "IndD/D1.xml"), renamed);

    e.setMultichar(true);
    p.saveCapture(animal, "M", nullptr);
    writeFile(p.captures() + "M.xml", featuresFile("M", {{"Sex", "Male"}, {"Age", "Unknown"}}));
    std::string out = p.search("M");
    EXPECT_NE(out.find(loaded(3)), std::string::npos) << out;
    EXPECT_EQ(p.candidatesOf("M"),
              std::set<std::string>({repository + "IndA/A1.fgp", repository + "IndB/B1.fgp",
                                     repository + "IndD/D1.fgp"}));

    ASSERT_TRUE(FilesManager::BorrarArchivo(p.captures() + "M.xml"));
    out = p.search("M");
    EXPECT_NE(out.find(loaded(4)), std::string::npos) << out;
    EXPECT_EQ(p.candidatesOf("M").size(), 4u);
}

// Without the tools the search is neither held up nor narrowed: it goes over the whole
// repository, and the engine counts the capture for the bridge to tell the user.
TEST(V3aKnowledgeBaseWithoutTools, TheSearchGoesOverTheWholeRepository)
{
    KbProject p; // no tools in its folder
    V3a& e = *p.engine;
    const auto animal = p.individual();
    p.fileDirectly(animal, "Ind1", "A1");
    p.fileDirectly(animal, "Ind2", "B1");
    const Features male = {{"Sex", "Male"}};
    p.saveCapture(animal, "K", &male);
    e.setMultichar(true);

    const auto start = std::chrono::steady_clock::now();
    const std::string out = p.search("K");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_NE(out.find("call: java -jar \"" + p.toolsFolder() + "AskToRepository.jar\" \"" +
                       p.root() + "/KnowledgeBase\" \"" + p.root() + "/results.xml\" \""),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(loaded(2)), std::string::npos) << out;
    EXPECT_EQ(e.featureFilterFailures, 1);
    EXPECT_EQ(p.candidatesOf("K").size(), 2u);

    // The rebuild reports the samples it could not store.
    int rebuilt = 1;
    printed([&] { rebuilt = e.updateDDBB(); });
    EXPECT_EQ(rebuilt, 0);
    EXPECT_TRUE(p.exists(p.repository() + "Ind1/A1.xml"));
}
