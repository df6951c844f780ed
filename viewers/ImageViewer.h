#pragma once

#include <memory>
#include <string>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "common/StringList.h"

class QTabWidget;
class QWidget;
class CaptureInfoPanel;
class ContainerRow;
class FingerPrint;
class SubQGraphicsView;
class TreeViewer;

// Annotation window of a spot-pattern project: the photograph with its sample overlay and the
// information, captures and features tabs, built into the main window's container. It forwards
// clicks to the bridge and shows the points the bridge reports back; it is never shown itself.
class ImageViewer : public QMainWindow
{
    Q_OBJECT

public:
    ImageViewer(QWidget* container, const std::string& projectName);
    ~ImageViewer() override;

    void disableDeleteCaptures();
    void showBatchFinished(const QStringList& notTaken = {});
    void showBatchPosition(const QString& text);
    // Off while a search runs: the photograph stays in sight, but no click or tab reaches the
    // engine that the search is using.
    void setEditable(bool on);

signals:
    void insertPointAt(int x, int y);
    void deletePointAt(int x, int y);
    void clickedDeleteCaptures();
    void scaleFactorChanged(double factor);

public slots:
    void open(QString fileName, QString projectPath);
    void updateCapturesFolderInfo(StringList l);

private slots:
    void getFPPoints(FingerPrint* fp);
    void slotScaleFactorChanged(double factor);
    void setScaleFactor(int factor);
    void insertPoints(int x, int y);
    void deletePoints(int x, int y);
    void slotNotEnoughPoints();
    void slotNotEnoughReferences();
    void slotClickedDeleteCap();
    void createMetaInfo(QString fileName, QString projectPath);
    void zoomIn();
    void zoomOut();

private:
    // The project's session connects the window's actions, its zoom box and the bridge to the
    // private slots.
    friend class SpotSession;
    friend class TestAnnotation;

    QWidget* dialogParent() const;

    std::string projectName;
    QString metadataFileName;
    QPointer<QWidget> container;
    std::unique_ptr<ContainerRow> row;
    // Guarded: the widgets live in the container's widget tree, which may go before the window.
    QPointer<SubQGraphicsView> view;
    QPointer<TreeViewer> treeViewer;
    QPointer<QTabWidget> tabs;
    std::unique_ptr<CaptureInfoPanel> panel;
};
