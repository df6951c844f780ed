#include "viewers/ResultsViewer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "spot/FingerPrint.h"
#include "viewers/ResultsSidePanel.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/ViewerText.h"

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

bool decodable(const std::string& path)
{
    QImageReader reader(viewertext::fromBytes(path));
    return !reader.read().isNull();
}

} // namespace

ResultsViewer::ResultsViewer(QWidget* containerWidget, int total)
    : QObject(nullptr), comparisonTotal(total), container(containerWidget)
{
    mainLayout = new QHBoxLayout(containerWidget);
    mainLayout->setObjectName(QStringLiteral("horizontalLayout"));
    mainLayout->setContentsMargins(0, 0, 0, 0);

    const int viewWidth = halfScreenWidth();
    actualView = new SubQGraphicsView;
    actualView->setFixedWidth(viewWidth);
    mainLayout->addWidget(actualView);
    candidateView = new SubQGraphicsView;
    candidateView->setFixedWidth(viewWidth);
    mainLayout->addWidget(candidateView);

    panel = std::make_unique<ResultsSidePanel>(containerWidget, comparisonTotal,
                                               ResultsSidePanel::Layout::Stacked);
    sidePanel = panel->sidePanel;
    mainLayout->addWidget(panel->sidePanel);

    connect(panel->newButton, &QPushButton::clicked, this, &ResultsViewer::slotNew,
            Qt::UniqueConnection);
    connect(panel->matchButton, &QPushButton::clicked, this, &ResultsViewer::slotMatch,
            Qt::UniqueConnection);
    connect(panel->nextButton, &QPushButton::clicked, this, &ResultsViewer::slotNext,
            Qt::UniqueConnection);
    connect(panel->previousButton, &QPushButton::clicked, this, &ResultsViewer::slotPrevious,
            Qt::UniqueConnection);
    connect(panel->discardButton, &QPushButton::clicked, this, &ResultsViewer::slotDiscard,
            Qt::UniqueConnection);
    connect(panel->candidatesList, &QListWidget::currentItemChanged, this,
            &ResultsViewer::itemChanged, Qt::UniqueConnection);
}

ResultsViewer::~ResultsViewer()
{
    delete sidePanel;
    delete actualView;
    delete candidateView;
    // Frees the container for the next window's layout.
    delete mainLayout;
}

void ResultsViewer::getFPResultsActual(std::string* path)
{
    if (path && !path->empty()) {
        if (!decodable(*path)) {
            std::cout << "ERROR al abrir el fichero" << std::endl;
            return;
        }
        QFile file(viewertext::fromBytes(*path));
        actualView->loadImage(&file, SubQGraphicsView::FingerPrintOverlay);
        panel->sampleLabel->setText(tr("Sample: ") +
                                    viewertext::fromBytes(viewertext::fileNameOf(*path)));
        ++comparisonCounter;
        panel->showCounter(comparisonCounter, comparisonTotal);
    }
    // The previous capture may have had no candidate to match.
    panel->restoreMatchButton();
}

void ResultsViewer::getFPResultsCandidate(std::string* path, int i)
{
    if (!path || path->empty())
        return;
    QFile file(viewertext::fromBytes(*path));
    candidateView->loadImage(&file, SubQGraphicsView::FingerPrintOverlay);
    panel->selectRow(i);
    panel->showCurrentScore();
}

void ResultsViewer::updateRightInfo(FingerPrint* fp, StringList sList, int max)
{
    panel->candidatesList->clear();
    for (int i = 0; fp && i < max; ++i)
        panel->candidatesList->insertItem(
            i, viewertext::candidateLine(i + 1, fp[i].getScore(),
                                         viewertext::folderNameOf(sList.getNode(i))));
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
    int rank = 0;
    if (current && viewertext::rankOfLine(current->text(), rank))
        emit listClickedAt(rank - 1);
}

void ResultsViewer::slotGetDefaultName(std::string defName)
{
    defaultName = defName;
}

void ResultsViewer::slotReplaceOrRenameDDBB(std::string error, bool renameActive)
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
        std::cout << "Ha pulsado Cancel" << std::endl;
        break;
    case ResultsSidePanel::Conflict::Closed:
        break;
    }
}

void ResultsViewer::slotNoMatch()
{
    QMessageBox::information(container, tr("No matching"),
                             tr("There are no matches for this sample."), QMessageBox::Ok);
    panel->greyOutMatchButton();
}

void ResultsViewer::slotResultsFinished()
{
    panel->newButton->setEnabled(false);
    panel->matchButton->setEnabled(false);
    panel->nextButton->setEnabled(false);
    panel->previousButton->setEnabled(false);
    QMessageBox::information(container, tr("Comparison Finished"),
                             tr("You have finished the comparison"), QMessageBox::Ok);
}
