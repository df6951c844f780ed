// Corrections of the catalogue, the same for both methods: each is planned under the project's
// lock, then carried out as one FilingTransaction (journal, recovery at opening), and followed
// by what a filing is followed by.
#include "project/ProjectEngine.h"

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include <QDateTime>

#include <sys/stat.h>

#include "common/Diagnostics.h"
#include "storage/AliasLog.h"
#include "storage/ChangeLog.h"
#include "storage/CsvLog.h"
#include "storage/FilingTransaction.h"
#include "storage/NameOrder.h"
#include "storage/NameRule.h"
#include "storage/ProjectLock.h"
#include "storage/SearchFolderName.h"
#include "storage/SearchResultsLog.h"
#include "study/CaptureHistory.h"

namespace fs = std::filesystem;

namespace {

bool isPlainFile(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isPlainFolder(const std::string& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names of what a folder holds, links and all; nothing when it cannot be listed.
std::vector<std::string> entriesOf(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    return names;
}

void sorted(std::vector<std::string>& names)
{
    std::sort(names.begin(), names.end(), NameOrder::less);
}

std::string sampleLabel(const std::string& individual, const std::string& sample)
{
    return individual + "/" + sample;
}

} // namespace

struct ProjectEngine::CatalogueStep
{
    explicit CatalogueStep(const std::string& root) : transaction(root) {}

    FilingTransaction transaction;
    ChangeLog::Change change;
    // Rename.csv rows: samples that got another name.
    std::vector<std::pair<std::string, std::string>> renames;
    std::optional<AliasLog::Alias> alias;
    // The proposed default name given to a new individual: the counter moves past it.
    std::string defaultNameTaken;
    // Samples that leave their place in the repository ("individual/sample"), and that reach a
    // new one.
    std::vector<std::string> departures;
    std::vector<Place> arrivals;
    std::string done;
};

std::string ProjectEngine::trashFolder() const
{
    return files().resultsPath + "trash/";
}

std::vector<std::string> ProjectEngine::individuals() const
{
    std::vector<std::string> names;
    for (const std::string& name : entriesOf(files().repositoryPath))
        if (NameRule::isSafeFileName(name) && isPlainFolder(files().repositoryPath + name))
            names.push_back(name);
    sorted(names);
    return names;
}

std::vector<std::string> ProjectEngine::samplesOf(const std::string& individual) const
{
    std::vector<std::string> samples;
    if (!NameRule::isSafeFileName(individual))
        return samples;
    const std::string folder = files().repositoryPath + individual + "/";
    const std::string key = sampleSuffixes().front();
    for (const std::string& name : entriesOf(folder)) {
        if (name.size() > key.size() && endsWith(name, key) && isPlainFile(folder + name))
            samples.push_back(name.substr(0, name.size() - key.size()));
    }
    sorted(samples);
    return samples;
}

std::vector<std::string> ProjectEngine::sampleFilesIn(const std::string& folder,
                                                      const std::string& sample) const
{
    std::vector<std::string> found;
    for (const std::string& suffix : sampleSuffixes())
        if (isPlainFile(folder + sample + suffix))
            found.push_back(suffix);
    return found;
}

std::string ProjectEngine::freeSampleName(const std::string& folder, const std::string& sample,
                                          const std::vector<std::string>& taken) const
{
    const auto free = [&](const std::string& name) {
        if (std::find(taken.begin(), taken.end(), name) != taken.end())
            return false;
        for (const std::string& suffix : sampleSuffixes())
            if (FilesManager::fileExists(folder + name + suffix))
                return false;
        return true;
    };
    if (free(sample))
        return sample;
    for (int n = 2;; ++n) {
        const std::string name = sample + "_" + std::to_string(n);
        if (free(name))
            return name;
    }
}

// Asked under the project's lock: a journal found then is no other program's correction under
// way (that one holds the lock) but one cut short.
ProjectEngine::Outcome ProjectEngine::refusedToChange() const
{
    if (readOnly())
        return {Code::ReadOnly, "The project " + files().root +
                                    " is only read here, so its catalogue cannot be changed."};
    if (FilingTransaction::interrupted(files().root))
        return {Code::Interrupted,
                "A filing or correction of the project " + files().root +
                    " was interrupted and has not been put right yet: open the project again "
                    "first, so that it is completed or undone."};
    return {Code::Done, {}};
}

ProjectEngine::Outcome ProjectEngine::refusedUnder(const ProjectLock& lock) const
{
    if (!lock.held())
        return {Code::Failed, ProjectLock::busyText(files().root)};
    return refusedToChange();
}

ProjectEngine::Outcome ProjectEngine::runChange(CatalogueStep& step)
{
    const FilesManager& f = files();
    const std::string changes = ChangeLog::pathIn(f.csvFolder);
    const std::string aliases = AliasLog::pathIn(f.csvFolder);
    step.transaction.appendsTo(changes);
    if (!step.renames.empty())
        step.transaction.appendsTo(f.renameCsv);
    if (step.alias)
        step.transaction.appendsTo(aliases);
    const CaptureHistory history(f, method() == Method::Spot ? CaptureHistory::Method::SpotPattern
                                                             : CaptureHistory::Method::Template);
    const auto rows = [&] {
        if (!step.defaultNameTaken.empty()) {
            FilesManager counter = f;
            if (!counter.takeDefaultName(step.defaultNameTaken))
                return false;
        }
        for (const auto& [from, to] : step.renames)
            if (!history.AppendRename(from, to))
                return false;
        if (step.alias && !AliasLog::append(aliases, *step.alias))
            return false;
        return ChangeLog::append(changes, step.change);
    };
    std::string why;
    if (!step.transaction.run(false, rows, why))
        return {Code::Failed, why + " Nothing was changed."};
    Diagnostics::out() << step.done << std::endl;
    rebuildCaptureHistories();
    handOver(step.departures, step.arrivals);
    return {Code::Done, step.done};
}

ProjectEngine::Outcome ProjectEngine::moveSample(const std::string& individual,
                                                 const std::string& sample, const std::string& to)
{
    return moveSampleInto(individual, sample, to, false);
}

ProjectEngine::Outcome ProjectEngine::moveSampleToNew(const std::string& individual,
                                                      const std::string& sample,
                                                      const std::string& newName)
{
    return moveSampleInto(individual, sample, newName, true);
}

ProjectEngine::Outcome ProjectEngine::moveSampleInto(const std::string& individual,
                                                     const std::string& sample,
                                                     const std::string& target, bool asNew)
{
    if (readOnly())
        return refusedToChange();
    const FilesManager& f = files();
    const ProjectLock lock(f.root);
    if (Outcome refused = refusedUnder(lock); !refused.ok())
        return refused;
    const std::vector<std::string> samples = samplesOf(individual);
    if (std::find(samples.begin(), samples.end(), sample) == samples.end())
        return {Code::Unknown,
                "The repository holds no sample " + sampleLabel(individual, sample) + "."};
    std::string to = target;
    const bool proposed = asNew && to.empty();
    if (proposed)
        to = f.freeDefaultName();
    if (asNew) {
        std::string why;
        if (!NameRule::check(to, "individual's name", 0, why))
            return {Code::Failed, why};
        if (FilesManager::fileExists(f.repositoryPath + to))
            return {Code::NameTaken, "The repository has an individual named " + to + " already."};
    } else {
        if (to == individual)
            return {Code::SameIndividual,
                    "The sample " + sampleLabel(individual, sample) + " is in " + to + " already."};
        const std::vector<std::string> known = individuals();
        if (std::find(known.begin(), known.end(), to) == known.end())
            return {Code::Unknown, "The repository holds no individual " + to + "."};
    }

    const std::string fromFolder = f.repositoryPath + individual + "/";
    const std::string toFolder = f.repositoryPath + to + "/";
    const std::string name = asNew ? sample : freeSampleName(toFolder, sample, {});
    CatalogueStep step(f.root);
    step.transaction.describe("The move of the sample " + sampleLabel(individual, sample) + " to " +
                              to);
    if (asNew)
        step.transaction.createdFolder(toFolder);
    const std::vector<std::string> suffixes = sampleFilesIn(fromFolder, sample);
    for (const std::string& suffix : suffixes)
        step.transaction.move(fromFolder + sample + suffix, toFolder + name + suffix);
    // An individual left without a sample is no individual: its folder goes with its last one.
    if (entriesOf(fromFolder).size() == suffixes.size())
        step.transaction.removedFolder(fromFolder);
    if (name != sample)
        step.renames.emplace_back(sample, name);
    if (proposed || (asNew && to == f.freeDefaultName()))
        step.defaultNameTaken = to;
    step.change = ChangeLog::now("move", sampleLabel(individual, sample), sampleLabel(to, name));
    step.departures.push_back(sampleLabel(individual, sample));
    step.arrivals.push_back({toFolder, name, to});
    step.done = "Moved " + sampleLabel(individual, sample) + " to " + sampleLabel(to, name) +
                (asNew ? ", a new individual." : ".");
    return runChange(step);
}

ProjectEngine::Outcome ProjectEngine::mergeIndividuals(const std::string& from,
                                                       const std::string& into)
{
    if (readOnly())
        return refusedToChange();
    const FilesManager& f = files();
    const ProjectLock lock(f.root);
    if (Outcome refused = refusedUnder(lock); !refused.ok())
        return refused;
    const std::vector<std::string> known = individuals();
    for (const std::string& name : {from, into})
        if (std::find(known.begin(), known.end(), name) == known.end())
            return {Code::Unknown, "The repository holds no individual " + name + "."};
    if (from == into)
        return {Code::SameIndividual, "An individual cannot be merged into itself (" + from + ")."};

    const std::string fromFolder = f.repositoryPath + from + "/";
    const std::string intoFolder = f.repositoryPath + into + "/";
    CatalogueStep step(f.root);
    step.transaction.describe("The merge of the individual " + from + " into " + into);
    std::vector<std::string> taken;
    std::vector<std::string> moved;
    for (const std::string& sample : samplesOf(from)) {
        const std::string name = freeSampleName(intoFolder, sample, taken);
        taken.push_back(name);
        for (const std::string& suffix : sampleFilesIn(fromFolder, sample)) {
            step.transaction.move(fromFolder + sample + suffix, intoFolder + name + suffix);
            moved.push_back(sample + suffix);
        }
        if (name != sample)
            step.renames.emplace_back(sample, name);
        step.departures.push_back(sampleLabel(from, sample));
        step.arrivals.push_back({intoFolder, name, into});
    }
    // What else the folder holds is the user's: it goes along under its own name, or the merge
    // is refused rather than overwrite or leave it behind.
    for (const std::string& entry : entriesOf(fromFolder)) {
        if (std::find(moved.begin(), moved.end(), entry) != moved.end())
            continue;
        if (!isPlainFile(fromFolder + entry) || FilesManager::fileExists(intoFolder + entry))
            return {Code::NameTaken, "The folder of " + from + " holds " + entry +
                                         ", which is no sample and cannot go into " + into +
                                         ": move it out of " + fromFolder + " first."};
        step.transaction.move(fromFolder + entry, intoFolder + entry);
    }
    step.transaction.removedFolder(fromFolder);
    step.alias = AliasLog::Alias{from, into};
    step.change = ChangeLog::now("merge", from, into);
    step.done = "Merged " + from + " into " + into + " (" + std::to_string(step.arrivals.size()) +
                (step.arrivals.size() == 1 ? " sample" : " samples") +
                (step.renames.empty() ? std::string()
                                      : ", " + std::to_string(step.renames.size()) + " renamed") +
                ").";
    return runChange(step);
}

ProjectEngine::Outcome ProjectEngine::renameIndividual(const std::string& individual,
                                                       const std::string& newName)
{
    if (readOnly())
        return refusedToChange();
    const FilesManager& f = files();
    const ProjectLock lock(f.root);
    if (Outcome refused = refusedUnder(lock); !refused.ok())
        return refused;
    const std::vector<std::string> known = individuals();
    if (std::find(known.begin(), known.end(), individual) == known.end())
        return {Code::Unknown, "The repository holds no individual " + individual + "."};
    if (newName == individual)
        return {Code::SameIndividual, "The individual is named " + individual + " already."};
    std::string why;
    if (!NameRule::check(newName, "individual's name", 0, why))
        return {Code::Failed, why};
    if (FilesManager::fileExists(f.repositoryPath + newName))
        return {Code::NameTaken, "The repository has an individual named " + newName + " already."};

    const std::string fromFolder = f.repositoryPath + individual + "/";
    const std::string toFolder = f.repositoryPath + newName + "/";
    CatalogueStep step(f.root);
    step.transaction.describe("The renaming of the individual " + individual + " to " + newName);
    step.transaction.createdFolder(toFolder);
    for (const std::string& entry : entriesOf(fromFolder)) {
        if (!isPlainFile(fromFolder + entry))
            return {Code::Failed, "The folder of " + individual + " holds " + entry +
                                      ", which is no file of a sample: move it out of " +
                                      fromFolder + " first."};
        step.transaction.move(fromFolder + entry, toFolder + entry);
    }
    step.transaction.removedFolder(fromFolder);
    for (const std::string& sample : samplesOf(individual)) {
        step.departures.push_back(sampleLabel(individual, sample));
        step.arrivals.push_back({toFolder, sample, newName});
    }
    step.alias = AliasLog::Alias{individual, newName};
    step.change = ChangeLog::now("rename", individual, newName);
    step.done = "Renamed " + individual + " to " + newName + ".";
    return runChange(step);
}

ProjectEngine::Outcome ProjectEngine::removeSample(const std::string& individual,
                                                   const std::string& sample)
{
    if (readOnly())
        return refusedToChange();
    const FilesManager& f = files();
    const ProjectLock lock(f.root);
    if (Outcome refused = refusedUnder(lock); !refused.ok())
        return refused;
    const std::vector<std::string> samples = samplesOf(individual);
    if (std::find(samples.begin(), samples.end(), sample) == samples.end())
        return {Code::Unknown,
                "The repository holds no sample " + sampleLabel(individual, sample) + "."};
    const std::string fromFolder = f.repositoryPath + individual + "/";
    const std::string trash = trashFolder();
    const std::string toFolder = trash + individual + "/";
    const std::vector<std::string> suffixes = sampleFilesIn(fromFolder, sample);
    for (const std::string& suffix : sampleSuffixes())
        if (FilesManager::fileExists(toFolder + sample + suffix))
            return {Code::NameTaken, "The trash holds a sample " + sampleLabel(individual, sample) +
                                         " removed earlier: restore it, or delete its files from " +
                                         toFolder + ", first."};
    CatalogueStep step(f.root);
    step.transaction.describe("The removal of the sample " + sampleLabel(individual, sample));
    if (!FilesManager::fileExists(trash))
        step.transaction.createdFolder(trash);
    if (!FilesManager::fileExists(toFolder))
        step.transaction.createdFolder(toFolder);
    for (const std::string& suffix : suffixes)
        step.transaction.move(fromFolder + sample + suffix, toFolder + sample + suffix);
    if (entriesOf(fromFolder).size() == suffixes.size())
        step.transaction.removedFolder(fromFolder);
    step.departures.push_back(sampleLabel(individual, sample));
    step.change = ChangeLog::now("remove", sampleLabel(individual, sample),
                                 "results/trash/" + sampleLabel(individual, sample));
    step.done = "Removed " + sampleLabel(individual, sample) + " into " + toFolder + ".";
    return runChange(step);
}

ProjectEngine::Outcome ProjectEngine::restoreSample(const std::string& individual,
                                                    const std::string& sample)
{
    if (readOnly())
        return refusedToChange();
    const FilesManager& f = files();
    const ProjectLock lock(f.root);
    if (Outcome refused = refusedUnder(lock); !refused.ok())
        return refused;
    const std::string fromFolder = trashFolder() + individual + "/";
    if (!NameRule::isSafeFileName(individual) || !NameRule::isSafeFileName(sample) ||
        !isPlainFile(fromFolder + sample + sampleSuffixes().front()))
        return {Code::Unknown,
                "The trash holds no sample " + sampleLabel(individual, sample) + "."};
    // A sample of an individual renamed or merged since goes to the individual it is now.
    std::string to = individual;
    if (!FilesManager::fileExists(f.repositoryPath + individual)) {
        for (const Alias& alias : aliases())
            if (alias.alias == individual && isPlainFolder(f.repositoryPath + alias.individual))
                to = alias.individual;
    }
    const std::string toFolder = f.repositoryPath + to + "/";
    if (FilesManager::fileExists(toFolder) && !isPlainFolder(toFolder))
        return {Code::NameTaken, "Its place is taken: " + toFolder +
                                     " is not an individual's "
                                     "folder."};
    for (const std::string& suffix : sampleSuffixes())
        if (FilesManager::fileExists(toFolder + sample + suffix))
            return {Code::NameTaken, "Its place is taken: the repository holds a sample " +
                                         sampleLabel(to, sample) +
                                         " again. Rename or move that one, or remove it, first."};
    const std::vector<std::string> suffixes = sampleFilesIn(fromFolder, sample);
    CatalogueStep step(f.root);
    step.transaction.describe("The restoring of the sample " + sampleLabel(individual, sample));
    if (!FilesManager::fileExists(toFolder))
        step.transaction.createdFolder(toFolder);
    for (const std::string& suffix : suffixes)
        step.transaction.move(fromFolder + sample + suffix, toFolder + sample + suffix);
    if (entriesOf(fromFolder).size() == suffixes.size())
        step.transaction.removedFolder(fromFolder);
    step.arrivals.push_back({toFolder, sample, to});
    step.change = ChangeLog::now("restore", "results/trash/" + sampleLabel(individual, sample),
                                 sampleLabel(to, sample));
    step.done = "Restored " + sampleLabel(to, sample) + " from the trash.";
    return runChange(step);
}

std::optional<ProjectEngine::Filing> ProjectEngine::lastFiling(const std::string& capture) const
{
    const FilesManager& f = files();
    struct Log
    {
        std::string path;
        std::pair<QDateTime, int> opened;
        std::vector<SearchResultsLog::Row> rows;
    };
    std::vector<Log> logs;
    for (const std::string& name : entriesOf(f.resultsPath)) {
        const auto parsed = SearchFolderName::parse(name);
        if (!parsed || !isPlainFolder(f.resultsPath + name))
            continue;
        const std::string path = SearchResultsLog::pathIn(f.resultsPath + name);
        const auto rows = SearchResultsLog::read(path);
        if (rows && !rows->empty())
            logs.push_back({path, {parsed->opened, parsed->n}, *rows});
    }
    std::sort(logs.begin(), logs.end(),
              [](const Log& a, const Log& b) { return a.opened > b.opened; });
    for (const Log& log : logs) {
        for (auto row = log.rows.rbegin(); row != log.rows.rend(); ++row) {
            if (!row->capture.empty() && (capture.empty() || row->capture == capture))
                return Filing{row->capture, row->individual, log.path, log.rows.size()};
        }
    }
    return std::nullopt;
}

ProjectEngine::Outcome ProjectEngine::undoFiling(const std::string& capture)
{
    if (readOnly())
        return refusedToChange();
    const FilesManager& f = files();
    std::string sample;
    std::string individual;
    std::string resultsCsv;
    {
        const ProjectLock lock(f.root);
        if (Outcome refused = refusedUnder(lock); !refused.ok())
            return refused;
        if (const std::optional<Filing> filing = lastFiling(capture)) {
            sample = filing->capture;
            individual = filing->individual;
            resultsCsv = filing->log;
        }
        if (sample.empty())
            return {Code::Unknown,
                    capture.empty()
                        ? "No search of the project has filed a capture."
                        : "No search of the project has filed a capture " + capture + "."};
        // An individual renamed or merged since holds the sample under its name of now.
        const std::string filedInto = individual;
        const auto holds = [this, &sample](const std::string& name) {
            const std::vector<std::string> samples = samplesOf(name);
            return std::find(samples.begin(), samples.end(), sample) != samples.end();
        };
        if (!holds(individual))
            for (const Alias& alias : aliases())
                if (alias.alias == filedInto && holds(alias.individual))
                    individual = alias.individual;
        if (!holds(individual))
            return {Code::Unknown,
                    "The capture " + sample + " was filed into " + individual +
                        ", but the repository no longer holds " + sampleLabel(individual, sample) +
                        " (moved, merged, renamed or removed since), so that filing cannot be "
                        "undone."};
        const std::string fromFolder = f.repositoryPath + individual + "/";
        const std::vector<std::string> suffixes = sampleFilesIn(fromFolder, sample);
        for (const std::string& suffix : sampleSuffixes()) {
            if (FilesManager::fileExists(captureFileFor(sample, suffix)))
                return {Code::NameTaken, "A capture " + sample +
                                             " waits in the captures folder "
                                             "already, so the filing of " +
                                             sample + " cannot be undone."};
        }

        // The search's log without the row of the filing undone: Results.csv says what each
        // search filed, and the study dates captures by it. Every other line stays as it is.
        std::string kept;
        bool dropped = false;
        {
            std::ifstream in(resultsCsv, std::ios::binary);
            std::vector<std::string> lines;
            std::string line;
            while (std::getline(in, line))
                lines.push_back(line);
            for (std::size_t k = lines.size(); k-- > 1 && !dropped;) {
                const CsvLog::Row fields = CsvLog::fields(lines[k]);
                if (fields.size() > 1 && fields[0] == sample && fields[1] == filedInto) {
                    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k));
                    dropped = true;
                }
            }
            for (const std::string& l : lines)
                kept += l + "\n";
        }
        CatalogueStep step(f.root);
        step.transaction.describe("The undoing of the filing of " +
                                  sampleLabel(individual, sample));
        for (const std::string& suffix : suffixes)
            step.transaction.move(fromFolder + sample + suffix, captureFileFor(sample, suffix));
        if (entriesOf(fromFolder).size() == suffixes.size())
            step.transaction.removedFolder(fromFolder);
        if (dropped)
            step.transaction.rewrite(resultsCsv, kept);
        step.departures.push_back(sampleLabel(individual, sample));
        step.change =
            ChangeLog::now("undo-filing", sampleLabel(individual, sample), "capturas/" + sample);
        step.done = "The filing of " + sample + " into " + individual +
                    " is undone: the capture waits in the captures folder again.";
        Outcome undone = runChange(step);
        if (!undone.ok())
            return undone;
    }
    // Ready to be filed again: searched against the repository as it now stands.
    std::string why;
    if (!readyForSearch(sample, why))
        return {Code::Done, "The filing of " + sample + " into " + individual + " is undone.",
                why + " Save the capture again before it is searched."};
    const Outcome searched = search({sample});
    if (!searched.ok())
        return {Code::Done, "The filing of " + sample + " into " + individual + " is undone.",
                "It could not be searched again (" + searched.message +
                    "): search it before it is filed."};
    return {Code::Done, "The filing of " + sample + " into " + individual +
                            " is undone: the capture waits in the captures folder again, "
                            "searched, to be filed again."};
}

std::vector<ProjectEngine::Change> ProjectEngine::changes() const
{
    std::vector<Change> list;
    if (const auto rows = ChangeLog::read(ChangeLog::pathIn(files().csvFolder)))
        for (const ChangeLog::Change& row : *rows)
            list.push_back({row.when, row.who, row.what, row.from, row.to});
    return list;
}

std::vector<ProjectEngine::TrashedSample> ProjectEngine::trash() const
{
    std::vector<TrashedSample> list;
    const std::string key = sampleSuffixes().front();
    std::vector<std::string> folders = entriesOf(trashFolder());
    sorted(folders);
    for (const std::string& individual : folders) {
        const std::string folder = trashFolder() + individual + "/";
        if (!NameRule::isSafeFileName(individual) || !isPlainFolder(folder))
            continue;
        std::vector<std::string> names = entriesOf(folder);
        sorted(names);
        for (const std::string& name : names) {
            if (name.size() <= key.size() || !endsWith(name, key) || !isPlainFile(folder + name))
                continue;
            TrashedSample sample{individual, name.substr(0, name.size() - key.size()), {}};
            for (const std::string& suffix : sampleFilesIn(folder, sample.sample))
                sample.files.push_back(folder + sample.sample + suffix);
            list.push_back(std::move(sample));
        }
    }
    return list;
}

std::vector<ProjectEngine::Alias> ProjectEngine::aliases() const
{
    std::vector<Alias> list;
    if (const auto rows = AliasLog::read(AliasLog::pathIn(files().csvFolder)))
        for (const auto& [alias, individual] : AliasLog::resolve(*rows))
            list.push_back({alias, individual});
    return list;
}
