#pragma once

#include <memory>
#include <string>

#include <QObject>
#include <QPointer>

class QListWidgetItem;
class QWidget;
class ContainerRow;
class Lista;
class ResultsSidePanel;
class SubQGraphicsView;

// Results panel of a template-method search: the capture and the current candidate side by
// side at their own size, with the ranked candidate list and the decisions that go to the bridge
// as signals. Built into the main window's container.
class ResultsViewerITM : public QObject
{
    Q_OBJECT

public:
    // comparisonTotal: 1 for a single search, the number of captures for a batch.
    ResultsViewerITM(QWidget* container, int comparisonTotal);
    ~ResultsViewerITM() override;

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
    void updateRightInfo(Lista* ls, int max);
    void slotNew();
    void slotMatch();
    void slotReplaceOrRenameDDBB(std::string error, bool renameActive);
    void slotNext();
    void slotPrevious();
    void slotGetDefaultName(std::string defName);
    void slotResultsFinished();
    void slotDiscard();
    void itemChanged(QListWidgetItem* current, QListWidgetItem* previous);

private:
    friend class TestResults;

    int comparisonTotal;
    int comparisonCounter = 0;
    std::string defaultName;

    QPointer<QWidget> container;
    std::unique_ptr<ContainerRow> row;
    // Guarded: the container may have taken them down before this panel goes.
    QPointer<SubQGraphicsView> actualView;
    QPointer<SubQGraphicsView> candidateView;
    std::unique_ptr<ResultsSidePanel> panel;
};
