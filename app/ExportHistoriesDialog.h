#pragma once

#include <string>
#include <vector>

#include <QDialog>
#include <QString>

#include "study/HistoryExport.h"
#include "study/SamplingOccasions.h"
#include "study/StudyExport.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

class FilesManager;
class LeftOutCaptures;
class OccasionRuleEdit;
class RepositoryCaptures;
class UndatedCapturesBox;

// File → Export Capture Histories: the repository's encounter histories written for
// mark-recapture programs through the export morvane-cli export makes, the same files under the
// same names, with a preview of the first lines. The repository is read on a Qt Concurrent worker,
// as the statistics window reads it.
class ExportHistoriesDialog : public QDialog
{
    Q_OBJECT

public:
    // project names the files; the output folder starts as the one used last, or the project's
    // folder.
    ExportHistoriesDialog(const QString& project, const FilesManager& projectFiles,
                          QWidget* parent = nullptr);

    // Waits until the repository is read and shown (for tests and screenshots).
    void waitForRepository();
    // Reads the repository again (its catalogue was corrected, or another program filed).
    void reload();
    const SamplingOccasions::Histories& histories() const { return grouped; }

    // Writes the formats ticked into the output folder. report tells what was written and what
    // was left out, or why not; false when something could not be written.
    bool exportFiles(QString& report);

    OccasionRuleEdit* ruleEdit() const { return rule; }
    // Ticked: photographs without a date are dated by the search that filed them.
    UndatedCapturesBox* undatedBox() const { return bySearchDate; }
    // "mark", "rmark", "matrix" or "secr", the command line's names.
    QCheckBox* formatBox(const QString& name) const;
    QComboBox* featureBox() const { return feature; }
    QDoubleSpinBox* radiusBox() const { return radius; }
    QLineEdit* outputEdit() const { return output; }
    QComboBox* previewFormatBox() const { return previewFormat; }
    QPlainTextEdit* previewText() const { return preview; }
    LeftOutCaptures* leftOutLabel() const { return leftOut; }
    QLabel* secrLabel() const { return secrNote; }

    static constexpr int PreviewLines = 10;

signals:
    void repositoryRead();

private:
    void regroup();
    void updatePreview();
    void chooseOutput();
    void exportClicked();
    void setReading(bool on);
    // The feature chosen for groups and covariates; empty for none.
    std::string chosenFeature() const;
    StudyExport::Choice chosenExport() const;

    QString project;
    RepositoryCaptures* study = nullptr;
    SamplingOccasions::Histories grouped;
    int placedBySearchDate = 0;

    OccasionRuleEdit* rule = nullptr;
    UndatedCapturesBox* bySearchDate = nullptr;
    QProgressBar* busy = nullptr;
    QLabel* overview = nullptr;
    QCheckBox* mark = nullptr;
    QCheckBox* rmark = nullptr;
    QCheckBox* matrix = nullptr;
    QCheckBox* secr = nullptr;
    QCheckBox* capturesTable = nullptr;
    QCheckBox* darwinCore = nullptr;
    QComboBox* feature = nullptr;
    QDoubleSpinBox* radius = nullptr;
    QLabel* secrNote = nullptr;
    QLabel* files = nullptr;
    QLineEdit* output = nullptr;
    QComboBox* previewFormat = nullptr;
    QPlainTextEdit* preview = nullptr;
    LeftOutCaptures* leftOut = nullptr;
    QPushButton* exportButton = nullptr;
};
