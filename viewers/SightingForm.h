#pragma once

#include <QWidget>
#include <QString>

#include "storage/SightingFile.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

// The sighting details of the photograph being annotated, as the user gives them: the side of
// the animal it shows, the site, the observer, the quality grade and notes, with the position
// the photograph's EXIF GPS gives (read-only: it is the camera's, not the user's). It keeps no
// file: the window hands what it holds to whoever saves the capture.
class SightingForm : public QWidget
{
    Q_OBJECT

public:
    explicit SightingForm(QWidget* parent = nullptr);

    // What the form holds, ready to be kept. Its position is left to the photograph's GPS, which
    // the saving reads as the command line's does.
    SightingFile::Sighting sighting() const;
    SightingFile::Side side() const;

    // The next photograph: side, site and observer carry on, since a batch is mostly one flank
    // photographed at one place by one person; the quality and the notes are the last
    // photograph's own and start empty. The position is the new photograph's.
    void startPhotograph(const QString& photograph);
    // The details saved with a capture opened again, shown whole in place of those carried on.
    void showSaved(const SightingFile::Sighting& saved);

    QComboBox* sideBox = nullptr;
    QLineEdit* siteEdit = nullptr;
    QLabel* positionLabel = nullptr;
    QLineEdit* observerEdit = nullptr;
    QComboBox* qualityBox = nullptr;
    QPlainTextEdit* notesEdit = nullptr;

public slots:
    void setSide(SightingFile::Side side);

signals:
    void sideChanged(SightingFile::Side side);

private:
    void showPosition(const std::optional<ExifGpsReader::Position>& position);
    // Cuts what was just typed or pasted past the notes' bound.
    void boundNotes();
};
