// A team works on one project from several programs at once: morvane-cli processes that each
// annotate, search and file their own photographs into the same repository, some as recaptures
// of the known individuals, some as new individuals under the proposed name. However their
// writes interleave, nothing is lost, filed twice or logged wrong. Every capture is a copy of one
// photograph, so each is saved and filed with --allow-duplicate.

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "cli/CliFixture.h"
#include "storage/FilesManager.h"
#include "storage/SearchResultsLog.h"
#include "study/CaptureHistory.h"

namespace fs = std::filesystem;
using clitest::cli;
using clitest::CommandLineTest;
using clitest::Outcome;

namespace {

constexpr int Workers = 4;
constexpr int CapturesPerWorker = 75;
const std::vector<std::string> Known = {"Aiyana", "Bahati", "Chui"};

// One program of the team: annotates, searches and files its captures one after the other;
// even ones into a known individual, odd ones as new individuals under the proposed name.
const char* const workerScript = R"sh(cli="$1"; project="$2"; dir="$3"; w="$4"; n="$5"; known="$6"
run() { "$cli" "$@" 2>"$dir/err" || { echo "FAILED $*: $(grep '^morvane-cli:' "$dir/err")"; return 1; }; }
i=0
while [ "$i" -lt "$n" ]; do
  c="w${w}_$i"
  cp "$dir/cheetah.jpg" "$dir/$c.jpg"
  if run annotate "$project" "$dir/$c.jpg" --points "$dir/flank.csv" --allow-duplicate >/dev/null &&
     run search "$project" "$c" --top 1 >/dev/null; then
    if [ $((i % 2)) -eq 0 ]; then run file "$project" "$c" --match "$known" --allow-duplicate
    else run file "$project" "$c" --new --allow-duplicate; fi
  fi
  i=$((i + 1))
done
)sh";

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ConcurrentFiling : public CommandLineTest
{
protected:
    // The photographs that are found in folder, by their capture's name.
    static std::set<std::string> photographsIn(const std::string& folder)
    {
        std::set<std::string> names;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
            if (entry.path().extension() == ".jpg")
                names.insert(entry.path().stem().string());
        return names;
    }
};

TEST_F(ConcurrentFiling, ProgramsFilingIntoOneRepositoryAtOnceLoseAndDoubleNothing)
{
    const std::string root = project();
    ASSERT_EQ(cli({"new", root, "--method", "spot"}).exit, 0);
    for (const std::string& name : Known) {
        const std::string photo = at(name + ".jpg");
        ASSERT_TRUE(fs::copy_file(at("a.jpg"), photo));
        Outcome run =
            cli({"annotate", root, photo, "--points", at("flank.csv"), "--allow-duplicate"});
        ASSERT_EQ(run.exit, 0) << run.err;
        if (name != Known.front()) {
            run = cli({"search", root, name});
            ASSERT_EQ(run.exit, 0) << run.err;
        }
        run = cli({"file", root, name, "--new", name, "--allow-duplicate"});
        ASSERT_EQ(run.exit, 0) << run.err;
    }
    ASSERT_TRUE(testutils::writeFile(at("worker.sh"), workerScript));

    std::vector<std::unique_ptr<QProcess>> team;
    for (int w = 0; w < Workers; ++w) {
        const std::string dir = at("worker" + std::to_string(w));
        fs::create_directories(dir);
        fs::copy_file(at("a.jpg"), dir + "/cheetah.jpg");
        fs::copy_file(at("flank.csv"), dir + "/flank.csv");
        team.push_back(std::make_unique<QProcess>());
        team.back()->start("/bin/sh",
                           {QString::fromStdString(at("worker.sh")), MORVANE_CLI,
                            QString::fromStdString(root), QString::fromStdString(dir),
                            QString::number(w), QString::number(CapturesPerWorker),
                            QString::fromStdString(Known[w % Known.size()])});
        ASSERT_TRUE(team.back()->waitForStarted(5000));
    }
    std::vector<std::string> said;
    for (int w = 0; w < Workers; ++w) {
        QProcess& worker = *team[static_cast<std::size_t>(w)];
        EXPECT_TRUE(worker.waitForFinished(100000)) << "worker " << w << " hung";
        std::istringstream out(worker.readAllStandardOutput().toStdString());
        for (std::string line; std::getline(out, line);)
            said.push_back(line);
    }
    // What each program said it filed: capture -> individual.
    std::map<std::string, std::string> filed;
    std::vector<std::string> defaultNames;
    for (const std::string& line : said) {
        const std::string into = " into ";
        const std::string asNew = " as the new individual ";
        if (line.rfind("Filed ", 0) != 0) {
            ADD_FAILURE() << line;
            continue;
        }
        const std::string rest = line.substr(6);
        std::size_t at = rest.find(asNew);
        if (at != std::string::npos) {
            filed[rest.substr(0, at)] = rest.substr(at + asNew.size());
            defaultNames.push_back(rest.substr(at + asNew.size()));
        } else if ((at = rest.find(into)) != std::string::npos) {
            filed[rest.substr(0, at)] = rest.substr(at + into.size());
        } else {
            ADD_FAILURE() << line;
        }
    }
    EXPECT_EQ(filed.size(), std::size_t(Workers * CapturesPerWorker));

    FilesManager files;
    files.setMethod("v3a");
    files.setProjectRoot(root);
    files.projectFile = root + "/Lagoon.mvk";

    // Every capture is in one place only, with all its files beside it: in the individual its
    // program said, or still waiting.
    std::map<std::string, std::string> foundIn;
    std::error_code error;
    for (const fs::directory_entry& individual : fs::directory_iterator(files.repositoryPath, error))
        for (const std::string& sample : photographsIn(individual.path().string())) {
            const std::string folder = individual.path().string() + "/";
            EXPECT_TRUE(foundIn.emplace(sample, individual.path().filename().string()).second)
                << sample << " is in two individuals";
            EXPECT_TRUE(fs::is_regular_file(folder + sample + ".fgp")) << folder << sample;
            EXPECT_FALSE(fs::exists(files.captureSample(sample))) << sample;
            EXPECT_FALSE(fs::exists(files.captureFeatures(sample))) << sample;
        }
    for (const std::string& waiting : photographsIn(files.capturesPath)) {
        EXPECT_FALSE(foundIn.count(waiting)) << waiting << " waits and is filed";
        EXPECT_TRUE(fs::is_regular_file(files.captureSample(waiting))) << waiting;
        foundIn.emplace(waiting, std::string());
    }
    for (int w = 0; w < Workers; ++w)
        for (int i = 0; i < CapturesPerWorker; ++i) {
            const std::string capture = "w" + std::to_string(w) + "_" + std::to_string(i);
            ASSERT_TRUE(foundIn.count(capture)) << capture << " is lost";
            const auto said = filed.find(capture);
            EXPECT_EQ(foundIn[capture], said == filed.end() ? std::string() : said->second)
                << capture;
        }

    // No proposed name went to two captures, and the counter has moved past every one of them.
    EXPECT_EQ(std::set<std::string>(defaultNames.begin(), defaultNames.end()).size(),
              defaultNames.size());
    const std::string next = files.freeDefaultName();
    ASSERT_FALSE(next.empty());
    for (const std::string& name : defaultNames)
        EXPECT_NE(name, next);

    // Every filing has its row in the results log of the search that found it.
    std::multiset<std::pair<std::string, std::string>> rows;
    for (const fs::directory_entry& search : fs::directory_iterator(files.resultsPath, error)) {
        const auto read = SearchResultsLog::read(SearchResultsLog::pathIn(search.path().string()));
        if (!read)
            continue;
        for (const SearchResultsLog::Row& row : *read)
            rows.emplace(row.capture, row.individual);
    }
    for (const auto& [capture, individual] : filed)
        EXPECT_EQ(rows.count({capture, individual}), 1u) << capture << " in " << individual;

    // The capture histories say what the repository holds.
    const std::vector<std::string> summaries = {files.chainsCsv, files.datesCsv,
                                                files.datesAndChainsCsv};
    std::vector<std::string> left;
    for (const std::string& path : summaries)
        left.push_back(fileText(path));
    const CaptureHistory history(files, CaptureHistory::Method::SpotPattern);
    history.WriteChains();
    history.WriteDates();
    history.WriteDatesAndChains();
    for (std::size_t k = 0; k < summaries.size(); ++k)
        EXPECT_EQ(left[k], fileText(summaries[k])) << summaries[k];
}

} // namespace
