#include "viewers/ResultsSidePanel.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QStringList>
#include <QVBoxLayout>

#include "common/Diagnostics.h"
#include "viewers/NamesakePhotographs.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/ViewerText.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("ResultsSidePanel", text);
}

const QString matchStyle =
    QStringLiteral("background-color: rgb(50, 200, 50); color: rgb(0, 0, 0)");
const QString noMatchStyle =
    QStringLiteral("background-color: rgb(200, 200, 200); color: rgb(100, 100, 100)");
const QString newStyle = QStringLiteral("background-color: rgb(50, 100, 255); color: rgb(0, 0, 0)");
const QString discardStyle =
    QStringLiteral("background-color: rgb(255, 100, 100); color: rgb(0, 0, 0)");

// A flat, text-less button showing the icon at two thirds of its size; a missing icon file
// leaves a working button without icon.
QPushButton* iconButton(const QString& iconFile)
{
    auto* button = new QPushButton;
    button->setFlat(true);
    const QPixmap pixmap(iconFile);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(QSize(static_cast<int>(std::lround(pixmap.width() / 1.5)),
                              static_cast<int>(std::lround(pixmap.height() / 1.5))));
    return button;
}

QPushButton* styledButton(const QString& text, const QString& style)
{
    auto* button = new QPushButton(text);
    button->setStyleSheet(style);
    return button;
}

QLabel* marginLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setMargin(3);
    return label;
}

enum class Conflict
{
    Replace,
    Rename,
    Cancel,
    Closed
};

// Replace is offered only when renameActive; with two photographs, both are shown.
Conflict askReplaceOrRename(const std::string& error, bool renameActive, const QString& capture,
                            const QString& other)
{
    QMessageBox box(QMessageBox::Question, tr("Warning: Rename Sample"),
                    tr("This sample already exists in the project.\nYo can remane the sample or "
                       "replace it."),
                    QMessageBox::NoButton, nullptr);
    box.setDetailedText(viewertext::fromBytes(error));
    QPushButton* replace = box.addButton(tr("Replace"), QMessageBox::ActionRole);
    replace->setEnabled(renameActive);
    QPushButton* rename = box.addButton(tr("Rename"), QMessageBox::ActionRole);
    QPushButton* cancel = box.addButton(tr("Cancel"), QMessageBox::ActionRole);
    if (!capture.isEmpty())
        NamesakePhotographs::describe(box, capture, other, rename);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == replace)
        return Conflict::Replace;
    if (clicked == rename)
        return Conflict::Rename;
    if (clicked == cancel)
        return Conflict::Cancel;
    return Conflict::Closed;
}

// The new name for Rename; false when cancelled or left empty.
bool askNewName(QWidget* parent, std::string& name)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, tr("New name"), tr("Enter new name:"),
                                               QLineEdit::Normal, QString(), &ok);
    if (!ok || text.isEmpty())
        return false;
    name = viewertext::toBytes(text);
    return true;
}

} // namespace

namespace {

// The panel is never narrower than this; the candidates' names may widen it.
constexpr int narrowestPanel = 200;

} // namespace

ResultsSidePanel::ResultsSidePanel(QWidget* container, int comparisonTotal, Layout layout,
                                   const QString& legend)
{
    sidePanel = new QWidget(container);
    sidePanel->setFixedWidth(narrowestPanel);
    auto* column = new QVBoxLayout(sidePanel);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setContentsMargins(0, 0, 0, 0);

    // The table's own header names its columns now.
    headerLabel = marginLabel(tr("Score\tCandidate"));
    headerLabel->hide();
    column->addWidget(headerLabel);

    candidatesList = new CandidateTable;
    candidatesList->setMinimumHeight(300);
    column->addWidget(candidatesList);
    legendLabel = marginLabel(legend);
    legendLabel->setObjectName(QStringLiteral("legend"));
    legendLabel->setWordWrap(true);
    column->addWidget(legendLabel);

    auto* scoreRow = new QHBoxLayout;
    scoreRow->setObjectName(QStringLiteral("layoutScore"));
    previousButton = iconButton(QStringLiteral("icons/previous.png"));
    scoreBox = new QGroupBox(tr("SCORE:"));
    scoreLabel = new QLabel(tr("4.3"));
    auto* scoreLayout = new QVBoxLayout(scoreBox);
    scoreLayout->addWidget(scoreLabel);
    nextButton = iconButton(QStringLiteral("icons/next.png"));
    scoreRow->addWidget(previousButton);
    scoreRow->addWidget(scoreBox);
    scoreRow->addWidget(nextButton);
    column->addLayout(scoreRow);

    includeLabel = marginLabel(tr("Include in database as:"));
    column->addWidget(includeLabel);

    matchButton = styledButton(tr("Match"), matchStyle);
    newButton = styledButton(tr("New"), newStyle);
    discardButton = styledButton(tr("&Discard &Sample"), discardStyle);
    if (layout == Layout::Stacked) {
        matchButton->setMaximumWidth(195);
        newButton->setMaximumWidth(195);
        discardButton->setMaximumWidth(195);
        column->addWidget(matchButton);
        column->addWidget(newButton);
    } else {
        auto* decisionRow = new QHBoxLayout;
        decisionRow->setObjectName(QStringLiteral("layoutMatchNew"));
        decisionRow->addWidget(matchButton);
        decisionRow->addWidget(newButton);
        column->addLayout(decisionRow);
        discardButton->setMaximumWidth(100);
    }
    column->addWidget(discardButton);

    comparisonLabel = marginLabel(tr("Comparison 1 of") + QString::number(comparisonTotal));
    column->addWidget(comparisonLabel);
    sampleLabel = marginLabel(QString());
    column->addWidget(sampleLabel);

    linkViewsBox = new QCheckBox(tr("Link views"));
    linkViewsBox->setObjectName(QStringLiteral("linkViews"));
    linkViewsBox->setToolTip(tr("Zoom and pan the capture and the candidate together"));
    linkViewsBox->setChecked(true);
    column->addWidget(linkViewsBox);
    captureSightingLabel = marginLabel(QString());
    captureSightingLabel->setObjectName(QStringLiteral("captureSighting"));
    captureSightingLabel->setWordWrap(true);
    column->addWidget(captureSightingLabel);
    candidateSightingLabel = marginLabel(QString());
    candidateSightingLabel->setObjectName(QStringLiteral("candidateSighting"));
    candidateSightingLabel->setWordWrap(true);
    candidateSightingLabel->setTextFormat(Qt::RichText);
    column->addWidget(candidateSightingLabel);
    captureSightingLabel->hide();
    candidateSightingLabel->hide();

    column->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

bool ResultsSidePanel::showCapture(SubQGraphicsView* view, int overlay, const ReviewSample& capture)
{
    if (!capture.imageReadable) {
        Diagnostics::out() << "ERROR al abrir el fichero" << std::endl;
        return false;
    }
    const QString fileName = viewertext::fromBytes(capture.image);
    QFile file(fileName);
    view->loadImage(&file, overlay);
    sampleLabel->setText(tr("Sample: ") +
                         viewertext::fromBytes(viewertext::fileNameOf(capture.image)));
    captureName = QFileInfo(fileName).completeBaseName();
    captureSide = capture.sighting ? capture.sighting->side : SightingFile::Side::Unknown;
    captureHasSighting = capture.sighting && !capture.sighting->empty();
    captureSightingLabel->setText(tr("Capture: ") + sightingLine(capture.sighting));
    // A project that keeps no details is not told so over and over.
    captureSightingLabel->setVisible(captureHasSighting);
    return true;
}

void ResultsSidePanel::showCandidate(SubQGraphicsView* view, int overlay,
                                     const ReviewSample& candidate, int i)
{
    QFile file(viewertext::fromBytes(candidate.image));
    view->loadImage(&file, overlay);
    selectRow(i);
    showCurrentScore();
    const SightingFile::Side side =
        candidate.sighting ? candidate.sighting->side : SightingFile::Side::Unknown;
    QString text = (tr("Candidate: ") + sightingLine(candidate.sighting)).toHtmlEscaped();
    if (side != SightingFile::Side::Unknown && captureSide != SightingFile::Side::Unknown &&
        side != captureSide)
        text += QStringLiteral("<br><b style=\"color:#b00000\">") +
                tr("The other flank than the capture's").toHtmlEscaped() + QStringLiteral("</b>");
    candidateSightingLabel->setText(text);
    candidateSightingLabel->setVisible(captureHasSighting ||
                                       (candidate.sighting && !candidate.sighting->empty()));
}

QString ResultsSidePanel::sightingLine(const std::optional<SightingFile::Sighting>& sighting)
{
    if (!sighting || sighting->empty())
        return tr("No sighting details");
    QStringList parts;
    switch (sighting->side) {
    case SightingFile::Side::Left:
        parts << tr("Left flank");
        break;
    case SightingFile::Side::Right:
        parts << tr("Right flank");
        break;
    case SightingFile::Side::Unknown:
        parts << tr("Side unknown");
        break;
    }
    if (!sighting->site.empty())
        parts << viewertext::fromBytes(sighting->site);
    if (sighting->quality > 0)
        parts << tr("quality %1").arg(sighting->quality);
    if (!sighting->observer.empty())
        parts << tr("by %1").arg(viewertext::fromBytes(sighting->observer));
    return parts.join(QStringLiteral(" \u00b7 "));
}

void ResultsSidePanel::showCounter(int counter, int total)
{
    comparisonLabel->setText(tr("Comparison ") + QString::number(counter) + tr(" of ") +
                             QString::number(total));
}

void ResultsSidePanel::showCandidates(const std::vector<CandidateTable::Candidate>& ranked)
{
    candidatesList->setCandidates(ranked);
    const QMargins margins = sidePanel->layout()->contentsMargins();
    sidePanel->setFixedWidth(
        std::max(narrowestPanel, candidatesList->fullWidth() + margins.left() + margins.right()));
}

void ResultsSidePanel::selectRow(int i)
{
    // An index the table does not have keeps the current row.
    candidatesList->selectCandidate(i);
}

void ResultsSidePanel::selectNext()
{
    candidatesList->selectNext();
}

void ResultsSidePanel::selectPrevious()
{
    candidatesList->selectPrevious();
}

void ResultsSidePanel::showCurrentScore()
{
    if (candidatesList->currentItem())
        scoreLabel->setText(candidatesList->currentScore());
}

void ResultsSidePanel::restoreMatchButton()
{
    matchButton->setStyleSheet(matchStyle);
    matchButton->setEnabled(true);
}

void ResultsSidePanel::greyOutMatchButton()
{
    matchButton->setStyleSheet(noMatchStyle);
    matchButton->setEnabled(false);
}

void ResultsSidePanel::finishComparison(QWidget* dialogParent)
{
    newButton->setEnabled(false);
    matchButton->setEnabled(false);
    nextButton->setEnabled(false);
    previousButton->setEnabled(false);
    QMessageBox::information(dialogParent, tr("Comparison Finished"),
                             tr("You have finished the comparison"), QMessageBox::Ok);
}

bool ResultsSidePanel::confirmDiscard(QWidget* dialogParent) const
{
    QMessageBox box(QMessageBox::Question, tr("Discard Sample"),
                    tr("Discard the capture %1?").arg(captureName),
                    QMessageBox::Yes | QMessageBox::No, dialogParent);
    box.setInformativeText(tr("Its photograph, sample and results are deleted from the captures "
                              "folder, and the project keeps no other copy of them."));
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool ResultsSidePanel::askNewIndividual(QWidget* parent, const std::string& defaultName,
                                        std::string& name)
{
    bool ok = false;
    const QString text = QInputDialog::getText(
        parent, tr("New Individual"),
        tr("You are going to insert a new individual in the repository. \n Name:"),
        QLineEdit::Normal, viewertext::fromBytes(defaultName), &ok);
    if (!ok || text.isEmpty())
        return false;
    name = viewertext::toBytes(text);
    return true;
}

void ResultsSidePanel::resolveConflict(QWidget* parent, const std::string& error, bool renameActive,
                                       const std::function<void()>& replace,
                                       const std::function<void(const std::string&)>& rename,
                                       const std::function<void()>& cancelled,
                                       const QString& capture, const QString& other)
{
    std::string name;
    switch (askReplaceOrRename(error, renameActive, capture, other)) {
    case Conflict::Replace:
        replace();
        break;
    case Conflict::Rename:
        if (askNewName(parent, name))
            rename(name);
        break;
    case Conflict::Cancel:
        if (cancelled)
            cancelled();
        break;
    case Conflict::Closed:
        break;
    }
}
