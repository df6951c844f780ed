#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "storage/RepositoryCatalogue.h"

class QLabel;
class QListWidget;
class ThumbnailCache;
class ThumbnailLoader;

// Asks before two individuals become one: both side by side with their photographs and dates,
// and which of the first's sample names are taken in the second and what they become there.
class MergeIndividualsDialog : public QDialog
{
    Q_OBJECT

public:
    // A sample name of from and the name it gets in into.
    using Renaming = std::pair<std::string, std::string>;

    MergeIndividualsDialog(const RepositoryCatalogue::Individual& from,
                           const RepositoryCatalogue::Individual& into,
                           std::vector<Renaming> clashes, QWidget* parent = nullptr,
                           std::shared_ptr<const ThumbnailCache> cache = {});
    ~MergeIndividualsDialog() override;

    // The names the samples of from get in into when they clash with its own: sample_2, or the
    // next free number (as the merge itself names them), in the order of fromSamples.
    static std::vector<Renaming> clashesOf(const std::vector<std::string>& fromSamples,
                                           const std::vector<std::string>& intoSamples);

    QListWidget* fromList() const { return lists[0]; }
    QListWidget* intoList() const { return lists[1]; }
    QLabel* clashesLabel() const { return clashText; }
    // Until the thumbnails in sight are shown (for tests and screenshots).
    void waitForThumbnails();

    static constexpr int Side = 120;

private:
    QListWidget* lists[2] = {nullptr, nullptr};
    ThumbnailLoader* loaders[2] = {nullptr, nullptr};
    QLabel* clashText = nullptr;
};
