#include "viewers/TrashDialog.h"

#include <filesystem>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/ByteString.h"

using bytestring::fromBytes;

TrashDialog::TrashDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("Trash"));
    setObjectName(QStringLiteral("trashDialog"));
    heading = new QLabel;
    heading->setWordWrap(true);
    samples = new QTreeWidget;
    samples->setObjectName(QStringLiteral("trashedSamples"));
    samples->setRootIsDecorated(false);
    samples->setHeaderLabels({tr("Sample"), tr("Removed from"), tr("Files")});
    samples->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    restore = new QPushButton(tr("&Restore"));
    restore->setObjectName(QStringLiteral("restoreButton"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->addButton(restore, QDialogButtonBox::ActionRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(samples, &QTreeWidget::currentItemChanged, this, &TrashDialog::updateRestore);
    connect(restore, &QPushButton::clicked, this, [this] {
        if (const QTreeWidgetItem* item = samples->currentItem())
            emit restoreRequested(item->text(1), item->text(0));
    });
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(samples);
    layout->addWidget(buttons);
    resize(640, 400);
    setTrash({});
}

void TrashDialog::setTrash(const std::vector<ProjectEngine::TrashedSample>& trash)
{
    samples->clear();
    for (const ProjectEngine::TrashedSample& sample : trash) {
        QStringList files;
        for (const std::string& file : sample.files)
            files << fromBytes(std::filesystem::path(file).filename().string());
        new QTreeWidgetItem(samples, {fromBytes(sample.sample), fromBytes(sample.individual),
                                      files.join(QStringLiteral(", "))});
    }
    heading->setText(trash.empty() ? tr("The trash is empty.")
                                   : tr("Removed samples wait here until they are restored; the "
                                        "trash is emptied by hand."));
    if (samples->topLevelItemCount() > 0)
        samples->setCurrentItem(samples->topLevelItem(0));
    updateRestore();
}

void TrashDialog::setRestoreEnabled(bool on)
{
    restoring = on;
    updateRestore();
}

void TrashDialog::updateRestore()
{
    restore->setEnabled(restoring && samples->currentItem() != nullptr);
}
