// search keeps each flank to its side and takes a filter of the repository samples it compares,
// saying how many the filter left.

#include <algorithm>
#include <string>
#include <vector>

#include <QJsonArray>

#include "CliFixture.h"

namespace {

using namespace clitest;

class SearchFilterCommand : public CommandLineTest,
                            public ::testing::WithParamInterface<const char*>
{
protected:
    std::string points() const
    {
        return std::string(GetParam()) == "spot" ? "flank.csv" : "region.json";
    }
    // The cheetah's photograph saved as capture name with the sighting options given.
    void annotate(const std::string& name, std::vector<std::string> options)
    {
        const std::string photo = at(name + ".jpg");
        ASSERT_TRUE(testutils::writeFile(photo, testutils::readFile(at("a.jpg"))));
        std::vector<std::string> arguments = {"annotate", project(),    photo,
                                              "--points", at(points()), "--allow-duplicate"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Outcome run = cli(arguments);
        ASSERT_EQ(run.exit, 0) << run.err;
    }
    // Searched, then filed as a new individual.
    void fileNew(const std::string& capture, const std::string& individual)
    {
        ASSERT_EQ(cli({"search", project(), capture}).exit, 0);
        const Outcome run =
            cli({"file", project(), capture, "--new", individual, "--allow-duplicate"});
        ASSERT_EQ(run.exit, 0) << run.err;
    }
    // The individuals the search of capture ranks, in order.
    std::vector<std::string> ranked(const Outcome& run)
    {
        std::vector<std::string> individuals;
        for (const QJsonValue& capture : json(run.out).value("captures").toArray())
            for (const QJsonValue& candidate : capture.toObject().value("candidates").toArray())
                individuals.push_back(
                    candidate.toObject().value("individual").toString().toStdString());
        return individuals;
    }
};

TEST_P(SearchFilterCommand, ARightFlankNeverRanksALeftOnlyIndividual)
{
    ASSERT_EQ(cli({"new", project(), "--method", GetParam()}).exit, 0);
    annotate("kibo", {"--side", "left", "--site", "Ridge", "--quality", "3"});
    ASSERT_EQ(cli({"file", project(), "kibo", "--new", "Kibo"}).exit, 0);
    // The very same pattern from the right: the search offers nothing, so it is a new animal.
    annotate("zuri", {"--side", "right", "--site", "Camp", "--quality", "1"});
    Outcome run = cli({"search", project(), "zuri", "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(ranked(run), std::vector<std::string>{});
    fileNew("zuri", "Zuri");
    annotate("tau", {});
    fileNew("tau", "Tau"); // no side told: it matches either

    annotate("r", {"--side", "right"});
    annotate("u", {});
    run = cli({"search", project(), "r", "--json"});
    ASSERT_EQ(run.exit, 0) << run.err;
    std::vector<std::string> found = ranked(run);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Tau", "Zuri"}));
    run = cli({"search", project(), "u", "--json"});
    found = ranked(run);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Kibo", "Tau", "Zuri"}));
    EXPECT_FALSE(json(run.out).contains("filter")) << "no filter asked, none reported";

    // The filter, and how many samples it left.
    run = cli({"search", project(), "u", "--site", "Ridge"});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.out.rfind("Search filter: 1 of 3 repository samples compared.\n"
                            "capture\trank\tscore\tindividual\tsample\n",
                            0),
              0u)
        << run.out;
    EXPECT_NE(run.out.find("\tKibo\t"), std::string::npos);
    EXPECT_EQ(run.out.find("\tZuri\t"), std::string::npos);
    run = cli({"search", project(), "u", "--quality", "1", "--json"});
    EXPECT_EQ(json(run.out).value("filter").toObject().value("samples").toInt(), 2);
    EXPECT_EQ(json(run.out).value("filter").toObject().value("repositorySamples").toInt(), 3);
    found = ranked(run);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Kibo", "Zuri"}));
    // The photographs carry no date: a date bound lets none through, and nothing is searched.
    run = cli({"search", project(), "u", "--from", "2020-01-01"});
    EXPECT_EQ(run.exit, 1);
    EXPECT_NE(run.err.find("The search filter leaves none of the 3 repository samples"),
              std::string::npos)
        << run.err;
    // A right flank filtered to the left side finds nothing to compare with.
    EXPECT_EQ(cli({"search", project(), "r", "--side", "left", "--site", "Camp"}).exit, 1);
}

TEST_P(SearchFilterCommand, WrongFilterOptionsAreRefused)
{
    projectWithKibo(GetParam(), points());
    struct Row
    {
        std::vector<std::string> options;
        const char* message;
    };
    for (const Row& row : std::vector<Row>{
             {{"--side", "unknown"}, "--side must be left or right"},
             {{"--side", "top"}, "--side must be left or right"},
             {{"--quality", "4"}, "--quality must be 1, 2 or 3"},
             {{"--quality", "0"}, "--quality must be 1, 2 or 3"},
             {{"--from", "2024-02-30"}, "--from and --to take a date as YYYY-MM-DD"},
             {{"--to", "1/5/2024"}, "--from and --to take a date as YYYY-MM-DD"},
             {{"--from", "2024-06-01", "--to", "2024-05-01"}, "--to must not come before --from"},
         }) {
        std::vector<std::string> arguments = {"search", project(), "b"};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        const Outcome run = cli(arguments);
        EXPECT_EQ(run.exit, 2) << row.message;
        EXPECT_NE(run.err.find(row.message), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(BothMethods, SearchFilterCommand, ::testing::Values("spot", "template"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
