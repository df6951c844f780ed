#include "viewers/MergeIndividualsDialog.h"

#include <algorithm>
#include <filesystem>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ByteString.h"
#include "storage/ThumbnailCache.h"
#include "study/CaptureHistory.h"
#include "viewers/ThumbnailLoader.h"

using bytestring::fromBytes;

namespace {

QString dateText(const std::string& exifDate)
{
    return exifDate.empty() ? MergeIndividualsDialog::tr("no date")
                            : fromBytes(CaptureHistory::formatDate(exifDate));
}

QString summaryOf(const RepositoryCatalogue::Individual& individual)
{
    const std::size_t count = individual.photographs.size();
    QString text = count == 1 ? MergeIndividualsDialog::tr("1 photograph")
                              : MergeIndividualsDialog::tr("%1 photographs").arg(count);
    if (!individual.firstDate.empty())
        text += QStringLiteral(", ") + dateText(individual.firstDate) +
                (individual.lastDate != individual.firstDate
                     ? QStringLiteral(" – ") + dateText(individual.lastDate)
                     : QString());
    return text;
}

} // namespace

std::vector<MergeIndividualsDialog::Renaming>
MergeIndividualsDialog::clashesOf(const std::vector<std::string>& fromSamples,
                                  const std::vector<std::string>& intoSamples)
{
    std::vector<std::string> taken = intoSamples;
    std::vector<Renaming> clashes;
    const auto isTaken = [&taken](const std::string& name) {
        return std::find(taken.begin(), taken.end(), name) != taken.end();
    };
    for (const std::string& sample : fromSamples) {
        std::string name = sample;
        for (int n = 2; isTaken(name); ++n)
            name = sample + "_" + std::to_string(n);
        if (name != sample)
            clashes.emplace_back(sample, name);
        taken.push_back(name);
    }
    return clashes;
}

MergeIndividualsDialog::MergeIndividualsDialog(const RepositoryCatalogue::Individual& from,
                                               const RepositoryCatalogue::Individual& into,
                                               std::vector<Renaming> clashes, QWidget* parent,
                                               std::shared_ptr<const ThumbnailCache> cache)
    : QDialog(parent)
{
    setWindowTitle(tr("Merge Individuals"));
    setObjectName(QStringLiteral("mergeIndividualsDialog"));
    const QString fromName = fromBytes(from.name);
    const QString intoName = fromBytes(into.name);

    auto* sides = new QHBoxLayout;
    const RepositoryCatalogue::Individual* both[2] = {&from, &into};
    for (int k = 0; k < 2; ++k) {
        const RepositoryCatalogue::Individual& individual = *both[k];
        auto* box = new QGroupBox(fromBytes(individual.name) + QStringLiteral(" — ") +
                                  summaryOf(individual));
        auto* list = new QListWidget;
        list->setObjectName(k == 0 ? QStringLiteral("mergedFrom") : QStringLiteral("mergedInto"));
        list->setViewMode(QListView::IconMode);
        list->setIconSize(QSize(Side, Side));
        list->setGridSize(QSize(Side + 40, Side + 50));
        list->setResizeMode(QListView::Adjust);
        list->setMovement(QListView::Static);
        list->setWordWrap(true);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        const QIcon grey = ThumbnailLoader::placeholder(Side);
        std::vector<std::string> paths;
        for (const RepositoryCatalogue::Photograph& photograph : individual.photographs) {
            auto* item = new QListWidgetItem(
                grey,
                fromBytes(std::filesystem::path(photograph.path).filename().string()) +
                    QLatin1Char('\n') + dateText(photograph.date),
                list);
            item->setToolTip(fromBytes(photograph.path));
            paths.push_back(photograph.path);
        }
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->addWidget(list);
        sides->addWidget(box);
        lists[k] = list;
        loaders[k] = new ThumbnailLoader(list, Side, cache);
        loaders[k]->setPhotographs(std::move(paths));
    }

    auto* what = new QLabel(tr("Every photograph of %1 goes into %2; %1 disappears and its name "
                               "is kept as an earlier name of %2.")
                                .arg(fromName, intoName));
    what->setWordWrap(true);
    QStringList renamed;
    for (const Renaming& clash : clashes)
        renamed << tr("%1 becomes %2").arg(fromBytes(clash.first), fromBytes(clash.second));
    clashText = new QLabel(clashes.empty()
                               ? tr("No sample name of %1 is taken in %2.").arg(fromName, intoName)
                               : tr("Sample names of %1 taken in %2, renamed as they move: %3.")
                                     .arg(fromName, intoName, renamed.join(QStringLiteral(", "))));
    clashText->setObjectName(QStringLiteral("clashes"));
    clashText->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel);
    QPushButton* merge = buttons->addButton(tr("&Merge"), QDialogButtonBox::AcceptRole);
    merge->setObjectName(QStringLiteral("mergeButton"));
    merge->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides);
    layout->addWidget(what);
    layout->addWidget(clashText);
    layout->addWidget(buttons);
    resize(900, 520);
}

MergeIndividualsDialog::~MergeIndividualsDialog()
{
    for (ThumbnailLoader* loader : loaders)
        loader->stop();
}

void MergeIndividualsDialog::waitForThumbnails()
{
    for (ThumbnailLoader* loader : loaders)
        loader->waitForVisible();
}
