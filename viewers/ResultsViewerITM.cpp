#include "viewers/ResultsViewerITM.h"

#include <QListWidget>

#include "template/Lista.h"
#include "viewers/ContainerRow.h"
#include "viewers/ResultsSidePanel.h"
#include "viewers/SubQGraphicsView.h"

ResultsViewerITM::ResultsViewerITM(QWidget* containerWidget, int total)
    : QObject(nullptr), comparisonTotal(total), container(containerWidget),
      row(std::make_unique<ContainerRow>(containerWidget))
{
    // The two views share the width the side panel leaves.
    actualView = new SubQGraphicsView;
    row->add(actualView);
    candidateView = new SubQGraphicsView;
    row->add(candidateView);

    panel = std::make_unique<ResultsSidePanel>(containerWidget, comparisonTotal,
                                               ResultsSidePanel::Layout::MatchNewInRow);
    row->add(panel->sidePanel);

    panel->connectTo(this);
}

ResultsViewerITM::~ResultsViewerITM() = default;

void ResultsViewerITM::getFPResultsActual(std::string* path)
{
    if (path && !path->empty() &&
        panel->showCapture(actualView, SubQGraphicsView::PointsOverlay, *path))
        panel->showCounter(++comparisonCounter, comparisonTotal);
}

void ResultsViewerITM::getFPResultsCandidate(std::string* path, int i)
{
    if (path && !path->empty())
        panel->showCandidate(candidateView, SubQGraphicsView::PointsOverlay, *path, i);
}

void ResultsViewerITM::updateRightInfo(Lista* ls, int max)
{
    panel->candidatesList->clear();
    for (int i = 0; ls && i < max; ++i)
        panel->addCandidate(ls->GetProbNodo(i), ls->GetNameNodo(i));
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
    if (const std::optional<int> index = ResultsSidePanel::candidateIndexOf(current))
        emit listClickedAt(*index);
}

void ResultsViewerITM::slotGetDefaultName(std::string defName)
{
    defaultName = defName;
}

void ResultsViewerITM::slotReplaceOrRenameDDBB(std::string error, bool renameActive)
{
    ResultsSidePanel::resolveConflict(
        container, error, renameActive, [this] { emit replaceDDBB(); },
        [this](const std::string& name) { emit renameDDBB(name); });
}

void ResultsViewerITM::slotResultsFinished()
{
    panel->finishComparison(container);
}
