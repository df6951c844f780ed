#include "viewers/ChangesDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "common/ByteString.h"

using bytestring::fromBytes;

namespace {

// A change's from or to names an individual, or one of its samples as INDIVIDUAL/SAMPLE (the
// trash's as results/trash/INDIVIDUAL/SAMPLE).
bool names(const std::string& place, const std::string& individual)
{
    if (place == individual || place.rfind(individual + "/", 0) == 0)
        return true;
    const std::string trash = "results/trash/" + individual + "/";
    return place.rfind(trash, 0) == 0;
}

} // namespace

ChangesDialog::ChangesDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Changes"));
    setObjectName(QStringLiteral("changesDialog"));
    heading = new QLabel;
    heading->setWordWrap(true);
    rows = new QTableWidget(0, 5);
    rows->setObjectName(QStringLiteral("changes"));
    rows->setHorizontalHeaderLabels({tr("When"), tr("Who"), tr("What"), tr("From"), tr("To")});
    rows->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    rows->horizontalHeader()->setStretchLastSection(true);
    rows->verticalHeader()->hide();
    rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rows->setSelectionBehavior(QAbstractItemView::SelectRows);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(rows);
    layout->addWidget(buttons);
    resize(820, 420);
}

void ChangesDialog::setChanges(const std::vector<ProjectEngine::Change>& changes,
                               const QString& individual)
{
    const std::string name = bytestring::toBytes(individual);
    rows->setRowCount(0);
    for (const ProjectEngine::Change& change : changes) {
        if (!name.empty() && !names(change.from, name) && !names(change.to, name))
            continue;
        const int row = rows->rowCount();
        rows->insertRow(row);
        const std::string fields[] = {change.when, change.who, change.what, change.from, change.to};
        for (int column = 0; column < 5; ++column)
            rows->setItem(row, column, new QTableWidgetItem(fromBytes(fields[column])));
    }
    const QString count =
        rows->rowCount() == 1 ? tr("1 correction") : tr("%1 corrections").arg(rows->rowCount());
    heading->setText(individual.isEmpty() ? tr("%1 of the catalogue.").arg(count)
                                          : tr("%1 concerning %2.").arg(count, individual));
}
