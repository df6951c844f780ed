#pragma once

#include <QString>
#include <QWidget>

#include "study/SamplingOccasions.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// How the captures are grouped into sampling occasions, as the user picks it: each day, runs of
// a number of days, calendar months, or the date ranges a file lists. Its text is the one
// morvane-cli export takes after --occasion, so that a window and a script agree.
class OccasionRuleEdit : public QWidget
{
    Q_OBJECT

public:
    explicit OccasionRuleEdit(QWidget* parent = nullptr);

    // "day", "7d", "month" or "ranges:FILE" ("ranges:" until a file is chosen).
    QString text() const;
    // A text as text() gives it; false, with nothing changed, for any other.
    bool setText(const QString& text);
    // The rule of text(); false, with why, until a ranges file is chosen or when it cannot be
    // read.
    bool rule(SamplingOccasions::Rule& rule, QString& why) const;
    // Where the ranges file is looked for first.
    void setRangesFolder(const QString& folder) { rangesFolder = folder; }

    QComboBox* kindBox() const { return kind; }
    QSpinBox* daysBox() const { return days; }

signals:
    void changed();

private:
    void chooseRangesFile();
    void showKind();

    QComboBox* kind = nullptr;
    QSpinBox* days = nullptr;
    QLineEdit* rangesFile = nullptr;
    QPushButton* chooseButton = nullptr;
    QString rangesFolder;
};
