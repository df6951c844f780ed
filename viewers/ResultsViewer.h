#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

#include "common/StringList.h"

class QListWidgetItem;
class QWidget;
class ContainerRow;
class FingerPrint;
class ResultsSidePanel;
class SubQGraphicsView;

// Results panel of a spot-pattern search: the capture and the current candidate side by side,
// each fitted to its reference points, with the ranked candidate list and the decisions that go
// to the bridge as signals. Built into the main window's container.
class ResultsViewer : public QObject
{
    Q_OBJECT

public:
    // comparisonTotal: 1 for a single search, the number of captures for a batch.
    ResultsViewer(QWidget* container, int comparisonTotal);
    ~ResultsViewer() override;

signals:
    void listClickedAt(int index);
    void clickedNew(std::string name);
    void clickedMatch();
    void replaceDDBB();
    void renameDDBB(std::string name);
    void getdefaultName();
    void clickedDiscard();

public slots:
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
    void itemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void slotGetDefaultName(std::string defName);
    void slotReplaceOrRenameDDBB(std::string error, bool renameActive);
    void slotNoMatch();
    void slotResultsFinished();

private:
    friend class TestResults;

    // Zooms view so that the reference triangle of fp fills it, then scrolls to it.
    void fitToReferences(SubQGraphicsView* view, float& fitFactor, FingerPrint* fp);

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
};
