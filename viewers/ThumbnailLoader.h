#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QIcon>
#include <QObject>

#include "storage/ThumbnailCache.h"

class QListWidget;
template <typename T> class QFutureWatcher;

// Fills the icons of a list's items with their photographs' thumbnails, only for the items in
// sight (and a screen's worth around them) and never more than a bounded number at once: a
// repository of ten thousand individuals neither decodes every photograph when it opens nor
// keeps every thumbnail in memory. Thumbnails are decoded (or read from the cache) on workers,
// a batch at a time, and each appears as it is ready.
class ThumbnailLoader : public QObject
{
    Q_OBJECT

public:
    ThumbnailLoader(QListWidget* list, int side, std::shared_ptr<const ThumbnailCache> cache);
    ~ThumbnailLoader() override;

    // Thumbnails most kept at once; the farthest out of sight go back to the grey square.
    static constexpr int MostKept = 400;

    // The photographs of the list's items, row by row (empty: no photograph); what was being
    // loaded for the earlier ones is dropped.
    void setPhotographs(std::vector<std::string> paths);
    // Stops the workers; no thumbnail arrives after it.
    void stop();
    // Until the thumbnails of the items in sight are there (for tests and screenshots).
    void waitForVisible();
    // The thumbnails shown now.
    int keptCount() const { return kept; }

    // A grey square until the photograph's own thumbnail is there.
    static QIcon placeholder(int side);

private:
    struct Loaded
    {
        int row;
        QImage image;
    };
    enum class State : char
    {
        None,
        Asked,
        Shown
    };

    // The rows in sight, from first to last inclusive.
    std::pair<int, int> rowsInSight() const;
    // Starts the next batch of the rows in sight that have no thumbnail yet.
    void fillInSight();
    void show(const Loaded& loaded);
    void dropFarthest(std::pair<int, int> sight);
    bool pendingInSight() const;

    QListWidget* list;
    int side;
    std::shared_ptr<const ThumbnailCache> cache;
    QIcon grey;
    std::vector<std::string> photographs;
    std::vector<State> states;
    int kept = 0;
    // Results of a batch started before setPhotographs are not this list's.
    int generation = 0;
    int batchGeneration = 0;
    QFutureWatcher<Loaded>* batch = nullptr;
};
