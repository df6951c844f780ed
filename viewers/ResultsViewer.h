#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include "common/StringList.h"
#include "project/ReviewSample.h"

class QTreeWidgetItem;
class QWidget;
class ContainerRow;
class FingerPrint;
class LinkedViews;
class ResultsSidePanel;
class SubQGraphicsView;

// Results panel of a spot-pattern search: the capture and the current candidate side by side,
// each first framing the sample's annotated points, zoomed and panned together while linked, with
// the ranked candidate list and the decisions that go to the bridge as signals. Built into the main
// window's container.
class ResultsViewer : public QObject
{
    Q_OBJECT

public:
    // comparisonTotal: 1 for a single search, the number of captures for a batch.
    ResultsViewer(QWidget* container, int comparisonTotal);
    ~ResultsViewer() override;
    // For a name question: the capture's photograph and the different one that has its name,
    // both empty when it is the very same photograph.
    void setNamesakePhotographs(std::function<std::pair<std::string, std::string>()> photographs)
    {
        namesakeOf = std::move(photographs);
    }
    // How the method's side reads what the panel shows of the capture or a candidate the bridge
    // names, when it names it; without it, nothing the bridge names can be shown.
    void setSampleReader(std::function<ReviewSample(const std::string&)> reader)
    {
        readSample = std::move(reader);
    }

    // What the bridge's signals hand over, as values the panel keeps: the capture, candidate i,
    // and the samples whose references and spots frame each view.
    void showCapture(const ReviewSample& capture);
    void showCandidate(const ReviewSample& candidate, int i);
    void frameCapture(const FingerPrint& fp);
    void frameCandidate(const FingerPrint& fp);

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
    // fp addresses the first of max candidates stored one after another; sList holds their
    // sample files in the same order.
    void updateRightInfo(FingerPrint* fp, StringList sList, int max);
    void slotResizeActual(FingerPrint* fp);
    void slotResizeCandidate(FingerPrint* fp);
    void slotNew();
    void slotMatch();
    void slotDiscard();
    void slotNext();
    void slotPrevious();
    void itemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void slotGetDefaultName(std::string defName);
    void slotReplaceOrRenameDDBB(std::string error, bool renameActive);
    void slotNoMatch();
    void slotResultsFinished();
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
    // Overlays a copy of fp on view and frames its references and spots.
    void frameFingerPrint(SubQGraphicsView* view, float& fitFactor, const FingerPrint& fp);
    ReviewSample sampleAt(const std::string& path) const;

    std::function<std::pair<std::string, std::string>()> namesakeOf;
    std::function<ReviewSample(const std::string&)> readSample;
    // The candidates' samples, best first, for decoding their neighbours' photographs ahead.
    std::vector<std::string> candidatePaths;
    void prefetchAround(int i);
    int comparisonTotal;
    int comparisonCounter = 0;
    std::string defaultName;
    float candidateFactor = 1.0f;
    float actualFactor = 1.0f;

    QPointer<QWidget> container;
    std::unique_ptr<ContainerRow> row;
    // Guarded: the container may have taken them down before this panel goes.
    QPointer<SubQGraphicsView> actualView;
    QPointer<SubQGraphicsView> candidateView;
    std::unique_ptr<ResultsSidePanel> panel;
    LinkedViews* link = nullptr;
};
