#include "viewers/CaptureInfoPanel.h"

#include <cmath>

#include <QCoreApplication>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "common/StringList.h"
#include "storage/ExifReader.h"
#include "viewers/SightingForm.h"
#include "viewers/ViewerText.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("CaptureInfoPanel", text);
}

QGroupBox* groupWith(const QString& title, QLabel* first, QLabel* second)
{
    auto* box = new QGroupBox(title);
    auto* layout = new QVBoxLayout(box);
    layout->addWidget(first);
    if (second)
        layout->addWidget(second);
    return box;
}

} // namespace

CaptureInfoPanel::CaptureInfoPanel(QWidget* parent, const QString& projectName,
                                   const QString& methodName, bool withPointsLabel)
{
    infoPanel = new QWidget(parent);
    infoPanel->setFixedWidth(200);
    auto* layout = new QVBoxLayout(infoPanel);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    layout->setContentsMargins(3, 3, 3, 3);

    projectNameLabel = new QLabel(tr("<b>Project name:</b> ") + projectName);
    methodLabel = new QLabel(tr("<b>Analyzed with:</b> ") + methodName);
    projectBox = groupWith(tr("Project Information"), projectNameLabel, methodLabel);
    layout->addWidget(projectBox);

    nameLabel = new QLabel;
    dateLabel = new QLabel;
    imageBox = groupWith(tr("Image Information"), nameLabel, dateLabel);
    batchLabel = new QLabel;
    batchLabel->setWordWrap(true);
    batchLabel->hide();
    imageBox->layout()->addWidget(batchLabel);
    noteLabel = new QLabel;
    noteLabel->setObjectName(QStringLiteral("annotationNote"));
    noteLabel->setWordWrap(true);
    noteLabel->hide();
    imageBox->layout()->addWidget(noteLabel);
    // What the photograph shows and where, by whom and how well it was taken belong with it.
    sightingForm = new SightingForm;
    imageBox->layout()->addWidget(sightingForm);
    layout->addWidget(imageBox);

    referencesLabel = new QLabel;
    if (withPointsLabel)
        pointsLabel = new QLabel;
    fingerPrintBox = groupWith(tr("Finger Print Information"), referencesLabel, pointsLabel);
    layout->addWidget(fingerPrintBox);

    capturesLabel = new QLabel(tr("Captures folder:"));
    layout->addWidget(capturesLabel);

    capturesList = new QListWidget;
    capturesList->setMinimumSize(100, 300);
    capturesList->setMaximumSize(190, 300);
    layout->addWidget(capturesList);

    // A missing icon file leaves a working button without icon.
    deleteCapturesButton = new QPushButton;
    deleteCapturesButton->setFlat(true);
    const QPixmap pixmap(QStringLiteral("icons/delete_captures.png"));
    deleteCapturesButton->setIcon(QIcon(pixmap));
    deleteCapturesButton->setIconSize(QSize(static_cast<int>(std::lround(pixmap.width() / 1.5)),
                                            static_cast<int>(std::lround(pixmap.height() / 1.5))));
    layout->addWidget(deleteCapturesButton);

    layout->addItem(new QSpacerItem(20, 20, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

void CaptureInfoPanel::showImage(const QString& fileName)
{
    nameLabel->setText(tr("<b>Name:</b> ") + viewertext::fileNameOf(fileName));
    ExifReader::readExif(viewertext::toBytes(fileName));
    dateLabel->setText(tr("<b>Date:</b> ") + ExifReader::getExifDate());
}

void CaptureInfoPanel::showBatchPosition(const QString& text)
{
    batchLabel->setText(text);
    batchLabel->setVisible(!text.isEmpty());
}

void CaptureInfoPanel::showReferences(int count)
{
    referencesLabel->setText(tr("<b>Number of References: </b>") + QString::number(count));
}

void CaptureInfoPanel::showNote(const QString& text)
{
    noteLabel->setText(text);
    noteLabel->setVisible(!text.isEmpty());
}

void CaptureInfoPanel::showPoints(int count)
{
    if (pointsLabel)
        pointsLabel->setText(tr("<b>Number of points: </b>") + QString::number(count));
}

void CaptureInfoPanel::showCaptures(const StringList& files)
{
    capturesLabel->setText(QString::number(files.cnt) + tr(" images in Capture Folder"));
    capturesList->clear();
    for (int i = 0; i < files.cnt; ++i) {
        const std::string name = viewertext::fileNameOf(files.getNode(i));
        capturesList->insertItem(i, viewertext::fromBytes(viewertext::withoutExtension(name)));
    }
}

bool CaptureInfoPanel::confirmDeleteCaptures(QWidget* dialogParent)
{
    return QMessageBox::question(dialogParent, QObject::tr("Delete captures folder"),
                                 QObject::tr("You are going to delete captures folder.\nAre you "
                                             "sure?"),
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton) == QMessageBox::Yes;
}

void CaptureInfoPanel::tellNotEnoughPoints(QWidget* dialogParent)
{
    QMessageBox::information(dialogParent, tr("Not enough points"),
                             tr("<p>Not enough points.</p> <p>Please check it</p>"),
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void CaptureInfoPanel::tellNotEnoughReferences(QWidget* dialogParent)
{
    QMessageBox::information(dialogParent, tr("Not enough references"),
                             tr("<p>Not enough references.</p> <p>Please check it</p>"),
                             QMessageBox::Ok, QMessageBox::NoButton);
}

void CaptureInfoPanel::tellBatchFinished(QWidget* dialogParent, const QStringList& notTaken)
{
    QMessageBox box(QMessageBox::Information, tr("Batch finished"),
                    tr("The batch process is finished"), QMessageBox::Ok, dialogParent);
    if (!notTaken.isEmpty()) {
        // The first few in the box itself, every one of them in its details.
        constexpr int Shown = 10;
        QStringList lines = notTaken.mid(0, Shown);
        if (notTaken.size() > Shown)
            lines << tr("... and %1 more (see the details).").arg(notTaken.size() - Shown);
        box.setInformativeText(tr("These files of the folder were not taken:\n") +
                               lines.join(QLatin1Char('\n')));
        box.setDetailedText(notTaken.join(QLatin1Char('\n')));
    }
    box.exec();
}
