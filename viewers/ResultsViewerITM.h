#pragma once

#include <functional>
#include <utility>

#include <memory>
#include <string>
#include <vector>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "project/ReviewSample.h"

class QTreeWidgetItem;
class QWidget;
class ContainerRow;
class Lista;
class LinkedViews;
class ResultsSidePanel;
class SubQGraphicsView;

// Results panel of a template-method search: the region images of the capture and the current
// candidate side by side, each first shown whole, zoomed and panned together while linked, each
// over the whole photograph it was cut from with the region outlined; with the ranked candidate
// list and the decisions that go to the bridge as signals. Built into the main window's
// container.
class ResultsViewerITM : public QObject
{
    Q_OBJECT

public:
    // comparisonTotal: 1 for a single search, the number of captures for a batch.
    ResultsViewerITM(QWidget* container, int comparisonTotal);
    ~ResultsViewerITM() override;
    // The candidates' region images are named after their samples with a suffix: this gives
    // the sample's name of a region image's path, for the candidates table.
    void setSampleNames(std::function<std::string(const std::string&)> nameOf)
    {
        sampleNameOf = std::move(nameOf);
    }

    // For a name question: the capture's photograph and the different one that has its name,
    // both empty when it is the very same photograph.
    void setNamesakePhotographs(std::function<std::pair<std::string, std::string>()> photographs)
    {
        namesakeOf = std::move(photographs);
    }

    // How the method's side reads what the panel shows of the capture or a candidate the bridge
    // names by its region image, when it names it: the image, its sample's name, the whole
    // photograph and the references. Without it, nothing the bridge names can be shown.
    void setSampleReader(std::function<ReviewSample(const std::string&)> reader)
    {
        readSample = std::move(reader);
    }

    // What the bridge's signals hand over, as values the panel keeps: the capture, and
    // candidate i.
    void showCapture(const ReviewSample& capture);
    void showCandidate(const ReviewSample& candidate, int i);

    bool viewsLinked() const;
    // Each row of the candidate table, children after their individual: Rank, Score,
    // Individual, Sample.
    QList<QStringList> candidateRows() const;
    // The candidates, the decisions and the steps of the review.
    ResultsSidePanel& sidePanel() const { return *panel; }

signals:
    // The zoom factor of the capture's view; the candidate's follows it while the views are
    // linked.
    void scaleFactorChanged(double factor);
    void listClickedAt(int index);
    void clickedNew(std::string name);
    void clickedMatch();
    void replaceDDBB();
    void renameDDBB(std::string name);
    void getdefaultName();
    void clickedDiscard();

public slots:
    // The bridge's pointers are valid only while a slot runs: each slot copies what they show at
    // once, and nothing of the engine is read later.
    void getFPResultsActual(std::string* path);
    void getFPResultsCandidate(std::string* path, int i);
    void updateRightInfo(Lista* ls, int max);
    void slotNew();
    void slotMatch();
    void slotReplaceOrRenameDDBB(std::string error, bool renameActive);
    void slotNext();
    void slotPrevious();
    void slotGetDefaultName(std::string defName);
    void slotResultsFinished();
    void slotDiscard();
    void itemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    // Zoom of both views by a step of 0.25 of the capture's factor, between 0.25 and 3.
    void zoomIn();
    void zoomOut();
    // Both views back to their first frame.
    void fitToWindow();
    // The capture's view to percent / 100, the candidate's zoomed alike; the factor it already
    // shows, rounded to a percent, changes nothing.
    void setScaleFactor(int percent);
    void setViewsLinked(bool linked);

private:
    // The whole photograph the sample's region was cut from, with the region outlined when its
    // references were kept; the view is cleared when the sample has no photograph to show.
    void showPhotograph(SubQGraphicsView* view, const ReviewSample& sample);
    ReviewSample sampleAt(const std::string& path) const;

    std::function<std::string(const std::string&)> sampleNameOf;
    std::function<ReviewSample(const std::string&)> readSample;
    // The candidates' samples, best first, for decoding their neighbours' photographs ahead.
    std::vector<std::string> candidatePaths;
    void prefetchAround(int i);
    std::function<std::pair<std::string, std::string>()> namesakeOf;

    int comparisonTotal;
    int comparisonCounter = 0;
    std::string defaultName;

    QPointer<QWidget> container;
    std::unique_ptr<ContainerRow> row;
    // Guarded: the container may have taken them down before this panel goes.
    QPointer<SubQGraphicsView> actualView;
    QPointer<SubQGraphicsView> candidateView;
    QPointer<SubQGraphicsView> actualPhotoView;
    QPointer<SubQGraphicsView> candidatePhotoView;
    std::unique_ptr<ResultsSidePanel> panel;
    LinkedViews* link = nullptr;
};
