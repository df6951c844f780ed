#include "viewers/ImageViewer.h"

#include <algorithm>
#include <cmath>

#include <QFile>
#include <QLocale>
#include <QGuiApplication>
#include <QGroupBox>
#include <QScopedValueRollback>
#include <QPolygonF>
#include <QPushButton>
#include <QShortcut>
#include <QTabWidget>

#include "project/CaptureDocument.h"
#include "storage/FeatureSchema.h"
#include "storage/FeaturesFile.h"
#include "spot/FingerPrint.h"
#include "spot/SpotDetector.h"
#include "viewers/CaptureInfoPanel.h"
#include "viewers/SightingForm.h"
#include "viewers/ContainerRow.h"
#include "viewers/FlankOutlinePainter.h"
#include "viewers/FingerPrintPainter.h"
#include "viewers/MarkerDrawing.h"
#include "viewers/ProposalsPainter.h"
#include "viewers/SubQGraphicsScene.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/TreeViewer.h"
#include "viewers/ViewerText.h"

namespace {

constexpr int spotsToSave = 12;

bool samePoint(const Point2D& a, const Point2D& b)
{
    return a.x == b.x && a.y == b.y;
}

// What the user marks: the references and the spots in their order.
bool samePoints(const FingerPrint& a, const FingerPrint& b)
{
    return samePoint(a.ref1, b.ref1) && samePoint(a.ref2, b.ref2) && samePoint(a.ref3, b.ref3) &&
           a.npoints == b.npoints &&
           std::equal(a.orig.begin(), a.orig.end(), b.orig.begin(), b.orig.end(), samePoint);
}

// The document's points of a sample: every reference keeps its place, placed or not.
ProjectEngine::Annotation pointsOf(const FingerPrint& fp)
{
    ProjectEngine::Annotation points;
    for (const Point2D* reference : {&fp.ref1, &fp.ref2, &fp.ref3})
        points.references.push_back(reference->isUnset()
                                        ? CaptureDocument::unplaced()
                                        : ProjectEngine::Point{reference->x, reference->y});
    for (const Point2D& spot : fp.orig)
        points.spots.push_back({spot.x, spot.y});
    return points;
}

// fp with the document's points instead of its own.
FingerPrint withPoints(FingerPrint fp, const ProjectEngine::Annotation& points)
{
    Point2D* references[] = {&fp.ref1, &fp.ref2, &fp.ref3};
    for (std::size_t k = 0; k < 3; ++k) {
        const bool placed =
            k < points.references.size() && CaptureDocument::isPlaced(points.references[k]);
        *references[k] = placed ? Point2D{points.references[k].x, points.references[k].y}
                                : Point2D();
    }
    fp.orig.clear();
    for (const ProjectEngine::Point& spot : points.spots)
        fp.orig.push_back({spot.x, spot.y});
    fp.fpp = fp.orig;
    fp.npoints = static_cast<int>(fp.orig.size());
    return fp;
}

std::vector<ProjectEngine::Point> documentProposals(const std::vector<QPointF>& shown)
{
    std::vector<ProjectEngine::Point> points;
    for (const QPointF& p : shown)
        points.push_back({p.x(), p.y()});
    return points;
}

std::vector<QPointF> viewProposals(const std::vector<ProjectEngine::Point>& points)
{
    std::vector<QPointF> shown;
    for (const ProjectEngine::Point& p : points)
        shown.emplace_back(p.x, p.y);
    return shown;
}

} // namespace

ImageViewer::ImageViewer(QWidget* containerWidget, const std::string& name)
    : QMainWindow(nullptr), projectName(name),
      metadataFileName(QString::fromLatin1(FeatureSchema::FileName)),
      container(containerWidget), row(std::make_unique<ContainerRow>(containerWidget))
{
    // The view takes whatever width the fixed-width tabs leave.
    view = new SubQGraphicsView(this);
    row->add(view);

    panel = std::make_unique<CaptureInfoPanel>(nullptr, viewertext::fromBytes(projectName),
                                               QStringLiteral("V3A"), true);

    treeViewer = new TreeViewer;
    tabs = new QTabWidget;
    tabs->setFixedWidth(206);
    tabs->addTab(panel->infoPanel, tr("General Info"));
    tabs->addTab(treeViewer, tr("Features"));
    row->add(tabs);

    connect(view, &SubQGraphicsView::scaleFactor, this, &ImageViewer::slotScaleFactorChanged,
            Qt::UniqueConnection);
    connect(view, &SubQGraphicsView::mouseRightClicked, this, &ImageViewer::insertPoints,
            Qt::UniqueConnection);
    connect(view, &SubQGraphicsView::mouseLeftClicked, this, &ImageViewer::deletePoints,
            Qt::UniqueConnection);
    connect(panel->deleteCapturesButton, &QPushButton::clicked, this,
            &ImageViewer::slotClickedDeleteCap, Qt::UniqueConnection);

    ownDocument = std::make_unique<CaptureDocument>(std::string(), 3);
    setDocument(*ownDocument);
    connect(view, &SubQGraphicsView::imageCleared, this, &ImageViewer::forgetSample,
            Qt::UniqueConnection);

    // Esc ends an outline from wherever the focus is in the main window, and does nothing else.
    endOutliningKey = new QShortcut(QKeySequence(Qt::Key_Escape), view);
    endOutliningKey->setEnabled(false);
    connect(endOutliningKey, &QShortcut::activated, this, [this] { setOutliningFlank(false); });
}

ImageViewer::~ImageViewer()
{
    document->setApplier({});
}

void ImageViewer::setDocument(CaptureDocument& shared)
{
    if (document) {
        document->setApplier({});
        disconnect(&document->history(), nullptr, this, nullptr);
    }
    document = &shared;
    document->follow(currentState());
    document->setApplier([this](const CaptureDocument::State& state) { arrive(state); });
    connect(&document->history(), &QUndoStack::indexChanged, this,
            &ImageViewer::undoStateChanged);
    connect(&document->history(), &QUndoStack::cleanChanged, this,
            &ImageViewer::undoStateChanged);
    emit undoStateChanged();
}

CaptureDocument::State ImageViewer::currentState() const
{
    CaptureDocument::State state;
    if (shown)
        state.points = pointsOf(*shown);
    state.proposals = documentProposals(proposed);
    return state;
}

void ImageViewer::arrive(const CaptureDocument::State& state)
{
    if (shown) {
        const FingerPrint target = withPoints(*shown, state.points);
        if (!samePoints(target, *shown))
            restore(target);
    }
    showProposals(viewProposals(state.proposals));
}

QWidget* ImageViewer::dialogParent() const
{
    return container.data();
}

void ImageViewer::open(QString fileName, QString projectPath)
{
    panel->showImage(fileName);
    panel->showNote(QString());
    panel->sightingForm->startPhotograph(fileName);

    // The sample's features file lies beside the photograph under the same base name; a file
    // there of another program (a camera's sidecar) holds none of the sample's features.
    const std::string featuresFile =
        viewertext::withoutExtension(viewertext::toBytes(fileName)) + ".xml";
    treeViewer->openXML(projectPath + metadataFileName);
    if (!QFile::exists(viewertext::fromBytes(featuresFile)) ||
        FeaturesFile::isFeaturesFile(featuresFile))
        treeViewer->readXML(featuresFile);

    QFile file(fileName);
    // A missing file leaves the photograph shown, with its points and history.
    const bool shownAnew = file.exists();
    if (shownAnew) {
        // They go with the scene the load replaces.
        proposalsItem = nullptr;
        flankItem = nullptr;
    }
    view->loadImage(&file, SubQGraphicsView::FingerPrintOverlay);
    if (!shownAnew)
        return;
    forgetSample();
    document->reset(viewertext::toBytes(fileName));
    view->fitToWindow();
}

void ImageViewer::showLoadedAnnotation(QString path, QDateTime saved)
{
    panel->showNote(
        tr("Loaded the annotation saved beside the photograph on %1 (%2)")
            .arg(QLocale(QLocale::English).toString(saved, QStringLiteral("d MMMM yyyy HH:mm")),
                 viewertext::fileNameOf(path)));
}

void ImageViewer::forgetSample()
{
    shown.reset();
    document->reset(std::string());
    if (!view || !view->getScene() || !view->getFingerPrintPainter()) {
        // The scene that held them is gone.
        proposalsItem = nullptr;
        flankItem = nullptr;
    }
    // The outline was this photograph's flank.
    flank.clear();
    showFlank();
    setOutliningFlank(false);
    noneProposed = false;
    showProposals({});
    updateGuidance();
}

void ImageViewer::fitToWindow()
{
    view->fitToWindow();
}

void ImageViewer::updateCapturesFolderInfo(StringList l)
{
    panel->showCaptures(l);
}

void ImageViewer::getFPPoints(FingerPrint* fp)
{
    // fp is the engine's and valid only while this runs: everything after works on the copy.
    view->setFpPoints(fp);
    const bool changed = !fp || !shown || !samePoints(*fp, *shown);
    if (changed)
        noneProposed = false;
    if (fp)
        shown = *fp;
    else
        shown.reset();
    if (!editing && changed)
        document->follow(currentState());
    updateGuidance();
    if (!shown)
        return;
    const int references =
        int(!shown->isRef1Unset()) + int(!shown->isRef2Unset()) + int(!shown->isRef3Unset());
    panel->showReferences(references);
    panel->showPoints(shown->npoints);
}

void ImageViewer::slotScaleFactorChanged(double factor)
{
    const QScopedValueRollback<bool> reporting(reportingFactor, true);
    emit scaleFactorChanged(factor);
}

void ImageViewer::setScaleFactor(int factor)
{
    // The zoom box answers each report of the view with its own value, cut to a whole percentage
    // and to its range: that echo would pull the view off the factor it has just reached.
    if (reportingFactor)
        return;
    view->setFactor(static_cast<float>(factor) / 100.0f);
}

void ImageViewer::insertPoints(int x, int y)
{
    if (outlining) {
        flank.emplace_back(x, y);
        showFlank();
        return;
    }
    // A click on a proposal rejects it; anywhere else it adds a point as always.
    if (const int hit = proposalAt(x, y); hit >= 0) {
        CaptureDocument::State after = document->state();
        after.proposals.erase(after.proposals.begin() + hit);
        document->apply(after, tr("Reject Proposal"));
        return;
    }
    const std::optional<FingerPrint> before = shown;
    {
        const QScopedValueRollback<bool> own(editing, true);
        emit insertPointAt(x, y);
    }
    if (before)
        recordEdit(*before);
}

void ImageViewer::deletePoints(int x, int y)
{
    if (outlining) {
        removeLastCorner();
        return;
    }
    const std::optional<FingerPrint> before = shown;
    {
        const QScopedValueRollback<bool> own(editing, true);
        emit deletePointAt(x, y);
    }
    if (before)
        recordEdit(*before);
}

void ImageViewer::recordEdit(const FingerPrint& before)
{
    if (!shown || samePoints(before, *shown))
        return;
    document->recordDone(currentState(), tr("Edit Points"));
}

void ImageViewer::restore(const FingerPrint& points)
{
    const QScopedValueRollback<bool> own(editing, true);
    emit restorePoints(points);
}

void ImageViewer::undo()
{
    if (editable)
        document->history().undo();
}

void ImageViewer::redo()
{
    if (editable)
        document->history().redo();
}

bool ImageViewer::canUndo() const
{
    return editable && document->history().canUndo();
}

bool ImageViewer::canRedo() const
{
    return editable && document->history().canRedo();
}

void ImageViewer::deleteLastPoint()
{
    // While the flank is outlined the key takes back the corner clicked last, as a right click
    // does, rather than a point the user is not working on.
    if (outlining) {
        removeLastCorner();
        return;
    }
    if (!editable || !shown)
        return;
    FingerPrint after(*shown);
    if (after.npoints > 0) {
        after.orig.pop_back();
        after.npoints = static_cast<int>(after.orig.size());
        after.fpp = after.orig;
    } else if (!after.isRef3Unset()) {
        after.resetRef3();
    } else if (!after.isRef2Unset()) {
        after.resetRef2();
    } else if (!after.isRef1Unset()) {
        after.resetRef1();
    } else {
        return;
    }
    document->apply({pointsOf(after), document->proposals()}, tr("Delete Point"));
}

void ImageViewer::proposeSpots()
{
    if (!editable || !shown || shown->isRef1Unset() || shown->isRef2Unset() ||
        shown->isRef3Unset() || !view || !view->getScene())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    emit spotsWanted(detectorSettings());
    QGuiApplication::restoreOverrideCursor();
}

void ImageViewer::showFoundSpots(std::vector<SpotDetector::Proposal> found)
{
    if (!editable || !shown)
        return;
    // Spots already marked are not proposed again, and no more are proposed than a sample may
    // hold: the strongest come first.
    std::vector<QPointF> after;
    const std::size_t room =
        static_cast<std::size_t>(std::max(FingerPrint::MaxSpots - shown->npoints, 0));
    for (const SpotDetector::Proposal& p : found) {
        if (after.size() >= room)
            break;
        const bool marked =
            std::any_of(shown->orig.begin(), shown->orig.end(), [&](const Point2D& s) {
                return std::hypot(s.x - p.x, s.y - p.y) <= std::max(p.radius, 3.0);
            });
        if (!marked)
            after.emplace_back(std::round(p.x), std::round(p.y));
    }
    noneProposed = after.empty() && shown->npoints < spotsToSave;
    document->apply({document->points(), documentProposals(after)}, tr("Propose Spots"));
}

void ImageViewer::setProposalSettings(bool lightSpots, double margin, double sensitivity)
{
    proposeLightSpots = lightSpots;
    proposalMargin = margin;
    proposalSensitivity = sensitivity;
}

void ImageViewer::setOutliningFlank(bool on)
{
    // Only over a photograph being annotated.
    const bool possible = on && editable && view && view->getFingerPrintPainter();
    const bool changed = possible != outlining;
    outlining = possible;
    endOutliningKey->setEnabled(outlining);
    if (changed)
        updateGuidance();
    // A refusal is reported too, so that the action that asked goes back.
    if (changed || possible != on)
        emit outliningFlankChanged(outlining);
}

void ImageViewer::removeLastCorner()
{
    if (flank.empty())
        return;
    flank.pop_back();
    showFlank();
}

void ImageViewer::showFlank()
{
    if (!flankItem && !flank.empty() && view && view->getScene()) {
        flankItem = new FlankOutlinePainter(view->getScene()->sceneRect());
        view->getScene()->addItem(flankItem);
        FingerPrintPainter* sample = view->getFingerPrintPainter();
        if (sample && sample->zValue() <= flankItem->zValue())
            sample->setZValue(flankItem->zValue() + 1.0);
    }
    if (flankItem)
        flankItem->setCorners(QPolygonF(QList<QPointF>(flank.begin(), flank.end())));
    updateGuidance();
}

SpotDetector::Settings ImageViewer::detectorSettings() const
{
    SpotDetector::Settings settings;
    settings.polarity =
        proposeLightSpots ? SpotDetector::Polarity::Light : SpotDetector::Polarity::Dark;
    settings.margin = proposalMargin;
    settings.sensitivity = proposalSensitivity;
    // Fewer corners outline nothing: the triangle alone is searched.
    if (flank.size() >= 3)
        for (const QPointF& corner : flank)
            settings.outline.push_back({corner.x(), corner.y()});
    return settings;
}

void ImageViewer::acceptProposals()
{
    if (!editable || !shown || proposed.empty())
        return;
    FingerPrint after(*shown);
    for (const QPointF& p : proposed)
        after.orig.push_back({p.x(), p.y()});
    after.fpp = after.orig;
    after.npoints = static_cast<int>(after.orig.size());
    document->apply({pointsOf(after), {}}, tr("Accept Proposals"));
}

void ImageViewer::showProposals(std::vector<QPointF> points)
{
    proposed = std::move(points);
    if (!proposalsItem && !proposed.empty() && view && view->getScene()) {
        proposalsItem = new ProposalsPainter(view->getScene()->sceneRect());
        view->getScene()->addItem(proposalsItem);
        // The references and their labels stay on top of the proposals.
        if (view->getFingerPrintPainter())
            view->getFingerPrintPainter()->setZValue(proposalsItem->zValue() + 1.0);
    }
    if (proposalsItem)
        proposalsItem->setProposals(proposed);
    updateGuidance();
    emit undoStateChanged();
}

int ImageViewer::proposalAt(int x, int y) const
{
    if (proposed.empty() || !view)
        return -1;
    // Within the ring drawn on screen, whatever the zoom.
    const double reach = (markerdrawing::ProposalRadius + 2.0) / std::max(view->getFactor(), 0.01f);
    int nearest = -1;
    double best = reach;
    for (std::size_t k = 0; k < proposed.size(); ++k) {
        const double d = std::hypot(proposed[k].x() - x, proposed[k].y() - y);
        if (d <= best) {
            best = d;
            nearest = static_cast<int>(k);
        }
    }
    return nearest;
}

QString ImageViewer::guidanceText() const
{
    return view ? view->guidance() : QString();
}

void ImageViewer::updateGuidance()
{
    if (!view)
        return;
    QString text;
    if (view->getFingerPrintPainter()) {
        const FingerPrint* fp = shown ? &*shown : nullptr;
        const bool shortOfSpots =
            fp && fp->npoints + static_cast<int>(proposed.size()) < spotsToSave;
        if (outlining)
            text = tr("Outline the flank: click its corners (%1 so far); a right click removes "
                      "the last one, Esc ends")
                       .arg(flank.size());
        else if (!fp || fp->isRef1Unset())
            text = tr("Click the left reference");
        else if (fp->isRef2Unset())
            text = tr("Click the right reference");
        else if (fp->isRef3Unset())
            text = tr("Click the bottom reference");
        else if (!proposed.empty() && shortOfSpots)
            text = tr("Only %1 spots proposed: add spots by hand, outline the flank, or raise the "
                      "sensitivity (Enter accepts these)")
                       .arg(proposed.size());
        else if (!proposed.empty())
            text = tr("%1 proposed spots: click one to reject it, Enter accepts the rest")
                       .arg(proposed.size());
        else if (noneProposed && shortOfSpots)
            text = tr("No spots proposed: add spots by hand, outline the flank, or raise the "
                      "sensitivity");
        else if (fp->npoints < spotsToSave)
            text = tr("Now at least %1 spots: %2 so far").arg(spotsToSave).arg(fp->npoints);
        else
            text = tr("%1 spots: ready to save (more spots improve the match)").arg(fp->npoints);
    }
    view->setGuidance(text);
}

// The zoom commands only ask: the main window's zoom box comes back through setScaleFactor.
void ImageViewer::zoomIn()
{
    if (const std::optional<float> factor = view->zoomedInFactor())
        emit scaleFactorChanged(*factor);
}

void ImageViewer::zoomOut()
{
    if (const std::optional<float> factor = view->zoomedOutFactor())
        emit scaleFactorChanged(*factor);
}

void ImageViewer::slotNotEnoughPoints()
{
    CaptureInfoPanel::tellNotEnoughPoints(dialogParent());
}

void ImageViewer::slotNotEnoughReferences()
{
    CaptureInfoPanel::tellNotEnoughReferences(dialogParent());
}

void ImageViewer::slotClickedDeleteCap()
{
    if (CaptureInfoPanel::confirmDeleteCaptures(dialogParent()))
        emit clickedDeleteCaptures();
}

void ImageViewer::createMetaInfo(QString fileName, QString projectPath)
{
    emit featuresChosen(fileName, projectPath, treeViewer->checkedValues());
}

void ImageViewer::disableDeleteCaptures()
{
    panel->deleteCapturesButton->setEnabled(false);
}

void ImageViewer::showBatchFinished(const QStringList& notTaken)
{
    CaptureInfoPanel::tellBatchFinished(dialogParent(), notTaken);
}

void ImageViewer::showBatchPosition(const QString& text)
{
    panel->showBatchPosition(text);
}

void ImageViewer::setEditable(bool on)
{
    row->setEnabled(on);
    // The history reaches the engine too, which a running search is using.
    editable = on;
    if (!on)
        setOutliningFlank(false);
    emit undoStateChanged();
}

SubQGraphicsView* ImageViewer::photographView() const
{
    return view;
}

void ImageViewer::setSide(SightingFile::Side side)
{
    panel->sightingForm->setSide(side);
}

void ImageViewer::showSavedSighting(SightingFile::Sighting saved)
{
    panel->sightingForm->showSaved(saved);
}

void ImageViewer::chooseSighting(QString sample)
{
    emit sightingChosen(sample, panel->sightingForm->sighting());
}
