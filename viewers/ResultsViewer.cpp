#include "viewers/ResultsViewer.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QMessageBox>
#include <QRectF>
#include <QTreeWidget>

#include "common/Diagnostics.h"
#include "spot/FingerPrint.h"
#include "viewers/CandidateTable.h"
#include "viewers/ContainerRow.h"
#include "viewers/LinkedViews.h"
#include "viewers/ResultsSidePanel.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/ViewerText.h"

namespace {

// The references and spots of fp, with room for their circles and labels; none when fp has no
// point set, a rectangle without extent when all its points coincide.
std::optional<QRectF> annotatedPart(const FingerPrint& fp)
{
    std::vector<Point2D> points;
    for (const Point2D& reference : {fp.ref1, fp.ref2, fp.ref3})
        if (!reference.isUnset())
            points.push_back(reference);
    for (int i = 0; i < fp.npoints; ++i)
        points.push_back(fp.getFpp(i));
    if (points.empty())
        return std::nullopt;
    double left = points.front().x, right = left, top = points.front().y, bottom = top;
    for (const Point2D& p : points) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    QRectF part(QPointF(left, top), QPointF(right, bottom));
    if (part.width() <= 0 && part.height() <= 0)
        return part;
    // A tenth of the pattern around it, and the reference labels that stand above and to the
    // right of their circles.
    const double margin = 0.1 * std::max(part.width(), part.height());
    return part.adjusted(-margin - 6, -margin - 20, margin + 70, margin + 6);
}

} // namespace

ResultsViewer::ResultsViewer(QWidget* containerWidget, int total)
    : QObject(nullptr), comparisonTotal(total), container(containerWidget),
      row(std::make_unique<ContainerRow>(containerWidget))
{
    // The two views share the width the side panel leaves; the panel is as wide as the names of
    // the candidates need.
    actualView = new SubQGraphicsView;
    actualView->setObjectName(QStringLiteral("capture"));
    row->add(actualView);
    candidateView = new SubQGraphicsView;
    candidateView->setObjectName(QStringLiteral("candidate"));
    row->add(candidateView);

    panel = std::make_unique<ResultsSidePanel>(
        containerWidget, comparisonTotal, ResultsSidePanel::Layout::Stacked,
        tr("Lower scores are better (distance between patterns)"));
    row->add(panel->sidePanel);
    // The bridge fills a panel the main window has only just built: shown at once, its views
    // are laid out at their real size before they frame anything.
    if (container->isVisible())
        for (QWidget* widget : {static_cast<QWidget*>(actualView),
                                static_cast<QWidget*>(candidateView), panel->sidePanel})
            widget->show();

    link = new LinkedViews(actualView, candidateView, this);
    connect(link, &LinkedViews::zoomed, this, [this](SubQGraphicsView* view) {
        if (view == actualView)
            emit scaleFactorChanged(view->getFactor());
    });

    panel->connectTo(this);
}

ResultsViewer::~ResultsViewer() = default;

bool ResultsViewer::viewsLinked() const
{
    return link->isLinked();
}

QList<QStringList> ResultsViewer::candidateRows() const
{
    return panel->candidatesList->rows();
}

ReviewSample ResultsViewer::sampleAt(const std::string& path) const
{
    if (readSample)
        return readSample(path);
    ReviewSample unread;
    unread.image = path;
    return unread;
}

void ResultsViewer::getFPResultsActual(std::string* path)
{
    if (path && !path->empty())
        showCapture(sampleAt(*path));
    else
        // The previous capture may have had no candidate to match.
        panel->restoreMatchButton();
}

void ResultsViewer::showCapture(const ReviewSample& capture)
{
    if (!capture.image.empty()) {
        link->forget(actualView);
        if (!panel->showCapture(actualView, SubQGraphicsView::FingerPrintOverlay, capture))
            return;
        panel->showCounter(++comparisonCounter, comparisonTotal);
    }
    // The previous capture may have had no candidate to match.
    panel->restoreMatchButton();
}

void ResultsViewer::getFPResultsCandidate(std::string* path, int i)
{
    if (path && !path->empty())
        showCandidate(sampleAt(*path), i);
}

void ResultsViewer::showCandidate(const ReviewSample& candidate, int i)
{
    if (candidate.image.empty())
        return;
    link->forget(candidateView);
    panel->showCandidate(candidateView, SubQGraphicsView::FingerPrintOverlay, candidate, i);
    prefetchAround(i);
}

void ResultsViewer::prefetchAround(int i)
{
    // The next and the previous candidates, which the user steps to from here.
    std::vector<std::string> photographs;
    for (int j : {i + 1, i - 1}) {
        if (j < 0 || j >= static_cast<int>(candidatePaths.size()) || !readSample)
            continue;
        const ReviewSample neighbour = readSample(candidatePaths[static_cast<std::size_t>(j)]);
        if (!neighbour.image.empty())
            photographs.push_back(neighbour.image);
    }
    if (candidateView && !photographs.empty())
        candidateView->prefetch(std::move(photographs));
}

void ResultsViewer::updateRightInfo(FingerPrint* fp, StringList sList, int max)
{
    std::vector<CandidateTable::Candidate> ranked;
    candidatePaths.clear();
    for (int i = 0; fp && i < max; ++i) {
        ranked.push_back({fp[i].getScore(), sList.getNode(i)});
        candidatePaths.push_back(sList.getNode(i));
    }
    panel->showCandidates(ranked);
    if (max <= 0) {
        // Nothing to match: straight to naming a new individual.
        slotNew();
        return;
    }
    panel->selectRow(0);
}

void ResultsViewer::slotResizeActual(FingerPrint* fp)
{
    if (fp)
        frameCapture(*fp);
}

void ResultsViewer::slotResizeCandidate(FingerPrint* fp)
{
    if (fp)
        frameCandidate(*fp);
}

void ResultsViewer::frameCapture(const FingerPrint& fp)
{
    frameFingerPrint(actualView, actualFactor, fp);
}

void ResultsViewer::frameCandidate(const FingerPrint& fp)
{
    frameFingerPrint(candidateView, candidateFactor, fp);
}

void ResultsViewer::frameFingerPrint(SubQGraphicsView* view, float& fitFactor,
                                     const FingerPrint& fp)
{
    if (!view)
        return;
    view->setFpPoints(&fp);
    // Nothing annotated: the photograph stays as loaded.
    if (const std::optional<QRectF> part = annotatedPart(fp))
        link->frame(view, *part);
    else
        return;
    fitFactor = view->getFactor();
}

void ResultsViewer::zoomIn()
{
    link->zoomIn();
}

void ResultsViewer::zoomOut()
{
    link->zoomOut();
}

void ResultsViewer::fitToWindow()
{
    link->fitToWindow();
}

void ResultsViewer::setScaleFactor(int percent)
{
    link->zoomFirstTo(percent / 100.0);
}

void ResultsViewer::setViewsLinked(bool linked)
{
    link->setLinked(linked);
    panel->linkViewsBox->setChecked(linked);
}

void ResultsViewer::slotNew()
{
    emit getdefaultName();
    std::string name;
    const bool accepted = ResultsSidePanel::askNewIndividual(container, defaultName, name);
    Diagnostics::out() << "Ya ha hecho el QInputDialog" << std::endl;
    if (accepted) {
        Diagnostics::out() << "Va a emitir: clickedNew(" << name << ")" << std::endl;
        emit clickedNew(name);
    }
    Diagnostics::out() << "ACABA slotNew()" << std::endl;
}

void ResultsViewer::slotMatch()
{
    emit clickedMatch();
}

void ResultsViewer::slotDiscard()
{
    if (panel->confirmDiscard(container))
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

void ResultsViewer::itemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    if (const std::optional<int> index = CandidateTable::candidateIndexOf(current))
        emit listClickedAt(*index);
}

void ResultsViewer::slotGetDefaultName(std::string defName)
{
    defaultName = defName;
}

void ResultsViewer::slotReplaceOrRenameDDBB(std::string error, bool renameActive)
{
    const auto [capture, other] = namesakeOf ? namesakeOf() : std::pair<std::string, std::string>();
    ResultsSidePanel::resolveConflict(
        container, error, renameActive, [this] { emit replaceDDBB(); },
        [this](const std::string& name) { emit renameDDBB(name); },
        [] { Diagnostics::out() << "Ha pulsado Cancel" << std::endl; },
        viewertext::fromBytes(capture), viewertext::fromBytes(other));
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
