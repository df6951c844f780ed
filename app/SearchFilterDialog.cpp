#include "app/SearchFilterDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ByteString.h"

namespace {

const char* const DateFormat = "yyyy-MM-dd";

QWidget* dateRow(QCheckBox* set, QDateEdit* date, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(set);
    layout->addWidget(date, 1);
    date->setCalendarPopup(true);
    date->setDisplayFormat(QString::fromLatin1(DateFormat));
    date->setEnabled(false);
    QObject::connect(set, &QCheckBox::toggled, date, &QWidget::setEnabled);
    return row;
}

} // namespace

SearchFilterDialog::SearchFilterDialog(const SearchFilter::Criteria& current, QWidget* parent)
    : QDialog(parent), site(new QLineEdit(this)), side(new QComboBox(this)),
      quality(new QComboBox(this)), fromSet(new QCheckBox(tr("From"), this)),
      from(new QDateEdit(this)), toSet(new QCheckBox(tr("To"), this)), to(new QDateEdit(this))
{
    setWindowTitle(tr("Search Filter"));
    setObjectName(QStringLiteral("searchFilterDialog"));
    site->setObjectName(QStringLiteral("site"));
    side->setObjectName(QStringLiteral("side"));
    quality->setObjectName(QStringLiteral("quality"));
    fromSet->setObjectName(QStringLiteral("fromSet"));
    from->setObjectName(QStringLiteral("from"));
    toSet->setObjectName(QStringLiteral("toSet"));
    to->setObjectName(QStringLiteral("to"));

    site->setPlaceholderText(tr("any site"));
    side->addItem(tr("Any side"));
    side->addItem(tr("Left"));
    side->addItem(tr("Right"));
    quality->addItem(tr("Any quality"));
    quality->addItem(tr("1 (poor) or better"));
    quality->addItem(tr("2 or better"));
    quality->addItem(tr("3 (good)"));

    auto* note = new QLabel(tr("The searches compare each capture with the repository samples of "
                               "its side that pass this filter (a photograph without a date "
                               "passes no date)."),
                            this);
    note->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(tr("Site:"), site);
    form->addRow(tr("Side:"), side);
    form->addRow(tr("Quality:"), quality);
    form->addRow(tr("Taken:"), dateRow(fromSet, from, this));
    form->addRow(QString(), dateRow(toSet, to, this));

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Reset, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons->button(QDialogButtonBox::Reset), &QPushButton::clicked, this,
            [this] { display(SearchFilter::Criteria()); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(note);
    layout->addLayout(form);
    layout->addWidget(buttons);
    display(current);
}

void SearchFilterDialog::display(const SearchFilter::Criteria& criteria)
{
    site->setText(bytestring::fromBytes(criteria.site));
    side->setCurrentIndex(!criteria.side ? 0 : *criteria.side == SightingFile::Side::Left ? 1 : 2);
    quality->setCurrentIndex(criteria.quality);
    const auto showDate = [](const std::string& text, QCheckBox* set, QDateEdit* date) {
        const QDate day =
            QDate::fromString(bytestring::fromBytes(text), QString::fromLatin1(DateFormat));
        set->setChecked(day.isValid());
        date->setDate(day.isValid() ? day : QDate::currentDate());
    };
    showDate(criteria.from, fromSet, from);
    showDate(criteria.to, toSet, to);
}

SearchFilter::Criteria SearchFilterDialog::criteria() const
{
    SearchFilter::Criteria chosen;
    chosen.site = bytestring::toBytes(site->text().trimmed());
    if (side->currentIndex() == 1)
        chosen.side = SightingFile::Side::Left;
    else if (side->currentIndex() == 2)
        chosen.side = SightingFile::Side::Right;
    chosen.quality = quality->currentIndex();
    if (fromSet->isChecked())
        chosen.from = bytestring::toBytes(from->date().toString(QString::fromLatin1(DateFormat)));
    if (toSet->isChecked())
        chosen.to = bytestring::toBytes(to->date().toString(QString::fromLatin1(DateFormat)));
    return chosen;
}
