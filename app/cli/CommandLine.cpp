#include "app/cli/CommandLine.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include <unistd.h>

#include <QCommandLineParser>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/cli/CmcPlot.h"
#include "app/cli/PointsFile.h"
#include "app/cli/ProjectEngine.h"
#include "common/ByteString.h"
#include "spot/HistoryExport.h"
#include "spot/LeaveOneOut.h"
#include "spot/PopulationEstimates.h"
#include "spot/SamplingOccasions.h"
#include "spot/SecrExport.h"
#include "spot/SpotDetector.h"
#include "template/TemplateLeaveOneOut.h"
#include "viewers/StatisticsCharts.h"
#include "storage/PhotoReader.h"
#include "storage/ResultsListFile.h"
#include "storage/UnreadableSamples.h"

using bytestring::fromBytes;
using bytestring::toBytes;

namespace {

const char* const usage = "Usage: morvane-cli COMMAND [OPTIONS] ...\n"
                          "Commands:\n"
                          "  new DIR --method spot|template   create a project\n"
                          "  info PROJECT [--json]             what the project holds\n"
                          "  annotate PROJECT PHOTO --points FILE [--name NAME]\n"
                          "                                    save a capture's sample\n"
                          "  search PROJECT [CAPTURE... | --all] [--top K] [--json]\n"
                          "                                    search waiting captures\n"
                          "  file PROJECT CAPTURE (--match INDIVIDUAL | --new [NAME])\n"
                          "                                    file a searched capture\n"
                          "  check PROJECT [--json]            look-alike individuals and samples\n"
                          "                                    that may be filed wrongly\n"
                          "  evaluate PROJECT [--json] [--plot FILE.png|FILE.svg]\n"
                          "                                    identification accuracy (CMC)\n"
                          "  export PROJECT --occasion day|Nd|month|ranges:FILE\n"
                          "         --format mark|rmark|matrix|secr [--group FEATURE]\n"
                          "         [--radius M] [--undated search-date|leave] [-o DIR]\n"
                          "                                    encounter histories by occasion\n"
                          "  stats PROJECT [--occasion day|Nd|month|ranges:FILE]\n"
                          "        [--undated search-date|leave] [--json]\n"
                          "        [--plot FILE.png|FILE.svg [--chart discovery|captures|matrix]]\n"
                          "                                    captures per occasion and\n"
                          "                                    population estimates\n"
                          "  propose PHOTO --refs X,Y X,Y X,Y [--light] [--margin M] [--max N]\n"
                          "          [--json]\n"
                          "                                    spots proposed for a photograph\n"
                          "Each command takes --help.\n";

// The engines write their progress lines to std::cout; for the length of a run they go to err,
// and out keeps stdout for the results.
class EngineLinesTo
{
public:
    explicit EngineLinesTo(std::ostream& err) : kept(std::cout.rdbuf(err.rdbuf())) {}
    ~EngineLinesTo() { std::cout.rdbuf(kept); }
    EngineLinesTo(const EngineLinesTo&) = delete;
    EngineLinesTo& operator=(const EngineLinesTo&) = delete;

private:
    std::streambuf* kept;
};

// Ctrl+C asks the running search to stop; a second one ends the program at once.
std::atomic<SearchProgress*> interrupted{nullptr};

extern "C" void onInterrupt(int)
{
    SearchProgress* progress = interrupted.load();
    if (progress == nullptr || progress->stopRequested())
        _exit(130);
    progress->requestStop();
}

class InterruptStops
{
public:
    explicit InterruptStops(SearchProgress& progress)
    {
        interrupted.store(&progress);
        previous = std::signal(SIGINT, onInterrupt);
    }
    ~InterruptStops()
    {
        std::signal(SIGINT, previous);
        interrupted.store(nullptr);
    }
    InterruptStops(const InterruptStops&) = delete;
    InterruptStops& operator=(const InterruptStops&) = delete;

private:
    void (*previous)(int) = SIG_DFL;
};

// A bar with counts on stderr while work runs, when stderr is a terminal; nothing otherwise.
class ProgressBar
{
public:
    ProgressBar(const SearchProgress& progress, std::ostream& err, const char* what)
        : progress(progress), err(err), what(what)
    {
        if (isatty(STDERR_FILENO))
            drawer = std::thread([this] { draw(); });
    }
    ~ProgressBar()
    {
        done.store(true);
        if (drawer.joinable()) {
            drawer.join();
            err << "\r\033[K" << std::flush;
        }
    }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    void draw()
    {
        while (!done.load()) {
            const SearchProgress::Snapshot s = progress.snapshot();
            if (s.captures > 0 && s.capture > 0) {
                const double within = s.samples > 0 ? double(s.samplesDone) / s.samples : 0.0;
                const double share = (s.capture - 1 + within) / s.captures;
                const int filled = static_cast<int>(share * 30);
                err << "\r[" << std::string(filled, '#') << std::string(30 - filled, ' ') << "] "
                    << what << " " << s.capture << "/" << s.captures << ", "
                    << static_cast<int>(within * 100) << " % of the repository"
                    << (s.stopping ? " (stopping)" : "") << std::flush;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    }

    const SearchProgress& progress;
    std::ostream& err;
    const char* what;
    std::atomic<bool> done{false};
    std::thread drawer;
};

// A command's parser: its positional arguments, its options and --help.
struct Command
{
    QCommandLineParser parser;
    explicit Command(const QString& description)
    {
        parser.setApplicationDescription(description);
        parser.addHelpOption();
    }
};

struct Context
{
    std::ostream& out;
    std::ostream& err;
    QStringList arguments; // the command's own, the command's name first
};

int wrongUsage(Context& c, const std::string& why, const QCommandLineParser& parser)
{
    c.err << "morvane-cli: " << why << "\n" << toBytes(parser.helpText());
    return CommandLine::WrongUsage;
}

int failed(Context& c, const std::string& why)
{
    c.err << "morvane-cli: " << why << "\n";
    return CommandLine::Failed;
}

// Parses c.arguments into command; an int when the run ends here (help, wrong usage).
std::optional<int> parse(Context& c, Command& command, int positionals, bool moreAllowed)
{
    if (!command.parser.parse(c.arguments))
        return wrongUsage(c, toBytes(command.parser.errorText()), command.parser);
    if (command.parser.isSet("help")) {
        c.out << toBytes(command.parser.helpText());
        return CommandLine::Done;
    }
    const int given = static_cast<int>(command.parser.positionalArguments().size());
    if (given < positionals || (!moreAllowed && given > positionals))
        return wrongUsage(c, "wrong number of arguments", command.parser);
    return std::nullopt;
}

// Repository samples that could not be read, by their place in the repository.
std::vector<std::string> unreadableLabels(const FilesManager& files,
                                          const std::vector<std::string>& paths)
{
    return UnreadableSamples::labels(files.repositoryPath, paths);
}

// They are missing from every search: one line on stderr says which, when there are any.
void tellUnreadable(Context& c, const std::vector<std::string>& labels)
{
    if (!labels.empty())
        c.err << "morvane-cli: " << UnreadableSamples::describe(labels) << ".\n";
}

QJsonArray jsonArrayOf(const std::vector<std::string>& texts)
{
    QJsonArray array;
    for (const std::string& text : texts)
        array.append(fromBytes(text));
    return array;
}

std::unique_ptr<ProjectEngine> openProject(Context& c, const QString& root)
{
    std::string why;
    std::unique_ptr<ProjectEngine> project = ProjectEngine::open(toBytes(root), why);
    if (!project) {
        c.err << "morvane-cli: " << why << "\n";
        return project;
    }
    const std::string note = project->takeRecoveryNote();
    if (!note.empty())
        c.err << "morvane-cli: " << note << "\n";
    return project;
}

// A project that the command is about to write into: a read-only one is refused, saying so.
std::unique_ptr<ProjectEngine> openProjectToWrite(Context& c, const QString& root)
{
    std::unique_ptr<ProjectEngine> project = openProject(c, root);
    if (project && project->readOnly()) {
        c.err << "morvane-cli: " << project->files().readOnlyText() << "\n";
        return nullptr;
    }
    return project;
}

int individualsOf(const FilesManager& files)
{
    int count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(files.repositoryPath, error), end;
         !error && it != end; it.increment(error))
        count += it->is_directory(error) && !it->is_symlink(error) ? 1 : 0;
    return count;
}

// The search folders under results/, each a folder whose logs/ the searches write into.
std::vector<std::filesystem::path> searchFolders(const FilesManager& files)
{
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    for (std::filesystem::directory_iterator it(files.resultsPath, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error) && it->path().filename() != "logs")
            folders.push_back(it->path());
    }
    return folders;
}

int commandNew(Context& c)
{
    Command command("Creates a project: the same folders and project file as New Project.");
    command.parser.addPositionalArgument("DIR", "The project's folder; its name is the project's.");
    command.parser.addOption({"method", "spot (spot patterns) or template.", "METHOD"});
    if (auto end = parse(c, command, 1, false))
        return *end;
    const QString method = command.parser.value("method");
    if (method != "spot" && method != "template")
        return wrongUsage(c, "--method must be spot or template", command.parser);
    const std::string root = toBytes(command.parser.positionalArguments().front());
    const std::filesystem::path folder = std::filesystem::absolute(root).lexically_normal();
    const std::string name =
        (folder.has_filename() ? folder.filename() : folder.parent_path().filename()).string();
    if (name.empty() || name.front() == '.')
        return failed(c, "\"" + root +
                             "\" cannot name a project: give a folder such as "
                             "./Lagoon.");
    std::error_code error;
    if (std::filesystem::exists(folder / (name + ".mvk"), error))
        return failed(c, root + " is a project already: use it, or give another folder.");
    if (std::filesystem::exists(folder, error) && !std::filesystem::is_empty(folder, error))
        return failed(c, root + " exists and is not empty: give a new or empty folder.");

    std::unique_ptr<ProjectEngine> project;
    {
        EngineLinesTo lines(c.err);
        project = ProjectEngine::create(root, method == "spot" ? ProjectEngine::Method::Spot
                                                               : ProjectEngine::Method::Template);
    }
    if (!std::filesystem::exists(folder / (name + ".mvk"), error))
        return failed(c, "The project " + root +
                             " could not be created: check that its parent "
                             "folder can be written.");
    c.out << "Created the " << toBytes(method) << " project " << name << " in " << folder.string()
          << "\n";
    return CommandLine::Done;
}

int commandInfo(Context& c)
{
    Command command("What a project holds.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"json", "Prints JSON."});
    if (auto end = parse(c, command, 1, false))
        return *end;
    EngineLinesTo lines(c.err);
    const auto project = openProject(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    const FilesManager& files = project->files();
    const std::string method = ProjectEngine::methodName(project->method());
    const int individuals = individualsOf(files);
    const int samples = project->repositorySamplePaths().cnt;
    const std::vector<std::string> unreadable =
        unreadableLabels(files, project->unreadableSamples());
    const int captures = static_cast<int>(project->captures().size());
    const int searches = static_cast<int>(searchFolders(files).size());
    tellUnreadable(c, unreadable);
    if (command.parser.isSet("json")) {
        QJsonObject json{{"project", fromBytes(files.root)},
                         {"method", fromBytes(method)},
                         {"individuals", individuals},
                         {"samples", samples},
                         {"unreadableSamples", static_cast<int>(unreadable.size())},
                         {"unreadable", jsonArrayOf(unreadable)},
                         {"capturesWaiting", captures},
                         {"searches", searches}};
        c.out << QJsonDocument(json).toJson(QJsonDocument::Indented).toStdString();
    } else {
        c.out << "project: " << files.root << "\nmethod: " << method
              << "\nindividuals: " << individuals << "\nsamples: " << samples
              << "\nunreadable samples: " << unreadable.size() << "\ncaptures waiting: " << captures
              << "\nsearches: " << searches << "\n";
    }
    return CommandLine::Done;
}

int commandAnnotate(Context& c)
{
    Command command("Saves a capture's sample into the captures folder, as Save does.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("PHOTO", "The photograph.");
    command.parser.addOption({"points",
                              "The references and spots: CSV lines kind,x,y (kind left, right, "
                              "bottom or spot) or JSON, as propose --json prints it; - reads "
                              "standard input.",
                              "FILE"});
    command.parser.addOption({"name", "The sample's name (default: the photograph's).", "NAME"});
    if (auto end = parse(c, command, 2, false))
        return *end;
    if (!command.parser.isSet("points"))
        return wrongUsage(c, "--points FILE is needed", command.parser);
    const std::string photo = toBytes(command.parser.positionalArguments().at(1));
    ProjectEngine::Annotation points;
    std::string why;
    if (!PointsFile::read(toBytes(command.parser.value("points")), points, why))
        return failed(c, why);
    const PhotoReader::Status status = PhotoReader::inspect(fromBytes(photo));
    if (status != PhotoReader::Status::Ok)
        return failed(c,
                      "Cannot load " + photo + ": " + toBytes(PhotoReader::describe(status)) + ".");

    EngineLinesTo lines(c.err);
    const auto project = openProjectToWrite(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    const ProjectEngine::Outcome saved =
        project->annotate(photo, points, toBytes(command.parser.value("name")));
    if (!saved.ok)
        return failed(c, "The sample of " + photo + " was not saved: " + saved.message);
    if (!saved.notice.empty())
        c.err << "morvane-cli: " << saved.notice << "\n";
    c.out << "Saved capture " << saved.message << "\n";
    return CommandLine::Done;
}

std::string formatScore(double score)
{
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::setprecision(9) << score;
    return text.str();
}

// --threads N, which every command that searches takes.
void addThreadsOption(Command& command)
{
    command.parser.addOption({"threads", "Cores used at most (default: all).", "N"});
}

std::optional<int> threadsOption(Context& c, Command& command, int& threads)
{
    threads = 0;
    if (!command.parser.isSet("threads"))
        return std::nullopt;
    bool ok = false;
    threads = command.parser.value("threads").toInt(&ok);
    if (!ok || threads < 1)
        return wrongUsage(c, "--threads takes a whole number from 1", command.parser);
    return std::nullopt;
}

int commandSearch(Context& c)
{
    Command command("Searches waiting captures against the repository and prints the ranked "
                    "candidates; writes the same results lists as the window.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("CAPTURE", "Captures to search.", "[CAPTURE...]");
    command.parser.addOption({"all", "Every capture waiting."});
    command.parser.addOption({"top", "Candidates printed per capture (default 10).", "K", "10"});
    command.parser.addOption({"json", "Prints JSON."});
    addThreadsOption(command);
    if (auto end = parse(c, command, 1, true))
        return *end;
    int threads = 0;
    if (auto end = threadsOption(c, command, threads))
        return *end;
    QStringList names = command.parser.positionalArguments();
    names.removeFirst();
    if (names.isEmpty() == !command.parser.isSet("all"))
        return wrongUsage(c, "give the captures to search, or --all", command.parser);
    bool topOk = false;
    const int top = command.parser.value("top").toInt(&topOk);
    if (!topOk || top < 1)
        return wrongUsage(c, "--top takes a whole number from 1", command.parser);

    EngineLinesTo lines(c.err);
    const auto project = openProjectToWrite(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    project->setThreadCount(threads);
    const std::vector<std::string> waiting = project->captures();
    std::vector<std::string> captures;
    if (command.parser.isSet("all")) {
        captures = waiting;
    } else {
        for (const QString& name : names) {
            const std::string capture = toBytes(name);
            if (std::find(waiting.begin(), waiting.end(), capture) == waiting.end())
                return failed(c, "No capture " + capture + " waits in " +
                                     project->files().capturesPath +
                                     ": see morvane-cli info, or annotate it first.");
            captures.push_back(capture);
        }
    }
    if (captures.empty())
        return failed(c, "No capture waits in " + project->files().capturesPath +
                             ": annotate one first.");
    if (project->repositorySamplePaths().cnt == 0)
        return failed(c, "The repository is empty: file the first individuals with "
                         "morvane-cli file CAPTURE --new NAME.");

    ProjectEngine::Outcome searched;
    project->progress().reset();
    {
        InterruptStops stops(project->progress());
        ProgressBar bar(project->progress(), c.err, "capture");
        searched = project->search(captures);
    }

    const FilesManager& files = project->files();
    const std::vector<std::string> unreadable =
        unreadableLabels(files, project->lastSearchUnreadable());
    tellUnreadable(c, unreadable);
    QJsonArray results;
    if (!command.parser.isSet("json"))
        c.out << "capture\trank\tscore\tindividual\tsample\n";
    for (const std::string& capture : captures) {
        const std::string listPath = files.datedLogsPath + capture + ".scl";
        const std::optional<ResultsListFile::Contents> list =
            ResultsListFile::load(listPath, files);
        if (!list)
            continue;
        QJsonArray candidates;
        const int shown = std::min<int>(top, static_cast<int>(list->entries.size()));
        for (int k = 0; k < shown; ++k) {
            const ResultsListFile::Entry& entry = list->entries[static_cast<std::size_t>(k)];
            const std::string individual = ProjectEngine::individualOf(files, entry.name);
            const std::string sample = project->method() == ProjectEngine::Method::Template
                                           ? files.sampleOfRegion(entry.name)
                                           : FilesManager::getBaseName(entry.name);
            if (command.parser.isSet("json"))
                candidates.append(QJsonObject{{"rank", k + 1},
                                              {"score", entry.score},
                                              {"individual", fromBytes(individual)},
                                              {"sample", fromBytes(sample)}});
            else
                c.out << capture << "\t" << k + 1 << "\t" << formatScore(entry.score) << "\t"
                      << individual << "\t" << sample << "\n";
        }
        results.append(QJsonObject{{"capture", fromBytes(capture)},
                                   {"resultsList", fromBytes(listPath)},
                                   {"candidates", candidates}});
    }
    if (command.parser.isSet("json"))
        c.out << QJsonDocument(QJsonObject{{"project", fromBytes(files.root)},
                                           {"method", fromBytes(ProjectEngine::methodName(
                                                          project->method()))},
                                           {"searchFolder", fromBytes(files.datedPath)},
                                           {"complete", searched.ok},
                                           {"unreadable", jsonArrayOf(unreadable)},
                                           {"captures", results}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
    if (!searched.ok)
        return failed(c, "The search did not finish: " + searched.message +
                             " The captures searched keep their results lists in " +
                             files.datedLogsPath + "; the others still wait.");
    return CommandLine::Done;
}

int commandFile(Context& c)
{
    Command command("Files a searched capture into the repository, as Match or New do.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addPositionalArgument("CAPTURE", "The capture.");
    command.parser.addOption(
        {"match", "Files it into this individual, one of its candidates.", "INDIVIDUAL"});
    command.parser.addOption({"new", "Files it as a new individual."});
    if (auto end = parse(c, command, 2, true))
        return *end;
    const QStringList positionals = command.parser.positionalArguments();
    const bool asNew = command.parser.isSet("new");
    if (asNew == command.parser.isSet("match") || positionals.size() > (asNew ? 3 : 2))
        return wrongUsage(c, "give either --match INDIVIDUAL or --new [NAME]", command.parser);
    const std::string capture = toBytes(positionals.at(1));

    EngineLinesTo lines(c.err);
    const auto project = openProjectToWrite(c, positionals.front());
    if (!project)
        return CommandLine::Failed;
    const std::vector<std::string> waiting = project->captures();
    if (std::find(waiting.begin(), waiting.end(), capture) == waiting.end())
        return failed(c, "No capture " + capture + " waits in " + project->files().capturesPath +
                             " (filed already, or never annotated).");

    // The latest search of the capture: its list is the one a review would show.
    std::filesystem::path latest;
    std::filesystem::file_time_type latestTime;
    std::error_code error;
    for (const std::filesystem::path& folder : searchFolders(project->files())) {
        const std::filesystem::path list = folder / "logs" / (capture + ".scl");
        if (!std::filesystem::is_regular_file(list, error))
            continue;
        const auto time = std::filesystem::last_write_time(list, error);
        if (latest.empty() || time > latestTime) {
            latest = list;
            latestTime = time;
        }
    }
    std::string individual;
    std::string newName;
    if (asNew)
        newName = positionals.size() > 2 ? toBytes(positionals.at(2)) : project->defaultName();
    else
        individual = toBytes(command.parser.value("match"));
    // Into an empty repository the first captures go as new individuals without a search.
    const bool first = asNew && project->repositorySamplePaths().cnt == 0;
    if (latest.empty() && !first)
        return failed(c, "The capture " + capture +
                             " has not been searched: run morvane-cli "
                             "search first.");
    const ProjectEngine::Outcome filed = first
                                             ? project->fileFirst(capture, newName)
                                             : project->file(latest.string(), individual, newName);
    if (!filed.ok)
        return failed(c, "The capture " + capture + " was not filed: " + filed.message);
    project->rebuildCaptureHistories();
    c.out << "Filed " << capture << (asNew ? " as the new individual " : " into ")
          << (asNew ? newName : individual) << "\n";
    return CommandLine::Done;
}

// The leave-one-out searches of check and evaluate: the project's repository loaded once, the
// samples given searched in turn with a progress bar; Ctrl+C stops them (nothing is written).
struct LabelledSet
{
    std::vector<LeaveOneOut::Query> queries;
    int individuals = 0; // in the repository
    // Spot-pattern scores are distances, template scores correlations.
    bool lowerIsBetter = true;
    // The repository samples that could not be read, by their place in the repository: in no
    // query and no ranking.
    std::vector<std::string> unreadable;
};

// The samples of individuals with at least two samples: the only ones whose own individual can
// be found again.
template <typename Set> std::vector<int> labelledSamples(const Set& set)
{
    std::vector<int> samples;
    for (int k = 0; k < set.sampleCount(); ++k) {
        if (set.samplesOfIndividual(k) >= 2)
            samples.push_back(k);
    }
    return samples;
}

std::optional<int> searchLabelledSet(Context& c, ProjectEngine& project, int threads,
                                     LabelledSet& result)
{
    std::size_t wanted = 0;
    if (project.method() == ProjectEngine::Method::Spot) {
        LeaveOneOut set(project.repositorySamplePaths());
        set.setThreadCount(threads);
        const std::vector<int> samples = labelledSamples(set);
        wanted = samples.size();
        result.individuals = set.individualCount();
        SearchProgress progress;
        InterruptStops stops(progress);
        ProgressBar bar(progress, c.err, "sample");
        result.queries = set.searchAll(samples, progress);
        result.unreadable = unreadableLabels(project.files(), set.unreadableSamples());
        tellUnreadable(c, result.unreadable);
    } else {
        TemplateLeaveOneOut set(project.repositorySamplePaths(), project.files().repositoryPath);
        set.setThreadCount(threads);
        const std::vector<int> samples = labelledSamples(set);
        wanted = samples.size();
        result.individuals = set.individualCount();
        std::string why;
        {
            InterruptStops stops(set.progress());
            ProgressBar bar(set.progress(), c.err, "sample");
            if (!samples.empty())
                result.queries = set.searchAll(samples, why);
        }
        result.lowerIsBetter = false;
        result.unreadable = unreadableLabels(project.files(), set.unreadableSamples());
        tellUnreadable(c, result.unreadable);
        if (!why.empty())
            return failed(c, why);
    }
    if (result.queries.size() < wanted)
        return failed(c, "Stopped after " + std::to_string(result.queries.size()) + " of " +
                             std::to_string(wanted) + " samples; nothing was written.");
    return std::nullopt;
}

// The common start of check and evaluate: their options, the project, the searches.
std::optional<int> parseAndSearchLabelledSet(Context& c, Command& command,
                                             std::unique_ptr<ProjectEngine>& project,
                                             LabelledSet& labelled)
{
    addThreadsOption(command);
    if (auto end = parse(c, command, 1, false))
        return end;
    int threads = 0;
    if (auto end = threadsOption(c, command, threads))
        return end;
    project = openProject(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    return searchLabelledSet(c, *project, threads, labelled);
}

int commandEvaluate(Context& c)
{
    Command command("Identification accuracy of the repository as a labelled set: each sample of "
                    "an individual with at least two samples searched against all the others.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"json", "Prints JSON."});
    command.parser.addOption({"plot", "Draws the CMC curve into FILE (.png or .svg).", "FILE"});
    EngineLinesTo lines(c.err);
    std::unique_ptr<ProjectEngine> project;
    LabelledSet labelled;
    if (auto end = parseAndSearchLabelledSet(c, command, project, labelled))
        return *end;
    const std::vector<LeaveOneOut::Query>& queries = labelled.queries;
    if (queries.empty())
        return failed(c, "No individual of " + project->files().repositoryPath +
                             " has two samples: there is nothing to evaluate.");

    // The curve runs to rank 20, or to the number of individuals when there are fewer.
    const int ranks = std::max(1, std::min(20, labelled.individuals));
    std::vector<double> cmc(static_cast<std::size_t>(ranks), 0.0);
    const auto rateAt = [&](int rank) {
        int hits = 0;
        for (const LeaveOneOut::Query& query : queries)
            hits += query.ownRank >= 1 && query.ownRank <= rank ? 1 : 0;
        return static_cast<double>(hits) / static_cast<double>(queries.size());
    };
    for (int rank = 1; rank <= ranks; ++rank)
        cmc[static_cast<std::size_t>(rank - 1)] = rateAt(rank);

    const std::string method = ProjectEngine::methodName(project->method());
    const std::string name = FilesManager::getFileName(project->files().root);
    if (command.parser.isSet("plot")) {
        std::string why;
        const QString title = QObject::tr("Cumulative match characteristic: %1 method, project %2")
                                  .arg(fromBytes(method), fromBytes(name));
        if (!CmcPlot::save(cmc, title, toBytes(command.parser.value("plot")), why))
            return failed(c, why);
    }
    if (command.parser.isSet("json")) {
        QJsonArray curve;
        for (int rank = 1; rank <= ranks; ++rank)
            curve.append(QJsonObject{{"rank", rank}, {"rate", cmc[std::size_t(rank - 1)]}});
        c.out << QJsonDocument(QJsonObject{{"project", fromBytes(project->files().root)},
                                           {"method", fromBytes(method)},
                                           {"queries", static_cast<int>(queries.size())},
                                           {"rank1", rateAt(1)},
                                           {"rank5", rateAt(5)},
                                           {"rank10", rateAt(10)},
                                           {"cmc", curve},
                                           {"unreadable", jsonArrayOf(labelled.unreadable)}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
        return CommandLine::Done;
    }
    c.out << "method: " << method << "\nqueries: " << queries.size() << "\n";
    for (int rank : {1, 5, 10})
        c.out << "rank-" << rank << ": " << formatScore(rateAt(rank)) << "\n";
    c.out << "rank\trate\n";
    for (int rank = 1; rank <= ranks; ++rank)
        c.out << rank << "\t" << formatScore(cmc[std::size_t(rank - 1)]) << "\n";
    return CommandLine::Done;
}

int commandCheck(Context& c)
{
    Command command("Catalogue check: every sample searched against all the others. Lists pairs "
                    "of individuals that look like the same animal and samples that rank their "
                    "own individual poorly.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"json", "Prints JSON."});
    EngineLinesTo lines(c.err);
    std::unique_ptr<ProjectEngine> project;
    LabelledSet labelled;
    if (auto end = parseAndSearchLabelledSet(c, command, project, labelled))
        return *end;

    // Only an individual with another sample can be told from a look-alike: its own samples
    // should come first.
    constexpr int PoorRank = 5;
    struct Finding
    {
        std::string kind;
        std::string individual;
        std::string sample;
        std::string other;
        std::string otherSample;
        double score = 0.0;
        int ownRank = 0;
    };
    std::vector<Finding> findings;
    std::map<std::pair<std::string, std::string>, std::size_t> pairs;
    for (const LeaveOneOut::Query& query : labelled.queries) {
        if (query.ranking.empty())
            continue;
        const LeaveOneOut::Candidate& first = query.ranking.front();
        if (first.individual != query.individual) {
            auto key = std::minmax(query.individual, first.individual);
            const auto known = pairs.find(key);
            // One line per pair of individuals: the closest of its samples.
            const bool closer =
                known != pairs.end() &&
                (labelled.lowerIsBetter ? first.score < findings[known->second].score
                                        : first.score > findings[known->second].score);
            if (known == pairs.end() || closer) {
                Finding f{"look-alike", query.individual, query.sample, first.individual,
                          first.sample, first.score,      query.ownRank};
                if (known == pairs.end()) {
                    pairs[key] = findings.size();
                    findings.push_back(f);
                } else {
                    findings[known->second] = f;
                }
            }
        }
        if (query.ownRank == 0 || query.ownRank > PoorRank)
            findings.push_back({"own-rank-poor", query.individual, query.sample, first.individual,
                                first.sample, first.score, query.ownRank});
    }

    if (command.parser.isSet("json")) {
        QJsonArray list;
        for (const Finding& f : findings)
            list.append(QJsonObject{{"kind", fromBytes(f.kind)},
                                    {"individual", fromBytes(f.individual)},
                                    {"sample", fromBytes(f.sample)},
                                    {"bestOther", fromBytes(f.other)},
                                    {"bestOtherSample", fromBytes(f.otherSample)},
                                    {"score", f.score},
                                    {"ownRank", f.ownRank}});
        c.out << QJsonDocument(QJsonObject{{"project", fromBytes(project->files().root)},
                                           {"queries", static_cast<int>(labelled.queries.size())},
                                           {"findings", list},
                                           {"unreadable", jsonArrayOf(labelled.unreadable)}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
        return CommandLine::Done;
    }
    c.out << "kind\tindividual\tsample\tbest other\tits sample\tscore\town rank\n";
    for (const Finding& f : findings)
        c.out << f.kind << "\t" << f.individual << "\t" << f.sample << "\t" << f.other << "\t"
              << f.otherSample << "\t" << formatScore(f.score) << "\t"
              << (f.ownRank ? std::to_string(f.ownRank) : std::string("-")) << "\n";
    return CommandLine::Done;
}

// --undated, which export and stats take.
void addUndatedOption(Command& command)
{
    command.parser.addOption({"undated",
                              "Photographs without a date: leave them out (leave, the default) or "
                              "date them by the search that filed them (search-date).",
                              "HOW", "leave"});
}

std::optional<int> undatedOption(Context& c, Command& command, bool& bySearchDate)
{
    const QString how = command.parser.value("undated");
    if (how != QLatin1String("leave") && how != QLatin1String("search-date"))
        return wrongUsage(c, "--undated must be search-date or leave, not " + toBytes(how),
                          command.parser);
    bySearchDate = how == QLatin1String("search-date");
    return std::nullopt;
}

// The repository's captures, grouped; those without a date dated by their search when asked,
// and placed counting how many were.
SamplingOccasions::Histories historiesOf(const ProjectEngine& project,
                                         const SamplingOccasions::Rule& rule, bool bySearchDate,
                                         int& placed)
{
    std::vector<SamplingOccasions::Capture> captures =
        SamplingOccasions::readRepository(project.files().repositoryPath);
    placed = bySearchDate ? SamplingOccasions::placeBySearchDate(
                                captures, SamplingOccasions::readSearchDates(project.files()))
                          : 0;
    return SamplingOccasions::group(captures, rule);
}

void printLeftOut(Context& c, const SamplingOccasions::Histories& histories)
{
    for (const SamplingOccasions::Capture& capture : histories.undated)
        c.out << "Left out, no date: " << capture.individual << "/" << capture.capture << "\n";
    for (const SamplingOccasions::Capture& capture : histories.outside)
        c.out << "Left out, in no occasion: " << capture.individual << "/" << capture.capture
              << " (" << toBytes(capture.date.toString(Qt::ISODate)) << ")\n";
}

int commandExport(Context& c)
{
    Command command("Writes the repository's encounter histories over sampling occasions for "
                    "mark-recapture programs: Program MARK (.inp), RMark (import.chdata) or a "
                    "0/1 matrix CSV.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"occasion",
                              "day, a number of days such as 7d, month, or ranges:FILE (lines "
                              "first,last[,label], dates as YYYY-MM-DD).",
                              "RULE"});
    command.parser.addOption(
        {"format", "mark, rmark, matrix or secr; may be given more than once.", "FORMAT"});
    command.parser.addOption({"group",
                              "mark: one group column per value of this feature; rmark: a "
                              "covariate column of it.",
                              "FEATURE"});
    command.parser.addOption({"radius",
                              "secr: photographs within this many metres of a site's first one "
                              "are taken at that site (default 50).",
                              "M", "50"});
    addUndatedOption(command);
    command.parser.addOption(
        {{"o", "output"}, "Folder for the files (default: the current one).", "DIR", "."});
    if (auto end = parse(c, command, 1, false))
        return *end;
    if (!command.parser.isSet("occasion") || !command.parser.isSet("format"))
        return wrongUsage(c, "--occasion and --format are needed", command.parser);
    bool bySearchDate = false;
    if (auto end = undatedOption(c, command, bySearchDate))
        return *end;
    std::vector<HistoryExport::Format> formats;
    bool secr = false;
    for (const QString& name : command.parser.values("format")) {
        HistoryExport::Format format;
        if (name == QLatin1String("secr"))
            secr = true;
        else if (HistoryExport::parseFormat(name, format))
            formats.push_back(format);
        else
            return wrongUsage(c,
                              "--format must be mark, rmark, matrix or secr, not " + toBytes(name),
                              command.parser);
    }
    bool radiusOk = false;
    const double radius = command.parser.value("radius").toDouble(&radiusOk);
    if (!radiusOk || !(radius > 0.0))
        return wrongUsage(c, "--radius takes a distance in metres above 0", command.parser);
    SamplingOccasions::Rule rule;
    QString why;
    if (!SamplingOccasions::parseRule(command.parser.value("occasion"), rule, why))
        return failed(c, toBytes(why));
    const QDir output(command.parser.value("output"));
    if (!output.exists())
        return failed(c, "The output folder " + toBytes(output.path()) + " does not exist.");

    EngineLinesTo lines(c.err);
    const auto project = openProject(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    int placed = 0;
    const SamplingOccasions::Histories histories =
        historiesOf(*project, rule, bySearchDate, placed);
    if (histories.individuals.empty())
        return failed(c, "No dated capture of " + project->files().repositoryPath +
                             " falls on an occasion: there is nothing to export.");
    const QString name = fromBytes(FilesManager::getFileName(project->files().root));
    for (const HistoryExport::Format format : formats) {
        const QString path = output.filePath(HistoryExport::fileName(name, format));
        if (!HistoryExport::write(histories, format, path, why,
                                  toBytes(command.parser.value("group"))))
            return failed(c, toBytes(why));
        c.out << "Wrote " << toBytes(path) << ": " << histories.individuals.size()
              << " individuals over " << histories.occasions.size() << " occasions\n";
    }
    QString secrWhy;
    if (secr) {
        const QString captures = output.filePath(SecrExport::capturesFileName(name));
        const QString detectors = output.filePath(SecrExport::detectorsFileName(name));
        if (SecrExport::write(histories, radius, name, captures, detectors, secrWhy)) {
            const SecrExport::Layout layout = SecrExport::sites(histories, radius);
            c.out << "Wrote " << toBytes(captures) << " and " << toBytes(detectors) << ": "
                  << layout.detectors.size() << " detectors\n";
            if (layout.withoutPosition > 0)
                c.out << "Left out of secr, no GPS position: " << layout.withoutPosition
                      << " captures\n";
        }
    }
    if (bySearchDate)
        c.out << "Placed by their search date: " << placed << " captures\n";
    printLeftOut(c, histories);
    if (!secrWhy.isEmpty())
        return failed(c, toBytes(secrWhy));
    return CommandLine::Done;
}

// Estimates and limits to one decimal, as the textbooks' worked examples carry them.
std::string estimateText(double value)
{
    return std::isinf(value) ? std::string("unbounded") : toBytes(QString::number(value, 'f', 1));
}

int commandStats(Context& c)
{
    Command command("Counts the repository's captures per sampling occasion (caught, recaptured, "
                    "new, marked before) and estimates the population's size: Chapman for two "
                    "occasions, Schnabel and Schumacher-Eschmeyer for more, with 95 % intervals.");
    command.parser.addPositionalArgument("PROJECT", "The project's folder.");
    command.parser.addOption({"occasion",
                              "day (the default), a number of days such as 7d, month, or "
                              "ranges:FILE (lines first,last[,label], dates as YYYY-MM-DD).",
                              "RULE", "day"});
    addUndatedOption(command);
    command.parser.addOption({"json", "Prints JSON."});
    command.parser.addOption(
        {"plot", "Draws a chart into FILE (.png or .svg): see --chart.", "FILE"});
    command.parser.addOption({"chart",
                              "With --plot: discovery (individuals known by each occasion, the "
                              "default), captures (individuals by the number of occasions they "
                              "were seen on) or matrix (individuals by occasions).",
                              "KIND", "discovery"});
    if (auto end = parse(c, command, 1, false))
        return *end;
    bool bySearchDate = false;
    if (auto end = undatedOption(c, command, bySearchDate))
        return *end;
    StatisticsCharts::Kind chart;
    if (!StatisticsCharts::parseKind(command.parser.value("chart"), chart))
        return wrongUsage(c,
                          "--chart must be discovery, captures or matrix, not " +
                              toBytes(command.parser.value("chart")),
                          command.parser);
    SamplingOccasions::Rule rule;
    QString why;
    if (!SamplingOccasions::parseRule(command.parser.value("occasion"), rule, why))
        return failed(c, toBytes(why));

    EngineLinesTo lines(c.err);
    const auto project = openProject(c, command.parser.positionalArguments().front());
    if (!project)
        return CommandLine::Failed;
    int placed = 0;
    const SamplingOccasions::Histories histories =
        historiesOf(*project, rule, bySearchDate, placed);
    const PopulationEstimates::Summary summary = PopulationEstimates::summarise(histories);
    const std::vector<PopulationEstimates::Estimate> estimates =
        PopulationEstimates::estimates(summary);
    if (command.parser.isSet("plot") &&
        !StatisticsCharts::save(
            chart, histories, fromBytes(FilesManager::getFileName(project->files().root)),
            command.parser.value("plot"), StatisticsCharts::preferredSize(chart, histories), why))
        return failed(c, toBytes(why));

    if (command.parser.isSet("json")) {
        QJsonArray occasions;
        for (std::size_t k = 0; k < summary.occasions.size(); ++k) {
            const PopulationEstimates::Occasion& o = summary.occasions[k];
            occasions.append(
                QJsonObject{{"label", o.label},
                            {"first", histories.occasions[k].first.toString(Qt::ISODate)},
                            {"last", histories.occasions[k].last.toString(Qt::ISODate)},
                            {"caught", o.caught},
                            {"recaptured", o.recaptured},
                            {"new", o.newlyMarked},
                            {"markedBefore", o.markedBefore}});
        }
        QJsonArray perIndividual;
        for (std::size_t k = 0; k < summary.capturesPerIndividual.size(); ++k)
            perIndividual.append(QJsonObject{{"occasions", static_cast<int>(k) + 1},
                                             {"individuals", summary.capturesPerIndividual[k]}});
        QJsonArray estimated;
        for (const PopulationEstimates::Estimate& e : estimates) {
            QJsonObject item{{"method", e.method}, {"valid", e.valid}};
            if (e.valid) {
                item.insert("n", e.n);
                item.insert("lower", e.lower);
                // JSON has no infinity: an interval open above has no upper limit.
                item.insert("upper", std::isinf(e.upper) ? QJsonValue() : QJsonValue(e.upper));
                item.insert("interval", e.interval);
            } else {
                item.insert("why", e.why);
            }
            estimated.append(item);
        }
        QJsonArray undated, outside;
        for (const SamplingOccasions::Capture& capture : histories.undated)
            undated.append(QJsonObject{{"individual", fromBytes(capture.individual)},
                                       {"capture", fromBytes(capture.capture)}});
        for (const SamplingOccasions::Capture& capture : histories.outside)
            outside.append(QJsonObject{{"individual", fromBytes(capture.individual)},
                                       {"capture", fromBytes(capture.capture)},
                                       {"date", capture.date.toString(Qt::ISODate)}});
        c.out << QJsonDocument(QJsonObject{{"project", fromBytes(project->files().root)},
                                           {"occasionRule", command.parser.value("occasion")},
                                           {"undated", command.parser.value("undated")},
                                           {"photographs", summary.photographs},
                                           {"captures", summary.captures},
                                           {"individuals", summary.individuals},
                                           {"recaptures", summary.recaptures},
                                           {"placedBySearchDate", placed},
                                           {"occasions", occasions},
                                           {"capturesPerIndividual", perIndividual},
                                           {"estimates", estimated},
                                           {"leftOut", QJsonObject{{"undated", undated},
                                                                   {"outside", outside}}}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
        return CommandLine::Done;
    }

    c.out << "project: " << project->files().root
          << "\noccasion rule: " << toBytes(command.parser.value("occasion"))
          << "\nphotographs: " << summary.photographs << "\ncaptures: " << summary.captures
          << "\nindividuals: " << summary.individuals << "\nrecaptures: " << summary.recaptures
          << "\n";
    if (bySearchDate)
        c.out << "placed by their search date: " << placed << "\n";
    c.out << "\noccasion\tfirst\tlast\tcaught\trecaptured\tnew\tmarked before\n";
    for (std::size_t k = 0; k < summary.occasions.size(); ++k) {
        const PopulationEstimates::Occasion& o = summary.occasions[k];
        c.out << toBytes(o.label) << "\t"
              << toBytes(histories.occasions[k].first.toString(Qt::ISODate)) << "\t"
              << toBytes(histories.occasions[k].last.toString(Qt::ISODate)) << "\t" << o.caught
              << "\t" << o.recaptured << "\t" << o.newlyMarked << "\t" << o.markedBefore << "\n";
    }
    c.out << "\noccasions seen\tindividuals\n";
    for (std::size_t k = 0; k < summary.capturesPerIndividual.size(); ++k)
        c.out << k + 1 << "\t" << summary.capturesPerIndividual[k] << "\n";
    c.out << "\nmethod\tN\t95 % interval\tinterval by\n";
    for (const PopulationEstimates::Estimate& e : estimates) {
        if (e.valid)
            c.out << toBytes(e.method) << "\t" << estimateText(e.n) << "\t" << estimateText(e.lower)
                  << " to " << estimateText(e.upper) << "\t" << toBytes(e.interval) << "\n";
        else
            c.out << toBytes(e.method) << "\tnot available: " << toBytes(e.why) << "\n";
    }
    if (!histories.undated.empty() || !histories.outside.empty())
        c.out << "\n";
    printLeftOut(c, histories);
    return CommandLine::Done;
}

int commandPropose(Context& c)
{
    Command command("Proposes the spots of a photograph from its three references (left, right, "
                    "bottom), strongest first, in photograph pixels.");
    command.parser.addPositionalArgument("PHOTO", "The photograph.");
    command.parser.addOption(
        {"refs", "The left, right and bottom references: --refs X,Y X,Y X,Y.", "X,Y"});
    command.parser.addOption({"light", "Light spots on a darker coat (default: dark spots)."});
    command.parser.addOption(
        {"margin",
         "How far the references' triangle is grown, as a share of its size (default "
         "0.10).",
         "M", "0.10"});
    command.parser.addOption({"max",
                              "At most this many, the strongest (default 100, the most a sample "
                              "holds).",
                              "N", "100"});
    command.parser.addOption({"json", "Prints JSON."});
    if (auto end = parse(c, command, 1, true))
        return *end;
    // --refs takes its three points as one value each: the two after the first are positional.
    QStringList points = command.parser.values("refs");
    points += command.parser.positionalArguments().mid(1);
    Point2D refs[3];
    bool pointsOk = points.size() == 3;
    for (int k = 0; pointsOk && k < 3; ++k) {
        const QStringList xy = points.at(k).split(QLatin1Char(','));
        bool xOk = false, yOk = false;
        if (xy.size() == 2) {
            refs[k] = {xy.at(0).toDouble(&xOk), xy.at(1).toDouble(&yOk)};
        }
        pointsOk = xOk && yOk;
    }
    if (!pointsOk)
        return wrongUsage(c, "--refs takes three points X,Y: left, right and bottom",
                          command.parser);
    bool marginOk = false;
    SpotDetector::Settings settings;
    settings.margin = command.parser.value("margin").toDouble(&marginOk);
    if (!marginOk || settings.margin < 0.0 || settings.margin > 1.0)
        return wrongUsage(c, "--margin takes a share from 0 to 1", command.parser);
    if (command.parser.isSet("light"))
        settings.polarity = SpotDetector::Polarity::Light;
    bool maxOk = false;
    const int most = command.parser.value("max").toInt(&maxOk);
    if (!maxOk || most < 1)
        return wrongUsage(c, "--max takes a whole number from 1", command.parser);

    const std::string photo = toBytes(command.parser.positionalArguments().front());
    PhotoReader::Status status = PhotoReader::Status::Ok;
    const cv::Mat image = PhotoReader::readColour(photo, &status);
    if (image.empty())
        return failed(c,
                      "Cannot load " + photo + ": " + toBytes(PhotoReader::describe(status)) + ".");
    const SpotDetector::Result found =
        SpotDetector::propose(image, refs[0], refs[1], refs[2], settings);
    std::vector<SpotDetector::Proposal> proposals = found.proposals;
    if (found.tooFew)
        c.err << "Only " << proposals.size() << " spots proposed: a sample needs "
              << SpotDetector::SpotsNeeded << "; add the others by hand.\n";
    if (proposals.size() > static_cast<std::size_t>(most))
        proposals.resize(static_cast<std::size_t>(most));
    if (command.parser.isSet("json")) {
        QJsonArray list;
        for (std::size_t k = 0; k < proposals.size(); ++k)
            list.append(QJsonObject{{"rank", static_cast<int>(k) + 1},
                                    {"x", proposals[k].x},
                                    {"y", proposals[k].y},
                                    {"radius", proposals[k].radius},
                                    {"strength", proposals[k].strength}});
        // With its references, so that it pipes into annotate --points -.
        auto pair = [](const Point2D& p) { return QJsonArray{p.x, p.y}; };
        c.out << QJsonDocument(QJsonObject{{"photo", fromBytes(photo)},
                                           {"left", pair(refs[0])},
                                           {"right", pair(refs[1])},
                                           {"bottom", pair(refs[2])},
                                           {"tooFew", found.tooFew},
                                           {"proposals", list}})
                     .toJson(QJsonDocument::Indented)
                     .toStdString();
    } else {
        c.out << "rank\tx\ty\tradius\tstrength\n";
        for (std::size_t k = 0; k < proposals.size(); ++k)
            c.out << k + 1 << "\t" << std::lround(proposals[k].x) << "\t"
                  << std::lround(proposals[k].y) << "\t" << std::lround(proposals[k].radius) << "\t"
                  << formatScore(proposals[k].strength) << "\n";
    }
    return CommandLine::Done;
}

} // namespace

int CommandLine::run(const QStringList& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.size() < 2) {
        err << usage;
        return WrongUsage;
    }
    const QString name = arguments.at(1);
    if (name == "--help" || name == "-h" || name == "help") {
        out << usage;
        return Done;
    }
    // out may be std::cout itself, whose buffer the engines' lines are turned away from.
    std::ostream results(out.rdbuf());
    Context c{results, err, arguments.mid(1)};
    c.arguments.front() = "morvane-cli " + name;
    const std::map<QString, int (*)(Context&)> commands = {
        {"new", commandNew},           {"info", commandInfo},       {"annotate", commandAnnotate},
        {"search", commandSearch},     {"file", commandFile},       {"check", commandCheck},
        {"evaluate", commandEvaluate}, {"propose", commandPropose}, {"export", commandExport},
        {"stats", commandStats}};
    const auto command = commands.find(name);
    if (command == commands.end()) {
        err << "morvane-cli: unknown command \"" << toBytes(name) << "\"\n" << usage;
        return WrongUsage;
    }
    return command->second(c);
}
