#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <vector>

#include <QCheckBox>
#include <QObject>
#include <QPushButton>
#include <QString>

#include "project/ReviewSample.h"
#include "viewers/CandidateTable.h"

class QGroupBox;
class QLabel;
class QTreeWidgetItem;
class QWidget;
class SubQGraphicsView;

// The side panel shared by both results panels: the ranked candidates, the score of the current
// one, navigation, the three decisions and the comparison counter; the dialogs behind the
// decisions; and the showing of a capture or candidate in the view a panel hands it, which both
// panels do alike but for the overlay. The widgets belong to `sidePanel` (Qt parent tree).
class ResultsSidePanel
{
public:
    // Stacked: Match, New and Discard one below the other (spot-pattern panel).
    // MatchNewInRow: Match and New side by side, a narrow Discard below (template panel).
    enum class Layout
    {
        Stacked,
        MatchNewInRow
    };

    // legend: how to read the method's scores, shown under the candidates.
    ResultsSidePanel(QWidget* container, int comparisonTotal, Layout layout, const QString& legend);

    // Both results panels name their slots alike, so one wiring of the buttons and the list
    // serves both.
    template <typename Viewer> void connectTo(Viewer* viewer)
    {
        using Slot = void (Viewer::*)();
        const std::pair<QPushButton*, Slot> buttons[] = {{newButton, &Viewer::slotNew},
                                                         {matchButton, &Viewer::slotMatch},
                                                         {nextButton, &Viewer::slotNext},
                                                         {previousButton, &Viewer::slotPrevious},
                                                         {discardButton, &Viewer::slotDiscard}};
        for (const auto& [button, slot] : buttons)
            QObject::connect(button, &QPushButton::clicked, viewer, slot, Qt::UniqueConnection);
        QObject::connect(candidatesList, &QTreeWidget::currentItemChanged, viewer,
                         &Viewer::itemChanged, Qt::UniqueConnection);
        QObject::connect(linkViewsBox, &QCheckBox::toggled, viewer, &Viewer::setViewsLinked,
                         Qt::UniqueConnection);
    }

    // The capture's image into view with the method's overlay, and its name under the list;
    // false, and nothing shown, when the image does not decode.
    bool showCapture(SubQGraphicsView* view, int overlay, const ReviewSample& capture);
    // The candidate's image into view with the method's overlay, row i made current and its
    // score shown.
    void showCandidate(SubQGraphicsView* view, int overlay, const ReviewSample& candidate, int i);
    void showCounter(int counter, int total);
    // Replaces the candidates by ranked (best first) and widens the panel so that every name
    // shows whole.
    void showCandidates(const std::vector<CandidateTable::Candidate>& ranked);
    // Makes the row of candidate i current when the table has it.
    void selectRow(int i);
    void selectNext();
    void selectPrevious();
    // The score box follows the current row.
    void showCurrentScore();
    void restoreMatchButton();
    void greyOutMatchButton();
    // Only Discard stays usable, and a box says the comparison is over.
    void finishComparison(QWidget* dialogParent);
    // Discard Sample deletes the capture's files for good: true once the user has said yes.
    bool confirmDiscard(QWidget* dialogParent) const;

    // Name of a new individual, offered with the default name; false when the dialog was
    // cancelled or left empty.
    static bool askNewIndividual(QWidget* parent, const std::string& defaultName,
                                 std::string& name);
    // The sample already exists in the repository: asks to Replace (offered only when
    // renameActive), Rename or Cancel, and for the new name of a Rename. Calls replace, rename
    // with a name given, or cancelled; nothing when the box is closed or no name is given.
    // With two photographs (capture, other), the box says they differ, shows both and offers
    // Rename by default.
    static void resolveConflict(QWidget* parent, const std::string& error, bool renameActive,
                                const std::function<void()>& replace,
                                const std::function<void(const std::string&)>& rename,
                                const std::function<void()>& cancelled = {},
                                const QString& capture = {}, const QString& other = {});

    QWidget* sidePanel = nullptr;
    QLabel* headerLabel = nullptr;
    CandidateTable* candidatesList = nullptr;
    QLabel* legendLabel = nullptr;
    QCheckBox* linkViewsBox = nullptr;
    QPushButton* previousButton = nullptr;
    QGroupBox* scoreBox = nullptr;
    QLabel* scoreLabel = nullptr;
    QPushButton* nextButton = nullptr;
    QLabel* includeLabel = nullptr;
    QPushButton* matchButton = nullptr;
    QPushButton* newButton = nullptr;
    QPushButton* discardButton = nullptr;
    QLabel* comparisonLabel = nullptr;
    QLabel* sampleLabel = nullptr;
    // The side and sighting details of the capture and of the candidate shown, so that a flank
    // compared with the other one is seen.
    QLabel* captureSightingLabel = nullptr;
    QLabel* candidateSightingLabel = nullptr;
    // The name of the capture shown, for the questions about it.
    QString captureName;
    // The side of the capture shown.
    SightingFile::Side captureSide = SightingFile::Side::Unknown;
    bool captureHasSighting = false;

    // "Left flank · Camp-2 · quality 3 · by Ana"; "No sighting details" without any.
    static QString sightingLine(const std::optional<SightingFile::Sighting>& sighting);
};
