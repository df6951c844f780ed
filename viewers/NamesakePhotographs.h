#pragma once

#include <QPixmap>
#include <QString>

class QMessageBox;
class QPushButton;

// Two different photographs that would carry one sample name, as the name questions show them:
// side by side, this capture's on the left, with a new name as the answer offered first, since
// Replace would delete the other photograph and its sample.
class NamesakePhotographs
{
public:
    NamesakePhotographs() = delete;

    // Says in box that capture and other differ, shows both and makes rename its default.
    static void describe(QMessageBox& box, const QString& capture, const QString& other,
                         QPushButton* rename);
    // Both photographs as thumbnails side by side, each captioned; a photograph that cannot be
    // read is a grey frame saying so.
    static QPixmap sideBySide(const QString& capture, const QString& other);
};
