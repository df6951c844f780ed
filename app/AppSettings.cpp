#include "app/AppSettings.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

const QString RecentKey = QStringLiteral("recentProjects");

QString folderKey(const QString& kind)
{
    return QStringLiteral("folders/") + kind;
}

} // namespace

QStringList AppSettings::recentProjects()
{
    QStringList kept;
    for (const QString& file : QSettings().value(RecentKey).toStringList()) {
        if (QFileInfo::exists(file) && !kept.contains(file))
            kept << file;
    }
    return kept.mid(0, MaxRecentProjects);
}

void AppSettings::addRecentProject(const QString& projectFile)
{
    const QString file = QFileInfo(projectFile).absoluteFilePath();
    QStringList list = QSettings().value(RecentKey).toStringList();
    list.removeAll(file);
    list.prepend(file);
    QSettings().setValue(RecentKey, list.mid(0, MaxRecentProjects));
}

void AppSettings::forgetRecentProject(const QString& projectFile)
{
    QStringList list = QSettings().value(RecentKey).toStringList();
    list.removeAll(projectFile);
    QSettings().setValue(RecentKey, list);
}

QString AppSettings::lastFolder(const QString& kind, const QString& fallback)
{
    const QString folder = QSettings().value(folderKey(kind)).toString();
    return !folder.isEmpty() && QDir(folder).exists() ? folder : fallback;
}

void AppSettings::setLastFolder(const QString& kind, const QString& folder)
{
    QSettings().setValue(folderKey(kind), folder);
}

bool AppSettings::proposeLightSpots()
{
    return QSettings().value(QStringLiteral("proposals/lightSpots"), false).toBool();
}

void AppSettings::setProposeLightSpots(bool light)
{
    QSettings().setValue(QStringLiteral("proposals/lightSpots"), light);
}

double AppSettings::proposalMargin()
{
    bool ok = false;
    const double margin = QSettings().value(QStringLiteral("proposals/margin"), 0.10).toDouble(&ok);
    return ok && margin >= 0.0 && margin <= 1.0 ? margin : 0.10;
}

void AppSettings::setProposalMargin(double margin)
{
    QSettings().setValue(QStringLiteral("proposals/margin"), margin);
}

int AppSettings::searchThreads()
{
    bool ok = false;
    const int threads = QSettings().value(QStringLiteral("search/threads"), 0).toInt(&ok);
    return ok && threads >= 0 ? threads : 0;
}

void AppSettings::setSearchThreads(int threads)
{
    QSettings().setValue(QStringLiteral("search/threads"), std::max(threads, 0));
}

double AppSettings::proposalSensitivity()
{
    // The detector's own middle.
    const double fallback = 0.5;
    bool ok = false;
    const double sensitivity =
        QSettings().value(QStringLiteral("proposals/sensitivity"), fallback).toDouble(&ok);
    return ok && sensitivity >= 0.0 && sensitivity <= 1.0 ? sensitivity : fallback;
}

void AppSettings::setProposalSensitivity(double sensitivity)
{
    QSettings().setValue(QStringLiteral("proposals/sensitivity"), sensitivity);
}

UndatedCaptures::Choice AppSettings::undatedCaptures()
{
    // Kept in the command line's words; anything else reads as the default.
    UndatedCaptures::Choice choice = UndatedCaptures::Choice::Leave;
    UndatedCaptures::parse(QSettings().value(QStringLiteral("study/undated")).toString(), choice);
    return choice;
}

void AppSettings::setUndatedCaptures(UndatedCaptures::Choice choice)
{
    QSettings().setValue(QStringLiteral("study/undated"), UndatedCaptures::name(choice));
}
