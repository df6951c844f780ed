#include "viewers/IndividualsView.h"

#include <filesystem>

#include <QDir>
#include <QFutureWatcher>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QSplitter>
#include <QVBoxLayout>
#include <QtConcurrent>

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

QListWidget* iconList(int side)
{
    auto* list = new QListWidget;
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(side, side));
    list->setGridSize(QSize(side + 40, side + 70));
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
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

    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->addWidget(individualList);
    splitter->addWidget(lower);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(splitter);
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
    individualThumbnails->stop();
    photographThumbnails->stop();
    individualList->clear();
    photographList->clear();
    catalogueRead = false;
    reading->setFuture(QtConcurrent::run(&RepositoryCatalogue::read, repository));
}

void IndividualsView::showCatalogue(std::vector<RepositoryCatalogue::Individual> read)
{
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
        auto* item = new QListWidgetItem(grey, text, individualList);
        item->setToolTip(fromBytes(individual.name));
        firstPhotographs.push_back(
            individual.photographs.empty() ? std::string() : individual.photographs.front().path);
    }
    individualList->setUpdatesEnabled(true);
    individualThumbnails->setPhotographs(std::move(firstPhotographs));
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
    photographsTitle->setText(fromBytes(individual.name) + QStringLiteral(": ") +
                              photographs(individual.photographs.size()));
    photographThumbnails->stop();
    photographList->clear();
    const QIcon grey = ThumbnailLoader::placeholder(PhotographSide);
    std::vector<std::string> paths;
    for (const RepositoryCatalogue::Photograph& photograph : individual.photographs) {
        const QString name = fromBytes(std::filesystem::path(photograph.path).filename().string());
        auto* item = new QListWidgetItem(grey,
                                         name + QLatin1Char('\n') + dateText(photograph.date),
                                         photographList);
        item->setToolTip(fromBytes(photograph.path));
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
