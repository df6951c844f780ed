#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDateTime>

// Who has a project open: each program that opens it (the window, a morvane-cli command, on
// this computer or another one on the shared drive) keeps a small record in the project's
// ".morvane-presence" folder for as long as it has the project open, and holds a record lock on
// it. The kernel drops the lock when the program ends, however it ends, so a record whose lock
// nobody holds belongs to a program that crashed or a computer that dropped off the share: it
// is passed over and tidied away, and never keeps anyone out. The records only inform; nothing
// waits for them.
class ProjectPresence
{
public:
    static constexpr const char* FOLDER = ".morvane-presence";
    // A record is a few hundred bytes; anything longer is no record of ours.
    static constexpr int MaxRecordBytes = 4096;

    struct Record
    {
        std::string user;    // the system user
        std::string host;    // the computer
        std::string program; // "morvane" (the window) or "morvane-cli <command>"
        long long pid = 0;
        QDateTime since;
    };

    // Writes this program's record into the project at root and keeps its lock until the
    // object goes; a project that cannot be written (a read-only copy) gets no record.
    ProjectPresence(const std::string& root, const std::string& program);
    ~ProjectPresence();
    ProjectPresence(const ProjectPresence&) = delete;
    ProjectPresence& operator=(const ProjectPresence&) = delete;

    bool held() const { return fd >= 0; }
    // The record's file; empty when none was written.
    const std::string& recordPath() const { return path; }

    // The live records of the programs other than this one that have the project at root
    // open, oldest first. Records whose lock nobody holds are removed on the way.
    static std::vector<Record> others(const std::string& root);
    // The lines that tell the user about them: "Also open: morvane-cli search by ana on
    // field-laptop since 10:42", one per program; none when the project is nobody else's.
    static std::vector<std::string> alsoOpenLines(const std::string& root);
    // One record's text, as written into its file; nothing when it is not one.
    static QByteArray format(const Record& record);
    static std::optional<Record> parse(const QByteArray& text);
    // "morvane-cli search by ana on field-laptop since 10:42" (with the date when not today).
    static std::string describe(const Record& record);

private:
    std::string folder;
    std::string path;
    int fd = -1;
};
