// morvane-cli run in process on temporary projects of both methods: whole projects from the
// command line, the refusals with their exit codes and messages, and the points files.

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QImage>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "SyntheticIndividuals.h"
#include "SyntheticSpots.h"
#include "TestUtils.h"
#include "cli/CliFixture.h"
#include "core/TemplateFixture.h"
#include "app/cli/CommandLine.h"
#include "app/cli/PointsFile.h"
#include "spot/Compare.h"
#include "spot/LeaveOneOut.h"
#include "spot/V3a.h"
#include "storage/ResultsListFile.h"

namespace {

using clitest::cli;
using clitest::CommandLineTest;
using clitest::json;
using clitest::Outcome;
using clitest::plottingApplication;
using clitest::flankCsv;
using clitest::regionJson;

// The photograph of an individual brought again, as the same file or as a PNG of its pixels:
// annotate and file refuse it with exit 1, saying where it is, unless --allow-duplicate is given;
// another animal's photograph goes through.
TEST_F(CommandLineTest, DuplicatePhotographsAreRefusedUnlessAllowed)
{
    for (const auto& [method, points] :
         {std::pair<std::string, std::string>{"spot", "flank.json"}, {"template", "region.json"}}) {
        SCOPED_TRACE(method);
        std::filesystem::remove_all(project());
        for (const char* beside : {"a.fgp", "a.xml", "b.fgp", "b.xml", "c.fgp", "c.xml"})
            std::filesystem::remove(at(beside));
        ASSERT_EQ(cli({"new", project(), "--method", method}).exit, 0);
        ASSERT_EQ(cli({"annotate", project(), at("a.jpg"), "--points", at(points)}).exit, 0);
        ASSERT_EQ(cli({"file", project(), "a", "--new", "Kibo"}).exit, 0);
        ASSERT_TRUE(QImage(QString::fromStdString(at("a.jpg")))
                        .save(QString::fromStdString(at("c.png")), "PNG"));
        const std::string inKibo = "This photograph is already in the repository as Kibo/a.jpg.";
        for (const char* photo : {"b.jpg", "c.png"}) {
            SCOPED_TRACE(photo);
            const Outcome run = cli({"annotate", project(), at(photo), "--points", at(points)});
            EXPECT_EQ(run.exit, 1);
            EXPECT_NE(run.err.find(inKibo), std::string::npos) << run.err;
            EXPECT_NE(run.err.find("--allow-duplicate"), std::string::npos) << run.err;
            EXPECT_TRUE(run.out.empty()) << run.out;
        }
        EXPECT_TRUE(std::filesystem::is_empty(project() + "/capturas/" +
                                              (method == "spot" ? "" : "ROI/")));

        Outcome run = cli({"annotate", project(), at("b.jpg"), "--points", at(points),
                           "--allow-duplicate"});
        ASSERT_EQ(run.exit, 0) << run.err;
        // Another animal's photograph goes through; a copy of it, while it waits, does not.
        const std::string tabby = testutils::readFile(PHOTOS_DIR "/tabby-cat.jpg");
        ASSERT_TRUE(testutils::writeFile(at("tabby.jpg"), tabby));
        ASSERT_TRUE(testutils::writeFile(at("tabby2.jpg"), tabby));
        run = cli({"annotate", project(), at("tabby.jpg"), "--points", at(points)});
        EXPECT_EQ(run.exit, 0) << run.err;
        run = cli({"annotate", project(), at("tabby2.jpg"), "--points", at(points)});
        EXPECT_EQ(run.exit, 1);
        EXPECT_NE(run.err.find("This photograph is already waiting in the captures folder as "
                               "tabby.jpg."),
                  std::string::npos)
            << run.err;
        ASSERT_EQ(cli({"search", project(), "b"}).exit, 0);
        run = cli({"file", project(), "b", "--match", "Kibo"});
        EXPECT_EQ(run.exit, 1);
        EXPECT_NE(run.err.find("The capture b was not filed: " + inKibo), std::string::npos)
            << run.err;
        EXPECT_TRUE(std::filesystem::exists(project() + "/capturas/b.jpg"));
        run = cli({"file", project(), "b", "--match", "Kibo", "--allow-duplicate"});
        EXPECT_EQ(run.exit, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists(project() + "/repositorio/Kibo/b.jpg"));

        for (const char* beside : {"tabby.fgp", "tabby.xml"})
            std::filesystem::remove(at(beside));
    }
}

// Create, annotate, file the first individual, annotate and search a recapture, file it: the
// recapture's only candidate is its individual, and the capture histories hold both samples.
TEST_F(CommandLineTest, WholeProjectsOfBothMethods)
{
    for (const auto& [method, points] :
         {std::pair<std::string, std::string>{"spot", "flank.json"}, {"template", "region.json"}}) {
        SCOPED_TRACE(method);
        std::filesystem::remove_all(project());
        std::filesystem::remove(at("a.fgp"));
        std::filesystem::remove(at("a.xml"));
        projectWithKibo(method, points);
        if (HasFatalFailure())
            return;

        Outcome run = cli({"search", project(), "b", "--json"});
        ASSERT_EQ(run.exit, 0) << run.err;
        const QJsonObject searched = json(run.out);
        ASSERT_EQ(searched.value("captures").toArray().size(), 1) << run.out;
        const QJsonObject b = searched.value("captures").toArray().at(0).toObject();
        EXPECT_EQ(b.value("capture").toString(), "b");
        const QJsonObject best = b.value("candidates").toArray().at(0).toObject();
        EXPECT_EQ(best.value("rank").toInt(), 1);
        EXPECT_EQ(best.value("individual").toString(), "Kibo");
        EXPECT_EQ(best.value("sample").toString(), "a");
        EXPECT_TRUE(
            std::filesystem::is_regular_file(b.value("resultsList").toString().toStdString()));
        // The engines' own lines went to stderr, leaving stdout to the JSON.
        EXPECT_FALSE(run.err.empty());

        run = cli({"search", project(), "--all", "--threads", "1"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')),
                  "capture\trank\tscore\tindividual\tsample");
        EXPECT_NE(run.out.find("\nb\t1\t"), std::string::npos) << run.out;

        run = cli({"file", project(), "b", "--match", "Nobody", "--allow-duplicate"});
        EXPECT_EQ(run.exit, 1);
        EXPECT_NE(run.err.find("Nobody is not among the candidates"), std::string::npos) << run.err;
        run = cli({"file", project(), "b", "--match", "Kibo", "--allow-duplicate"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.out, "Filed b into Kibo\n");
        EXPECT_NE(testutils::readFile(project() + "/results/logs/Chains.csv").find("Kibo,a,b,"),
                  std::string::npos);

        // Kibo's two samples (the same photograph twice) find each other first.
        run = cli({"evaluate", project(), "--json", "--threads", "1"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(json(run.out).value("queries").toInt(), 2);
        EXPECT_EQ(json(run.out).value("rank1").toDouble(), 1.0);
        run = cli({"check", project(), "--json"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_TRUE(json(run.out).value("findings").toArray().isEmpty()) << run.out;

        run = cli({"info", project(), "--json"});
        ASSERT_EQ(run.exit, 0) << run.err;
        const QJsonObject info = json(run.out);
        EXPECT_EQ(info.value("method").toString().toStdString(), method);
        EXPECT_EQ(info.value("individuals").toInt(), 1);
        EXPECT_EQ(info.value("samples").toInt(), 2);
        EXPECT_EQ(info.value("capturesWaiting").toInt(), 0);

        // A new capture of a filed one's name is not filed on the lists of the first one's
        // searches (b was searched twice; filing took only the latest list).
        run =
            cli({"annotate", project(), at("b.jpg"), "--points", at(points), "--allow-duplicate"});
        ASSERT_EQ(run.exit, 0) << run.err;
        run = cli({"file", project(), "b", "--match", "Kibo"});
        EXPECT_EQ(run.exit, 1) << run.out;
        EXPECT_NE(run.err.find("has not been searched"), std::string::npos) << run.err;
    }
}

// Every refusal: its exit code (2 wrong usage, 1 failed), one line naming what is wrong, and
// nothing on stdout.
TEST_F(CommandLineTest, RefusalsSayWhatIsWrong)
{
    projectWithKibo("spot", "flank.csv");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(testutils::writeFile(at("bad.csv"), "left,320,285\nright,690,-270\n"));
    std::string eleven = "left,320,285\nright,690,270\nbottom,475,420\n";
    for (int k = 0; k < 11; ++k)
        eleven += "spot," + std::to_string(360 + 20 * k) + ",300\n";
    ASSERT_TRUE(testutils::writeFile(at("eleven.csv"), eleven));
    ASSERT_TRUE(
        testutils::writeFile(at("cut.jpg"), testutils::readFile(at("a.jpg")).substr(0, 5000)));

    struct Row
    {
        std::vector<std::string> arguments;
        int exit;
        std::string says;
    };
    const std::vector<Row> rows = {
        {{}, 2, "Usage"},
        {{"frobnicate"}, 2, "unknown command \"frobnicate\""},
        {{"new", at("Other")}, 2, "--method must be spot or template"},
        {{"new", project(), "--method", "spot"}, 1, "is a project already"},
        {{"info", temp.path()}, 1, "is not a project"},
        {{"annotate", project(), at("a.jpg"), "--points", at("bad.csv")}, 1, "line 2"},
        {{"annotate", project(), at("a.jpg"), "--points", at("eleven.csv"), "--name", "c",
          "--allow-duplicate"},
         1,
         "at least 12 spots"},
        {{"annotate", project(), at("cut.jpg"), "--points", at("flank.csv")}, 1, "Cannot load"},
        {{"annotate", project(), at("b.jpg"), "--points", at("flank.csv"), "--allow-duplicate"},
         1,
         "waiting in the captures folder already"},
        {{"search", project()}, 2, "or --all"},
        {{"search", project(), "--all", "--top", "0"}, 2, "--top"},
        {{"search", project(), "--all", "--threads", "0"}, 2, "--threads"},
        {{"check", project(), "--threads", "many"}, 2, "--threads"},
        {{"search", project(), "zz"}, 1, "No capture zz waits"},
        {{"file", project(), "b", "--match", "Kibo"}, 1, "has not been searched"},
        {{"file", project(), "b", "--match", "Kibo", "--new"}, 2, "either --match"},
        {{"file", project(), "zz", "--new"}, 1, "No capture zz waits"},
        {{"propose", at("a.jpg"), "--refs", "1,2", "3,4"}, 2, "--refs takes three points"},
        {{"propose", at("a.jpg"), "--refs", "1,2", "3,4", "5,y"}, 2, "--refs takes three points"},
        {{"propose", at("a.jpg"), "--refs", "1,2", "3,4", "5,6", "--margin", "2"}, 2, "--margin"},
        {{"propose", at("cut.jpg"), "--refs", "1,2", "3,4", "5,6"}, 1, "Cannot load"},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const std::string& argument : row.arguments)
            line += argument + " ";
        SCOPED_TRACE(line);
        const Outcome run = cli(row.arguments);
        EXPECT_EQ(run.exit, row.exit);
        EXPECT_NE(run.err.find(row.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "");
    }
}

// A generated labelled set: 8 individuals with three samples each among 6 with one, marked with
// heavy noise so that some are missed. evaluate's rank-1 rate is what ordinary searches give,
// each sample searched (and its results list written) against a repository without it.
TEST_F(CommandLineTest, EvaluateAgreesWithTheResultsListsOfOrdinarySearches)
{
    ASSERT_EQ(cli({"new", project(), "--method", "spot"}).exit, 0);
    const std::string repository = project() + "/repositorio/";
    synthetic::Random rnd(2024);
    synthetic::CaptureNoise noise;
    noise.jitter = 9.0;
    noise.maxMissing = 12;
    noise.maxExtra = 12;
    std::vector<std::string> paths;
    for (int i = 0; i < 14; ++i) {
        const synthetic::Individual individual = synthetic::makeIndividual(rnd, 14, 24);
        const std::string folder = repository + "I" + std::to_string(i) + "/";
        std::filesystem::create_directories(folder);
        for (int j = 0; j < (i < 8 ? 3 : 1); ++j) {
            const std::string name = "I" + std::to_string(i) + "_" + std::to_string(j);
            testutils::StreamCapture quiet;
            ASSERT_EQ(synthetic::makeCapture(individual, rnd, noise, name).SaveToFile(folder), 1);
            paths.push_back(folder + name + ".fgp");
        }
    }

    int hits = 0;
    int queries = 0;
    for (const std::string& query : paths) {
        const std::string individual = FilesManager::getFolder(query);
        if (std::count_if(paths.begin(), paths.end(), [&](const std::string& p) {
                return FilesManager::getFolder(p) == individual;
            }) < 2)
            continue;
        testutils::StreamCapture quiet;
        StringList others;
        for (const std::string& path : paths) {
            if (path != query)
                others.append(path);
        }
        Compare compare;
        compare.init(others);
        FingerPrint capture;
        ASSERT_TRUE(capture.ReadFromFile(query, -1));
        std::vector<FingerPrint*> best(V3a::BEST_SIZE, nullptr);
        ASSERT_TRUE(compare.compareAll(capture, best.data(), V3a::BEST_SIZE, true));
        StringList names;
        compare.sieveBest(best.data(), V3a::BEST_SIZE, names);
        ASSERT_TRUE(
            compare.SaveResults(best.data(), V3a::BEST_SIZE, "q", at(""), names, V3a::MAX_RESULTS));
        const auto list = ResultsListFile::read(at("q.scl"));
        ASSERT_TRUE(list && !list->entries.empty());
        ++queries;
        hits += FilesManager::getFolder(list->entries.front().name) == individual ? 1 : 0;
    }
    ASSERT_EQ(queries, 24);
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, queries) << "the noise should make some searches miss";

    const Outcome run = cli({"evaluate", project(), "--json", "--threads", "2"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const QJsonObject report = json(run.out);
    EXPECT_EQ(report.value("queries").toInt(), queries);
    EXPECT_DOUBLE_EQ(report.value("rank1").toDouble(), double(hits) / queries);
    const QJsonArray cmc = report.value("cmc").toArray();
    ASSERT_EQ(cmc.size(), 14);
    for (int k = 1; k < cmc.size(); ++k)
        EXPECT_GE(cmc[k].toObject().value("rate").toDouble(),
                  cmc[k - 1].toObject().value("rate").toDouble());
    EXPECT_DOUBLE_EQ(cmc.last().toObject().value("rate").toDouble(), 1.0);

    // Drawn as a chart: an image of its size, an SVG titled with the method and the project.
    plottingApplication();
    ASSERT_EQ(cli({"evaluate", project(), "--plot", at("cmc.png")}).exit, 0);
    EXPECT_EQ(QImage(QString::fromStdString(at("cmc.png"))).size(), QSize(800, 500));
    ASSERT_EQ(cli({"evaluate", project(), "--plot", at("cmc.svg")}).exit, 0);
    EXPECT_NE(testutils::readFile(at("cmc.svg")).find("spot method, project Lagoon"),
              std::string::npos);
    const Outcome refused = cli({"evaluate", project(), "--plot", at("cmc.gif")});
    EXPECT_EQ(refused.exit, 1);
    EXPECT_NE(refused.err.find("must end in .png or .svg"), std::string::npos);

    const Outcome checked = cli({"check", project(), "--json"});
    ASSERT_EQ(checked.exit, 0) << checked.err;
    // Every miss of rank 1 is a look-alike pair or a poorly ranked sample.
    EXPECT_EQ(json(checked.out).value("queries").toInt(), queries);
    EXPECT_FALSE(json(checked.out).value("findings").toArray().isEmpty());
}

// The same for the template method: region images of 8 individuals with three samples among 6
// with one, lit and moved differently and blurred by noise so that some are missed. Each
// ordinary search runs in a project of its own whose repository lacks the query.
TEST_F(CommandLineTest, TemplateEvaluateAgreesWithOrdinarySearches)
{
    ASSERT_EQ(cli({"new", project(), "--method", "template"}).exit, 0);
    const std::string repository = project() + "/repositorio/";
    cv::RNG rng(31);
    std::vector<std::pair<std::string, cv::Mat>> regions; // individual, image
    for (int i = 0; i < 14; ++i) {
        const cv::Mat base = templatetest::texture(500, 480, 300 + static_cast<std::uint64_t>(i));
        for (int j = 0; j < (i < 8 ? 3 : 1); ++j) {
            const cv::Rect window(rng.uniform(0, 40), rng.uniform(0, 44), 459, 436);
            cv::Mat region;
            base(window).convertTo(region, -1, rng.uniform(0.7, 1.3), rng.uniform(-30, 30));
            // Half of another individual's texture over it.
            const cv::Mat other = templatetest::texture(459, 436, 900 + rng.uniform(0, 1000));
            cv::addWeighted(region, 0.5, other, 0.5, 0.0, region);
            regions.push_back({"I" + std::to_string(i), region});
        }
    }
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < regions.size(); ++k) {
        const std::string folder = repository + regions[k].first + "/";
        std::filesystem::create_directories(folder);
        paths.push_back(folder + "S" + std::to_string(k) + "_pr.jpg");
        ASSERT_TRUE(cv::imwrite(paths.back(), regions[k].second));
    }

    int hits = 0;
    int queries = 0;
    for (std::size_t q = 0; q < regions.size(); ++q) {
        const std::string& individual = regions[q].first;
        if (std::count_if(regions.begin(), regions.end(),
                          [&](const auto& r) { return r.first == individual; }) < 2)
            continue;
        testutils::TempFolder scratch;
        testutils::StreamCapture quiet;
        ITM engine;
        engine.Init(scratch.path() + "/", "Alone");
        for (std::size_t k = 0; k < paths.size(); ++k) {
            if (k == q)
                continue;
            const std::string folder = engine.files.repositoryPath + regions[k].first + "/";
            std::filesystem::create_directories(folder);
            std::filesystem::copy_file(paths[k], folder + "S" + std::to_string(k) + "_pr.jpg");
        }
        std::filesystem::copy_file(paths[q], engine.files.captureRegion("q"));
        ASSERT_TRUE(engine.ExtractPatterns("q"));
        ASSERT_EQ(engine.SearchCaptures({"q"}), 1) << engine.LastFailure();
        const auto list = ResultsListFile::read(engine.files.datedLogsPath + "q.scl");
        ASSERT_TRUE(list && !list->entries.empty());
        ++queries;
        hits += LeaveOneOut::individualOf(list->entries.front().name) == individual ? 1 : 0;
    }
    ASSERT_EQ(queries, 24);
    EXPECT_GT(hits, 0);
    EXPECT_LT(hits, queries) << "the noise should make some searches miss";

    const Outcome run = cli({"evaluate", project(), "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(json(run.out).value("queries").toInt(), queries);
    EXPECT_DOUBLE_EQ(json(run.out).value("rank1").toDouble(), double(hits) / queries);
}

// A repository sample that cannot be read (here cut short) leaves the searches, check and
// evaluate without its individual's candidate: every command names it, in one line on stderr and
// in its JSON, and info counts it.
TEST_F(CommandLineTest, UnreadableRepositorySamplesAreNamed)
{
    for (const auto& [method, points] :
         {std::pair<std::string, std::string>{"spot", "flank.csv"}, {"template", "region.json"}}) {
        SCOPED_TRACE(method);
        std::filesystem::remove_all(project());
        ASSERT_EQ(cli({"new", project(), "--method", method}).exit, 0);
        const std::string repository = project() + "/repositorio/";
        synthetic::Random rnd(77);
        std::string damaged;
        for (int i = 0; i < 3; ++i) {
            const std::string individual = "I" + std::to_string(i);
            std::filesystem::create_directories(repository + individual);
            const synthetic::Individual spots = synthetic::makeIndividual(rnd, 14, 24);
            const cv::Mat base =
                templatetest::texture(500, 480, 40 + static_cast<std::uint64_t>(i));
            for (int j = 0; j < 2; ++j) {
                const std::string sample = individual + "_" + std::to_string(j);
                std::string path;
                if (method == "spot") {
                    testutils::StreamCapture quiet;
                    ASSERT_EQ(synthetic::makeCapture(spots, rnd, {}, sample)
                                  .SaveToFile(repository + individual + "/"),
                              1);
                    path = repository + individual + "/" + sample + ".fgp";
                } else {
                    path = repository + individual + "/" + sample + "_pr.jpg";
                    ASSERT_TRUE(cv::imwrite(path, base(cv::Rect(j * 20, j * 20, 459, 436))));
                }
                if (i == 1 && j == 1)
                    damaged = path;
            }
        }
        const std::string bytes = testutils::readFile(damaged);
        ASSERT_TRUE(testutils::writeFile(damaged, bytes.substr(0, bytes.size() / 2)));
        const std::string label = "I1/" + FilesManager::getFileName(damaged);
        const std::string line = "1 sample of the repository could not be read: " + label;
        Outcome run =
            cli({"annotate", project(), at("b.jpg"), "--points", at(points), "--allow-duplicate"});
        ASSERT_EQ(run.exit, 0) << run.err;

        const auto namesIt = [&](const Outcome& outcome, const char* command) {
            SCOPED_TRACE(command);
            EXPECT_EQ(outcome.exit, 0) << outcome.err;
            EXPECT_NE(outcome.err.find(line), std::string::npos) << outcome.err;
            EXPECT_EQ(json(outcome.out).value("unreadable").toArray(),
                      QJsonArray({QString::fromStdString(label)}))
                << outcome.out;
        };
        run = cli({"info", project(), "--json"});
        namesIt(run, "info");
        EXPECT_EQ(json(run.out).value("samples").toInt(), 6);
        EXPECT_EQ(json(run.out).value("unreadableSamples").toInt(), 1);
        run = cli({"info", project()});
        EXPECT_NE(run.out.find("\nunreadable samples: 1\n"), std::string::npos) << run.out;

        run = cli({"search", project(), "b", "--json"});
        namesIt(run, "search");
        run = cli({"search", project(), "b"});
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;

        // I1 keeps one readable sample: only I0 and I2 can be looked for again.
        run = cli({"evaluate", project(), "--json"});
        namesIt(run, "evaluate");
        EXPECT_EQ(json(run.out).value("queries").toInt(), 4);
        run = cli({"check", project(), "--json"});
        namesIt(run, "check");
        run = cli({"check", project()});
        EXPECT_NE(run.err.find(line), std::string::npos) << run.err;

        // Without such a sample nothing is said and the list is empty.
        std::filesystem::remove(damaged);
        run = cli({"evaluate", project(), "--json"});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.err.find("could not be read"), std::string::npos) << run.err;
        EXPECT_TRUE(json(run.out).value("unreadable").toArray().isEmpty());
        EXPECT_EQ(json(cli({"info", project(), "--json"}).out).value("unreadableSamples").toInt(),
                  0);
    }
}

// A file beside the photograph named like its sample or features file that this program did not
// write (a camera's or an observer's sidecar) survives annotate byte for byte: the sample and its
// features are kept in the captures folder only, and stderr says so. Files of its own there are
// brought up to date as before.
TEST_F(CommandLineTest, AnnotateLeavesForeignFilesBesideThePhotographAlone)
{
    ASSERT_EQ(cli({"new", project(), "--method", "spot"}).exit, 0);
    const std::string sidecar = "<?xml version=\"1.0\"?>\n"
                                "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><Sex>Male</Sex>"
                                "<observer>R. Ortega</observer></x:xmpmeta>\n";
    const std::string foreignSample = std::string(436, '\x7f');
    ASSERT_TRUE(testutils::writeFile(at("a.xml"), sidecar));
    ASSERT_TRUE(testutils::writeFile(at("a.fgp"), foreignSample));

    Outcome run = cli({"annotate", project(), at("a.jpg"), "--points", at("flank.csv")});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(testutils::readFile(at("a.xml")), sidecar);
    EXPECT_EQ(testutils::readFile(at("a.fgp")), foreignSample);
    const std::string captures = project() + "/capturas/";
    FingerPrint kept;
    EXPECT_TRUE(kept.ReadFromFile(captures + "a.fgp", -1));
    EXPECT_EQ(kept.npoints, 14);
    EXPECT_NE(testutils::readFile(captures + "a.xml").find("<Features_a>"), std::string::npos);
    EXPECT_NE(run.err.find("a.xml beside the photograph is not a features file of this program; "
                           "the features are kept in the captures folder only."),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("a.fgp beside the photograph is not a sample file of this program; "
                           "the sample is kept in the captures folder only."),
              std::string::npos)
        << run.err;

    // b has an earlier sample and features file of this program beside it: both are rewritten.
    FingerPrint earlier;
    earlier.setName("b");
    ASSERT_TRUE(earlier.setRef1(10, 10) && earlier.setRef2(90, 10) && earlier.setRef3(50, 90));
    for (int k = 0; k < 12; ++k)
        ASSERT_TRUE(earlier.insertPoint(20 + 5 * k, 40));
    ASSERT_EQ(earlier.SaveToFile(at("")), 1);
    ASSERT_TRUE(testutils::writeFile(at("b.xml"),
                                     "<?xml version='1.0' encoding='utf-8'?>\n"
                                     "<Features_b>\n <Sex>Male</Sex>\n</Features_b>\n"));
    run =
        cli({"annotate", project(), at("b.jpg"), "--points", at("flank.csv"), "--allow-duplicate"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.err.find("beside the photograph is not"), std::string::npos) << run.err;
    FingerPrint rewritten;
    ASSERT_TRUE(rewritten.ReadFromFile(at("b.fgp"), -1));
    EXPECT_EQ(rewritten.npoints, 14);
    EXPECT_NE(testutils::readFile(at("b.xml")).find("<Sex>Unknown</Sex>"), std::string::npos);
}

// The proposals of a generated photograph: its spots, strongest first, in its pixels.
TEST_F(CommandLineTest, ProposeFindsTheSpotsOfAGeneratedPhotograph)
{
    syntheticspots::SceneSettings settings;
    settings.angle = 15.0;
    settings.noise = 6.0;
    const syntheticspots::Scene scene = syntheticspots::makeScene(settings);
    ASSERT_TRUE(cv::imwrite(at("spots.png"), scene.image));
    const auto point = [](const Point2D& p) {
        return std::to_string(std::lround(p.x)) + "," + std::to_string(std::lround(p.y));
    };
    const Outcome run = cli({"propose", at("spots.png"), "--refs", point(scene.left),
                             point(scene.right), point(scene.bottom), "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    struct Found
    {
        double x, y;
    };
    std::vector<Found> proposals;
    double strongest = 1e9;
    for (const QJsonValue& value : json(run.out).value("proposals").toArray()) {
        const QJsonObject proposal = value.toObject();
        proposals.push_back({proposal.value("x").toDouble(), proposal.value("y").toDouble()});
        EXPECT_LE(proposal.value("strength").toDouble(), strongest);
        strongest = proposal.value("strength").toDouble();
    }
    const syntheticspots::Quality quality = syntheticspots::measure(scene, proposals);
    EXPECT_GE(quality.precision, 0.9);
    EXPECT_GE(quality.recall, 0.9);

    const Outcome table = cli({"propose", at("spots.png"), "--refs", point(scene.left),
                               point(scene.right), point(scene.bottom)});
    ASSERT_EQ(table.exit, 0) << table.err;
    EXPECT_EQ(table.out.substr(0, table.out.find('\n')), "rank\tx\ty\tradius\tstrength");
    EXPECT_EQ(std::count(table.out.begin(), table.out.end(), '\n'),
              static_cast<long>(proposals.size()) + 1);
}

// propose --json piped into annotate --points -, as two processes: every proposal becomes a spot
// of the saved sample, at the fractional centre proposed.
TEST_F(CommandLineTest, ProposalsPipeIntoAnnotate)
{
    ASSERT_EQ(cli({"new", project(), "--method", "spot"}).exit, 0);
    syntheticspots::SceneSettings settings;
    settings.angle = 10.0;
    settings.noise = 5.0;
    settings.spots = 20;
    const syntheticspots::Scene scene = syntheticspots::makeScene(settings);
    ASSERT_TRUE(cv::imwrite(at("coat.jpg"), scene.image, {cv::IMWRITE_JPEG_QUALITY, 95}));
    const auto point = [](const Point2D& p) {
        return QString::number(p.x, 'f', 1) + "," + QString::number(p.y, 'f', 1);
    };
    QProcess propose, annotate;
    propose.setStandardOutputProcess(&annotate);
    propose.start(QStringLiteral(MORVANE_CLI),
                  {"propose", QString::fromStdString(at("coat.jpg")), "--refs", point(scene.left),
                   point(scene.right), point(scene.bottom), "--json"});
    annotate.start(QStringLiteral(MORVANE_CLI), {"annotate", QString::fromStdString(project()),
                                                 QString::fromStdString(at("coat.jpg")),
                                                 "--points", "-"});
    ASSERT_TRUE(propose.waitForFinished(30000));
    ASSERT_TRUE(annotate.waitForFinished(30000));
    ASSERT_EQ(propose.exitCode(), 0) << propose.readAllStandardError().toStdString();
    const std::string annotateErr = annotate.readAllStandardError().toStdString();
    ASSERT_EQ(annotate.exitCode(), 0) << annotateErr;
    // What a pipe would carry on is the result alone; the engine's lines are on stderr.
    EXPECT_EQ(annotate.readAllStandardOutput().toStdString(), "Saved capture coat\n");
    EXPECT_NE(annotateErr.find("IMAGEN GUARDADA CORRECTAMENTE: coat\n"), std::string::npos)
        << annotateErr;

    const Outcome proposed = cli({"propose", at("coat.jpg"), "--refs", point(scene.left).toStdString(),
                                  point(scene.right).toStdString(),
                                  point(scene.bottom).toStdString(), "--json"});
    const QJsonArray proposals = json(proposed.out).value("proposals").toArray();
    ASSERT_GE(proposals.size(), 12);
    FingerPrint saved;
    ASSERT_TRUE(saved.ReadFromFile(at("coat.fgp"), -1));
    ASSERT_EQ(saved.npoints, proposals.size());
    bool fractional = false;
    for (int k = 0; k < proposals.size(); ++k) {
        const QJsonObject p = proposals[k].toObject();
        EXPECT_DOUBLE_EQ(saved.orig[static_cast<std::size_t>(k)].x, p.value("x").toDouble());
        EXPECT_DOUBLE_EQ(saved.orig[static_cast<std::size_t>(k)].y, p.value("y").toDouble());
        fractional = fractional || saved.orig[static_cast<std::size_t>(k)].x != std::floor(saved.orig[static_cast<std::size_t>(k)].x);
    }
    EXPECT_TRUE(fractional);
    EXPECT_NEAR(saved.ref1.x, scene.left.x, 0.06);
}

// Encounter histories by month from the repository's photographs, one of them without a date.
TEST_F(CommandLineTest, ExportWritesHistoriesAndReportsWhatItLeftOut)
{
    ASSERT_EQ(cli({"new", project(), "--method", "spot"}).exit, 0);
    const std::string repository = project() + "/repositorio/";
    const auto dated = [&](const std::string& path, const std::string& date) {
        testutils::ExifJpegOptions options;
        options.date = date;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return testutils::writeFile(path, testutils::makeExifJpeg(options));
    };
    ASSERT_TRUE(dated(repository + "I1/a.jpg", "2011:06:05 10:00:00"));
    ASSERT_TRUE(dated(repository + "I1/b.jpg", "2011:07:01 08:00:00"));
    ASSERT_TRUE(dated(repository + "I2/c.jpg", "2011:06:30 18:00:00"));
    ASSERT_TRUE(testutils::writeFile(repository + "I2/d.jpg", testutils::tinyJpeg()));

    const Outcome run = cli({"export", project(), "--occasion", "month", "--format", "mark",
                             "--format", "matrix", "-o", at("")});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(testutils::readFile(at("Lagoon.inp")), "/*I1*/ 11 1;\n/*I2*/ 10 1;\n");
    EXPECT_EQ(testutils::readFile(at("Lagoon_matrix.csv")),
              "individual,2011-06,2011-07\nI1,1,1\nI2,1,0\n");
    EXPECT_NE(run.out.find("2 individuals over 2 occasions"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Left out, no date: I2/d\n"), std::string::npos) << run.out;

    // No photograph says where it was taken: secr is refused, the other format still written.
    const Outcome secr = cli({"export", project(), "--occasion", "month", "--format", "secr",
                              "--format", "rmark", "-o", at("")});
    EXPECT_EQ(secr.exit, 1);
    EXPECT_NE(secr.err.find("secr needs detector locations"), std::string::npos) << secr.err;
    EXPECT_EQ(testutils::readFile(at("Lagoon_rmark.txt")), "ch\tfreq\n11\t1\n10\t1\n");
    EXPECT_FALSE(std::filesystem::exists(at("Lagoon_secr_captures.txt")));
    EXPECT_EQ(cli({"export", project(), "--occasion", "month", "--format", "gpx"}).exit, 2);

    // A covariate from the samples' features files.
    ASSERT_TRUE(testutils::writeFile(repository + "I1/a.xml",
                                     "<?xml version='1.0' encoding='utf-8'?>\n"
                                     "<Features_a><Sex>Female</Sex></Features_a>\n"));
    ASSERT_TRUE(testutils::writeFile(repository + "I2/c.xml",
                                     "<?xml version='1.0' encoding='utf-8'?>\n"
                                     "<Features_c><Sex>Male</Sex></Features_c>\n"));
    ASSERT_EQ(cli({"export", project(), "--occasion", "month", "--format", "rmark", "--group",
                   "Sex", "-o", at("")})
                  .exit,
              0);
    EXPECT_EQ(testutils::readFile(at("Lagoon_rmark.txt")),
              "ch\tfreq\tSex\n11\t1\tFemale\n10\t1\tMale\n");
    EXPECT_EQ(cli({"export", project(), "--format", "mark"}).exit, 2);
    const Outcome week = cli({"export", project(), "--occasion", "week", "--format", "mark"});
    EXPECT_EQ(week.exit, 1);
    EXPECT_NE(week.err.find("must be day"), std::string::npos) << week.err;
}

// Three days of photographs, two of them on one day of one individual, and three without a date:
// I4/f filed by the search of 7 June, I3/h filed as h_old on 5 June and renamed since, I4/g
// never in a search. stats counts by day, then with the undated ones placed by their searches.
TEST_F(CommandLineTest, StatsCountsOccasionsAndEstimates)
{
    ASSERT_EQ(cli({"new", project(), "--method", "spot"}).exit, 0);
    const std::string repository = project() + "/repositorio/";
    const auto photograph = [&](const std::string& path, const std::string& date) {
        testutils::ExifJpegOptions options;
        options.date = date;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        return testutils::writeFile(path, date.empty() ? testutils::tinyJpeg()
                                                       : testutils::makeExifJpeg(options));
    };
    ASSERT_TRUE(photograph(repository + "I1/a.jpg", "2011:06:05 10:00:00"));
    ASSERT_TRUE(photograph(repository + "I1/b.jpg", "2011:06:06 08:00:00"));
    ASSERT_TRUE(photograph(repository + "I1/b2.jpg", "2011:06:06 08:01:00"));
    ASSERT_TRUE(photograph(repository + "I2/c.jpg", "2011:06:05 18:00:00"));
    ASSERT_TRUE(photograph(repository + "I2/d.jpg", "2011:06:07 12:00:00"));
    ASSERT_TRUE(photograph(repository + "I3/e.jpg", "2011:06:06 09:00:00"));
    ASSERT_TRUE(photograph(repository + "I3/h.jpg", ""));
    ASSERT_TRUE(photograph(repository + "I4/f.jpg", ""));
    ASSERT_TRUE(photograph(repository + "I4/g.jpg", ""));
    const std::string results = project() + "/results/";
    for (const auto& [folder, rows] :
         {std::pair<std::string, std::string>{"07-06-2011-10-00-00", "f,I4, ,NO\n"},
          {"05-06-2011-09-00-00", "h_old,I3,I1,SI\n"}}) {
        std::filesystem::create_directories(results + folder);
        ASSERT_TRUE(testutils::writeFile(results + folder + "/Results.csv",
                                         "CAPTURE IMG,DDBB IMG\n" + rows));
    }
    ASSERT_TRUE(testutils::writeFile(results + "logs/Rename.csv", "OLDNAME,NEWNAME\nh_old,h\n"));

    // By day: 5 June I1 and I2; 6 June I1 (twice) and I3; 7 June I2. Schnabel: sum CM = 2 x 2 +
    // 1 x 3 over 2 recaptures; Schumacher-Eschmeyer: (2 x 4 + 1 x 9) / (1 x 2 + 1 x 3).
    Outcome run = cli({"stats", project()});
    ASSERT_EQ(run.exit, 0) << run.err;
    for (const char* line :
         {"photographs: 6\n", "captures: 5\n", "individuals: 3\n", "recaptures: 2\n",
          "2011-06-05\t2011-06-05\t2011-06-05\t2\t0\t2\t0\n",
          "2011-06-06\t2011-06-06\t2011-06-06\t2\t1\t1\t2\n",
          "2011-06-07\t2011-06-07\t2011-06-07\t1\t1\t0\t3\n", "1\t1\n2\t2\n3\t0\n",
          "Schnabel\t3.5\t", "Poisson limits on the recaptures", "Schumacher-Eschmeyer\t3.4\t",
          "Left out, no date: I3/h\n", "Left out, no date: I4/f\n", "Left out, no date: I4/g\n"}) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
    }
    EXPECT_EQ(run.out.find("placed by"), std::string::npos);

    // Placed by their searches: h on 5 June (through its rename), f on 7 June; g stays out.
    run = cli({"stats", project(), "--undated", "search-date", "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const QJsonObject stats = json(run.out);
    EXPECT_EQ(stats.value("placedBySearchDate").toInt(), 2);
    EXPECT_EQ(stats.value("photographs").toInt(), 8);
    EXPECT_EQ(stats.value("captures").toInt(), 7);
    EXPECT_EQ(stats.value("individuals").toInt(), 4);
    EXPECT_EQ(stats.value("recaptures").toInt(), 3);
    const QJsonArray days = stats.value("occasions").toArray();
    ASSERT_EQ(days.size(), 3);
    const int counts[3][4] = {{3, 0, 3, 0}, {2, 2, 0, 3}, {2, 1, 1, 3}};
    for (int k = 0; k < 3; ++k) {
        const QJsonObject day = days.at(k).toObject();
        EXPECT_EQ(day.value("caught").toInt(), counts[k][0]) << k;
        EXPECT_EQ(day.value("recaptured").toInt(), counts[k][1]) << k;
        EXPECT_EQ(day.value("new").toInt(), counts[k][2]) << k;
        EXPECT_EQ(day.value("markedBefore").toInt(), counts[k][3]) << k;
    }
    EXPECT_EQ(days.at(2).toObject().value("first").toString(), "2011-06-07");
    const QJsonArray perIndividual = stats.value("capturesPerIndividual").toArray();
    ASSERT_EQ(perIndividual.size(), 3);
    EXPECT_EQ(perIndividual.at(1).toObject().value("individuals").toInt(), 3);
    const QJsonArray estimates = stats.value("estimates").toArray();
    ASSERT_EQ(estimates.size(), 2);
    const QJsonObject schnabel = estimates.at(0).toObject();
    EXPECT_EQ(schnabel.value("method").toString(), "Schnabel");
    EXPECT_DOUBLE_EQ(schnabel.value("n").toDouble(), 12.0 / 3);
    EXPECT_LT(schnabel.value("lower").toDouble(), 4.0);
    EXPECT_DOUBLE_EQ(estimates.at(1).toObject().value("n").toDouble(), 36.0 / 9);
    const QJsonArray undated = stats.value("leftOut").toObject().value("undated").toArray();
    ASSERT_EQ(undated.size(), 1);
    EXPECT_EQ(undated.at(0).toObject().value("capture").toString(), "g");

    // export places them the same way, and says how many.
    run = cli({"export", project(), "--occasion", "day", "--format", "matrix", "--undated",
               "search-date", "-o", at("")});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(testutils::readFile(at("Lagoon_matrix.csv")),
              "individual,2011-06-05,2011-06-06,2011-06-07\nI1,1,1,0\nI2,1,0,1\nI3,1,1,0\n"
              "I4,0,0,1\n");
    EXPECT_NE(run.out.find("Placed by their search date: 2 captures\n"), std::string::npos)
        << run.out;

    // Each chart drawn without a display, as morvane-cli's main draws it.
    plottingApplication();
    run = cli({"stats", project(), "--plot", at("discovery.png")});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_FALSE(QImage(QString::fromStdString(at("discovery.png"))).isNull());
    run = cli({"stats", project(), "--plot", at("matrix.svg"), "--chart", "matrix", "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(testutils::readFile(at("matrix.svg")).find("Lagoon"), std::string::npos);
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(run.out)).isNull());

    // Two occasions: Chapman alone, and a reason where it cannot say anything.
    ASSERT_TRUE(testutils::writeFile(at("two.csv"), "2011-06-06,2011-06-06,first\n"
                                                    "2011-06-07,2011-06-07,second\n"));
    run = cli({"stats", project(), "--occasion", "ranges:" + at("two.csv")});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_NE(run.out.find("Chapman\tnot available: No individual of the first occasion"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Left out, in no occasion: I1/a (2011-06-05)\n"), std::string::npos);

    struct Row
    {
        std::vector<std::string> arguments;
        int exit;
        std::string says;
    };
    const std::vector<Row> refusals = {
        {{"stats", temp.path()}, 1, "is not a project"},
        {{"stats", project(), "--occasion", "week"}, 1, "must be day"},
        {{"stats", project(), "--undated", "guess"}, 2, "--undated must be search-date or leave"},
        {{"stats", project(), "--plot", at("p.png"), "--chart", "pie"}, 2, "--chart must be"},
        {{"stats", project(), "--plot", at("p.gif")}, 1, "gif"},
        {{"export", project(), "--occasion", "day", "--format", "mark", "--undated", "x"},
         2,
         "--undated"},
    };
    for (const Row& row : refusals) {
        SCOPED_TRACE(row.arguments.back());
        const Outcome refused = cli(row.arguments);
        EXPECT_EQ(refused.exit, row.exit);
        EXPECT_NE(refused.err.find(row.says), std::string::npos) << refused.err;
        EXPECT_EQ(refused.out, "");
    }
}

TEST(PointsFile, FormsAndMistakes)
{
    struct Row
    {
        const char* text;
        int references;
        int spots;
        const char* why; // empty when the file is good
    };
    const std::vector<Row> rows = {
        {"kind,x,y\nleft,1,2\nright,3,4\nbottom,5,6\nspot,7,8\n\n# note\nspot,9,10\n", 3, 2, ""},
        {R"([{"kind":"right","x":3,"y":4},{"kind":"LEFT","x":1,"y":2}])", 2, 0, ""},
        {R"({"left":[1,2],"spots":[[3,4]]})", 1, 1, ""},
        // A gap in the references keeps those before it: the save then asks for the others.
        {"left,1,2\nbottom,5,6\n", 1, 0, ""},
        {"left,1,2\nleft,3,4\n", 0, 0, "line 2: the left reference is given twice"},
        {"nose,1,2\n", 0, 0, "unknown kind \"nose\""},
        {"spot,1.5,2.25\n", 0, 1, ""},
        {R"({"photo":"a.jpg","left":[1.5,2],"tooFew":true,"proposals":[{"x":3.25,"y":4}]})", 1, 1,
         ""},
        {R"({"proposals":[{"x":3}]})", 0, 0, "proposal 1: expected"},
        {"spot,-1,2\n", 0, 0, "line 1: coordinates must be pixels from 0"},
        {"spot,nan,2\n", 0, 0, "coordinates must be pixels from 0"},
        {"spot,1\n", 0, 0, "expected kind,x,y"},
        {R"({"spots":[[1]]})", 0, 0, "spot 1: expected [x, y]"},
        {R"({"left":[1,2)", 0, 0, "not JSON"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ProjectEngine::Annotation points;
        std::string why;
        const bool ok = PointsFile::parse(QByteArray(row.text), points, why);
        EXPECT_EQ(ok, std::string(row.why).empty()) << why;
        if (ok) {
            EXPECT_EQ(static_cast<int>(points.references.size()), row.references);
            EXPECT_EQ(static_cast<int>(points.spots.size()), row.spots);
        } else {
            EXPECT_NE(why.find(row.why), std::string::npos) << why;
        }
    }
    ProjectEngine::Annotation points;
    std::string why;
    ASSERT_TRUE(PointsFile::parse("right,3,4\nleft,1,2\n", points, why));
    EXPECT_EQ(points.references.front().x, 1);
}

} // namespace
