#include "app/UndatedCapturesBox.h"

#include "app/AppSettings.h"

UndatedCapturesBox::UndatedCapturesBox(QWidget* parent)
    : QCheckBox(tr("Place undated captures by their search date"), parent)
{
    setObjectName(QStringLiteral("bySearchDate"));
    setToolTip(tr("A photograph without a date is given the day of the search that filed it, "
                  "when the project's results still tell it."));
    setChecked(AppSettings::undatedCaptures() == UndatedCaptures::Choice::BySearchDate);
    connect(this, &QCheckBox::toggled, this, [this] { AppSettings::setUndatedCaptures(choice()); });
}

UndatedCaptures::Choice UndatedCapturesBox::choice() const
{
    return isChecked() ? UndatedCaptures::Choice::BySearchDate : UndatedCaptures::Choice::Leave;
}

QString UndatedCapturesBox::placedNote(int placed) const
{
    return isChecked() ? tr("; %n placed by their search date", nullptr, placed) : QString();
}
