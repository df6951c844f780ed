// A team works on one project from several programs at once: morvane-cli processes that each
// annotate, search and file their own photographs into the same repository, some as recaptures
// of the known individuals, some as new individuals under the proposed name. However their
// writes interleave, nothing is lost, filed twice or logged wrong. Every capture is a copy of one
// photograph, so each is saved and filed with --allow-duplicate.

#include <algorithm>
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
#include "app/cli/PointsFile.h"
#include "project/CaptureDocument.h"
#include "project/ProjectEngine.h"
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
  if run annotate "$project" "$dir/$c.jpg" --points "$dir/flank.csv" \
       --allow-duplicate >/dev/null &&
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

    // A new project whose repository holds the known individuals.
    void knownIndividuals(const std::string& root)
    {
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
    }

    // The programs of the team, each filing captures w<k>_<i>, started.
    std::vector<std::unique_ptr<QProcess>> startTeam(const std::string& root, int workers,
                                                     int captures)
    {
        std::vector<std::unique_ptr<QProcess>> team;
        if (!testutils::writeFile(at("worker.sh"), workerScript)) {
            ADD_FAILURE() << "worker.sh";
            return team;
        }
        for (int w = 0; w < workers; ++w) {
            const std::string dir = at("worker" + std::to_string(w));
            fs::create_directories(dir);
            fs::copy_file(at("a.jpg"), dir + "/cheetah.jpg");
            fs::copy_file(at("flank.csv"), dir + "/flank.csv");
            team.push_back(std::make_unique<QProcess>());
            team.back()->start("/bin/sh",
                               {QString::fromStdString(at("worker.sh")), MORVANE_CLI,
                                QString::fromStdString(root), QString::fromStdString(dir),
                                QString::number(w), QString::number(captures),
                                QString::fromStdString(Known[w % Known.size()])});
            EXPECT_TRUE(team.back()->waitForStarted(5000));
        }
        return team;
    }

    // What the programs said, line by line, once they have all ended.
    static std::vector<std::string> waitForTeam(std::vector<std::unique_ptr<QProcess>>& team)
    {
        std::vector<std::string> said;
        for (std::size_t w = 0; w < team.size(); ++w) {
            QProcess& worker = *team[w];
            EXPECT_TRUE(worker.waitForFinished(100000)) << "worker " << w << " hung";
            std::istringstream out(worker.readAllStandardOutput().toStdString());
            for (std::string line; std::getline(out, line);)
                said.push_back(line);
        }
        return said;
    }

    // The captures w<k>_<i> of workers programs filing captures each.
    static std::vector<std::string> teamCaptures(int workers, int captures)
    {
        std::vector<std::string> names;
        for (int w = 0; w < workers; ++w)
            for (int i = 0; i < captures; ++i)
                names.push_back("w" + std::to_string(w) + "_" + std::to_string(i));
        return names;
    }

    // Every one of the captures was filed, as said says ("Filed c into I", "Filed c as the new
    // individual I", nothing else), and is in one place only, with all its files, where it was
    // said to be; no proposed name went twice; every filing has its row; the capture histories
    // say what the repository holds.
    void checkTeamWork(const std::string& root, const std::vector<std::string>& said,
                       const std::vector<std::string>& captures)
    {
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
        EXPECT_EQ(filed.size(), captures.size());

        FilesManager files;
        files.setMethod("v3a");
        files.setProjectRoot(root);
        files.projectFile = root + "/Lagoon.mvk";

        // Every capture is in one place only, with all its files beside it: in the individual its
        // program said, or still waiting.
        std::map<std::string, std::string> foundIn;
        std::error_code error;
        for (const fs::directory_entry& individual :
             fs::directory_iterator(files.repositoryPath, error))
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
        for (const std::string& capture : captures) {
            ASSERT_TRUE(foundIn.count(capture)) << capture << " is lost";
            const auto told = filed.find(capture);
            EXPECT_EQ(foundIn[capture], told == filed.end() ? std::string() : told->second)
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
            const auto read =
                SearchResultsLog::read(SearchResultsLog::pathIn(search.path().string()));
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
};

TEST_F(ConcurrentFiling, ProgramsFilingIntoOneRepositoryAtOnceLoseAndDoubleNothing)
{
    const std::string root = project();
    knownIndividuals(root);
    if (HasFatalFailure())
        return;
    std::vector<std::unique_ptr<QProcess>> team = startTeam(root, Workers, CapturesPerWorker);
    std::vector<std::string> said = waitForTeam(team);
    checkTeamWork(root, said, teamCaptures(Workers, CapturesPerWorker));
}

// The window works on the project too, through the one engine it keeps open all along (as its
// session does), while programs of the command line file beside it: its saves, searches and
// filings interleave with theirs, and nothing is lost, filed twice or logged wrong either.
TEST_F(ConcurrentFiling, WindowFilingBesideProgramsLosesAndDoublesNothing)
{
    constexpr int Programs = 3;
    constexpr int EachProgram = 50;
    constexpr int InWindow = 60;
    const std::string root = project();
    knownIndividuals(root);
    if (HasFatalFailure())
        return;
    std::string why;
    const std::unique_ptr<ProjectEngine> window = ProjectEngine::open(root, why);
    ASSERT_TRUE(window) << why;
    ProjectEngine::Annotation points;
    ASSERT_TRUE(PointsFile::read(at("flank.csv"), points, why)) << why;

    std::vector<std::unique_ptr<QProcess>> team = startTeam(root, Programs, EachProgram);
    std::vector<std::string> said;
    std::vector<std::string> captures = teamCaptures(Programs, EachProgram);
    // The programs' captures the window filed, and those it could not, with why.
    std::set<std::string> takenUp;
    std::map<std::string, std::string> missed;
    for (int i = 0; i < InWindow; ++i) {
        const std::string name = "win_" + std::to_string(i);
        captures.push_back(name);
        const std::string photo = at(name + ".jpg");
        ASSERT_TRUE(fs::copy_file(at("a.jpg"), photo));
        CaptureDocument document(photo, ProjectEngine::referencesOf(window->method()));
        document.replacePoints(points, QStringLiteral("Points"));
        const ProjectEngine::Outcome saved = window->save(document, "");
        if (!saved.ok()) {
            said.push_back("FAILED save " + name + ": " + saved.message);
            continue;
        }
        const ProjectEngine::Outcome searched = window->search({name});
        if (!searched.ok()) {
            said.push_back("FAILED search " + name + ": " + searched.message);
            continue;
        }
        const std::string list = window->files().resultsList(name);
        const bool asNew = i % 2 == 1;
        const std::string individual = asNew ? std::string() : Known[i % Known.size()];
        std::string newName = asNew ? window->defaultName() : std::string();
        ProjectEngine::Outcome filed = window->file(list, individual, newName);
        // Taken meanwhile by another program: the window proposes the next free name.
        for (int tries = 0; asNew && filed.code == ProjectEngine::Code::NameTaken && tries < 100;
             ++tries) {
            newName = window->defaultName();
            filed = window->file(list, individual, newName);
        }
        if (!filed.ok()) {
            said.push_back("FAILED file " + name + ": " + filed.message);
            continue;
        }
        window->rebuildCaptureHistories();
        said.push_back("Filed " + name +
                       (asNew ? " as the new individual " + newName : " into " + individual));

        // Now and then the window's user takes up a capture another program is working on:
        // both file it, one of them first.
        if (i % 3 != 0)
            continue;
        for (const std::string& waiting : window->captures()) {
            if (waiting.rfind("w", 0) != 0)
                continue;
            const ProjectEngine::Outcome taken = window->search({waiting});
            ProjectEngine::Outcome other =
                taken.ok() ? window->file(window->files().resultsList(waiting), Known.front(), "")
                           : taken;
            if (other.ok()) {
                window->rebuildCaptureHistories();
                said.push_back("Filed " + waiting + " into " + Known.front());
                takenUp.insert(waiting);
            } else {
                missed[waiting] = other.message;
            }
            break;
        }
    }
    // A program whose capture the window filed first says it could not search or file it;
    // the window, that the capture it took up was filed first by its program.
    bool excused = false;
    for (const std::string& line : waitForTeam(team)) {
        std::istringstream words(line);
        std::string failed, command, project, capture;
        words >> failed >> command >> project >> capture;
        // The messages of a failure follow it, one a line.
        if (failed == "FAILED")
            excused = takenUp.count(capture) != 0;
        else if (failed != "morvane-cli:")
            excused = false;
        if (!excused)
            said.push_back(line);
    }
    for (const auto& [capture, why] : missed) {
        // Filed by its program, it no longer waits: the window must not say it does.
        EXPECT_EQ(why.find("stays in the captures folder"), std::string::npos) << why;
        EXPECT_TRUE(std::any_of(said.begin(), said.end(),
                                [&capture = capture](const std::string& line) {
                                    return line.rfind("Filed " + capture + " ", 0) == 0;
                                }))
            << capture << " was filed by nobody: " << why;
    }
    checkTeamWork(root, said, captures);
}

} // namespace
