// Corrections of the catalogue through ProjectEngine, for both methods: each moves exactly the
// files it implies and writes exactly its rows, refusals say what is wrong and change nothing,
// and a correction cut short at any of its file operations (by a failure or by a kill) leaves,
// once the project is opened again, the catalogue as it was or as the correction makes it.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestUtils.h"
#include "common/DiagnosticsCapture.h"
#include "common/StringList.h"
#include "kb/Multichar.h"
#include "project/ProjectEngine.h"
#include "storage/FilingTransaction.h"
#include "storage/ProjectLock.h"
#include "storage/SightingFile.h"
#include "study/SamplingOccasions.h"

using testutils::readFile;
using testutils::writeFile;

namespace {

namespace fs = std::filesystem;
using Method = ProjectEngine::Method;
using Code = ProjectEngine::Code;
using Tree = std::map<std::string, std::string>;

// Everything below the project that is the catalogue's: the lock and the presence records are
// the programs', and the project file holds the default-name counter, which a correction undone
// does not move back.
Tree readTree(const std::string& root)
{
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string key = entry.path().lexically_relative(root).generic_string();
        if (key == ProjectLock::FILE_NAME || key.rfind(".morvane-presence", 0) == 0 ||
            entry.path().extension() == ".mvk")
            continue;
        tree[entry.is_directory() ? key + "/" : key] =
            entry.is_directory() ? std::string() : readFile(entry.path().string());
    }
    return tree;
}

void writeTree(const std::string& root, const Tree& tree)
{
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.path().extension() != ".mvk")
            fs::remove_all(entry.path());
    for (const auto& [key, bytes] : tree) {
        const fs::path path = fs::path(root) / key;
        if (key.back() == '/') {
            fs::create_directories(path);
        } else {
            fs::create_directories(path.parent_path());
            writeFile(path.string(), bytes);
        }
    }
}

// The tree as two runs of one correction give it alike: the time of a change log row, and the
// search a filing undone is given (a new dated folder; the template method's pattern record,
// cells and region made again by it) are not compared.
Tree comparable(const Tree& tree, const Tree& before)
{
    Tree out;
    const std::regex when("\n[^,\n]*,");
    for (const auto& [key, bytes] : tree) {
        if (key.rfind("results/", 0) == 0 && key.find('/', 8) != std::string::npos) {
            const std::string folder = key.substr(0, key.find('/', 8) + 1);
            if (folder != "results/trash/" && folder != "results/logs/" &&
                before.count(folder) == 0)
                continue;
        }
        // The searches' index of the repository is rebuilt from the samples whenever their files
        // are not those it was made from, as they are not once the tree is written back.
        if (key == "results/samples.idx")
            continue;
        if (key.rfind("capturas/patterns/", 0) == 0 && key != "capturas/patterns/")
            continue;
        if (key.rfind("capturas/ROI/", 0) == 0 && key.size() > 4 &&
            key.compare(key.size() - 4, 4, ".bin") == 0)
            continue;
        std::string value = bytes;
        if (key.rfind("capturas/ROI/", 0) == 0)
            value.clear();
        if (key == "results/logs/Changes.csv")
            value = std::regex_replace(bytes, when, "\n,");
        out[key] = value;
    }
    return out;
}

std::string differences(const Tree& a, const Tree& b)
{
    std::string text;
    for (const auto& [key, bytes] : a) {
        const auto other = b.find(key);
        if (other == b.end())
            text += "  only in the project: " + key + "\n";
        else if (other->second != bytes)
            text += "  other bytes: " + key + "\n";
    }
    for (const auto& [key, bytes] : b)
        if (a.find(key) == a.end())
            text += "  missing: " + key + "\n";
    return text;
}

// Each sample of the catalogue, wherever it is (an individual, the trash, the captures), by the
// name of its key file: a correction never makes one twice nor loses one.
std::multiset<std::string> samplesIn(const Tree& tree, Method method)
{
    std::multiset<std::string> found;
    const std::string key = method == Method::Spot ? ".fgp" : "_pr.jpg";
    for (const auto& [path, bytes] : tree) {
        const std::string name = fs::path(path).filename().string();
        const bool inCatalogue =
            path.rfind("repositorio/", 0) == 0 || path.rfind("results/trash/", 0) == 0;
        if (inCatalogue && name.size() > key.size() &&
            name.compare(name.size() - key.size(), key.size(), key) == 0)
            found.insert(name.substr(0, name.size() - key.size()));
        const std::string waiting = method == Method::Spot ? "capturas/" : "capturas/ROI/";
        if (path.rfind(waiting, 0) == 0 &&
            fs::path(path).parent_path() == fs::path(waiting).parent_path() &&
            fs::path(path).extension() == (method == Method::Spot ? ".fgp" : ".jpg"))
            found.insert(fs::path(path).stem().string());
    }
    return found;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty())
        out.push_back(line);
    return out;
}

// A catalogue filed as the program files one: Ind1 holds K1 and K3, Ind2 holds K2 and another
// K1, Ind3 holds K4 (filed last, as a new individual).
struct Catalogue
{
    // folder: where the project goes below the temporary folder ("" for directly in it);
    // withTools: the knowledge-base tools beside it, before anything is filed.
    explicit Catalogue(Method m, const std::string& folder = "", bool withTools = false)
        : method(m), parent(folder)
    {
        if (withTools)
            toolsMissing = testutils::installKbTools(temp.path() + "/");
        const std::string photo = readFile(PHOTOS_DIR "/cheetah.jpg");
        writeFile(photoPath(), photo);
        DiagnosticsCapture quiet;
        project = ProjectEngine::create(root(), method);
        save("K1");
        EXPECT_TRUE(project->fileFirst("K1", "Ind1").ok());
        saveSearchAndFile("K2", "", "Ind2");
        saveSearchAndFile("K3", "Ind1", "");
        saveSearchAndFile("K1", "Ind2", "");
        saveSearchAndFile("K4", "", "Ind3");
        project->rebuildCaptureHistories();
    }

    std::string root() const { return temp.file(parent.empty() ? "Lagoon" : parent + "/Lagoon"); }
    std::string photoPath() const { return temp.file("x.jpg"); }
    std::string at(const std::string& relative) const { return root() + "/" + relative; }
    std::vector<std::string> suffixes() const
    {
        // The sighting details go with every sample, as its other files do.
        return method == Method::Spot
                   ? std::vector<std::string>{".fgp", ".jpg", ".xml", ".sighting.json"}
                   : std::vector<std::string>{"_pr.jpg", ".jpg", "_pr.ref", ".sighting.json"};
    }

    void save(const std::string& name)
    {
        ProjectEngine::Annotation points;
        if (method == Method::Spot) {
            points.references = {{320, 285}, {690, 270}, {475, 420}};
            points.spots = {{365, 292}, {380, 281}, {417, 284}, {448, 307}, {495, 307},
                            {525, 305}, {550, 290}, {590, 318}, {632, 310}, {643, 337},
                            {610, 345}, {533, 346}, {494, 340}, {479, 328}};
        } else {
            points.references = {{330, 420}, {720, 420}};
        }
        SightingFile::Sighting sighting;
        sighting.side = SightingFile::Side::Left;
        sighting.site = "Camp-2";
        const ProjectEngine::Outcome saved =
            project->annotate(photoPath(), points, name, sighting);
        ASSERT_TRUE(saved.ok()) << saved.message;
    }

    void saveSearchAndFile(const std::string& name, const std::string& into,
                           const std::string& newName)
    {
        save(name);
        ASSERT_TRUE(project->search({name}).ok());
        const ProjectEngine::Outcome filed =
            project->file(project->files().datedLogsPath + name + ".scl", into, newName);
        ASSERT_TRUE(filed.ok()) << filed.message;
    }

    // The project as a program opening it now finds it (a recovery run first).
    std::unique_ptr<ProjectEngine> reopen() const
    {
        std::string why;
        DiagnosticsCapture quiet;
        return ProjectEngine::open(root(), why);
    }

    testutils::TempFolder temp;
    Method method;
    std::string parent;
    std::string toolsMissing;
    std::unique_ptr<ProjectEngine> project;
};

class CatalogueCorrection : public ::testing::TestWithParam<Method>
{
};

std::string methodName(const ::testing::TestParamInfo<Method>& info)
{
    return ProjectEngine::methodName(info.param);
}

} // namespace

// One correction after another, each checked for the files it moves and the rows it writes.
TEST_P(CatalogueCorrection, EachCorrectionMovesItsFilesAndWritesItsRows)
{
    Catalogue c(GetParam());
    ProjectEngine& p = *c.project;
    const std::string rename0 = readFile(c.at("results/logs/Rename.csv"));
    const auto has = [&](const std::string& individual, const std::string& sample) {
        for (const std::string& suffix : c.suffixes())
            if (!fs::exists(c.at("repositorio/" + individual + "/" + sample + suffix)))
                return false;
        return true;
    };
    const auto gone = [&](const std::string& folder, const std::string& sample) {
        for (const std::string& suffix : c.suffixes())
            if (fs::exists(c.at(folder + sample + suffix)))
                return false;
        return true;
    };

    // Into an individual that has a sample of that name: numbered, never overwritten; the
    // knowledge base is handed the sample at its new place.
    ProjectEngine::Outcome r;
    {
        DiagnosticsCapture diagnostics;
        r = p.moveSample("Ind2", "K1", "Ind1");
        const std::string said = diagnostics.text();
        if (c.method == Method::Spot)
            EXPECT_NE(said.find("/ontologies/grelix/Ind1/K1_2.jpg"), std::string::npos) << said;
        else
            EXPECT_EQ(said.find("AddToRepository"), std::string::npos) << said;
    }
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.message, "Moved Ind2/K1 to Ind1/K1_2.");
    EXPECT_TRUE(has("Ind1", "K1_2") && has("Ind1", "K1") && has("Ind2", "K2"));
    EXPECT_TRUE(gone("repositorio/Ind2/", "K1"));
    EXPECT_EQ(readFile(c.at("results/logs/Rename.csv")), rename0 + "K1,K1_2\n");
    EXPECT_NE(readFile(c.at("results/logs/Chains.csv")).find("Ind1,K1,K1_2,K3,"),
              std::string::npos);

    // Into a new individual under the name New proposes; the counter moves past it, and the
    // individual left without a sample disappears.
    ASSERT_EQ(p.defaultName(), "Individual1");
    r = p.moveSampleToNew("Ind2", "K2", "");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(has("Individual1", "K2"));
    EXPECT_FALSE(fs::exists(c.at("repositorio/Ind2")));
    EXPECT_EQ(p.defaultName(), "Individual2");

    r = p.mergeIndividuals("Individual1", "Ind3");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(has("Ind3", "K2") && has("Ind3", "K4"));
    EXPECT_FALSE(fs::exists(c.at("repositorio/Individual1")));

    r = p.renameIndividual("Ind3", "Shark");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(has("Shark", "K2") && has("Shark", "K4"));
    EXPECT_FALSE(fs::exists(c.at("repositorio/Ind3")));
    std::vector<std::string> aliases;
    for (const ProjectEngine::Alias& a : p.aliases())
        aliases.push_back(a.alias + ">" + a.individual);
    EXPECT_EQ(aliases, (std::vector<std::string>{"Ind3>Shark", "Individual1>Shark"}));
    EXPECT_EQ(readFile(c.at("results/logs/Aliases.csv")),
              "ALIAS,INDIVIDUAL\nIndividual1,Ind3\nInd3,Shark\n");
    EXPECT_EQ(p.individuals(), (std::vector<std::string>{"Ind1", "Shark"}));

    // The trash keeps where a sample came from; a place taken again refuses the restore.
    r = p.removeSample("Shark", "K2");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(gone("repositorio/Shark/", "K2"));
    ASSERT_EQ(p.trash().size(), 1u);
    EXPECT_EQ(p.trash()[0].individual, "Shark");
    EXPECT_EQ(p.trash()[0].sample, "K2");
    EXPECT_EQ(p.trash()[0].files.size(), c.suffixes().size());
    for (const std::string& suffix : c.suffixes())
        fs::copy_file(c.at("results/trash/Shark/K2" + suffix),
                      c.at("repositorio/Shark/K2" + suffix));
    const Tree taken = readTree(c.root());
    r = p.restoreSample("Shark", "K2");
    EXPECT_EQ(r.code, Code::NameTaken);
    EXPECT_NE(r.message.find("Its place is taken"), std::string::npos) << r.message;
    EXPECT_EQ(readTree(c.root()), taken);
    for (const std::string& suffix : c.suffixes())
        fs::remove(c.at("repositorio/Shark/K2" + suffix));
    r = p.restoreSample("Shark", "K2");
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(has("Shark", "K2"));
    EXPECT_TRUE(p.trash().empty());
    EXPECT_FALSE(fs::exists(c.at("results/trash/Shark")));

    // The last filing (K4 into Ind3, renamed Shark since) undone: the capture waits again with
    // a results list, its row leaves its search's log, the counter stays.
    std::string resultsCsv;
    for (const auto& entry : fs::directory_iterator(c.at("results")))
        if (readFile(entry.path().string() + "/Results.csv").find("K4,Ind3") != std::string::npos)
            resultsCsv = entry.path().string() + "/Results.csv";
    ASSERT_FALSE(resultsCsv.empty());
    const std::string mvk = readFile(c.at("Lagoon.mvk"));
    {
        DiagnosticsCapture quiet;
        r = p.undoFiling("");
    }
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(r.notice.empty()) << r.notice;
    EXPECT_TRUE(gone("repositorio/Shark/", "K4"));
    EXPECT_EQ(p.captures(), std::vector<std::string>{"K4"});
    EXPECT_EQ(readFile(resultsCsv), "CAPTURE IMG,DDBB IMG\n");
    EXPECT_EQ(readFile(c.at("Lagoon.mvk")), mvk);
    EXPECT_TRUE(fs::exists(p.files().datedLogsPath + "K4.scl"));
    const auto candidates = p.candidates(p.files().datedLogsPath + "K4.scl");
    ASSERT_TRUE(candidates && !candidates->empty());
    // Filed again from that list, as any capture.
    r = p.file(p.files().datedLogsPath + "K4.scl", "Shark", "");
    EXPECT_TRUE(r.ok()) << r.message;
    EXPECT_TRUE(has("Shark", "K4"));

    std::vector<std::string> changes;
    for (const ProjectEngine::Change& change : p.changes()) {
        EXPECT_FALSE(change.who.empty());
        EXPECT_TRUE(std::regex_match(
            change.when, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
            << change.when;
        changes.push_back(change.what + " " + change.from + " " + change.to);
    }
    EXPECT_EQ(changes,
              (std::vector<std::string>{
                  "move Ind2/K1 Ind1/K1_2", "move Ind2/K2 Individual1/K2", "merge Individual1 Ind3",
                  "rename Ind3 Shark", "remove Shark/K2 results/trash/Shark/K2",
                  "restore results/trash/Shark/K2 Shark/K2", "undo-filing Shark/K4 capturas/K4"}));
    EXPECT_EQ(lines(readFile(c.at("results/logs/Changes.csv"))).front(), "WHEN,WHO,WHAT,FROM,TO");
}

// A merge changes exactly what it implies: the samples of the individual that disappears
// arrive, a clashing one numbered, and the logs say so; nothing else in the project changes.
TEST_P(CatalogueCorrection, MergeChangesExactlyWhatItImplies)
{
    Catalogue c(GetParam());
    ProjectEngine& p = *c.project;
    const Tree before = readTree(c.root());
    std::string said;
    {
        DiagnosticsCapture diagnostics;
        const ProjectEngine::Outcome r = p.mergeIndividuals("Ind2", "Ind1");
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_EQ(r.message, "Merged Ind2 into Ind1 (2 samples, 1 renamed).");
        said = diagnostics.text();
    }
    const Tree after = readTree(c.root());
    std::set<std::string> added;
    std::set<std::string> removed;
    std::set<std::string> changed;
    for (const auto& [key, bytes] : after) {
        const auto was = before.find(key);
        if (was == before.end())
            added.insert(key);
        else if (was->second != bytes)
            changed.insert(key);
    }
    for (const auto& [key, bytes] : before)
        if (after.count(key) == 0)
            removed.insert(key);
    std::set<std::string> arrived{"results/logs/Aliases.csv", "results/logs/Changes.csv"};
    std::set<std::string> left{"repositorio/Ind2/"};
    for (const std::string& suffix : c.suffixes()) {
        arrived.insert("repositorio/Ind1/K1_2" + suffix);
        arrived.insert("repositorio/Ind1/K2" + suffix);
        left.insert("repositorio/Ind2/K1" + suffix);
        left.insert("repositorio/Ind2/K2" + suffix);
        EXPECT_EQ(after.at("repositorio/Ind1/K1_2" + suffix),
                  before.at("repositorio/Ind2/K1" + suffix));
        EXPECT_EQ(after.at("repositorio/Ind1/K1" + suffix),
                  before.at("repositorio/Ind1/K1" + suffix));
    }
    EXPECT_EQ(added, arrived);
    EXPECT_EQ(removed, left);
    EXPECT_EQ(changed,
              (std::set<std::string>{"results/logs/Rename.csv", "results/logs/Chains.csv",
                                     "results/logs/Dates.csv", "results/logs/DatesAndChains.csv"}));
    EXPECT_EQ(after.at("results/logs/Rename.csv"),
              before.at("results/logs/Rename.csv") + "K1,K1_2\n");
    EXPECT_EQ(after.at("results/logs/Aliases.csv"), "ALIAS,INDIVIDUAL\nInd2,Ind1\n");
    const std::vector<std::string> rows = lines(after.at("results/logs/Changes.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[1].find(",merge,Ind2,Ind1"), std::string::npos) << rows[1];
    // Each sample that arrived is handed to the knowledge base under its name there.
    for (const char* sample : {"Ind1/K1_2.jpg", "Ind1/K2.jpg"}) {
        const bool handed =
            said.find(std::string("/ontologies/grelix/") + sample + "\"") != std::string::npos;
        EXPECT_EQ(handed, c.method == Method::Spot) << sample << "\n" << said;
    }
}

// Every refusal says what is wrong and changes nothing.
TEST_P(CatalogueCorrection, RefusalsSayWhatIsWrongAndChangeNothing)
{
    Catalogue c(GetParam());
    ProjectEngine& p = *c.project;
    const Tree before = readTree(c.root());
    struct Case
    {
        std::function<ProjectEngine::Outcome()> step;
        Code code;
        std::string says;
    };
    const std::vector<Case> cases = {
        {[&] { return p.moveSample("Nobody", "K1", "Ind1"); }, Code::Unknown,
         "no sample Nobody/K1"},
        {[&] { return p.moveSample("Ind1", "K9", "Ind2"); }, Code::Unknown, "no sample Ind1/K9"},
        {[&] { return p.moveSample("Ind1", "K1", "Nobody"); }, Code::Unknown,
         "no individual Nobody"},
        {[&] { return p.moveSample("../Ind1", "K1", "Ind2"); }, Code::Unknown, "no sample"},
        {[&] { return p.moveSample("Ind1", "K1", "Ind1"); }, Code::SameIndividual,
         "is in Ind1 already"},
        {[&] { return p.moveSampleToNew("Ind1", "K1", "Ind2"); }, Code::NameTaken,
         "an individual named Ind2 already"},
        {[&] { return p.moveSampleToNew("Ind1", "K1", "a/b"); }, Code::Failed, "name"},
        {[&] { return p.renameIndividual("Ind1", "a,b"); }, Code::Failed, "name"},
        {[&] { return p.mergeIndividuals("Ind1", "Ind1"); }, Code::SameIndividual,
         "cannot be merged into itself"},
        {[&] { return p.mergeIndividuals("Nobody", "Ind1"); }, Code::Unknown,
         "no individual Nobody"},
        {[&] { return p.renameIndividual("Ind1", "Ind2"); }, Code::NameTaken,
         "an individual named Ind2 already"},
        {[&] { return p.renameIndividual("Nobody", "Ind9"); }, Code::Unknown,
         "no individual Nobody"},
        {[&] { return p.removeSample("Ind3", "K9"); }, Code::Unknown, "no sample Ind3/K9"},
        {[&] { return p.restoreSample("Ind1", "K1"); }, Code::Unknown,
         "The trash holds no sample Ind1/K1"},
        {[&] { return p.undoFiling("K9"); }, Code::Unknown, "filed a capture K9"},
    };
    for (const Case& refusal : cases) {
        const ProjectEngine::Outcome r = refusal.step();
        SCOPED_TRACE(refusal.says);
        EXPECT_EQ(r.code, refusal.code) << r.message;
        EXPECT_NE(r.message.find(refusal.says), std::string::npos) << r.message;
        EXPECT_EQ(readTree(c.root()), before);
    }

    // A journal standing: nothing more is changed until the project is opened again.
    writeFile(c.at(FilingTransaction::JOURNAL), "morvane-filing 1\nstate pending\n");
    const ProjectEngine::Outcome r = p.moveSample("Ind1", "K1", "Ind2");
    EXPECT_EQ(r.code, Code::Interrupted);
    EXPECT_NE(r.message.find("open the project again"), std::string::npos) << r.message;
    EXPECT_TRUE(fs::exists(c.at("repositorio/Ind1/K1" + c.suffixes().front())));
}

// A photograph without a date is dated by the search that filed it: moved, or in an individual
// renamed or merged since, it keeps that date.
TEST_P(CatalogueCorrection, PhotographsKeepTheDateOfTheSearchThatFiledThem)
{
    Catalogue c(GetParam());
    ProjectEngine& p = *c.project;
    {
        DiagnosticsCapture quiet;
        ASSERT_TRUE(p.moveSample("Ind2", "K1", "Ind1").ok());
        ASSERT_TRUE(p.mergeIndividuals("Ind2", "Ind3").ok());
        ASSERT_TRUE(p.renameIndividual("Ind3", "Shark").ok());
    }
    const SamplingOccasions::SearchDates dates = SamplingOccasions::readSearchDates(p.files());
    for (const auto& [individual, sample] : std::vector<std::pair<std::string, std::string>>{
             {"Ind1", "K1"}, {"Ind1", "K3"}, {"Ind1", "K1_2"}, {"Shark", "K2"}, {"Shark", "K4"}})
        EXPECT_EQ(dates.filed.count({individual, sample}), 1u) << individual << "/" << sample;
}

// With the knowledge-base tools beside the projects folder, the store follows every correction:
// each sample is in it at its place now, and at no place it left.
TEST(CatalogueKnowledgeBase, TheStoreNamesEachSampleWhereItIsNow)
{
    Catalogue c(Method::Spot, "ProyectosV3a", true);
    if (!c.toolsMissing.empty())
        GTEST_SKIP() << c.toolsMissing;
    const std::string store = c.at("KnowledgeBase");
    ProjectEngine& p = *c.project;
    const auto stored = [&] {
        Multichar kb(Multichar::kbBaseOf(c.root()), c.root());
        StringList samples;
        DiagnosticsCapture quiet;
        EXPECT_TRUE(kb.filterRepository(c.at("repositorio/Ind1/K3.fgp"), p.files().repositoryPath,
                                        samples));
        std::multiset<std::string> named;
        for (const StringNode* node = samples.first; node != nullptr; node = node->next)
            named.insert(node->item.substr(p.files().repositoryPath.size()));
        return named;
    };
    EXPECT_EQ(stored(), (std::multiset<std::string>{"Ind1/K1.fgp", "Ind1/K3.fgp", "Ind2/K1.fgp",
                                                    "Ind2/K2.fgp", "Ind3/K4.fgp"}));
    {
        DiagnosticsCapture quiet;
        ASSERT_TRUE(p.moveSample("Ind2", "K1", "Ind3").ok());
        ASSERT_TRUE(p.mergeIndividuals("Ind3", "Ind1").ok());
        ASSERT_TRUE(p.removeSample("Ind2", "K2").ok());
    }
    EXPECT_EQ(stored(), (std::multiset<std::string>{"Ind1/K1.fgp", "Ind1/K1_2.fgp", "Ind1/K3.fgp",
                                                    "Ind1/K4.fgp"}));
    {
        DiagnosticsCapture quiet;
        ASSERT_TRUE(p.restoreSample("Ind2", "K2").ok());
        ASSERT_TRUE(p.renameIndividual("Ind2", "Shark").ok());
        ASSERT_TRUE(p.undoFiling("K4").ok());
    }
    EXPECT_EQ(stored(), (std::multiset<std::string>{"Ind1/K1.fgp", "Ind1/K1_2.fgp", "Ind1/K3.fgp",
                                                    "Shark/K2.fgp"}));
    EXPECT_TRUE(fs::exists(store));
}

INSTANTIATE_TEST_SUITE_P(BothMethods, CatalogueCorrection,
                         ::testing::Values(Method::Spot, Method::Template), methodName);

namespace {

struct Correction
{
    std::string name;
    std::function<ProjectEngine::Outcome(ProjectEngine&)> run;
};

const Correction corrections[] = {
    {"move", [](ProjectEngine& p) { return p.moveSample("Ind2", "K1", "Ind1"); }},
    {"moveToNew", [](ProjectEngine& p) { return p.moveSampleToNew("Ind3", "K4", "Orca"); }},
    {"merge", [](ProjectEngine& p) { return p.mergeIndividuals("Ind2", "Ind1"); }},
    {"rename", [](ProjectEngine& p) { return p.renameIndividual("Ind1", "Shark"); }},
    {"remove", [](ProjectEngine& p) { return p.removeSample("Ind3", "K4"); }},
    {"restore", [](ProjectEngine& p) { return p.restoreSample("Ind1", "K3"); }},
    {"undoFiling", [](ProjectEngine& p) { return p.undoFiling(""); }},
};

class InterruptedCorrection : public ::testing::TestWithParam<std::tuple<Method, std::size_t>>
{
};

enum class Interruption
{
    Failure,
    Kill
};

// Runs the correction in a child process on the prepared files, interrupted at step; true when
// that step came up.
bool correctInChild(const Catalogue& c, const Correction& correction, Interruption how, int step)
{
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        bool reached = false;
        std::unique_ptr<ProjectEngine> p = c.reopen();
        DiagnosticsCapture quiet;
        FilingTransaction::setStepHook([&](int n) {
            if (n != step)
                return true;
            reached = true;
            if (how == Interruption::Kill)
                ::kill(::getpid(), SIGKILL);
            return false;
        });
        const ProjectEngine::Outcome r = correction.run(*p);
        FilingTransaction::setStepHook(nullptr);
        ::_exit(reached ? (r.ok() ? 3 : 2) : (r.ok() ? 1 : 0));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (how == Interruption::Kill)
        return WIFSIGNALED(status);
    return WIFEXITED(status) && WEXITSTATUS(status) >= 2;
}

std::string correctionName(const ::testing::TestParamInfo<std::tuple<Method, std::size_t>>& info)
{
    return ProjectEngine::methodName(std::get<0>(info.param)) +
           corrections[std::get<1>(info.param)].name;
}

} // namespace

// Each file operation of a correction fails once, and kills the program once: the next opening
// leaves the catalogue as before the correction or as after it, every sample exactly once.
TEST_P(InterruptedCorrection, EveryFileOperationFailedAndKilled)
{
    const auto [method, which] = GetParam();
    const Correction& correction = corrections[which];
    Catalogue c(method);
    if (correction.name == "restore") {
        DiagnosticsCapture quiet;
        ASSERT_TRUE(c.project->removeSample("Ind1", "K3").ok());
    }
    c.project.reset();
    const Tree prepared = readTree(c.root());
    const std::multiset<std::string> samples = samplesIn(prepared, method);

    // The uninterrupted correction, its steps counted.
    int steps = 0;
    FilingTransaction::setStepHook([&](int n) {
        steps = std::max(steps, n);
        return true;
    });
    {
        std::unique_ptr<ProjectEngine> p = c.reopen();
        DiagnosticsCapture quiet;
        const ProjectEngine::Outcome r = correction.run(*p);
        ASSERT_TRUE(r.ok()) << r.message;
    }
    FilingTransaction::setStepHook(nullptr);
    const Tree corrected = comparable(readTree(c.root()), prepared);
    ASSERT_GT(steps, 2);
    EXPECT_EQ(samplesIn(corrected, method).size(), samples.size());

    for (const Interruption how : {Interruption::Failure, Interruption::Kill}) {
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE((how == Interruption::Kill ? "killed at step " : "failed at step ") +
                         std::to_string(step) + " of " + std::to_string(steps));
            writeTree(c.root(), prepared);
            ASSERT_TRUE(correctInChild(c, correction, how, step));
            c.reopen();
            EXPECT_FALSE(fs::exists(c.at(FilingTransaction::JOURNAL)));
            const Tree now = comparable(readTree(c.root()), prepared);
            const Tree before = comparable(prepared, prepared);
            EXPECT_TRUE(now == before || now == corrected)
                << "as before:\n"
                << differences(now, before) << "as corrected:\n"
                << differences(now, corrected);
            EXPECT_EQ(samplesIn(now, method).size(), samples.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothMethods, InterruptedCorrection,
                         ::testing::Combine(::testing::Values(Method::Spot, Method::Template),
                                            ::testing::Range<std::size_t>(0,
                                                                          std::size(corrections))),
                         correctionName);
