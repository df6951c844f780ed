#include "viewers/ImageViewerITM.h"

#include <QFile>
#include <QGroupBox>
#include <QPushButton>

#include "viewers/CaptureInfoPanel.h"
#include "viewers/ContainerRow.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/ViewerText.h"

ImageViewerITM::ImageViewerITM(QWidget* containerWidget, const std::string& name)
    : QMainWindow(nullptr), projectName(name), container(containerWidget),
      row(std::make_unique<ContainerRow>(containerWidget))
{
    view = new SubQGraphicsView(this);
    row->add(view);

    panel = std::make_unique<CaptureInfoPanel>(containerWidget, viewertext::fromBytes(projectName),
                                               QStringLiteral("ITM"), false);
    row->add(panel->infoPanel);
    panel->infoPanel->show();

    connect(view, &SubQGraphicsView::scaleFactor, this, &ImageViewerITM::slotScaleFactorChanged);
    connect(view, &SubQGraphicsView::mouseRightClicked, this, &ImageViewerITM::slotInsertPoints);
    connect(view, &SubQGraphicsView::mouseLeftClicked, this, &ImageViewerITM::slotDeletePoints);
    connect(panel->deleteCapturesButton, &QPushButton::clicked, this,
            &ImageViewerITM::slotClickedDeleteCap);
}

ImageViewerITM::~ImageViewerITM() = default;

QWidget* ImageViewerITM::dialogParent() const
{
    return container.data();
}

void ImageViewerITM::open(QString fileName)
{
    QFile file(fileName);
    view->loadImage(&file, SubQGraphicsView::PointsOverlay);
    panel->showImage(fileName);
}

void ImageViewerITM::updateCapturesFolderInfo(StringList l)
{
    panel->showCaptures(l);
}

void ImageViewerITM::setPoints(CvPoint p1, CvPoint p2)
{
    view->setPoints(p1, p2);
    // The bridge reports a point that is not set as (-1, -1).
    panel->showReferences(int(p1.x > 0) + int(p2.x > 0));
}

void ImageViewerITM::slotScaleFactorChanged(double factor)
{
    emit scaleFactorChanged(factor);
}

void ImageViewerITM::setScaleFactor(int factor)
{
    view->setFactor(static_cast<float>(factor) / 100.0f);
}

// The zoom commands only ask: the main window's zoom box comes back through setScaleFactor.
void ImageViewerITM::zoomIn()
{
    if (const std::optional<float> factor = view->zoomedInFactor())
        emit scaleFactorChanged(*factor);
}

void ImageViewerITM::zoomOut()
{
    if (const std::optional<float> factor = view->zoomedOutFactor())
        emit scaleFactorChanged(*factor);
}

void ImageViewerITM::slotInsertPoints(int x, int y)
{
    emit insertPointAt(x, y);
}

void ImageViewerITM::slotDeletePoints(int x, int y)
{
    emit deletePointAt(x, y);
}

void ImageViewerITM::slotNotEnoughReferences()
{
    CaptureInfoPanel::tellNotEnoughReferences(dialogParent());
}

void ImageViewerITM::slotNotEnoughPoints()
{
    CaptureInfoPanel::tellNotEnoughPoints(dialogParent());
}

void ImageViewerITM::slotClickedDeleteCap()
{
    if (CaptureInfoPanel::confirmDeleteCaptures(dialogParent()))
        emit clickedDeleteCaptures();
}

void ImageViewerITM::showBatchFinished(const QStringList& notTaken)
{
    CaptureInfoPanel::tellBatchFinished(dialogParent(), notTaken);
}

void ImageViewerITM::showBatchPosition(const QString& text)
{
    panel->showBatchPosition(text);
}

void ImageViewerITM::setEditable(bool on)
{
    row->setEnabled(on);
}
