#pragma once

#include <QString>
#include <QStringList>

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class SightingForm;
class StringList;

// The side panel shared by both annotation windows: project, image and annotation facts, the
// photograph's sighting details, and the contents of the captures folder. The widgets belong to `infoPanel` (Qt parent tree); the
// window that builds the panel decides when `infoPanel` goes.
class CaptureInfoPanel
{
public:
    // withPointsLabel: the spot-pattern window also counts the spots.
    CaptureInfoPanel(QWidget* parent, const QString& projectName, const QString& methodName,
                     bool withPointsLabel);

    // Name after the last "/", and the capture date read from the photograph's EXIF header.
    void showImage(const QString& fileName);
    // "Photograph k of N: name" during a batch; empty hides the line.
    void showBatchPosition(const QString& text);
    void showReferences(int count);
    // A line about the photograph's annotation (where it was loaded from); empty hides it.
    void showNote(const QString& text);
    void showPoints(int count);
    // One row per file: the name without folder and extension.
    void showCaptures(const StringList& files);
    // The question both windows ask before the captures folder is emptied; true for Yes.
    static bool confirmDeleteCaptures(QWidget* dialogParent);
    // The boxes both windows show when the bridge refuses a sample or ends a batch.
    static void tellNotEnoughPoints(QWidget* dialogParent);
    static void tellNotEnoughReferences(QWidget* dialogParent);
    // notTaken: the files of the batch's folder that were not taken, "name: why".
    static void tellBatchFinished(QWidget* dialogParent, const QStringList& notTaken = {});

    QWidget* infoPanel = nullptr;
    QGroupBox* projectBox = nullptr;
    QLabel* projectNameLabel = nullptr;
    QLabel* methodLabel = nullptr;
    QGroupBox* imageBox = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* dateLabel = nullptr;
    QLabel* batchLabel = nullptr;
    QLabel* noteLabel = nullptr;
    SightingForm* sightingForm = nullptr;
    QGroupBox* fingerPrintBox = nullptr;
    QLabel* referencesLabel = nullptr;
    QLabel* pointsLabel = nullptr;
    QLabel* capturesLabel = nullptr;
    QListWidget* capturesList = nullptr;
    QPushButton* deleteCapturesButton = nullptr;
};
