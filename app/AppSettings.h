#pragma once

#include <QString>
#include <QStringList>

#include "study/UndatedCaptures.h"

// What the program remembers from one run to the next, through QSettings: the projects opened
// last, the folders the file dialogs were last in and the choices the dialogs offer.
class AppSettings
{
public:
    AppSettings() = delete;

    static constexpr int MaxRecentProjects = 8;

    // Project files, newest first; those no longer on disk are left out.
    static QStringList recentProjects();
    // projectFile goes first; an older entry of the same file is dropped.
    static void addRecentProject(const QString& projectFile);
    static void forgetRecentProject(const QString& projectFile);

    // The folder a file dialog of this kind ("projects", "photographs", "batches") was last in,
    // or fallback when none is remembered or it is gone.
    static QString lastFolder(const QString& kind, const QString& fallback);
    static void setLastFolder(const QString& kind, const QString& folder);

    // How spots are proposed: light spots on a darker coat (default dark ones), how far the
    // references' triangle is grown (a share of its size, default 0.10), and the sensitivity
    // (0 fewer and surer to 1 more, default 0.5).
    static bool proposeLightSpots();
    static void setProposeLightSpots(bool light);
    static double proposalMargin();
    static void setProposalMargin(double margin);
    static double proposalSensitivity();
    static void setProposalSensitivity(double sensitivity);

    // Cores a search uses at most (0, the default: every core this program may use).
    static int searchThreads();
    static void setSearchThreads(int threads);

    // What the statistics window and the export do with photographs without a date (default:
    // leave them out).
    static UndatedCaptures::Choice undatedCaptures();
    static void setUndatedCaptures(UndatedCaptures::Choice choice);
};
