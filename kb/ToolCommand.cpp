#include "kb/ToolCommand.h"

#include <QProcess>
#include <QProcessEnvironment>

#include "kb/KbText.h"

using kbtext::fromBytes;

namespace {

const QString javaProgram = QStringLiteral("java");

} // namespace

ToolCommand::ToolCommand(const std::string& jarPath)
{
    line_ = "java -jar \"" + jarPath + "\"";
    arguments_ << QStringLiteral("-jar") << fromBytes(jarPath);
    argumentBytes_ = 5 + jarPath.size() + 1;
}

void ToolCommand::show(const std::string& text)
{
    line_ += text;
}

void ToolCommand::addArgument(const std::string& argument, const std::string& shown)
{
    line_ += shown;
    arguments_ << fromBytes(argument);
    argumentBytes_ += argument.size() + 1;
}

void ToolCommand::prepare(QProcess& process) const
{
    process.setProgram(javaProgram);
    process.setArguments(arguments_);
    // Java decodes its arguments by the locale; under the plain C locale every non-ASCII
    // character of a name or value would arrive as "?".
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(environment);
}

bool ToolCommand::startDetached(std::int64_t* pid) const
{
    QProcess process;
    prepare(process);
    qint64 started = 0;
    const bool ok = process.startDetached(&started);
    if (pid)
        *pid = ok ? started : 0;
    return ok;
}

std::unique_ptr<QProcess> ToolCommand::start() const
{
    auto process = std::make_unique<QProcess>();
    prepare(*process);
    // The tools write only failures; they go where the program's own diagnostics go.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    if (!process->waitForStarted())
        return nullptr;
    return process;
}

bool ToolCommand::run(int timeoutMs) const
{
    std::unique_ptr<QProcess> process = start();
    if (!process)
        return false;
    if (!process->waitForFinished(timeoutMs)) {
        process->kill();
        process->waitForFinished();
        return false;
    }
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

std::string ToolCommand::unquote(const std::string& quoted)
{
    std::string text;
    std::size_t i = 0;
    while (i < quoted.size()) {
        if (quoted[i] != '\\') {
            text += quoted[i++];
            continue;
        }
        std::size_t end = i;
        while (end < quoted.size() && quoted[end] == '\\')
            ++end;
        const std::size_t run = end - i;
        if (end < quoted.size() && quoted[end] == '"') {
            text.append(run / 2, '\\');
            text += '"';
            i = end + 1;
        } else if (end == quoted.size()) {
            // The closing quote follows.
            text.append(run / 2 + run % 2, '\\');
            i = end;
        } else {
            text.append(run, '\\');
            i = end;
        }
    }
    return text;
}

std::string ToolCommand::quote(const std::string& text)
{
    std::string quoted;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '"') {
            quoted += "\\\"";
            ++i;
            continue;
        }
        if (text[i] != '\\') {
            quoted += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && text[end] == '\\')
            ++end;
        const std::size_t run = end - i;
        if (end < text.size() && text[end] == '"') {
            quoted.append(2 * run + 1, '\\');
            quoted += '"';
            i = end + 1;
        } else if (end == text.size()) {
            quoted.append(2 * run, '\\');
            i = end;
        } else {
            quoted.append(run, '\\');
            i = end;
        }
    }
    return quoted;
}
