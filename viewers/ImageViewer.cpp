#include "viewers/ImageViewer.h"

#include <QFile>
#include <QGroupBox>
#include <QPushButton>
#include <QTabWidget>

#include "spot/FingerPrint.h"
#include "viewers/CaptureInfoPanel.h"
#include "viewers/ContainerRow.h"
#include "viewers/SubQGraphicsView.h"
#include "viewers/TreeViewer.h"
#include "viewers/ViewerText.h"

ImageViewer::ImageViewer(QWidget* containerWidget, const std::string& name)
    : QMainWindow(nullptr), projectName(name), metadataFileName(QStringLiteral("metadata.xml")),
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
}

ImageViewer::~ImageViewer() = default;

QWidget* ImageViewer::dialogParent() const
{
    return container.data();
}

void ImageViewer::open(QString fileName, QString projectPath)
{
    panel->showImage(fileName);

    // The sample's features file lies beside the photograph under the same base name.
    const std::string featuresFile =
        viewertext::withoutExtension(viewertext::toBytes(fileName)) + ".xml";
    treeViewer->openXML(projectPath + metadataFileName);
    treeViewer->readXML(featuresFile);

    QFile file(fileName);
    view->loadImage(&file, SubQGraphicsView::FingerPrintOverlay);
}

void ImageViewer::updateCapturesFolderInfo(StringList l)
{
    panel->showCaptures(l);
}

void ImageViewer::getFPPoints(FingerPrint* fp)
{
    view->setFpPoints(fp);
    if (!fp)
        return;
    const int references =
        int(!fp->isRef1Unset()) + int(!fp->isRef2Unset()) + int(!fp->isRef3Unset());
    panel->showReferences(references);
    panel->showPoints(fp->npoints);
}

void ImageViewer::slotScaleFactorChanged(double factor)
{
    emit scaleFactorChanged(factor);
}

void ImageViewer::setScaleFactor(int factor)
{
    view->setFactor(static_cast<float>(factor) / 100.0f);
}

void ImageViewer::insertPoints(int x, int y)
{
    emit insertPointAt(x, y);
}

void ImageViewer::deletePoints(int x, int y)
{
    emit deletePointAt(x, y);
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
    treeViewer->saveFeatures(projectPath, fileName);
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
}
