#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Files one capture into the repository as a single step that a failure or a crash never leaves
// half done: the targets are checked, files to be replaced are set aside, the capture's files
// are moved, the log rows are appended, and only then is anything dropped. Until that point a
// journal in the project folder says how to undo what was done, so that opening the project
// after a crash puts the capture back into the captures folder (or, once every move is done,
// completes the filing).
class FilesManager;

class FilingTransaction
{
public:
    // The journal's file name in the project folder.
    static const char* const JOURNAL;

    // A file of the capture and where filing puts it.
    struct Move
    {
        std::string from;
        std::string to;
        bool optional;
        // A move onto a file that it replaces (set aside first, put back when undone), whether
        // or not the run replaces.
        bool replaces = false;
    };

    // The filing of the capture named capture in the project of files: the capture's results
    // list of the current search goes once the filing stands, and the search's results log is
    // part of the filing.
    FilingTransaction(const FilesManager& files, const std::string& capture);
    // A change to the catalogue of the project at root that files no capture (a sample moved,
    // individuals merged or renamed, a sample put in the trash or back, a filing undone): only
    // what is added to it is part of it.
    explicit FilingTransaction(const std::string& root);

    // What the change is, as the note of a recovery names it ("The move of the sample
    // Ind1/K7"); a filing goes without and is named after its capture.
    void describe(const std::string& what);
    // A file that replaces another: the one at to is set aside, and put back when undone.
    void replaceWith(const std::string& from, const std::string& to);
    // A file whose whole text becomes bytes: written beside it once the journal stands, then
    // put in its place as replaceWith does.
    void rewrite(const std::string& path, const std::string& bytes);
    // A folder the change empties (an individual that disappears, a trash folder restored
    // from): removed once its files have moved, made again when the change is undone.
    void removedFolder(const std::string& folder);
    // Whether the journal of a filing or change that did not end stands in the project at root:
    // nothing more is filed or changed until the opening's recovery has put it right.
    static bool interrupted(const std::string& root);

    // A file of the capture and where filing puts it; an optional one (a features file that was
    // never written) is moved only when it is there.
    void move(const std::string& from, const std::string& to, bool optional = false);
    // A file of the captures folder that is dropped once the filing is complete (the template
    // method's pattern record and cells, the capture's results list).
    void dropAfter(const std::string& path);
    // An individual's folder made for this filing: removed again when the filing is undone.
    void createdFolder(const std::string& folder);
    // A log that this filing appends to; undoing the filing cuts it back to its present size.
    void appendsTo(const std::string& logPath);

    // Runs the filing: with replace, targets that exist are set aside first; without it, a move
    // onto an existing file fails, as moves never overwrite. appendRows writes the log rows once
    // every file is in place; false from it undoes the filing. On failure nothing has changed
    // and why says what happened.
    bool run(bool replace, const std::function<bool()>& appendRows, std::string& why);
    // After a run that failed: whether why says all there is to say of the capture (another
    // program filed it, or the project's share is gone), or the capture is known to wait
    // still in the captures folder.
    bool toldWhereTheCaptureIs() const { return told; }

    // Completes or undoes a filing that was interrupted in the project at root; returns a text
    // for the user saying what was done, or empty when there was nothing to recover.
    static std::string recover(const std::string& root);

    // Tests only: called before every file operation with its running number; false makes that
    // operation fail as a real one would (with the errno the hook leaves).
    static void setStepHook(std::function<bool(int)> hook);

    const std::vector<Move>& plannedMoves() const { return moves; }

private:
    struct Log
    {
        std::string path;
        std::int64_t size;
    };

    bool step();
    bool writeJournal(bool complete) const;
    void undo(const std::vector<const Move*>& done,
              const std::vector<std::pair<std::string, std::string>>& setAside,
              const std::vector<std::string>& removed) const;
    static void dropQuietly(const std::string& path);

    std::string root;
    std::vector<Move> moves;
    // Targets of optional moves whose file the capture does not have: nothing is moved there, but
    // replace still sets aside what is there.
    std::vector<std::string> unmoved;
    std::vector<std::string> drops;
    std::vector<std::string> folders;
    std::vector<Log> logs;
    std::string label;
    // Files written by the run itself, with their text: see rewrite.
    std::vector<std::pair<std::string, std::string>> scratch;
    std::vector<std::string> gone;
    int steps = 0;
    bool told = false;
};
