#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QImage>

#include "storage/RepositoryCatalogue.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class ThumbnailCache;
class ThumbnailLoader;
template <typename T> class QFutureWatcher;

// The individuals already known, read-only: a thumbnail of each with its number of photographs
// and the dates of its first and last capture; opening one shows all its photographs. The
// repository is read and the thumbnails are decoded off the GUI thread, only for the items in
// sight and through the project's thumbnail cache; each appears as it is ready.
class IndividualsView : public QDialog
{
    Q_OBJECT

public:
    // repositoryPath: the project's repository folder; cache: the project's thumbnails (none:
    // every thumbnail is decoded).
    IndividualsView(const std::string& repositoryPath, QWidget* parent = nullptr,
                    std::shared_ptr<const ThumbnailCache> cache = {});
    ~IndividualsView() override;

    static constexpr int ThumbnailSide = 160;
    static constexpr int PhotographSide = 320;

    // Empty until the repository is read.
    const std::vector<RepositoryCatalogue::Individual>& individuals() const { return catalogue; }
    // Reads the repository again (another program added or filed captures).
    void reload();
    // Shows the photographs of the individual at index (in individuals()).
    void openIndividual(int index);
    // Wait until the repository is read and listed, and until the thumbnails of the items in
    // sight are shown (for tests and screenshots).
    void waitForCatalogue();
    void waitForThumbnails();

    QListWidget* individualsList() const { return individualList; }
    // The individuals' thumbnails held now (the others show the grey square).
    int thumbnailsKept() const;
    QListWidget* photographsList() const { return photographList; }

private:
    void showCatalogue(std::vector<RepositoryCatalogue::Individual> read);

    std::string repository;
    QString folder;
    std::vector<RepositoryCatalogue::Individual> catalogue;
    bool catalogueRead = false;
    bool readAgain = false;
    QFutureWatcher<std::vector<RepositoryCatalogue::Individual>>* reading = nullptr;
    QLabel* heading = nullptr;
    QListWidget* individualList = nullptr;
    QListWidget* photographList = nullptr;
    QLabel* photographsTitle = nullptr;
    ThumbnailLoader* individualThumbnails = nullptr;
    ThumbnailLoader* photographThumbnails = nullptr;
};
