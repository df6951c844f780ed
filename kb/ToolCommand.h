#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <QStringList>

class QProcess;

// One run of a knowledge-base tool: the argument list "java" is started with, and the command
// line printed for the diagnostics. No shell ever sees the line, so no feature value, path or
// name can change what runs.
class ToolCommand
{
public:
    // "java -jar " + the jar path in double quotes; the arguments "-jar" and the jar path.
    explicit ToolCommand(const std::string& jarPath);

    // Appends text to the printed line only.
    void show(const std::string& text);
    // Appends an argument as it is passed, shown as given.
    void addArgument(const std::string& argument, const std::string& shown);
    void addArgument(const std::string& argument) { addArgument(argument, argument); }

    const std::string& line() const { return line_; }
    const QStringList& arguments() const { return arguments_; }
    // Bytes the arguments take, to keep one run within the system's limits.
    std::size_t argumentBytes() const { return argumentBytes_; }

    // Started hidden and not waited for; false when it could not be started. pid receives the
    // process id, so that a caller (a test) can tell when the run has ended.
    bool startDetached(std::int64_t* pid = nullptr) const;
    // Started, its window hidden; the caller waits for it. Null when Java could not be started.
    std::unique_ptr<QProcess> start() const;
    // Started and waited for at most timeoutMs; true when it ended on its own with status 0.
    bool run(int timeoutMs) const;

    // The text inside a double-quoted command-line argument as the tool receives it: a run of
    // 2n+1 backslashes before a double quote gives n backslashes and the quote, a run of 2n
    // gives n backslashes before a double quote or the end, other backslashes stay.
    static std::string unquote(const std::string& quoted);
    // The inverse: text to put between double quotes so that unquote gives it back.
    static std::string quote(const std::string& text);

private:
    void prepare(QProcess& process) const;

    std::string line_;
    QStringList arguments_;
    std::size_t argumentBytes_ = 0;
};
