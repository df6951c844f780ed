#include "viewers/IndividualsView.h"

#include <filesystem>

#include <QAbstractItemDelegate>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <functional>

#include "common/ByteString.h"
#include "storage/ThumbnailCache.h"
#include "viewers/ThumbnailLoader.h"
#include "study/CaptureHistory.h"

using bytestring::fromBytes;

namespace {

QString dateText(const std::string& exifDate)
{
    return exifDate.empty() ? IndividualsView::tr("no date")
                            : fromBytes(CaptureHistory::formatDate(exifDate));
}

QString photographs(std::size_t count)
{
    return count == 1 ? IndividualsView::tr("1 photograph")
                      : IndividualsView::tr("%1 photographs").arg(count);
}

// A list whose drags say what they carry (an individual, a sample) and whose drops are handed
// to its owner: the items themselves never move, the repository does, and the view is read again.
class CatalogueList : public QListWidget
{
public:
    std::function<QMimeData*(const QList<QListWidgetItem*>&)> drag;
    std::function<bool(const QMimeData*, QListWidgetItem*)> drop;

protected:
    QStringList mimeTypes() const override
    {
        return {QString::fromLatin1(IndividualsView::IndividualFormat),
                QString::fromLatin1(IndividualsView::SampleFormat)};
    }
    QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override
    {
        return drag && !items.isEmpty() ? drag(items) : nullptr;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
    void dragEnterEvent(QDragEnterEvent* event) override { takes(event); }
    void dragMoveEvent(QDragMoveEvent* event) override { takes(event); }
    void dropEvent(QDropEvent* event) override
    {
        QListWidgetItem* target = itemAt(event->position().toPoint());
        if (drop && target && drop(event->mimeData(), target)) {
            // Copy, not move: a move would have the source list take its item out.
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }

private:
    void takes(QDragMoveEvent* event)
    {
        const QMimeData* data = event->mimeData();
        if (drop && (data->hasFormat(QLatin1String(IndividualsView::IndividualFormat)) ||
                     data->hasFormat(QLatin1String(IndividualsView::SampleFormat)))) {
            event->setDropAction(Qt::CopyAction);
            event->accept();
        } else {
            event->ignore();
        }
    }
};

QListWidget* iconList(int side)
{
    auto* list = new CatalogueList;
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(side, side));
    list->setGridSize(QSize(side + 40, side + 70));
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    // After setMovement, which turns dragging off for a static list.
    list->setDragEnabled(true);
    list->setDefaultDropAction(Qt::CopyAction);
    return list;
}

} // namespace

IndividualsView::IndividualsView(const std::string& repositoryPath, QWidget* parent,
                                 std::shared_ptr<const ThumbnailCache> cache)
    : QDialog(parent), repository(repositoryPath),
      folder(QDir::cleanPath(fromBytes(repositoryPath)))
{
    setWindowTitle(tr("Individuals"));
    setObjectName(QStringLiteral("individualsView"));
    heading = new QLabel(tr("Reading the individuals of %1...").arg(folder));
    heading->setWordWrap(true);
    individualList = iconList(ThumbnailSide);
    individualList->setObjectName(QStringLiteral("individuals"));

    photographsTitle = new QLabel;
    photographList = iconList(PhotographSide);
    photographList->setObjectName(QStringLiteral("photographs"));
    individualThumbnails = new ThumbnailLoader(individualList, ThumbnailSide, cache);
    photographThumbnails = new ThumbnailLoader(photographList, PhotographSide, cache);
    auto* lower = new QWidget;
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(photographsTitle);
    lowerLayout->addWidget(photographList);
    lower->hide();

    trash = new QPushButton(tr("&Trash..."));
    trash->setObjectName(QStringLiteral("trashButton"));
    changes = new QPushButton(tr("&Changes..."));
    changes->setObjectName(QStringLiteral("changesButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(changes);
    buttons->addWidget(trash);
    connect(trash, &QPushButton::clicked, this, &IndividualsView::trashRequested);
    connect(changes, &QPushButton::clicked, this, [this] { emit changesRequested(QString()); });

    auto* individualsTarget = static_cast<CatalogueList*>(individualList);
    individualsTarget->setDragDropMode(QAbstractItemView::DragDrop);
    individualsTarget->drag = [this](const QList<QListWidgetItem*>& items) {
        return dragOf(individualList, items);
    };
    individualsTarget->drop = [this](const QMimeData* data, QListWidgetItem* target) {
        return dropOn(data, target);
    };
    // A static list's viewport takes no drops unless told.
    setCorrectionsEnabled(true);
    auto* photographsSource = static_cast<CatalogueList*>(photographList);
    photographsSource->setDragDropMode(QAbstractItemView::DragOnly);
    photographsSource->drag = [this](const QList<QListWidgetItem*>& items) {
        return dragOf(photographList, items);
    };
    connect(individualList, &QWidget::customContextMenuRequested, this,
            &IndividualsView::individualMenu);
    connect(photographList, &QWidget::customContextMenuRequested, this,
            &IndividualsView::photographMenu);
    connect(individualList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (item == renaming)
            finishRenaming(true);
    });
    // Escape, or the editor left without a change: the item shows what it showed.
    connect(individualList->itemDelegate(), &QAbstractItemDelegate::closeEditor, this,
            [this] { finishRenaming(false); });

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(individualList);
    splitter->addWidget(lower);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(splitter);
    layout->addLayout(buttons);
    resize(1000, 700);

    connect(individualList, &QListWidget::itemActivated, this,
            [this, lower](QListWidgetItem* item) {
                lower->show();
                openIndividual(individualList->row(item));
            });

    // Every photograph's header is opened for its date: a large repository takes seconds, which
    // a worker spends while the window is already there.
    reading = new QFutureWatcher<std::vector<RepositoryCatalogue::Individual>>(this);
    connect(reading, &QFutureWatcherBase::finished, this, [this] {
        if (readAgain) {
            readAgain = false;
            reading->setFuture(QtConcurrent::run(&RepositoryCatalogue::read, repository));
            return;
        }
        showCatalogue(reading->result());
    });
    reading->setFuture(QtConcurrent::run(&RepositoryCatalogue::read, repositoryPath));
}

void IndividualsView::reload()
{
    // A read under way may have passed the change already: another follows it.
    if (reading->isRunning()) {
        readAgain = true;
        return;
    }
    // The lists keep showing the catalogue as it was until the new one is there.
    catalogueRead = false;
    reading->setFuture(QtConcurrent::run(&RepositoryCatalogue::read, repository));
}

void IndividualsView::showCatalogue(std::vector<RepositoryCatalogue::Individual> read)
{
    individualThumbnails->stop();
    photographThumbnails->stop();
    finishRenaming(false);
    individualList->clear();
    photographList->clear();
    catalogue = std::move(read);
    catalogueRead = true;
    heading->setText((catalogue.size() == 1
                          ? tr("1 individual in %1.").arg(folder)
                          : tr("%1 individuals in %2.").arg(catalogue.size()).arg(folder)) +
                     QLatin1Char(' ') + tr("Double-click one to see its photographs."));
    std::vector<std::string> firstPhotographs;
    const QIcon grey = ThumbnailLoader::placeholder(ThumbnailSide);
    individualList->setUpdatesEnabled(false);
    for (const RepositoryCatalogue::Individual& individual : catalogue) {
        QString text = fromBytes(individual.name) + QLatin1Char('\n') +
                       photographs(individual.photographs.size());
        if (!individual.firstDate.empty())
            text += QLatin1Char('\n') + dateText(individual.firstDate) +
                    (individual.lastDate != individual.firstDate
                         ? QStringLiteral(" – ") + dateText(individual.lastDate)
                         : QString());
        // The flanks it is known by, when its photographs' sighting details give them: a left
        // flank is searched against left flanks only.
        if (individual.leftSide || individual.rightSide)
            text +=
                QLatin1Char('\n') + (individual.leftSide && individual.rightSide ? tr("both flanks")
                                     : individual.leftSide                       ? tr("left flank")
                                                           : tr("right flank"));
        auto* item = new QListWidgetItem(grey, text, individualList);
        item->setToolTip(fromBytes(individual.name));
        item->setData(Qt::UserRole, fromBytes(individual.name));
        firstPhotographs.push_back(
            individual.photographs.empty() ? std::string() : individual.photographs.front().path);
    }
    individualList->setUpdatesEnabled(true);
    individualThumbnails->setPhotographs(std::move(firstPhotographs));
    // The individual shown below is shown again as it is now, or the list is left empty when it
    // is gone (merged, renamed, its last photograph moved).
    const QString wasShown = shown;
    shown.clear();
    photographsTitle->clear();
    for (std::size_t k = 0; k < catalogue.size(); ++k)
        if (fromBytes(catalogue[k].name) == wasShown)
            openIndividual(static_cast<int>(k));
}

IndividualsView::~IndividualsView()
{
    // Workers still decoding must not write into items that are gone; the catalogue's worker
    // writes nothing of the window's, but it is waited for all the same, so that it does not
    // outlive what it reads for.
    reading->disconnect(this);
    reading->waitForFinished();
    individualThumbnails->stop();
    photographThumbnails->stop();
}

void IndividualsView::openIndividual(int index)
{
    if (index < 0 || index >= static_cast<int>(catalogue.size()))
        return;
    const RepositoryCatalogue::Individual& individual = catalogue[static_cast<std::size_t>(index)];
    shown = fromBytes(individual.name);
    photographsTitle->setText(fromBytes(individual.name) + QStringLiteral(": ") +
                              photographs(individual.photographs.size()));
    photographThumbnails->stop();
    photographList->clear();
    const QIcon grey = ThumbnailLoader::placeholder(PhotographSide);
    std::vector<std::string> paths;
    for (const RepositoryCatalogue::Photograph& photograph : individual.photographs) {
        const QString name = fromBytes(std::filesystem::path(photograph.path).filename().string());
        QString text = name + QLatin1Char('\n') + dateText(photograph.date);
        // Its sighting details in a line, as the review gives them.
        QStringList details;
        if (photograph.side == SightingFile::Side::Left)
            details << tr("left flank");
        else if (photograph.side == SightingFile::Side::Right)
            details << tr("right flank");
        if (photograph.sighting) {
            if (!photograph.sighting->site.empty())
                details << fromBytes(photograph.sighting->site);
            if (photograph.sighting->quality > 0)
                details << tr("quality %1").arg(photograph.sighting->quality);
            if (!photograph.sighting->observer.empty())
                details << tr("by %1").arg(fromBytes(photograph.sighting->observer));
        }
        if (!details.isEmpty())
            text += QLatin1Char('\n') + details.join(QStringLiteral(" \u00b7 "));
        auto* item = new QListWidgetItem(grey, text, photographList);
        item->setToolTip(fromBytes(photograph.path));
        item->setData(Qt::UserRole,
                      fromBytes(std::filesystem::path(photograph.path).stem().string()));
        paths.push_back(photograph.path);
    }
    photographThumbnails->setPhotographs(std::move(paths));
}

int IndividualsView::thumbnailsKept() const
{
    return individualThumbnails->keptCount();
}

void IndividualsView::waitForCatalogue()
{
    reading->waitForFinished();
    while (!catalogueRead)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

void IndividualsView::waitForThumbnails()
{
    waitForCatalogue();
    individualThumbnails->waitForVisible();
    photographThumbnails->waitForVisible();
}

void IndividualsView::setCorrectionsEnabled(bool on)
{
    correcting = on;
    individualList->setAcceptDrops(on);
    individualList->viewport()->setAcceptDrops(on);
    trash->setEnabled(on);
}

void IndividualsView::individualMenu(const QPoint& at)
{
    QListWidgetItem* item = individualList->itemAt(at);
    if (!item)
        return;
    const QString name = item->data(Qt::UserRole).toString();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("individualMenu"));
    QAction* rename = menu.addAction(tr("&Rename..."));
    QAction* merge = menu.addAction(tr("&Merge Into..."));
    menu.addSeparator();
    QAction* history = menu.addAction(tr("Show &Changes..."));
    rename->setEnabled(correcting);
    merge->setEnabled(correcting && catalogue.size() > 1);
    QAction* chosen = menu.exec(individualList->viewport()->mapToGlobal(at));
    if (chosen == rename) {
        startRenaming(item);
    } else if (chosen == merge) {
        const QString into = chooseOtherIndividual(
            tr("Merge Into"), tr("Merge every photograph of %1 into:").arg(name), name);
        if (!into.isEmpty())
            emit mergeRequested(name, into);
    } else if (chosen == history) {
        emit changesRequested(name);
    }
}

void IndividualsView::photographMenu(const QPoint& at)
{
    QListWidgetItem* item = photographList->itemAt(at);
    if (!item || shown.isEmpty())
        return;
    const QString individual = shown;
    const QString sample = item->data(Qt::UserRole).toString();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("photographMenu"));
    QAction* move = menu.addAction(tr("Move to &Individual..."));
    QAction* moveToNew = menu.addAction(tr("Move to a &New Individual"));
    menu.addSeparator();
    QAction* remove = menu.addAction(tr("&Remove to Trash"));
    move->setEnabled(correcting && catalogue.size() > 1);
    moveToNew->setEnabled(correcting);
    remove->setEnabled(correcting);
    QAction* chosen = menu.exec(photographList->viewport()->mapToGlobal(at));
    if (chosen == move) {
        const QString to =
            chooseOtherIndividual(tr("Move to Individual"),
                                  tr("Move %1 of %2 into:").arg(sample, individual), individual);
        if (!to.isEmpty())
            emit moveRequested(individual, sample, to);
    } else if (chosen == moveToNew) {
        emit moveToNewRequested(individual, sample);
    } else if (chosen == remove) {
        emit removeRequested(individual, sample);
    }
}

QString IndividualsView::chooseOtherIndividual(const QString& title, const QString& label,
                                               const QString& besides)
{
    QStringList others;
    for (const RepositoryCatalogue::Individual& individual : catalogue)
        if (fromBytes(individual.name) != besides)
            others << fromBytes(individual.name);
    bool ok = false;
    const QString chosen = QInputDialog::getItem(this, title, label, others, 0, false, &ok);
    return ok ? chosen : QString();
}

void IndividualsView::startRenaming(QListWidgetItem* item)
{
    finishRenaming(false);
    renaming = item;
    renamingText = item->text();
    // The item shows its name alone while it is edited, so that only the name is edited.
    const QSignalBlocker quiet(individualList);
    item->setText(item->data(Qt::UserRole).toString());
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    individualList->setCurrentItem(item);
    individualList->editItem(item);
}

void IndividualsView::finishRenaming(bool commit)
{
    if (!renaming)
        return;
    QListWidgetItem* item = renaming;
    renaming = nullptr;
    const QString old = item->data(Qt::UserRole).toString();
    const QString typed = item->text().trimmed();
    {
        const QSignalBlocker quiet(individualList);
        item->setText(renamingText);
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    }
    // Told once the editor and the model's change are over: carrying it out reloads the list.
    if (commit && !typed.isEmpty() && typed != old)
        QMetaObject::invokeMethod(
            this, [this, old, typed] { emit renameRequested(old, typed); }, Qt::QueuedConnection);
}

QMimeData* IndividualsView::dragOf(QListWidget* source, const QList<QListWidgetItem*>& items) const
{
    if (!correcting)
        return nullptr;
    auto* data = new QMimeData;
    const QString name = items.front()->data(Qt::UserRole).toString();
    if (source == individualList)
        data->setData(QLatin1String(IndividualFormat), name.toUtf8());
    else
        data->setData(QLatin1String(SampleFormat), (shown + QLatin1Char('\n') + name).toUtf8());
    data->setText(name);
    return data;
}

bool IndividualsView::dropOn(const QMimeData* data, QListWidgetItem* target)
{
    if (!correcting || !data || !target)
        return false;
    const QString onto = target->data(Qt::UserRole).toString();
    if (data->hasFormat(QLatin1String(SampleFormat))) {
        const QStringList parts =
            QString::fromUtf8(data->data(QLatin1String(SampleFormat))).split(QLatin1Char('\n'));
        if (parts.size() != 2 || parts[0] == onto)
            return false;
        // Told once the drop is over: a drag under way must not see its lists reloaded.
        QMetaObject::invokeMethod(
            this, [this, parts, onto] { emit moveRequested(parts[0], parts[1], onto); },
            Qt::QueuedConnection);
        return true;
    }
    if (data->hasFormat(QLatin1String(IndividualFormat))) {
        const QString from = QString::fromUtf8(data->data(QLatin1String(IndividualFormat)));
        if (from.isEmpty() || from == onto)
            return false;
        QMetaObject::invokeMethod(
            this, [this, from, onto] { emit mergeRequested(from, onto); }, Qt::QueuedConnection);
        return true;
    }
    return false;
}
