// Multichar without the tools: the query, the features-file checks and repairs, the answer's
// sample list and the tools' command lines.
#include <string>
#include <utility>
#include <vector>

#include <QSettings>
#include <QStandardItemModel>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "kb/Multichar.h"
#include "kb/ToolCommand.h"
#include "storage/MetadataTemplate.h"

namespace {

const std::string typePattern =
    "?capture <http://www.w3.org/1999/02/22-rdf-syntax-ns#type> ?individual}";
const std::string declaration = "<?xml version='1.0' encoding='utf-8'?>\n";

// A features file as the feature tree writes it.
std::string featuresFile(const std::string& sample,
                         const std::vector<std::pair<std::string, std::string>>& values)
{
    if (values.empty())
        return declaration + "<Features_" + sample + "/>\n";
    std::string text = declaration + "<Features_" + sample + ">\n";
    for (const auto& [feature, value] : values)
        text += " <" + feature + ">" + value + "</" + feature + ">\n";
    return text + "</Features_" + sample + ">\n";
}

const std::string twoFeatureSchema = "<?xml version='1.0' encoding='utf-8'?>\n"
                                     "<data>\n"
                                     "\t<feature>\n\t\t<name>Sex</name>\n"
                                     "\t\t<value>Male</value>\n\t\t<value>Female</value>\n"
                                     "\t\t<value>Unknown</value>\n\t</feature>\n"
                                     "\t<feature>\n\t\t<name>Age</name>\n"
                                     "\t\t<value>Adult</value>\n\t\t<value>Young</value>\n"
                                     "\t\t<value>Unknown</value>\n\t</feature>\n"
                                     "</data>\n";

class MulticharTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        root = folder.path();
    }

    std::string captureWith(const std::vector<std::pair<std::string, std::string>>& values)
    {
        const std::string path = folder.file("cap7.xml");
        testutils::writeFile(path, featuresFile("cap7", values));
        return path;
    }

    testutils::TempFolder folder;
    std::string root;
};

TEST_F(MulticharTest, QueryKeepsPlainValuesAndSkipsUnknownFeatures)
{
    Multichar multichar("/w/", root);
    const std::string ns = multichar.ontologyNamespace;
    multichar.readXML(captureWith({{"Sex", "Male"}, {"Age", "Unknown"}}));

    testutils::StreamCapture out;
    const std::string query = multichar.buildQuery();
    const std::string expected = "SELECT ?capture ?individual WHERE{ ?capture <" + ns +
                                 "Sex> ?Male . FILTER( (?Male)=\\\"Male\\\" || "
                                 "(?Male)=\\\"Unknown\\\" ) . " +
                                 typePattern;
    EXPECT_EQ(query, expected);
    EXPECT_EQ(multichar.query, expected);
    EXPECT_EQ(out.text(), "QUERY: \n" + expected + "\n");
}

TEST_F(MulticharTest, QueryWithoutKnownValuesAsksForEverySample)
{
    const std::string bare = "SELECT ?capture ?individual WHERE{ " + typePattern;
    {
        Multichar multichar("/w/", root);
        multichar.readXML(captureWith({{"Sex", "Unknown"}, {"Age", "Unknown"}}));
        EXPECT_EQ(multichar.buildQuery(), bare);
    }
    {
        Multichar multichar("/w/", root);
        EXPECT_EQ(multichar.readXML(folder.file("never_saved.xml")), 0);
        EXPECT_EQ(multichar.buildQuery(), bare);
    }
    {
        Multichar multichar("/w/", root);
        testutils::writeFile(folder.file("broken.xml"), "<Features_b><Sex>Male</Features_b>");
        EXPECT_EQ(multichar.readXML(folder.file("broken.xml")), -1);
        EXPECT_EQ(multichar.buildQuery(), bare);
    }
}

// A value that is not a plain name never becomes query syntax: it gets a generated variable and
// stays inside an escaped literal, which reaches the tool intact.
TEST_F(MulticharTest, QueryKeepsOtherValuesInsideLiterals)
{
    Multichar multichar("/w/", root);
    const std::string ns = multichar.ontologyNamespace;
    testutils::writeFile(folder.file("odd.xml"),
                         declaration + "<Features_odd>\n <Mark>x&quot;} ?s ?p ?o . \\ {</Mark>\n"
                                       " <Colour>Red</Colour>\n <Eyes>Red</Eyes>\n"
                                       " <Seen>capture</Seen>\n <Herd>individual</Herd>\n"
                                       "</Features_odd>\n");
    multichar.readXML(folder.file("odd.xml"));
    const std::string query = multichar.buildQuery();

    // As the tool receives it.
    const auto condition = [&ns](const std::string& feature, const std::string& variable,
                                 const std::string& literal) {
        return "?capture <" + ns + feature + "> ?" + variable + " . FILTER( (?" + variable +
               ")=" + literal + " || (?" + variable + ")=\"Unknown\" ) . ";
    };
    const std::string sparql = "SELECT ?capture ?individual WHERE{ " +
                               condition("Mark", "value1", R"("x\"} ?s ?p ?o . \\ {")") +
                               condition("Colour", "Red", "\"Red\"") +
                               // A value already naming a variable gets its own, so that the
                               // two features are not joined.
                               condition("Eyes", "value2", "\"Red\"") +
                               // Nor may a value take the name of the query's own variables.
                               condition("Seen", "value3", "\"capture\"") +
                               condition("Herd", "value4", "\"individual\"") + typePattern;
    EXPECT_EQ(ToolCommand::unquote(query), sparql);
    const ToolCommand ask = multichar.askCommand(query);
    EXPECT_EQ(ask.arguments().last().toStdString(), sparql);
}

TEST(ToolCommandTest, QuotedTextComesBackWhole)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"back\\slash", "back\\slash"},
        {"\\\"", "\\\\\\\""},
        {"ends\\", "ends\\\\"},
        {"ends\\\\", "ends\\\\\\\\"},
        {"", ""},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(ToolCommand::quote(text), quoted) << text;
        EXPECT_EQ(ToolCommand::unquote(quoted), text) << quoted;
    }
}

TEST_F(MulticharTest, AskCommandNamesJarStoreAndAnswer)
{
    const std::string projectRoot = "D:/w/ProyectosV3a/seals";
    const std::string kbBase = Multichar::kbBaseOf(projectRoot);
    EXPECT_EQ(kbBase, "D:/w/");
    EXPECT_EQ(Multichar::kbBaseOf("/home/ana/Morvane/ProyectosV3a/seals"), "/home/ana/Morvane/");

    Multichar multichar(kbBase, projectRoot);
    const std::string query = "SELECT ?capture ?individual WHERE{ " + typePattern;
    const ToolCommand ask = multichar.askCommand(query);
    EXPECT_EQ(ask.line(), "java -jar \"D:/w/AskToRepository.jar\" "
                          "\"D:/w/ProyectosV3a/seals/KnowledgeBase\" "
                          "\"D:/w/ProyectosV3a/seals/results.xml\" \"" +
                              query + "\"");
    EXPECT_EQ(
        ask.arguments(),
        QStringList({"-jar", "D:/w/AskToRepository.jar", "D:/w/ProyectosV3a/seals/KnowledgeBase",
                     "D:/w/ProyectosV3a/seals/results.xml", QString::fromStdString(query)}));
}

TEST_F(MulticharTest, AddCommandCarriesTheClassAndFeatureTriples)
{
    Multichar multichar("D:/w/", root);
    EXPECT_EQ(multichar.addCommand, "java -jar \"D:/w/AddToRepository.jar\"");
    const std::string ns = multichar.ontologyNamespace;
    testutils::writeFile(folder.file("metadata.xml"), metadataTemplate);
    const std::string features = folder.file("K7.xml");
    testutils::writeFile(features, featuresFile("K7", {{"Sex", "Male"}}));
    ASSERT_EQ(multichar.readXML(features), 1);

    ToolCommand add(std::string{});
    ASSERT_TRUE(multichar.buildAddCommand("D:/w/ProyectosV3a/seals", "Ind3", add));
    const std::string sample = ns + "Ind3/K7.jpg";
    const std::string type = "http://www.w3.org/1999/02/22-rdf-syntax-ns#type";
    EXPECT_EQ(
        multichar.command,
        "java -jar \"D:/w/AddToRepository.jar\" \"D:/w/ProyectosV3a/seals/KnowledgeBase\"  \"" +
            sample + "\" \"" + type + "\" \"" + ns + "Ind3\" \"" + sample + "\" \"" + ns +
            "Sex\" \"Male\" ");
    EXPECT_EQ(add.line(), multichar.command);
    const auto q = [](const std::string& s) { return QString::fromStdString(s); };
    EXPECT_EQ(
        add.arguments(),
        QStringList({"-jar", "D:/w/AddToRepository.jar", "D:/w/ProyectosV3a/seals/KnowledgeBase",
                     q(sample), q(type), q(ns + "Ind3"), q(sample), q(ns + "Sex"), "Male"}));
}

TEST_F(MulticharTest, AddCommandRefusesADocumentThatIsNoFeaturesFile)
{
    Multichar multichar("/w/", root);
    ToolCommand add(std::string{});
    EXPECT_FALSE(multichar.buildAddCommand(root, "Ind3", add)); // nothing read
    testutils::writeFile(folder.file("metadata.xml"), metadataTemplate);
    testutils::writeFile(folder.file("short.xml"), "<Features_><Sex>Male</Sex></Features_>");
    multichar.readXML(folder.file("short.xml"));
    EXPECT_FALSE(multichar.buildAddCommand(root, "Ind3", add));
    EXPECT_EQ(multichar.addToKB(root, "Ind3"), 0);
    EXPECT_EQ(multichar.addPid, 0);
}

TEST_F(MulticharTest, ReadXmlChecksTheFileAgainstTheSchema)
{
    testutils::writeFile(folder.file("metadata.xml"), twoFeatureSchema);
    struct Case
    {
        const char* what;
        std::string text;
        int result;
    };
    const std::vector<Case> cases = {
        {"every feature, known values", featuresFile("s", {{"Sex", "Male"}, {"Age", "Young"}}), 1},
        {"one feature missing", featuresFile("s", {{"Sex", "Male"}}), -3},
        {"an extra unknown element",
         featuresFile("s", {{"Sex", "Male"}, {"Age", "Adult"}, {"Colour", "Blue"}}), -2},
        {"an unknown value of a feature", featuresFile("s", {{"Sex", "Tall"}, {"Age", "Adult"}}),
         -3},
        {"more values than features",
         featuresFile("s", {{"Sex", "Male"}, {"Sex", "Female"}, {"Age", "Adult"}}), 1},
        {"nothing ticked", featuresFile("s", {}), -3},
        {"not XML", "<Features_s><Sex>Male</Features_s>", -1},
    };
    for (const Case& c : cases) {
        Multichar multichar("/w/", root);
        testutils::writeFile(folder.file("s.xml"), c.text);
        EXPECT_EQ(multichar.readXML(folder.file("s.xml")), c.result) << c.what;
        EXPECT_EQ(multichar.featureCount, c.result == -1 ? 0 : 2) << c.what;
        EXPECT_EQ(multichar.matchedModel != nullptr, c.result == -2 || c.result == -3) << c.what;
    }

    Multichar multichar("/w/", root);
    testutils::StreamCapture out;
    EXPECT_EQ(multichar.readXML(folder.file("missing.xml")), 0);
    EXPECT_EQ(out.text(), "ERROR: Can't open the file \"" + folder.file("missing.xml") + "\"\n");
}

TEST_F(MulticharTest, ReadXmlWithoutSchemaKeepsTheFileUnchecked)
{
    const std::string features = folder.file("s.xml");
    testutils::writeFile(features, featuresFile("s", {{"Sex", "Male"}}));
    Multichar multichar("/w/", root);
    EXPECT_EQ(multichar.readXML(features), Multichar::NO_SCHEMA);
    EXPECT_EQ(multichar.doc.documentElement().tagName(), "Features_s");
    testutils::writeFile(folder.file("metadata.xml"), ""); // opens, but is no XML
    EXPECT_EQ(multichar.readXML(features), Multichar::NO_SCHEMA);
}

TEST_F(MulticharTest, RepairsWriteTheFeaturesFileFormat)
{
    testutils::writeFile(folder.file("metadata.xml"), twoFeatureSchema);
    const std::string features = folder.file("B1.xml");

    // Unknown values are dropped.
    testutils::writeFile(features,
                         featuresFile("B1", {{"Sex", "Male"}, {"Age", "Adult"}, {"Size", "Big"}}));
    Multichar dropping("/w/", root);
    ASSERT_EQ(dropping.readXML(features), -2);
    EXPECT_TRUE(dropping.mismatches.contains("\nNot found: <Size>Big</Size>"));
    ASSERT_TRUE(dropping.rewriteFeatures(features));
    EXPECT_EQ(testutils::readFile(features),
              featuresFile("B1", {{"Sex", "Male"}, {"Age", "Adult"}}));
    EXPECT_EQ(dropping.doc.documentElement().tagName(), "Features_B1");

    // Missing features get the schema's ticked value, "Unknown".
    testutils::writeFile(features, featuresFile("B1", {{"Age", "Young"}}));
    Multichar completing("/w/", root);
    ASSERT_EQ(completing.readXML(features), -3);
    completing.completeMissing(completing.schemaModel->invisibleRootItem());
    ASSERT_TRUE(completing.rewriteFeatures(features));
    EXPECT_EQ(testutils::readFile(features),
              featuresFile("B1", {{"Age", "Young"}, {"Sex", "Unknown"}}));

    // The schema's defaults.
    Multichar defaults("/w/", root);
    ASSERT_EQ(defaults.openXML(defaults.metadataPath), 1);
    ASSERT_TRUE(defaults.writeSchemaFeatures(QString::fromStdString(root + "/"), "A1"));
    EXPECT_EQ(testutils::readFile(folder.file("A1.xml")),
              featuresFile("A1", {{"Sex", "Unknown"}, {"Age", "Unknown"}}));

    // A photograph's name need not make an element name; the root element is made one.
    ASSERT_TRUE(defaults.writeSchemaFeatures(QString::fromStdString(root + "/"), "K 7"));
    EXPECT_EQ(testutils::readFile(folder.file("K 7.xml")),
              featuresFile("K_7", {{"Sex", "Unknown"}, {"Age", "Unknown"}}));

    // A feature name that makes no element is refused, and nothing is written.
    testutils::writeFile(folder.file("metadata.xml"),
                         "<data><feature><name>Coat colour</name><value>Unknown</value>"
                         "</feature></data>");
    Multichar refusing("/w/", root);
    ASSERT_EQ(refusing.openXML(refusing.metadataPath), 1);
    EXPECT_FALSE(refusing.writeSchemaFeatures(QString::fromStdString(root + "/"), "C1"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.file("C1.xml"))));
}

TEST_F(MulticharTest, ResultsListNamesRepositorySamplesInAnswerOrder)
{
    Multichar multichar("/w/", root);
    const std::string ns = multichar.ontologyNamespace;
    const auto result = [&](const std::string& capture) {
        return "<result><binding name=\"capture\"><uri>" + capture +
               "</uri></binding><binding name=\"individual\"><literal>" + ns +
               "Ind</literal></binding></result>";
    };
    const std::string head = "<?xml version=\"1.0\"?>\n"
                             "<sparql xmlns=\"http://www.w3.org/2005/sparql-results#\">"
                             "<head><variable name=\"capture\"/><variable name=\"individual\"/>"
                             "</head><results>";
    const std::string answer = folder.file("results.xml");
    testutils::writeFile(answer, head + result(ns + "Ind3/Ind3_1.jpg") +
                                     result(ns + "Ind5/K2.jpg") +
                                     // Outside the namespace, or outside the repository.
                                     result("http://elsewhere/ontologies/grelix/Ind1/K1.jpg") +
                                     result(ns + "../../etc/passwd.jpg") +
                                     result(ns + "Ind3/Ind3_1.jpg") + "</results></sparql>");
    ASSERT_TRUE(multichar.loadResults(answer));
    const StringList samples = multichar.resultsList("/p/repositorio/");
    ASSERT_EQ(samples.cnt, 3);
    EXPECT_EQ(samples.getNode(0), "/p/repositorio/Ind3/Ind3_1.fgp");
    EXPECT_EQ(samples.getNode(1), "/p/repositorio/Ind5/K2.fgp");
    EXPECT_EQ(samples.getNode(2), "/p/repositorio/Ind3/Ind3_1.fgp");

    testutils::writeFile(answer, head + "</results></sparql>");
    ASSERT_TRUE(multichar.loadResults(answer));
    EXPECT_EQ(multichar.resultsList("/p/repositorio/").cnt, 0);

    testutils::StreamCapture out;
    EXPECT_FALSE(multichar.loadResults(folder.file("none.xml")));
    EXPECT_EQ(out.text(), "ERROR: Can't open the file \"" + folder.file("none.xml") + "\"\n");
}

TEST_F(MulticharTest, OntologyHostIsASetting)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(root));
    const auto restore = [] {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    };
    EXPECT_EQ(Multichar::ontologyNamespaceSetting(), "http://localhost/ontologies/grelix/");
    {
        QSettings settings("Morvane", "Morvane");
        settings.setValue("KnowledgeBase/ontologyHost", "kb.example.org:8080");
    }
    EXPECT_EQ(Multichar("/w/", root).ontologyNamespace,
              "http://kb.example.org:8080/ontologies/grelix/");
    {
        QSettings settings("Morvane", "Morvane");
        settings.setValue("KnowledgeBase/ontologyHost", "x/> } <y");
    }
    EXPECT_EQ(Multichar::ontologyNamespaceSetting(), "http://localhost/ontologies/grelix/");
    restore();
}

} // namespace
