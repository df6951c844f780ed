#include "viewers/SightingForm.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>

#include "storage/ExifGpsReader.h"
#include "viewers/ViewerText.h"

namespace {

// One line, as the file keeps site and observer: a tab or line break pasted in becomes a blank.
std::string oneLine(const QString& text)
{
    QString line;
    for (const QChar c : text)
        line += c.category() == QChar::Other_Control ? QChar(u' ') : c;
    return viewertext::toBytes(line.trimmed());
}

// Notes keep their line breaks and tabs, and no other control character.
std::string notesText(const QString& text)
{
    QString kept;
    for (const QChar c : text)
        if (c.category() != QChar::Other_Control || c == u'\n' || c == u'\t')
            kept += c;
    return viewertext::toBytes(kept);
}

} // namespace

SightingForm::SightingForm(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("sightingForm"));
    auto* layout = new QFormLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setRowWrapPolicy(QFormLayout::DontWrapRows);

    sideBox = new QComboBox;
    sideBox->setObjectName(QStringLiteral("sideBox"));
    // In the order of the enumeration, so that an index is a side.
    sideBox->addItems({tr("Unknown"), tr("Left flank"), tr("Right flank")});
    layout->addRow(tr("Side:"), sideBox);

    // Characters, not bytes: four bytes a character at most keeps a text within the file's bound.
    constexpr int maxCharacters = static_cast<int>(SightingFile::MaxTextBytes / 4);
    siteEdit = new QLineEdit;
    siteEdit->setObjectName(QStringLiteral("siteEdit"));
    siteEdit->setMaxLength(maxCharacters);
    layout->addRow(tr("Site:"), siteEdit);

    positionLabel = new QLabel;
    positionLabel->setObjectName(QStringLiteral("positionLabel"));
    positionLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A row of its own: both coordinates fit the panel's width only there.
    layout->addRow(positionLabel);

    observerEdit = new QLineEdit;
    observerEdit->setObjectName(QStringLiteral("observerEdit"));
    observerEdit->setMaxLength(maxCharacters);
    layout->addRow(tr("Observer:"), observerEdit);

    qualityBox = new QComboBox;
    qualityBox->setObjectName(QStringLiteral("qualityBox"));
    // The index is the grade; 0 not graded.
    qualityBox->addItems({tr("Not graded"), tr("1 (poor)"), tr("2"), tr("3 (good)")});
    layout->addRow(tr("Quality:"), qualityBox);

    notesEdit = new QPlainTextEdit;
    notesEdit->setObjectName(QStringLiteral("notesEdit"));
    notesEdit->setPlaceholderText(tr("Notes"));
    notesEdit->setTabChangesFocus(true);
    notesEdit->setFixedHeight(54);
    layout->addRow(notesEdit);
    connect(notesEdit, &QPlainTextEdit::textChanged, this, &SightingForm::boundNotes);

    connect(sideBox, &QComboBox::currentIndexChanged, this, [this] { emit sideChanged(side()); });
    showPosition(std::nullopt);
}

SightingFile::Sighting SightingForm::sighting() const
{
    SightingFile::Sighting sighting;
    sighting.side = side();
    sighting.site = oneLine(siteEdit->text());
    sighting.observer = oneLine(observerEdit->text());
    sighting.quality = qualityBox->currentIndex();
    sighting.notes = notesText(notesEdit->toPlainText());
    return sighting;
}

SightingFile::Side SightingForm::side() const
{
    return static_cast<SightingFile::Side>(sideBox->currentIndex());
}

void SightingForm::setSide(SightingFile::Side side)
{
    sideBox->setCurrentIndex(static_cast<int>(side));
}

void SightingForm::startPhotograph(const QString& photograph)
{
    qualityBox->setCurrentIndex(0);
    notesEdit->clear();
    showPosition(ExifGpsReader::read(viewertext::toBytes(photograph)));
}

void SightingForm::showSaved(const SightingFile::Sighting& saved)
{
    setSide(saved.side);
    siteEdit->setText(viewertext::fromBytes(saved.site));
    observerEdit->setText(viewertext::fromBytes(saved.observer));
    qualityBox->setCurrentIndex(saved.quality >= 0 && saved.quality <= 3 ? saved.quality : 0);
    notesEdit->setPlainText(viewertext::fromBytes(saved.notes));
    if (saved.position)
        showPosition(saved.position);
}

void SightingForm::showPosition(const std::optional<ExifGpsReader::Position>& position)
{
    // Five decimals are a metre or so, closer than a camera's receiver knows.
    positionLabel->setText(position ? tr("GPS: %1, %2")
                                          .arg(position->latitude, 0, 'f', 5)
                                          .arg(position->longitude, 0, 'f', 5)
                                    : tr("GPS: none in the photograph"));
}

void SightingForm::boundNotes()
{
    if (static_cast<std::size_t>(notesEdit->toPlainText().toUtf8().size()) <=
        SightingFile::MaxTextBytes)
        return;
    const QSignalBlocker blocker(notesEdit);
    QTextCursor cursor = notesEdit->textCursor();
    while (static_cast<std::size_t>(notesEdit->toPlainText().toUtf8().size()) >
               SightingFile::MaxTextBytes &&
           cursor.position() > 0)
        cursor.deletePreviousChar();
    notesEdit->setTextCursor(cursor);
}
