#include "app/ExportHistoriesDialog.h"

#include <algorithm>
#include <set>

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppSettings.h"
#include "app/UndatedCapturesBox.h"
#include "common/ByteString.h"
#include "storage/FilesManager.h"
#include "study/CapturesTable.h"
#include "study/DarwinCoreExport.h"
#include "study/SecrExport.h"
#include "study/UndatedCaptures.h"
#include "viewers/LeftOutCaptures.h"
#include "viewers/OccasionRuleEdit.h"
#include "viewers/RepositoryCaptures.h"

using bytestring::fromBytes;
using bytestring::toBytes;

namespace {

const QString FolderKind = QStringLiteral("histories");

} // namespace

ExportHistoriesDialog::ExportHistoriesDialog(const QString& project,
                                             const FilesManager& projectFiles, QWidget* parent)
    : QDialog(parent), project(project)
{
    const QString projectFolder = fromBytes(projectFiles.root);
    setWindowTitle(tr("Export Capture Histories — %1").arg(project));
    setObjectName(QStringLiteral("exportHistories"));

    rule = new OccasionRuleEdit;
    rule->setRangesFolder(projectFolder);
    bySearchDate = new UndatedCapturesBox;
    busy = new QProgressBar;
    busy->setRange(0, 0);
    busy->setFormat(QString());
    busy->setMaximumWidth(160);
    overview = new QLabel;
    overview->setWordWrap(true);

    mark = new QCheckBox(tr("Program MARK (.inp)"));
    rmark = new QCheckBox(tr("RMark (import.chdata)"));
    matrix = new QCheckBox(tr("Matrix CSV"));
    secr = new QCheckBox(tr("secr (captures and detectors)"));
    capturesTable = new QCheckBox(tr("Captures table (captures.csv)"));
    darwinCore = new QCheckBox(tr("Darwin Core (occurrence.txt)"));
    mark->setChecked(true);
    const std::pair<QCheckBox*, const char*> names[] = {{mark, "mark"},
                                                        {rmark, "rmark"},
                                                        {matrix, "matrix"},
                                                        {secr, "secr"},
                                                        {capturesTable, "captures"},
                                                        {darwinCore, "dwc"}};
    auto* formats = new QHBoxLayout;
    for (const auto& [box, name] : names) {
        box->setObjectName(QString::fromLatin1(name));
        formats->addWidget(box);
    }
    formats->addStretch();

    feature = new QComboBox;
    feature->setObjectName(QStringLiteral("feature"));
    feature->setToolTip(tr("MARK: one group column per value of the feature; RMark and secr: a "
                           "covariate column of it."));
    radius = new QDoubleSpinBox;
    radius->setObjectName(QStringLiteral("radius"));
    radius->setRange(1, 100000);
    radius->setDecimals(0);
    radius->setValue(50);
    radius->setSuffix(tr(" m"));
    radius->setToolTip(tr("Photographs within this distance of a site's first one are taken at "
                          "that site."));
    secrNote = new QLabel;
    secrNote->setObjectName(QStringLiteral("secrNote"));
    secrNote->setWordWrap(true);
    auto* secrRow = new QHBoxLayout;
    secrRow->addWidget(radius);
    secrRow->addWidget(secrNote, 1);

    output = new QLineEdit(AppSettings::lastFolder(FolderKind, projectFolder));
    output->setObjectName(QStringLiteral("output"));
    auto* chooseOutputButton = new QPushButton(tr("Choose..."));
    auto* outputRow = new QHBoxLayout;
    outputRow->addWidget(output, 1);
    outputRow->addWidget(chooseOutputButton);

    previewFormat = new QComboBox;
    previewFormat->setObjectName(QStringLiteral("previewFormat"));
    previewFormat->addItem(mark->text(), static_cast<int>(HistoryExport::Format::Mark));
    previewFormat->addItem(rmark->text(), static_cast<int>(HistoryExport::Format::RMark));
    previewFormat->addItem(matrix->text(), static_cast<int>(HistoryExport::Format::Matrix));
    preview = new QPlainTextEdit;
    preview->setObjectName(QStringLiteral("preview"));
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    preview->setMinimumHeight(preview->fontMetrics().lineSpacing() * (PreviewLines + 3));
    leftOut = new LeftOutCaptures;

    files = new QLabel;
    files->setObjectName(QStringLiteral("files"));
    files->setWordWrap(true);

    // The combo boxes as wide as their names, not the dialog.
    const auto narrow = [](QWidget* widget) {
        auto* row = new QHBoxLayout;
        row->addWidget(widget);
        row->addStretch();
        return row;
    };
    auto* form = new QFormLayout;
    form->addRow(tr("Formats:"), formats);
    form->addRow(tr("Groups / covariate:"), narrow(feature));
    form->addRow(tr("secr radius:"), secrRow);
    form->addRow(tr("Output folder:"), outputRow);
    form->addRow(tr("Files:"), files);
    form->addRow(tr("Preview:"), narrow(previewFormat));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    exportButton = buttons->addButton(tr("Export"), QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(exportButton, &QPushButton::clicked, this, &ExportHistoriesDialog::exportClicked);

    auto* top = new QHBoxLayout;
    top->addWidget(rule, 1);
    top->addWidget(bySearchDate);
    top->addWidget(busy);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(overview);
    layout->addLayout(form);
    layout->addWidget(preview, 1);
    layout->addWidget(leftOut);
    layout->addWidget(buttons);
    resize(860, 600);

    connect(rule, &OccasionRuleEdit::changed, this, &ExportHistoriesDialog::regroup);
    connect(bySearchDate, &UndatedCapturesBox::toggled, this, &ExportHistoriesDialog::regroup);
    for (QCheckBox* box : {mark, rmark, matrix}) {
        connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
            // The preview follows the format just ticked.
            if (on)
                previewFormat->setCurrentText(box->text());
            updatePreview();
        });
    }
    for (QCheckBox* box : {secr, capturesTable, darwinCore})
        connect(box, &QCheckBox::toggled, this, &ExportHistoriesDialog::updatePreview);
    connect(feature, &QComboBox::currentIndexChanged, this, &ExportHistoriesDialog::updatePreview);
    connect(radius, &QDoubleSpinBox::valueChanged, this, &ExportHistoriesDialog::updatePreview);
    connect(previewFormat, &QComboBox::currentIndexChanged, this,
            &ExportHistoriesDialog::updatePreview);
    connect(chooseOutputButton, &QPushButton::clicked, this, &ExportHistoriesDialog::chooseOutput);

    study = new RepositoryCaptures(projectFiles, this);
    connect(study, &RepositoryCaptures::read, this, [this] {
        std::set<std::string> features;
        for (const SamplingOccasions::Capture& capture : study->captures()) {
            for (const auto& [name, value] : capture.features)
                features.insert(name);
        }
        // A reading again keeps the feature chosen while it is still there.
        const QVariant chosen = feature->currentData();
        feature->clear();
        feature->addItem(tr("none"));
        for (const std::string& name : features)
            feature->addItem(fromBytes(name), fromBytes(name));
        if (chosen.isValid())
            feature->setCurrentIndex(std::max(0, feature->findData(chosen)));
        setReading(false);
        regroup();
        emit repositoryRead();
    });
    setReading(true);
}

void ExportHistoriesDialog::reload()
{
    setReading(true);
    study->reload();
}

void ExportHistoriesDialog::setReading(bool on)
{
    busy->setVisible(on);
    rule->setEnabled(!on);
    bySearchDate->setEnabled(!on);
    exportButton->setEnabled(!on);
    if (on) {
        overview->setText(tr("Reading the photographs' dates..."));
        preview->clear();
    }
}

void ExportHistoriesDialog::waitForRepository()
{
    study->waitForRead();
}

QCheckBox* ExportHistoriesDialog::formatBox(const QString& name) const
{
    return findChild<QCheckBox*>(name);
}

std::string ExportHistoriesDialog::chosenFeature() const
{
    return toBytes(feature->currentData().toString());
}

void ExportHistoriesDialog::regroup()
{
    if (study->isReading())
        return;
    QString why;
    const bool ruled =
        study->group(*rule, bySearchDate->choice(), grouped, placedBySearchDate, why);
    if (!ruled)
        overview->setText(why);
    else if (grouped.individuals.empty())
        overview->setText(tr("No dated capture falls on an occasion: there is nothing to export."));
    else
        overview->setText(tr("%1 individuals over %2 occasions")
                              .arg(grouped.individuals.size())
                              .arg(grouped.occasions.size()) +
                          bySearchDate->placedNote(placedBySearchDate) + QLatin1Char('.'));
    leftOut->setHistories(grouped);
    updatePreview();
}

void ExportHistoriesDialog::updatePreview()
{
    if (study->isReading())
        return;
    const bool anything = !grouped.individuals.empty();
    const StudyExport::Choice choice = chosenExport();
    exportButton->setEnabled(anything && (mark->isChecked() || rmark->isChecked() ||
                                          matrix->isChecked() || secr->isChecked() ||
                                          capturesTable->isChecked() || darwinCore->isChecked()));
    QStringList names;
    for (const HistoryExport::Format format : choice.formats)
        names << HistoryExport::fileName(project, format);
    if (secr->isChecked())
        names << SecrExport::capturesFileName(project) << SecrExport::detectorsFileName(project);
    if (capturesTable->isChecked())
        names << QString::fromLatin1(CapturesTable::FILE_NAME);
    if (darwinCore->isChecked())
        names << QString::fromLatin1(DarwinCoreExport::OCCURRENCE_FILE)
              << QString::fromLatin1(DarwinCoreExport::META_FILE);
    files->setText(names.isEmpty() ? tr("Tick a format.") : names.join(QStringLiteral(", ")));

    radius->setEnabled(secr->isChecked());
    const SecrExport::Layout layout = SecrExport::sites(grouped, radius->value());
    if (!secr->isChecked() || !anything)
        secrNote->clear();
    else if (layout.detectors.empty())
        secrNote->setText(tr("secr needs detector locations, and none of the photographs carries "
                             "a GPS position: no secr files will be written."));
    else
        secrNote->setText(tr("%n sites from the photographs' GPS positions", nullptr,
                             static_cast<int>(layout.detectors.size())) +
                          (layout.withoutPosition > 0
                               ? tr("; %n captures without a position are left out", nullptr,
                                    layout.withoutPosition)
                               : QString()) +
                          QLatin1Char('.'));

    if (!anything) {
        preview->setPlainText(overview->text());
        return;
    }
    const auto format = static_cast<HistoryExport::Format>(previewFormat->currentData().toInt());
    QString text, why;
    if (!HistoryExport::text(grouped, format, text, why,
                             StudyExport::featuresFor(format, choice.features))) {
        preview->setPlainText(why);
        return;
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const qsizetype more = lines.size() - PreviewLines;
    if (more > 0) {
        lines = lines.mid(0, PreviewLines);
        lines << tr("... %n more lines", nullptr, static_cast<int>(more));
    }
    preview->setPlainText(lines.join(QLatin1Char('\n')));
}

void ExportHistoriesDialog::chooseOutput()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Output Folder"), output->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!folder.isEmpty())
        output->setText(folder);
}

StudyExport::Choice ExportHistoriesDialog::chosenExport() const
{
    StudyExport::Choice choice;
    const std::pair<QCheckBox*, HistoryExport::Format> formats[] = {
        {mark, HistoryExport::Format::Mark},
        {rmark, HistoryExport::Format::RMark},
        {matrix, HistoryExport::Format::Matrix}};
    for (const auto& [box, format] : formats) {
        if (box->isChecked())
            choice.formats.push_back(format);
    }
    choice.secr = secr->isChecked();
    choice.radius = radius->value();
    if (const std::string chosen = chosenFeature(); !chosen.empty())
        choice.features.push_back(chosen);
    choice.captures = capturesTable->isChecked();
    choice.darwinCore = darwinCore->isChecked();
    return choice;
}

bool ExportHistoriesDialog::exportFiles(QString& report)
{
    const QString folder = output->text();
    const StudyExport::Outcome outcome =
        StudyExport::write(grouped, chosenExport(), project, folder);
    QStringList lines = StudyExport::lines(outcome);
    for (const QString& why : {outcome.failed, outcome.secrFailed}) {
        if (!why.isEmpty())
            lines << why;
    }
    if (bySearchDate->isChecked())
        lines << UndatedCaptures::describePlaced(placedBySearchDate);
    if (!grouped.undated.empty() || !grouped.outside.empty())
        lines << LeftOutCaptures::describe(grouped, 6);
    if (!folder.isEmpty() && QDir(folder).exists())
        AppSettings::setLastFolder(FolderKind, QDir(folder).absolutePath());
    report = lines.join(QLatin1Char('\n'));
    return outcome.complete();
}

void ExportHistoriesDialog::exportClicked()
{
    QString report;
    const bool written = exportFiles(report);
    QMessageBox box(written ? QMessageBox::Information : QMessageBox::Warning,
                    tr("Export Capture Histories"),
                    written ? tr("The capture histories are exported.")
                            : tr("Not everything could be exported."),
                    QMessageBox::Ok, this);
    box.setInformativeText(report);
    box.exec();
}
