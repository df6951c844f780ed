#pragma once

#include <memory>
#include <string>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "common/StringList.h"
#include "template/CvPoint.h"

class QWidget;
class CaptureInfoPanel;
class ContainerRow;
class SubQGraphicsView;

// Annotation window of a template-method project: the photograph with its two reference points
// and the information and captures panel, built into the main window's container. It forwards
// clicks to the bridge and shows the points the bridge reports back; it is never shown itself.
class ImageViewerITM : public QMainWindow
{
    Q_OBJECT

public:
    ImageViewerITM(QWidget* container, const std::string& projectName);
    ~ImageViewerITM() override;

    void showBatchFinished(const QStringList& notTaken = {});
    void showBatchPosition(const QString& text);
    // Off while a search runs: the photograph stays in sight, but no click or tab reaches the
    // engine that the search is using.
    void setEditable(bool on);

signals:
    void scaleFactorChanged(double factor);
    void insertPointAt(int x, int y);
    void deletePointAt(int x, int y);
    void clickedDeleteCaptures();

public slots:
    void open(QString fileName);
    void updateCapturesFolderInfo(StringList l);

private slots:
    void setPoints(CvPoint p1, CvPoint p2);
    void slotScaleFactorChanged(double factor);
    void setScaleFactor(int factor);
    void zoomIn();
    void zoomOut();
    void slotInsertPoints(int x, int y);
    void slotDeletePoints(int x, int y);
    void slotNotEnoughReferences();
    void slotNotEnoughPoints();
    void slotClickedDeleteCap();

private:
    // The project's session connects the window's actions, its zoom box and the bridge to the
    // private slots.
    friend class TemplateSession;
    friend class TestAnnotation;

    QWidget* dialogParent() const;

    std::string projectName;
    QPointer<QWidget> container;
    std::unique_ptr<ContainerRow> row;
    // Guarded: the widgets live in the container's widget tree, which may go before the window.
    QPointer<SubQGraphicsView> view;
    std::unique_ptr<CaptureInfoPanel> panel;
};
