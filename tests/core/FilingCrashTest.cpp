// Filing a capture must survive being cut short at any of its file operations, whether the
// operation fails or the program dies there: once the project is opened again, the capture is
// either still waiting in the captures folder or filed, whole, and the logs say the same.
//
// Each case prepares one project with a capture under review and keeps its files. Every filing
// then runs in a child process on a copy of those files put back in place, so that the prepared
// engine is never touched and a SIGKILL is a real crash; the parent opens the project afterwards
// with a fresh engine, which runs the recovery, and compares the whole folder with the two
// states an uninterrupted run gives: the capture not filed at all, and filed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QSysInfo>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestUtils.h"
#include "core/TemplateFixture.h"
#include "core/V3aFixture.h"
#include "spot/V3a.h"
#include "storage/ProjectLock.h"
#include "storage/FilesManager.h"
#include "storage/FilingTransaction.h"
#include "study/CaptureHistory.h"
#include "template/ITM.h"
#include "template/Lista.h"

using testutils::readFile;
using testutils::StreamCapture;
using testutils::writeFile;

namespace {

namespace fs = std::filesystem;

// Everything below a folder: each file's bytes by its path relative to the folder, and each
// folder as its path with a trailing "/" (an empty individual's folder left behind counts).
using Tree = std::map<std::string, std::string>;

std::string otherName(int n)
{
    return "other" + std::to_string(n);
}

Tree readTree(const std::string& folder)
{
    Tree tree;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string key = entry.path().lexically_relative(folder).generic_string();
        // The writers' lock file is the project's own and holds nothing.
        if (entry.path().filename() == ProjectLock::FILE_NAME)
            continue;
        if (entry.is_directory())
            tree[key + "/"];
        else
            tree[key] = readFile(entry.path().string());
    }
    return tree;
}

void writeTree(const std::string& folder, const Tree& tree)
{
    std::vector<fs::path> present;
    for (const auto& entry : fs::directory_iterator(folder))
        present.push_back(entry.path());
    for (const fs::path& path : present)
        fs::remove_all(path);
    for (const auto& [key, bytes] : tree) {
        const fs::path path = fs::path(folder) / key;
        if (key.back() == '/') {
            fs::create_directories(path);
        } else {
            fs::create_directories(path.parent_path());
            writeFile(path.string(), bytes);
        }
    }
}

// The keys on which two trees differ, for a failure message.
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

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The "individual/sample" pairs a Chains.csv lists: a header line, then one line per individual
// of its name and its samples, each followed by a comma.
std::vector<std::string> chainsListed(const std::string& csv)
{
    std::vector<std::string> pairs;
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string individual;
        std::string sample;
        std::getline(fields, individual, ',');
        while (std::getline(fields, sample, ','))
            if (!sample.empty())
                pairs.push_back(individual + "/" + sample);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

enum class Method
{
    Spot,
    Template
};

enum class Kind
{
    Match,
    NewIndividual,
    FirstIndividual, // while the repository is still empty
    Replace          // a recapture under the name of a sample the individual already has
};

// A prepared project and what filing its capture means, as keys of its Tree.
struct Scenario
{
    std::shared_ptr<void> fixture;       // owns the engine and the scratch folder
    std::string folder;                  // the scratch folder: the project and the photographs
    std::function<int()> file;           // files the capture with the prepared engine
    std::function<std::string()> reopen; // a fresh engine opens the project; its recovery note
    int moveFailed = 0;

    std::string journal;
    std::string repository; // prefix of the keys of the individuals' folders
    std::string sampleExtension;
    std::string regionSuffix; // a file whose name ends so is no sample of its own
    std::string chains;
    std::vector<std::string> summaries; // rebuilt from the repository by a recovery
    std::string results;
    std::string row; // the Results.csv row of the filing
    std::string renames;                      // Rename.csv
    std::function<bool(int)> logRename;       // another program's row n of Rename.csv

    std::vector<std::pair<std::string, std::string>> moves; // a file of the capture: waiting, filed
    std::vector<std::string> dropped; // files that are gone once the capture is filed
};

// The samples of the repository in a tree, as "individual/sample".
std::vector<std::string> samplesIn(const Scenario& s, const Tree& tree)
{
    std::vector<std::string> pairs;
    for (const auto& [key, bytes] : tree) {
        if (key.compare(0, s.repository.size(), s.repository) != 0)
            continue;
        const std::string rel = key.substr(s.repository.size());
        if (std::count(rel.begin(), rel.end(), '/') != 1 || !endsWith(rel, s.sampleExtension))
            continue;
        const std::string sample = rel.substr(0, rel.size() - s.sampleExtension.size());
        if (!s.regionSuffix.empty() && endsWith(sample, s.regionSuffix))
            continue;
        pairs.push_back(sample);
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

// A project's key for a path in its scratch folder.
std::string keyOf(const Scenario& s, const std::string& path)
{
    return fs::path(path).lexically_relative(s.folder).generic_string();
}

void prepareSpot(Kind kind, Scenario& s)
{
    auto p = std::make_shared<v3atest::Project>();
    V3a& e = *p->engine;
    s.fixture = p;
    s.folder = p->temp.path();
    s.moveFailed = V3a::MOVE_FAILED;
    const auto save = [&e] {
        StreamCapture quiet;
        return e.Save("", false);
    };

    std::string individual;
    if (kind == Kind::FirstIndividual) {
        {
            StreamCapture quiet;
            e.OpenDatedFolder();
        }
        // A capture whose name question was cancelled keeps waiting beside the one filed.
        p->annotate(p->photo("A1.jpg", "2010:01:01 00:00:00"), p->captureOf(p->individual()));
        ASSERT_EQ(save(), 1);
        p->annotate(p->photo("K7.jpg", "2012:01:30 08:00:00"), p->captureOf(p->individual()));
        ASSERT_EQ(save(), 1);
        individual = "Orca";
        s.file = [p] { return p->engine->NewIndividual("Orca", true); };
    } else {
        const auto animal = p->individual();
        p->fileDirectly(animal, "Ind3", "Ind3_1");
        p->fileDirectly(p->individual(), "Ind5", "K2");
        p->annotate(p->photo("K7.jpg", "2012:01:30 08:00:00"), p->captureOf(animal));
        ASSERT_EQ(save(), 1);
        // The replaced sample has a features file and the capture none: the old one must go
        // with the rest of the old sample, or come back with it.
        if (kind != Kind::Replace)
            writeFile(p->captures() + "K7.xml", "<Features_K7/>");
        p->searchAndReview();
        ASSERT_EQ(e.candidateImage, p->repository() + "Ind3/Ind3_1.jpg");
        if (kind == Kind::Replace) {
            p->fileDirectly(animal, "Ind3", "K7", "2011:07:04 10:22:00");
            writeFile(p->repository() + "Ind3/K7.xml", "<Features_of_the_earlier_K7/>");
            s.dropped.push_back(keyOf(s, p->repository() + "Ind3/K7.xml"));
        }
        individual = kind == Kind::NewIndividual ? "Shark" : "Ind3";
        if (kind == Kind::NewIndividual)
            s.file = [p] { return p->engine->NewIndividual("Shark", false); };
        else
            s.file = [p, kind] { return p->engine->Match("", kind == Kind::Replace); };
    }
    const bool match = kind == Kind::Match || kind == Kind::Replace;
    s.row = "K7," + individual + (match ? ",Ind3,SI" : ", ,NO");
    for (const char* ext : {".fgp", ".jpg", ".xml"}) {
        const std::string waiting = p->captures() + "K7" + ext;
        if (p->exists(waiting))
            s.moves.emplace_back(keyOf(s, waiting),
                                 keyOf(s, p->repository() + individual + "/K7" + ext));
    }
    {
        StreamCapture quiet;
        e.WriteChains();
        e.WriteDates();
        e.WriteDatesAndChains();
    }

    s.reopen = [p] {
        V3a fresh;
        fresh.Init(p->parent, "Lagoon");
        return fresh.TakeRecoveryNote();
    };
    s.journal = keyOf(s, p->root() + "/" + FilingTransaction::JOURNAL);
    s.repository = keyOf(s, p->repository() + "x");
    s.repository.pop_back();
    s.sampleExtension = ".fgp";
    s.chains = keyOf(s, e.files.chainsCsv);
    s.summaries = {s.chains, keyOf(s, e.files.datesCsv), keyOf(s, e.files.datesAndChainsCsv)};
    s.results = keyOf(s, e.files.resultsCsv);
    s.renames = keyOf(s, e.files.renameCsv);
    s.logRename = [p](int n) {
        return CaptureHistory(p->engine->files, CaptureHistory::Method::SpotPattern)
            .AppendRename(otherName(n), otherName(n) + "b");
    };
}

void prepareTemplate(Kind kind, Scenario& s)
{
    std::shared_ptr<templatetest::Project> t;
    {
        StreamCapture quiet;
        t = std::make_shared<templatetest::Project>();
    }
    ITM& e = t->engine;
    s.fixture = t;
    s.folder = t->temp.path();
    s.moveFailed = ITM::MOVE_FAILED;
    const std::string repository = e.files.repositoryPath;
    const auto saveMarked = [t, &e](const std::string& photo, std::uint64_t seed) {
        StreamCapture quiet;
        t->mark(t->photo(photo, 1000, 800, seed), 100, 200, 300, 200);
        return e.Save("", false);
    };

    std::string sample;
    std::string individual;
    std::string candidate;
    if (kind == Kind::FirstIndividual) {
        {
            StreamCapture quiet;
            e.OpenDatedFolder();
        }
        // A sample whose name question was cancelled keeps waiting beside the one filed.
        ASSERT_EQ(saveMarked("A.jpg", 11), 1);
        ASSERT_EQ(saveMarked("B.jpg", 12), 1);
        sample = "B";
        individual = "Tiger";
        s.file = [t] { return t->engine.InsertNew("Tiger", true); };
    } else {
        FilesManager::createFolder(repository, "Ind3");
        templatetest::writeJpeg(repository + "Ind3/IMG_2.jpg", templatetest::texture(600, 500, 2));
        templatetest::writeJpeg(repository + "Ind3/IMG_2_pr.jpg",
                                templatetest::texture(459, 436, 2));
        if (kind == Kind::Replace) {
            templatetest::writeJpeg(repository + "Ind3/IMG_7.jpg",
                                    templatetest::texture(600, 500, 3));
            templatetest::writeJpeg(repository + "Ind3/IMG_7_pr.jpg",
                                    templatetest::texture(459, 436, 3));
        }
        bool reviewed = false;
        {
            StreamCapture quiet;
            reviewed = t->saveAndReview("IMG_7", 7);
        }
        ASSERT_TRUE(reviewed);
        candidate = e.results->GetNameNodo(0);
        ASSERT_EQ(FilesManager::getFolder(candidate), repository + "Ind3/");
        sample = "IMG_7";
        individual = kind == Kind::NewIndividual ? "Shark" : "Ind3";
        if (kind == Kind::NewIndividual)
            s.file = [t] { return t->engine.InsertNew("Shark", false); };
        else
            s.file = [t, kind] { return t->engine.InsertMatch("", kind == Kind::Replace); };
    }
    const bool match = kind == Kind::Match || kind == Kind::Replace;
    s.row = sample + "," + individual + "," +
            (match ? FilesManager::getFileName(candidate) + ",SI" : " ,NO");
    const std::string folder = repository + individual + "/";
    s.moves = {
        {keyOf(s, e.files.capturesPath + sample + ".jpg"), keyOf(s, folder + sample + ".jpg")},
        {keyOf(s, e.files.roiPath + sample + ".jpg"),
         keyOf(s, folder + sample + e.files.patternSuffix + ".jpg")}};
    s.dropped.push_back(keyOf(s, e.files.roiPath + sample + ".bin"));
    for (int k = 0; k < ITM::CELL_COUNT; ++k)
        s.dropped.push_back(keyOf(s, e.files.patternsPath + sample + std::to_string(k) + ".jpg"));
    {
        StreamCapture quiet;
        e.WriteChains();
        e.WriteDates();
        e.WriteDatesAndChains();
    }

    s.reopen = [t] {
        ITM fresh;
        fresh.Init(t->parent(), "proj");
        return fresh.TakeRecoveryNote();
    };
    s.journal = keyOf(s, e.files.root + "/" + FilingTransaction::JOURNAL);
    s.repository = keyOf(s, repository + "x");
    s.repository.pop_back();
    s.sampleExtension = ".jpg";
    s.regionSuffix = e.files.patternSuffix;
    s.chains = keyOf(s, e.files.chainsCsv);
    s.summaries = {s.chains, keyOf(s, e.files.datesCsv), keyOf(s, e.files.datesAndChainsCsv)};
    s.results = keyOf(s, e.files.resultsCsv);
    s.renames = keyOf(s, e.files.renameCsv);
    s.logRename = [t](int n) {
        return CaptureHistory(t->engine.files, CaptureHistory::Method::Template)
            .AppendRename(otherName(n), otherName(n) + "b");
    };
}

// Another program writing to the project while the capture is filed: a child process that logs
// renames (its rows otherName(0), otherName(1) ...) through the project's lock until it is
// told to stop, and then says how many it logged.
class OtherWriter
{
public:
    explicit OtherWriter(const Scenario& s)
    {
        if (::pipe(stop) != 0 || ::pipe(count) != 0)
            return;
        std::cout.flush();
        std::fflush(nullptr);
        child = ::fork();
        if (child == 0) {
            ::close(stop[1]);
            ::close(count[0]);
            StreamCapture quiet;
            int logged = 0;
            pollfd told = {stop[0], POLLIN, 0};
            while (::poll(&told, 1, 0) == 0) {
                if (s.logRename(logged))
                    ++logged;
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
            const bool said = ::write(count[1], &logged, sizeof logged) == sizeof logged;
            ::_exit(said ? 0 : 1);
        }
        ::close(stop[0]);
        ::close(count[1]);
    }
    ~OtherWriter() { finish(); }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    // Stops it; the number of rows it logged, or -1 when it did not say.
    int finish()
    {
        if (child <= 0)
            return logged;
        ::close(stop[1]);
        if (::read(count[0], &logged, sizeof logged) != sizeof logged)
            logged = -1;
        ::close(count[0]);
        ::waitpid(child, nullptr, 0);
        child = -1;
        return logged;
    }

private:
    int stop[2] = {-1, -1};
    int count[2] = {-1, -1};
    pid_t child = -1;
    int logged = -1;
};

enum class Interruption
{
    None,    // the filing is not run at all
    Failure, // the operation of the step fails
    Kill     // the process dies at the step
};

// How the child that ran the filing ended.
struct Outcome
{
    bool exited = false;
    bool killed = false;
    bool reached = false; // the interrupted step came up
    int result = 0;       // what the filing returned
    pid_t process = 0;    // the child that filed
};

// Runs the filing in a child process with the step hook interrupting it at step (never when
// step is 0). The parent's engine and hook stay as they were.
Outcome fileInChild(const Scenario& s, Interruption how, int step)
{
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        bool reached = false;
        FilingTransaction::setStepHook([&](int n) {
            if (n != step)
                return true;
            reached = true;
            if (how == Interruption::Kill)
                ::kill(::getpid(), SIGKILL);
            return false;
        });
        const int result = s.file();
        FilingTransaction::setStepHook(nullptr);
        // The exit status carries the result, shifted to stay positive, and whether the step
        // came up; _exit leaves the scratch folder to the parent.
        ::_exit((result + 16) + (reached ? 64 : 0));
    }
    Outcome outcome;
    outcome.process = pid;
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return outcome;
    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.reached = (WEXITSTATUS(status) & 64) != 0;
        outcome.result = (WEXITSTATUS(status) & 63) - 16;
    }
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return outcome;
}

// One filing on the prepared files and the project opened after it.
struct Reopened
{
    Outcome outcome;
    bool journalLeft = false; // before the project was opened again
    std::string note;
    Tree tree;
};

Reopened fileAndReopen(const Scenario& s, const Tree& prepared, Interruption how, int step)
{
    Reopened run;
    writeTree(s.folder, prepared);
    StreamCapture quiet;
    if (how != Interruption::None)
        run.outcome = fileInChild(s, how, step);
    run.journalLeft = FilesManager::fileExists(s.folder + "/" + s.journal);
    run.note = s.reopen();
    run.tree = readTree(s.folder);
    return run;
}

Tree withoutSummaries(const Scenario& s, Tree tree)
{
    for (const std::string& key : s.summaries)
        tree.erase(key);
    return tree;
}

// Where the capture is once the project is opened again.
enum class State
{
    NotFiled,
    Filed,
    Neither
};

std::ostream& operator<<(std::ostream& out, State state)
{
    return out << (state == State::NotFiled ? "not filed"
                   : state == State::Filed  ? "filed"
                                            : "neither filed nor waiting");
}

struct Case
{
    const char* name;
    Method method;
    Kind kind;
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

class InterruptedFiling : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        if (GetParam().method == Method::Spot)
            prepareSpot(GetParam().kind, s);
        else
            prepareTemplate(GetParam().kind, s);
    }
    void TearDown() override { FilingTransaction::setStepHook(nullptr); }

    // The checks every interrupted filing must pass once the project is opened again.
    State check(const Reopened& run)
    {
        const Tree files = withoutSummaries(s, run.tree);
        State state = State::Neither;
        if (files == notFiled)
            state = State::NotFiled;
        else if (files == filed)
            state = State::Filed;
        EXPECT_NE(state, State::Neither)
            << "The project is neither as before the filing nor as after it.\nAgainst before:\n"
            << differences(files, notFiled) << "Against after:\n"
            << differences(files, filed);

        // The user is told about a recovery exactly when there was one, and told the truth.
        EXPECT_EQ(!run.note.empty(), run.journalLeft) << run.note;
        if (!run.note.empty()) {
            EXPECT_EQ(run.note.find("undone") != std::string::npos, state == State::NotFiled)
                << run.note;
            EXPECT_EQ(run.note.find("completed") != std::string::npos, state == State::Filed)
                << run.note;
            // On a shared project the filing put right may be another computer's: the note
            // says whose it was.
            const std::string owner = " on " + QSysInfo::machineHostName().toStdString() +
                                      " (process " + std::to_string(run.outcome.process) + ")";
            EXPECT_NE(run.note.find(owner), std::string::npos) << run.note;
        }

        // A recovery rebuilds the chains from the repository; without one they stay as they were.
        const auto chains = run.tree.find(s.chains);
        EXPECT_NE(chains, run.tree.end());
        if (chains != run.tree.end()) {
            if (run.note.empty())
                EXPECT_EQ(chains->second, prepared.at(s.chains));
            else
                EXPECT_EQ(chainsListed(chains->second), samplesIn(s, run.tree));
        }
        return state;
    }

    Scenario s;
    Tree prepared;
    Tree notFiled;
    Tree filed;
};

TEST_P(InterruptedFiling, EveryFileOperationInterruptedByAFailureAndByAKill)
{
    prepared = readTree(s.folder);

    // The two states an interrupted filing may end in, as an uninterrupted one leaves them.
    const Reopened before = fileAndReopen(s, prepared, Interruption::None, 0);
    const Reopened after = fileAndReopen(s, prepared, Interruption::Failure, 0);
    ASSERT_TRUE(after.outcome.exited);
    ASSERT_EQ(after.outcome.result, 1);
    ASSERT_TRUE(before.note.empty() && after.note.empty());
    notFiled = withoutSummaries(s, before.tree);
    filed = withoutSummaries(s, after.tree);
    EXPECT_EQ(chainsListed(prepared.at(s.chains)), samplesIn(s, prepared));
    ASSERT_FALSE(s.moves.empty());
    for (const auto& [waiting, target] : s.moves) {
        ASSERT_EQ(notFiled.count(waiting), 1u) << waiting;
        ASSERT_EQ(filed.count(target), 1u) << target;
        EXPECT_EQ(filed.at(target), notFiled.at(waiting)) << target;
        EXPECT_EQ(filed.count(waiting), 0u) << waiting;
    }
    for (const std::string& key : s.dropped) {
        EXPECT_EQ(notFiled.count(key), 1u) << key;
        EXPECT_EQ(filed.count(key), 0u) << key;
    }
    EXPECT_EQ(filed.at(s.results), notFiled.at(s.results) + s.row + "\n");
    for (const Tree* state : {&notFiled, &filed}) {
        EXPECT_EQ(state->count(s.journal), 0u);
        for (const auto& [key, bytes] : *state)
            EXPECT_FALSE(endsWith(key, ".replaced")) << key;
    }

    // A failure at each step: the call says whether the filing stands, and it stands from some
    // step on (its commit) and never before.
    std::vector<bool> standsAfterFailureAt{false}; // by step; nothing stands before the first
    for (int step = 1;; ++step) {
        ASSERT_LT(step, 100) << "The filing never gets past its step hook.";
        SCOPED_TRACE("operation " + std::to_string(step) + " fails");
        const Reopened run = fileAndReopen(s, prepared, Interruption::Failure, step);
        ASSERT_TRUE(run.outcome.exited);
        if (!run.outcome.reached) {
            EXPECT_EQ(run.outcome.result, 1);
            EXPECT_EQ(check(run), State::Filed);
            break;
        }
        const State state = check(run);
        if (run.outcome.result == s.moveFailed) {
            EXPECT_EQ(state, State::NotFiled);
            EXPECT_FALSE(run.journalLeft)
                << "A failed filing left its undoing to the next opening.";
        } else {
            EXPECT_EQ(run.outcome.result, 1);
            EXPECT_EQ(state, State::Filed);
        }
        const bool stands = run.outcome.result == 1;
        EXPECT_TRUE(stands || !standsAfterFailureAt.back())
            << "A failure after the filing stood undid it.";
        standsAfterFailureAt.push_back(stands);
    }
    const int steps = int(standsAfterFailureAt.size()) - 1;
    ASSERT_GT(steps, 0);

    // A crash at each step ends where the failure at the same step ended, once recovered.
    for (int step = 1;; ++step) {
        SCOPED_TRACE("killed before operation " + std::to_string(step));
        const Reopened run = fileAndReopen(s, prepared, Interruption::Kill, step);
        if (!run.outcome.killed) {
            EXPECT_TRUE(run.outcome.exited);
            EXPECT_FALSE(run.outcome.reached);
            EXPECT_EQ(run.outcome.result, 1);
            EXPECT_EQ(step, steps + 1) << "The filing takes other steps when it is killed.";
            EXPECT_EQ(check(run), State::Filed);
            break;
        }
        ASSERT_LE(step, steps) << "The filing takes other steps when it is killed.";
        EXPECT_EQ(check(run) == State::Filed, bool(standsAfterFailureAt[std::size_t(step)]));
    }

    // The same crashes while another program writes to the project all along (and may put the
    // crashed filing right before the project is opened again): the capture still ends where
    // the crash alone would leave it, and every row the other program wrote is there once.
    for (int step = 1; step <= steps; ++step) {
        SCOPED_TRACE("killed before operation " + std::to_string(step) +
                     " while another program writes");
        writeTree(s.folder, prepared);
        Outcome outcome;
        int logged = -1;
        {
            StreamCapture quiet;
            OtherWriter other(s);
            outcome = fileInChild(s, Interruption::Kill, step);
            logged = other.finish();
            s.reopen();
        }
        ASSERT_TRUE(outcome.killed);
        Tree tree = readTree(s.folder);
        std::string rows = prepared.at(s.renames);
        for (int n = 0; n < logged; ++n)
            rows += otherName(n) + "," + otherName(n) + "b\n";
        EXPECT_GE(logged, 0);
        EXPECT_EQ(tree[s.renames], rows);
        tree[s.renames] = prepared.at(s.renames);
        tree = withoutSummaries(s, tree);
        const bool stands = standsAfterFailureAt[std::size_t(step)];
        EXPECT_TRUE(tree == (stands ? filed : notFiled))
            << differences(tree, stands ? filed : notFiled);
    }
    RecordProperty("steps", steps);
}

const Case cases[] = {
    {"SpotMatch", Method::Spot, Kind::Match},
    {"SpotNewIndividual", Method::Spot, Kind::NewIndividual},
    {"SpotFirstIndividual", Method::Spot, Kind::FirstIndividual},
    {"SpotReplace", Method::Spot, Kind::Replace},
    {"TemplateMatch", Method::Template, Kind::Match},
    {"TemplateNewIndividual", Method::Template, Kind::NewIndividual},
    {"TemplateFirstIndividual", Method::Template, Kind::FirstIndividual},
    {"TemplateReplace", Method::Template, Kind::Replace},
};

INSTANTIATE_TEST_SUITE_P(FilingCrash, InterruptedFiling, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
