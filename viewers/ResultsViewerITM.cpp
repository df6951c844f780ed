#include "viewers/ResultsViewerITM.h"

#include <array>
#include <vector>

#include <QFile>
#include <QPolygonF>
#include <QSplitter>
#include <QTreeWidget>

#include "common/ByteString.h"
#include "template/ITM.h"
#include "template/Lista.h"
#include "viewers/CandidateTable.h"
#include "viewers/ContainerRow.h"
#include "viewers/LinkedViews.h"
#include "viewers/ResultsSidePanel.h"
#include "viewers/SubQGraphicsView.h"

ResultsViewerITM::ResultsViewerITM(QWidget* containerWidget, int total)
    : QObject(nullptr), comparisonTotal(total), container(containerWidget),
      row(std::make_unique<ContainerRow>(containerWidget))
{
    // The two columns share the width the side panel leaves: each region over its photograph.
    const auto column = [this](QPointer<SubQGraphicsView>& region,
                               QPointer<SubQGraphicsView>& photo, const QString& name) {
        auto* splitter = new QSplitter(Qt::Vertical);
        splitter->setObjectName(name);
        region = new SubQGraphicsView;
        region->setObjectName(name + QStringLiteral("Region"));
        photo = new SubQGraphicsView;
        photo->setObjectName(name + QStringLiteral("Photograph"));
        splitter->addWidget(region);
        splitter->addWidget(photo);
        splitter->setStretchFactor(0, 3);
        splitter->setStretchFactor(1, 2);
        row->add(splitter);
        return splitter;
    };
    QSplitter* actualColumn = column(actualView, actualPhotoView, QStringLiteral("capture"));
    QSplitter* candidateColumn =
        column(candidateView, candidatePhotoView, QStringLiteral("candidate"));

    panel = std::make_unique<ResultsSidePanel>(containerWidget, comparisonTotal,
                                               ResultsSidePanel::Layout::MatchNewInRow,
                                               tr("Higher scores are better (correlation)"));
    row->add(panel->sidePanel);
    // The bridge fills a panel the main window has only just built: shown at once, its views
    // are laid out at their real size before they frame anything.
    if (container->isVisible())
        for (QWidget* widget : {static_cast<QWidget*>(actualColumn),
                                static_cast<QWidget*>(candidateColumn), panel->sidePanel})
            widget->show();

    link = new LinkedViews(actualView, candidateView, this);
    connect(link, &LinkedViews::zoomed, this, [this](SubQGraphicsView* view) {
        if (view == actualView)
            emit scaleFactorChanged(view->getFactor());
    });

    panel->connectTo(this);
}

ResultsViewerITM::~ResultsViewerITM() = default;

bool ResultsViewerITM::viewsLinked() const
{
    return link->isLinked();
}

QList<QStringList> ResultsViewerITM::candidateRows() const
{
    return panel->candidatesList->rows();
}

ReviewSample ResultsViewerITM::sampleAt(const std::string& path) const
{
    if (readSample)
        return readSample(path);
    ReviewSample unread;
    unread.image = path;
    return unread;
}

void ResultsViewerITM::getFPResultsActual(std::string* path)
{
    if (path && !path->empty())
        showCapture(sampleAt(*path));
}

// A region image is the annotated part itself: its frame is the whole image.
void ResultsViewerITM::showCapture(const ReviewSample& capture)
{
    if (capture.image.empty())
        return;
    link->forget(actualView);
    if (panel->showCapture(actualView, SubQGraphicsView::PointsOverlay, capture)) {
        // The region image carries the sample's name with a suffix.
        if (!capture.name.empty())
            panel->captureName = bytestring::fromBytes(capture.name);
        panel->showCounter(++comparisonCounter, comparisonTotal);
        link->frame(actualView, actualView->sceneRect());
        showPhotograph(actualPhotoView, capture);
    }
}

void ResultsViewerITM::getFPResultsCandidate(std::string* path, int i)
{
    if (path && !path->empty())
        showCandidate(sampleAt(*path), i);
}

void ResultsViewerITM::showCandidate(const ReviewSample& candidate, int i)
{
    if (candidate.image.empty())
        return;
    link->forget(candidateView);
    panel->showCandidate(candidateView, SubQGraphicsView::PointsOverlay, candidate, i);
    link->frame(candidateView, candidateView->sceneRect());
    showPhotograph(candidatePhotoView, candidate);
    prefetchAround(i);
}

void ResultsViewerITM::prefetchAround(int i)
{
    // The next and the previous candidates, which the user steps to from here.
    std::vector<std::string> photographs;
    for (int j : {i + 1, i - 1}) {
        if (j < 0 || j >= static_cast<int>(candidatePaths.size()) || !readSample)
            continue;
        const ReviewSample neighbour = readSample(candidatePaths[static_cast<std::size_t>(j)]);
        if (!neighbour.photograph.empty())
            photographs.push_back(neighbour.photograph);
    }
    if (candidatePhotoView && !photographs.empty())
        candidatePhotoView->prefetch(std::move(photographs));
}

void ResultsViewerITM::showPhotograph(SubQGraphicsView* view, const ReviewSample& sample)
{
    if (!view)
        return;
    if (sample.photograph.empty()) {
        view->clearImage();
        return;
    }
    QFile file(bytestring::fromBytes(sample.photograph));
    view->loadImage(&file, SubQGraphicsView::PointsOverlay);
    std::array<cv::Point2f, 4> corners;
    if (sample.references &&
        ITM::RegionCorners(sample.references->first, sample.references->second, corners)) {
        QPolygonF outline;
        for (const cv::Point2f& corner : corners)
            outline << QPointF(corner.x, corner.y);
        view->setRegionOutline(outline);
        view->setPoints(sample.references->first, sample.references->second);
    }
    view->fitToWindow();
}

void ResultsViewerITM::updateRightInfo(Lista* ls, int max)
{
    std::vector<CandidateTable::Candidate> ranked;
    candidatePaths.clear();
    for (int i = 0; ls && i < max; ++i) {
        ranked.push_back({ls->GetProbNodo(i), ls->GetNameNodo(i),
                          sampleNameOf ? sampleNameOf(ls->GetNameNodo(i)) : std::string()});
        candidatePaths.push_back(ls->GetNameNodo(i));
    }
    panel->showCandidates(ranked);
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
    if (panel->confirmDiscard(container))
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

void ResultsViewerITM::itemChanged(QTreeWidgetItem* current, QTreeWidgetItem*)
{
    if (const std::optional<int> index = CandidateTable::candidateIndexOf(current))
        emit listClickedAt(*index);
}

void ResultsViewerITM::zoomIn()
{
    link->zoomIn();
}

void ResultsViewerITM::zoomOut()
{
    link->zoomOut();
}

void ResultsViewerITM::fitToWindow()
{
    link->fitToWindow();
}

void ResultsViewerITM::setScaleFactor(int percent)
{
    link->zoomFirstTo(percent / 100.0);
}

void ResultsViewerITM::setViewsLinked(bool linked)
{
    link->setLinked(linked);
    panel->linkViewsBox->setChecked(linked);
}

void ResultsViewerITM::slotGetDefaultName(std::string defName)
{
    defaultName = defName;
}

void ResultsViewerITM::slotReplaceOrRenameDDBB(std::string error, bool renameActive)
{
    const auto [capture, other] = namesakeOf ? namesakeOf() : std::pair<std::string, std::string>();
    ResultsSidePanel::resolveConflict(
        container, error, renameActive, [this] { emit replaceDDBB(); },
        [this](const std::string& name) { emit renameDDBB(name); }, {},
        bytestring::fromBytes(capture), bytestring::fromBytes(other));
}

void ResultsViewerITM::slotResultsFinished()
{
    panel->finishComparison(container);
}
