#pragma once

#include <string>

#include <QString>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;

// The side panel shared by both results panels: the ranked candidates, the score of the current
// one, navigation, the three decisions and the comparison counter; and the dialogs behind the
// decisions. The widgets belong to `sidePanel` (Qt parent tree).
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

    ResultsSidePanel(QWidget* container, int comparisonTotal, Layout layout);

    void showCounter(int counter, int total);
    // Makes row i current when the list has it.
    void selectRow(int i);
    void selectNext();
    void selectPrevious();
    // The score box follows the current row.
    void showCurrentScore();
    void restoreMatchButton();
    void greyOutMatchButton();

    // Name of a new individual, offered with the default name; false when the dialog was
    // cancelled or left empty.
    static bool askNewIndividual(QWidget* parent, const std::string& defaultName,
                                 std::string& name);
    enum class Conflict
    {
        Replace,
        Rename,
        Cancel,
        Closed
    };
    // The sample already exists in the repository: Replace (offered only when renameActive),
    // Rename or Cancel.
    static Conflict askReplaceOrRename(const std::string& error, bool renameActive);
    // The new name for Rename; false when cancelled or left empty.
    static bool askNewName(QWidget* parent, std::string& name);

    QWidget* sidePanel = nullptr;
    QLabel* headerLabel = nullptr;
    QListWidget* candidatesList = nullptr;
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
};
