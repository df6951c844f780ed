#include "viewers/ImageViewerITM.h"

#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>

#include "viewers/CaptureInfoPanel.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/ViewerText.h"

ImageViewerITM::ImageViewerITM(QWidget* containerWidget, const std::string& name)
    : QMainWindow(nullptr), projectName(name), container(containerWidget)
{
    mainLayout = new QHBoxLayout(containerWidget);
    mainLayout->setObjectName(QStringLiteral("horizontalLayout"));
    mainLayout->setContentsMargins(0, 0, 0, 0);

    view = new SubQGraphicsView(this);
    mainLayout->addWidget(view);

    panel = std::make_unique<CaptureInfoPanel>(containerWidget, viewertext::fromBytes(projectName),
                                               QStringLiteral("ITM"), false);
    infoPanel = panel->infoPanel;
    projectBox = panel->projectBox;
    mainLayout->addWidget(panel->infoPanel);
    panel->infoPanel->show();

    connect(view, &SubQGraphicsView::scaleFactor, this, &ImageViewerITM::slotScaleFactorChanged);
    connect(view, &SubQGraphicsView::mouseRightClicked, this, &ImageViewerITM::slotInsertPoints);
    connect(view, &SubQGraphicsView::mouseLeftClicked, this, &ImageViewerITM::slotDeletePoints);
    connect(panel->deleteCapturesButton, &QPushButton::clicked, this,
            &ImageViewerITM::slotClickedDeleteCap);
}

ImageViewerITM::~ImageViewerITM()
{
    delete view;
    delete projectBox;
    delete infoPanel;
    // Frees the container for the next window's layout.
    delete mainLayout;
}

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
    const float f = view->getFactor();
    if (f <= 2.75f)
        emit scaleFactorChanged(f + 0.25f);
}

void ImageViewerITM::zoomOut()
{
    const float f = view->getFactor();
    if (f >= 0.5f)
        emit scaleFactorChanged(f - 0.25f);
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
    QMessageBox::information(dialogParent(), tr("Not enough references"),
                             tr("<p>Not enough references.</p> <p>Please check it</p>"),
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void ImageViewerITM::slotNotEnoughPoints()
{
    QMessageBox::information(dialogParent(), tr("Not enough points"),
                             tr("<p>Not enough points.</p> <p>Please check it</p>"),
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void ImageViewerITM::slotClickedDeleteCap()
{
    if (CaptureInfoPanel::confirmDeleteCaptures(dialogParent()))
        emit clickedDeleteCaptures();
}

void ImageViewerITM::showBatchFinished()
{
    QMessageBox::information(dialogParent(), tr("Batch finished"),
                             tr("The batch process is finished"), QMessageBox::Ok);
}
