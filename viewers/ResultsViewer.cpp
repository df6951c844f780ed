#include "viewers/ResultsViewer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include <QGuiApplication>
#include <QLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>

#include "spot/FingerPrint.h"
#include "viewers/ContainerRow.h"
#include "viewers/ResultsSidePanel.h"
#include "viewers/SubQGraphicsView.h"

namespace {

// Each of the two views gets half of the screen width left by the side panel.
int halfScreenWidth()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    const QRect geometry = screen->geometry();
    return (geometry.right() - geometry.left() - 211) / 2;
}

} // namespace

ResultsViewer::ResultsViewer(QWidget* containerWidget, int total)
    : QObject(nullptr), comparisonTotal(total), container(containerWidget),
      row(std::make_unique<ContainerRow>(containerWidget))
{
    const int viewWidth = halfScreenWidth();
    actualView = new SubQGraphicsView;
    actualView->setFixedWidth(viewWidth);
    row->add(actualView);
    candidateView = new SubQGraphicsView;
    candidateView->setFixedWidth(viewWidth);
    row->add(candidateView);

    panel = std::make_unique<ResultsSidePanel>(containerWidget, comparisonTotal,
                                               ResultsSidePanel::Layout::Stacked);
    row->add(panel->sidePanel);

    panel->connectTo(this);
}

ResultsViewer::~ResultsViewer() = default;

void ResultsViewer::getFPResultsActual(std::string* path)
{
    if (path && !path->empty()) {
        if (!panel->showCapture(actualView, SubQGraphicsView::FingerPrintOverlay, *path))
            return;
        panel->showCounter(++comparisonCounter, comparisonTotal);
    }
    // The previous capture may have had no candidate to match.
    panel->restoreMatchButton();
}

void ResultsViewer::getFPResultsCandidate(std::string* path, int i)
{
    if (path && !path->empty())
        panel->showCandidate(candidateView, SubQGraphicsView::FingerPrintOverlay, *path, i);
}

void ResultsViewer::updateRightInfo(FingerPrint* fp, StringList sList, int max)
{
    panel->candidatesList->clear();
    for (int i = 0; fp && i < max; ++i)
        panel->addCandidate(fp[i].getScore(), sList.getNode(i));
    if (max <= 0) {
        // Nothing to match: straight to naming a new individual.
        slotNew();
        return;
    }
    panel->selectRow(0);
}

void ResultsViewer::slotResizeActual(FingerPrint* fp)
{
    fitToReferences(actualView, actualFactor, fp);
}

void ResultsViewer::slotResizeCandidate(FingerPrint* fp)
{
    fitToReferences(candidateView, candidateFactor, fp);
}

void ResultsViewer::fitToReferences(SubQGraphicsView* view, float& fitFactor, FingerPrint* fp)
{
    if (!view || !fp)
        return;
    // The bridge fills a panel the main window has only just built. Laid out and shown first,
    // the view has its real scroll ranges, and its first show does not re-centre it afterwards.
    if (container && container->isVisible()) {
        if (QLayout* layout = container->layout())
            layout->activate();
        view->show();
    }
    // Unset references hold -1e9; 64 bits keep the spans between them exact.
    const std::int64_t lx = static_cast<int>(fp->ref1.x);
    const std::int64_t ly = static_cast<int>(fp->ref1.y);
    const std::int64_t rx = static_cast<int>(fp->ref2.x);
    const std::int64_t ry = static_cast<int>(fp->ref2.y);
    const std::int64_t bx = static_cast<int>(fp->ref3.x);
    const std::int64_t by = static_cast<int>(fp->ref3.y);
    const std::int64_t span =
        std::max({std::abs(rx - lx), std::abs(bx - lx), std::abs(ry - ly), std::abs(by - ly)});

    // Coincident or missing references give no usable factor: the zoom stays as it is.
    if (span > 0) {
        const float f = static_cast<float>(view->width() - 90) / static_cast<float>(span);
        if (f > 0.0f) {
            fitFactor = f;
            view->setFactor(fitFactor);
        }
    }
    view->setFpPoints(fp);

    const float factor = view->getFactor();
    std::int64_t mx = std::min({lx, rx, bx});
    if (mx > 40)
        mx -= 40;
    std::int64_t my = std::min({ly, ry, by});
    if (my > 200)
        my -= 200;
    view->horizontalScrollBar()->setValue(static_cast<int>(factor * static_cast<float>(mx)));
    view->verticalScrollBar()->setValue(static_cast<int>(factor * static_cast<float>(my)));
}

void ResultsViewer::slotNew()
{
    emit getdefaultName();
    std::string name;
    const bool accepted = ResultsSidePanel::askNewIndividual(container, defaultName, name);
    std::cout << "Ya ha hecho el QInputDialog" << std::endl;
    if (accepted) {
        std::cout << "Va a emitir: clickedNew(" << name << ")" << std::endl;
        emit clickedNew(name);
    }
    std::cout << "ACABA slotNew()" << std::endl;
}

void ResultsViewer::slotMatch()
{
    emit clickedMatch();
}

void ResultsViewer::slotDiscard()
{
    emit clickedDiscard();
}

void ResultsViewer::slotNext()
{
    panel->selectNext();
}

void ResultsViewer::slotPrevious()
{
    panel->selectPrevious();
}

void ResultsViewer::itemChanged(QListWidgetItem* current, QListWidgetItem*)
{
    if (const std::optional<int> index = ResultsSidePanel::candidateIndexOf(current))
        emit listClickedAt(*index);
}

void ResultsViewer::slotGetDefaultName(std::string defName)
{
    defaultName = defName;
}

void ResultsViewer::slotReplaceOrRenameDDBB(std::string error, bool renameActive)
{
    ResultsSidePanel::resolveConflict(
        container, error, renameActive, [this] { emit replaceDDBB(); },
        [this](const std::string& name) { emit renameDDBB(name); },
        [] { std::cout << "Ha pulsado Cancel" << std::endl; });
}

void ResultsViewer::slotNoMatch()
{
    QMessageBox::information(container, tr("No matching"),
                             tr("There are no matches for this sample."), QMessageBox::Ok);
    panel->greyOutMatchButton();
}

void ResultsViewer::slotResultsFinished()
{
    panel->finishComparison(container);
}
