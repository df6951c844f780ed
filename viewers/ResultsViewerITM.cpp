#include "viewers/ResultsViewerITM.h"

#include <iostream>

#include <QFile>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include "template/Lista.h"
#include "viewers/ResultsSidePanel.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/ViewerText.h"

ResultsViewerITM::ResultsViewerITM(QWidget* containerWidget, int total)
    : QObject(nullptr), comparisonTotal(total), container(containerWidget)
{
    mainLayout = new QHBoxLayout(containerWidget);
    mainLayout->setObjectName(QStringLiteral("horizontalLayout"));
    mainLayout->setContentsMargins(0, 0, 0, 0);

    // The two views share the width the side panel leaves.
    actualView = new SubQGraphicsView;
    mainLayout->addWidget(actualView);
    candidateView = new SubQGraphicsView;
    mainLayout->addWidget(candidateView);

    panel = std::make_unique<ResultsSidePanel>(containerWidget, comparisonTotal,
                                               ResultsSidePanel::Layout::MatchNewInRow);
    sidePanel = panel->sidePanel;
    mainLayout->addWidget(panel->sidePanel);

    connect(panel->newButton, &QPushButton::clicked, this, &ResultsViewerITM::slotNew);
    connect(panel->matchButton, &QPushButton::clicked, this, &ResultsViewerITM::slotMatch);
    connect(panel->nextButton, &QPushButton::clicked, this, &ResultsViewerITM::slotNext);
    connect(panel->previousButton, &QPushButton::clicked, this, &ResultsViewerITM::slotPrevious);
    connect(panel->discardButton, &QPushButton::clicked, this, &ResultsViewerITM::slotDiscard,
            Qt::UniqueConnection);
    connect(panel->candidatesList, &QListWidget::currentItemChanged, this,
            &ResultsViewerITM::itemChanged, Qt::UniqueConnection);
}

ResultsViewerITM::~ResultsViewerITM()
{
    delete sidePanel;
    delete actualView;
    delete candidateView;
    // Frees the container for the next window's layout.
    delete mainLayout;
}

void ResultsViewerITM::getFPResultsActual(std::string* path)
{
    if (!path || path->empty())
        return;
    const QString fileName = viewertext::fromBytes(*path);
    if (QImageReader(fileName).read().isNull()) {
        std::cout << "ERROR al abrir el fichero" << std::endl;
        return;
    }
    QFile file(fileName);
    actualView->loadImage(&file, SubQGraphicsView::PointsOverlay);
    panel->sampleLabel->setText(tr("Sample: ") +
                                viewertext::fromBytes(viewertext::fileNameOf(*path)));
    ++comparisonCounter;
    panel->showCounter(comparisonCounter, comparisonTotal);
}

void ResultsViewerITM::getFPResultsCandidate(std::string* path, int i)
{
    if (!path || path->empty())
        return;
    QFile file(viewertext::fromBytes(*path));
    candidateView->loadImage(&file, SubQGraphicsView::PointsOverlay);
    panel->selectRow(i);
    panel->showCurrentScore();
}

void ResultsViewerITM::updateRightInfo(Lista* ls, int max)
{
    panel->candidatesList->clear();
    for (int i = 0; ls && i < max; ++i)
        panel->candidatesList->insertItem(
            i, viewertext::candidateLine(i + 1, ls->GetProbNodo(i),
                                         viewertext::folderNameOf(ls->GetNameNodo(i))));
    // With no candidate the list stays empty; the user can still choose New or discard.
    if (max > 0)
        panel->selectRow(0);
}

void ResultsViewerITM::slotNew()
{
    emit getdefaultName();
    std::string name;
    if (ResultsSidePanel::askNewIndividual(container, defaultName, name))
        emit clickedNew(name);
}

void ResultsViewerITM::slotMatch()
{
    emit clickedMatch();
}

void ResultsViewerITM::slotDiscard()
{
    emit clickedDiscard();
}

void ResultsViewerITM::slotNext()
{
    panel->selectNext();
}

void ResultsViewerITM::slotPrevious()
{
    panel->selectPrevious();
}

void ResultsViewerITM::itemChanged(QListWidgetItem* current, QListWidgetItem*)
{
    int rank = 0;
    if (current && viewertext::rankOfLine(current->text(), rank))
        emit listClickedAt(rank - 1);
}

void ResultsViewerITM::slotGetDefaultName(std::string defName)
{
    defaultName = defName;
}

void ResultsViewerITM::slotReplaceOrRenameDDBB(std::string error, bool renameActive)
{
    std::string name;
    switch (ResultsSidePanel::askReplaceOrRename(error, renameActive)) {
    case ResultsSidePanel::Conflict::Replace:
        emit replaceDDBB();
        break;
    case ResultsSidePanel::Conflict::Rename:
        if (ResultsSidePanel::askNewName(container, name))
            emit renameDDBB(name);
        break;
    case ResultsSidePanel::Conflict::Cancel:
    case ResultsSidePanel::Conflict::Closed:
        break;
    }
}

void ResultsViewerITM::slotResultsFinished()
{
    panel->newButton->setEnabled(false);
    panel->matchButton->setEnabled(false);
    panel->nextButton->setEnabled(false);
    panel->previousButton->setEnabled(false);
    QMessageBox::information(container, tr("Comparison Finished"),
                             tr("You have finished the comparison"), QMessageBox::Ok);
}
