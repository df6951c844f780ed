// The commands that correct the catalogue, run as the real program: what each prints, its
// refusals and exit codes, and the way from check's proposals to a clean catalogue.
#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "SyntheticIndividuals.h"
#include "TestUtils.h"
#include "cli/CliFixture.h"
#include "spot/FingerPrint.h"

namespace {

namespace fs = std::filesystem;
using clitest::json;
using clitest::Outcome;

Outcome run(const std::vector<std::string>& arguments)
{
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    QProcess process;
    process.start(QStringLiteral(MORVANE_CLI), list);
    Outcome outcome;
    if (!process.waitForStarted(5000))
        return outcome;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        outcome.exit = -2;
        return outcome;
    }
    outcome.exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -3;
    outcome.out = process.readAllStandardOutput().toStdString();
    outcome.err = process.readAllStandardError().toStdString();
    return outcome;
}

class CatalogueCommands : public clitest::CommandLineTest,
                          public ::testing::WithParamInterface<std::string>
{
protected:
    std::string points() const { return GetParam() == "spot" ? "flank.csv" : "region.json"; }
    bool hasSample(const std::string& individual, const std::string& sample) const
    {
        const std::string key = GetParam() == "spot" ? ".fgp" : "_pr.jpg";
        return fs::exists(project() + "/repositorio/" + individual + "/" + sample + key);
    }
    void save(const std::string& photo)
    {
        // The test's photographs are copies of one.
        const Outcome saved =
            run({"annotate", project(), at(photo), "--points", at(points()), "--allow-duplicate"});
        ASSERT_EQ(saved.exit, 0) << saved.err;
    }
};

} // namespace

// Kibo (a, b) and Orca (c) filed as the program files them, then corrected one step after
// another from the command line.
TEST_P(CatalogueCommands, EachCorrectionFromTheCommandLine)
{
    ASSERT_EQ(run({"new", project(), "--method", GetParam()}).exit, 0);
    ASSERT_TRUE(testutils::writeFile(at("c.jpg"), testutils::readFile(at("a.jpg"))));
    save("a.jpg");
    ASSERT_EQ(run({"file", project(), "a", "--new", "Kibo", "--allow-duplicate"}).exit, 0);
    save("b.jpg");
    ASSERT_EQ(run({"search", project(), "b"}).exit, 0);
    ASSERT_EQ(run({"file", project(), "b", "--match", "Kibo", "--allow-duplicate"}).exit, 0);
    save("c.jpg");
    ASSERT_EQ(run({"search", project(), "c"}).exit, 0);
    ASSERT_EQ(run({"file", project(), "c", "--new", "Orca", "--allow-duplicate"}).exit, 0);

    // Given wrongly: the usage, exit 2; refused: the reason, exit 1, nothing changed.
    const auto before = testutils::contentsUnder(project());
    struct Refusal
    {
        std::vector<std::string> arguments;
        int exit;
        std::string says;
    };
    const std::vector<Refusal> refusals = {
        {{"move", project(), "Kibo/b", "--to", "Orca", "--new"}, 2, "either --to"},
        {{"move", project(), "Kibo", "--to", "Orca"}, 2, "INDIVIDUAL/SAMPLE"},
        {{"merge", project(), "Kibo"}, 2, "--into"},
        {{"rename", project(), "Kibo"}, 2, "Usage"},
        {{"move", project(), "Kibo/zz", "--to", "Orca"}, 1, "holds no sample Kibo/zz"},
        {{"move", project(), "Kibo/b", "--to", "Nobody"}, 1, "holds no individual Nobody"},
        {{"move", project(), "Kibo/b", "--new", "Orca"}, 1, "an individual named Orca already"},
        {{"merge", project(), "Orca", "--into", "Orca"}, 1, "cannot be merged into itself"},
        {{"rename", project(), "Kibo", "Orca"}, 1, "an individual named Orca already"},
        {{"remove", project(), "Kibo/zz"}, 1, "holds no sample Kibo/zz"},
        {{"restore", project(), "Kibo/a"}, 1, "The trash holds no sample Kibo/a"},
        {{"undo-filing", project(), "zz"}, 1, "filed a capture zz"},
        {{"history", at("nowhere")}, 1, "is not a project"},
    };
    for (const Refusal& refusal : refusals) {
        const Outcome r = run(refusal.arguments);
        SCOPED_TRACE(refusal.arguments.front() + " " + refusal.says);
        EXPECT_EQ(r.exit, refusal.exit) << r.err;
        EXPECT_NE(r.err.find(refusal.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
    EXPECT_EQ(testutils::contentsUnder(project()), before);

    Outcome r = run({"move", project(), "Kibo/b", "--to", "Orca", "--json"});
    ASSERT_EQ(r.exit, 0) << r.err;
    QJsonObject change = json(r.out).value("change").toObject();
    EXPECT_EQ(change.value("what").toString(), "move");
    EXPECT_EQ(change.value("from").toString(), "Kibo/b");
    EXPECT_EQ(change.value("to").toString(), "Orca/b");
    EXPECT_TRUE(hasSample("Orca", "b") && !hasSample("Kibo", "b"));

    r = run({"merge", project(), "Orca", "--into", "Kibo"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "Merged Orca into Kibo (2 samples).\n");
    r = run({"rename", project(), "Kibo", "Shark"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(hasSample("Shark", "a") && hasSample("Shark", "b") && hasSample("Shark", "c"));
    r = run({"info", project(), "--json"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(json(r.out).value("individuals").toInt(), 1);
    EXPECT_EQ(json(r.out).value("aliases").toArray(),
              QJsonArray({QJsonObject{{"alias", "Kibo"}, {"individual", "Shark"}},
                          QJsonObject{{"alias", "Orca"}, {"individual", "Shark"}}}));
    r = run({"info", project()});
    EXPECT_NE(r.out.find("\nalias: Orca -> Shark\n"), std::string::npos) << r.out;

    const int searches = json(run({"info", project(), "--json"}).out).value("searches").toInt();
    r = run({"remove", project(), "Shark/a"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(fs::exists(project() + "/results/trash/Shark/a.jpg"));
    // The trash, beside the searches' folders, is none of them.
    r = run({"info", project(), "--json"});
    EXPECT_EQ(json(r.out).value("searches").toInt(), searches);
    EXPECT_EQ(json(r.out).value("inTrash").toInt(), 1);
    r = run({"history", project(), "--json"});
    ASSERT_EQ(r.exit, 0) << r.err;
    const QJsonArray trash = json(r.out).value("trash").toArray();
    ASSERT_EQ(trash.size(), 1);
    EXPECT_EQ(trash[0].toObject().value("sample").toString(), "a");
    r = run({"restore", project(), "Shark/a", "--json"});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(hasSample("Shark", "a"));

    // The last filing, c as the new Orca, now in Shark: waiting again, searched, filed again.
    r = run({"undo-filing", project()});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_NE(r.out.find("The filing of c into Shark is undone"), std::string::npos) << r.out;
    EXPECT_FALSE(hasSample("Shark", "c"));
    r = run({"info", project(), "--json"});
    EXPECT_EQ(json(r.out).value("capturesWaiting").toInt(), 1);
    r = run({"file", project(), "c", "--match", "Shark", "--allow-duplicate"});
    EXPECT_EQ(r.exit, 0) << r.err;
    EXPECT_TRUE(hasSample("Shark", "c"));

    r = run({"history", project()});
    ASSERT_EQ(r.exit, 0) << r.err;
    std::vector<std::string> whats;
    std::istringstream lines(r.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "when\twho\twhat\tfrom\tto");
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream fields(line);
        std::string when, who, what;
        std::getline(fields, when, '\t');
        std::getline(fields, who, '\t');
        std::getline(fields, what, '\t');
        whats.push_back(what);
    }
    EXPECT_EQ(whats, (std::vector<std::string>{"move", "merge", "rename", "remove", "restore",
                                               "undo-filing"}));
    EXPECT_NE(r.out.find("\nalias\tindividual\nKibo\tShark\nOrca\tShark\n"), std::string::npos)
        << r.out;

    // Each command says how it is given.
    for (const char* command :
         {"move", "merge", "rename", "remove", "restore", "undo-filing", "history"}) {
        r = run({command, "--help"});
        EXPECT_EQ(r.exit, 0) << command;
        EXPECT_NE(r.out.find("--json"), std::string::npos) << command;
    }
    r = run({"--help"});
    EXPECT_NE(r.out.find("undo-filing PROJECT [CAPTURE]"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(BothMethods, CatalogueCommands, ::testing::Values("spot", "template"));

namespace {

class CheckAndFix : public clitest::CommandLineTest
{
};

std::set<QStringList> fixesOf(const Outcome& checked)
{
    std::set<QStringList> fixes;
    for (const QJsonValue& finding : json(checked.out).value("findings").toArray()) {
        QStringList argv;
        for (const QJsonValue& argument : finding.toObject().value("fix").toArray())
            argv << argument.toString();
        fixes.insert(argv);
    }
    return fixes;
}

} // namespace

// A generated catalogue with two planted mistakes, a sample in the wrong individual and one
// animal under two names: check finds each and proposes its fix, and the catalogue its fixes
// leave is clean and recognises its animals better.
TEST_F(CheckAndFix, TheProposedFixesLeaveACleanCatalogue)
{
    ASSERT_EQ(run({"new", project(), "--method", "spot"}).exit, 0);
    const std::string repository = project() + "/repositorio/";
    synthetic::Random rnd(4242);
    synthetic::CaptureNoise calm;
    calm.jitter = 0.8;
    calm.maxMissing = 1;
    calm.maxExtra = 1;
    for (int i = 0; i < 8; ++i) {
        const synthetic::Individual animal = synthetic::makeIndividual(rnd, 14, 24);
        for (int j = 0; j < (i == 7 ? 4 : 3); ++j) {
            const std::string sample = "I" + std::to_string(i) + "_" + std::to_string(j);
            // I0's third photograph filed into I1; I7's last two filed as another individual,
            // X7.
            std::string individual = "I" + std::to_string(i);
            if (i == 0 && j == 2)
                individual = "I1";
            if (i == 7 && j >= 2)
                individual = "X7";
            fs::create_directories(repository + individual);
            testutils::StreamCapture quiet;
            ASSERT_EQ(synthetic::makeCapture(animal, rnd, calm, sample)
                          .SaveToFile(repository + individual + "/"),
                      1);
        }
    }
    const auto rank1 = [&] {
        const Outcome evaluated = run({"evaluate", project(), "--json"});
        EXPECT_EQ(evaluated.exit, 0) << evaluated.err;
        return json(evaluated.out).value("rank1").toDouble();
    };
    const double rank1Before = rank1();

    const Outcome checked = run({"check", project(), "--json"});
    ASSERT_EQ(checked.exit, 0) << checked.err;
    const std::set<QStringList> fixes = fixesOf(checked);
    const QString root = QString::fromStdString(project());
    EXPECT_EQ(fixes, (std::set<QStringList>{{"morvane-cli", "move", root, "I1/I0_2", "--to", "I0"},
                                            {"morvane-cli", "merge", root, "X7", "--into", "I7"}}))
        << checked.out;
    for (const QStringList& fix : fixes) {
        std::vector<std::string> arguments;
        for (qsizetype k = 1; k < fix.size(); ++k)
            arguments.push_back(fix[k].toStdString());
        const Outcome fixed = run(arguments);
        EXPECT_EQ(fixed.exit, 0) << fixed.err;
    }

    const Outcome again = run({"check", project(), "--json"});
    ASSERT_EQ(again.exit, 0) << again.err;
    EXPECT_TRUE(json(again.out).value("findings").toArray().isEmpty()) << again.out;
    EXPECT_GT(rank1(), rank1Before);
    EXPECT_TRUE(fs::exists(repository + "I0/I0_2.fgp"));
    EXPECT_TRUE(fs::exists(repository + "I7/I7_2.fgp") && fs::exists(repository + "I7/I7_3.fgp"));
    EXPECT_FALSE(fs::exists(repository + "X7"));
}

// Six programs move a sample of the same name into one individual at once: each finds its free
// name under the project's lock, so all six arrive, numbered, none over another.
TEST_F(CheckAndFix, CorrectionsRunAtOnceEachFindTheirOwnName)
{
    ASSERT_EQ(run({"new", project(), "--method", "spot"}).exit, 0);
    const std::string repository = project() + "/repositorio/";
    synthetic::Random rnd(7);
    fs::create_directories(repository + "T");
    for (int k = 0; k < 6; ++k) {
        const std::string folder = repository + "I" + std::to_string(k) + "/";
        fs::create_directories(folder);
        testutils::StreamCapture quiet;
        ASSERT_EQ(synthetic::makeCapture(synthetic::makeIndividual(rnd, 14, 24), rnd, {}, "S")
                      .SaveToFile(folder),
                  1);
    }
    ASSERT_TRUE(testutils::writeFile(repository + "T/keep.txt", "the individual's notes"));
    std::vector<std::unique_ptr<QProcess>> programs;
    for (int k = 0; k < 6; ++k) {
        programs.push_back(std::make_unique<QProcess>());
        programs.back()->start(
            QStringLiteral(MORVANE_CLI),
            {"move", QString::fromStdString(project()), QString("I%1/S").arg(k), "--to", "T"});
    }
    for (const auto& program : programs) {
        ASSERT_TRUE(program->waitForFinished(60000));
        EXPECT_EQ(program->exitCode(), 0) << program->readAllStandardError().toStdString();
    }
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(repository + "T"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"S.fgp", "S_2.fgp", "S_3.fgp", "S_4.fgp", "S_5.fgp",
                                            "S_6.fgp", "keep.txt"}));
    for (int k = 0; k < 6; ++k)
        EXPECT_FALSE(fs::exists(repository + "I" + std::to_string(k)));
    const Outcome history = run({"history", project(), "--json"});
    EXPECT_EQ(json(history.out).value("changes").toArray().size(), 6);
    const std::string renames = testutils::readFile(project() + "/results/logs/Rename.csv");
    EXPECT_EQ(std::count(renames.begin(), renames.end(), '\n'), 6) << renames;
}
