#include "viewers/ThumbnailLoader.h"

#include <algorithm>
#include <cstdlib>

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QListWidget>
#include <QPixmap>
#include <QScrollBar>
#include <QTimer>
#include <QtConcurrent>

namespace {

// Items taken as in sight while the list is not on screen (it lays out nothing then): about a
// screen's worth.
constexpr int FirstScreen = 48;

} // namespace

QIcon ThumbnailLoader::placeholder(int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::lightGray);
    return QIcon(pixmap);
}

ThumbnailLoader::ThumbnailLoader(QListWidget* shownIn, int thumbnailSide,
                                 std::shared_ptr<const ThumbnailCache> entries)
    : QObject(shownIn), list(shownIn), side(thumbnailSide), cache(std::move(entries)),
      grey(placeholder(thumbnailSide))
{
    if (!cache)
        cache = std::make_shared<ThumbnailCache>();
    batch = new QFutureWatcher<Loaded>(this);
    connect(batch, &QFutureWatcher<Loaded>::resultReadyAt, this, [this](int index) {
        if (batchGeneration == generation)
            show(batch->resultAt(index));
    });
    connect(batch, &QFutureWatcherBase::finished, this, &ThumbnailLoader::fillInSight);
    // Scrolling and resizing bring other items into sight; a timer gathers a burst of them.
    auto* settle = new QTimer(this);
    settle->setSingleShot(true);
    settle->setInterval(30);
    connect(settle, &QTimer::timeout, this, &ThumbnailLoader::fillInSight);
    connect(list->verticalScrollBar(), &QScrollBar::valueChanged, settle,
            qOverload<>(&QTimer::start));
    connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, settle,
            qOverload<>(&QTimer::start));
}

ThumbnailLoader::~ThumbnailLoader()
{
    stop();
}

void ThumbnailLoader::stop()
{
    ++generation;
    batch->cancel();
    batch->waitForFinished();
    // What was asked and not shown is asked again when it comes into sight.
    for (State& state : states)
        if (state == State::Asked)
            state = State::None;
}

void ThumbnailLoader::setPhotographs(std::vector<std::string> paths)
{
    stop();
    photographs = std::move(paths);
    states.assign(photographs.size(), State::None);
    kept = 0;
    fillInSight();
}

std::pair<int, int> ThumbnailLoader::rowsInSight() const
{
    const int count = list->count();
    if (count == 0)
        return {0, -1};
    if (!list->isVisible())
        return {0, std::min(count, FirstScreen) - 1};
    const QRect sight = list->viewport()->rect();
    // The items are laid out in the grid's rows in their order, so the first in sight and the
    // first below sight are found by halving. Until the list has laid its items out (it does so
    // late) every rectangle is empty: a screen's worth from the top is taken, and the layout's
    // new scroll range asks again.
    if (list->visualItemRect(list->item(count - 1)).isEmpty())
        return {0, std::min(count, FirstScreen) - 1};
    const auto firstWhere = [this, count](auto past) {
        int low = 0;
        int high = count;
        while (low < high) {
            const int middle = (low + high) / 2;
            if (past(list->visualItemRect(list->item(middle))))
                high = middle;
            else
                low = middle + 1;
        }
        return low;
    };
    const int first = firstWhere([&sight](const QRect& r) { return r.bottom() >= sight.top(); });
    const int last =
        firstWhere([&sight](const QRect& r) { return r.top() > sight.bottom(); }) - 1;
    if (last < first)
        return {first, first};
    // A screen's worth beyond sight each way, so that scrolling finds them ready.
    const int screen = std::max(last - first + 1, 1);
    return {std::max(0, first - screen), std::min(count - 1, last + screen)};
}

bool ThumbnailLoader::pendingInSight() const
{
    const auto [first, last] = rowsInSight();
    for (int row = first; row <= last && row < static_cast<int>(states.size()); ++row)
        if (states[static_cast<std::size_t>(row)] != State::Shown &&
            !photographs[static_cast<std::size_t>(row)].empty())
            return true;
    return false;
}

void ThumbnailLoader::fillInSight()
{
    if (batch->isRunning())
        return; // its end starts the next
    const std::pair<int, int> sight = rowsInSight();
    std::vector<std::pair<int, std::string>> wanted;
    for (int row = sight.first; row <= sight.second && row < static_cast<int>(states.size());
         ++row) {
        const auto at = static_cast<std::size_t>(row);
        if (states[at] == State::None && !photographs[at].empty()) {
            states[at] = State::Asked;
            wanted.emplace_back(row, photographs[at]);
        }
    }
    if (wanted.empty())
        return;
    dropFarthest(sight);
    batchGeneration = generation;
    const int thumbnailSide = side;
    std::shared_ptr<const ThumbnailCache> entries = cache;
    batch->setFuture(QtConcurrent::mapped(
        std::move(wanted), [thumbnailSide, entries](const std::pair<int, std::string>& item) {
            return Loaded{item.first, entries->thumbnail(item.second, thumbnailSide)};
        }));
}

void ThumbnailLoader::show(const Loaded& loaded)
{
    QListWidgetItem* item = list->item(loaded.row);
    if (!item || loaded.row >= static_cast<int>(states.size()) ||
        states[static_cast<std::size_t>(loaded.row)] != State::Asked)
        return;
    states[static_cast<std::size_t>(loaded.row)] = State::Shown;
    ++kept;
    // The grey square stays for a photograph that cannot be read.
    if (!loaded.image.isNull())
        item->setIcon(QIcon(QPixmap::fromImage(loaded.image)));
}

void ThumbnailLoader::dropFarthest(std::pair<int, int> sight)
{
    const int wanted = sight.second - sight.first + 1;
    if (kept + wanted <= MostKept)
        return;
    std::vector<int> shown;
    for (int row = 0; row < static_cast<int>(states.size()); ++row)
        if (states[static_cast<std::size_t>(row)] == State::Shown &&
            (row < sight.first || row > sight.second))
            shown.push_back(row);
    const int centre = (sight.first + sight.second) / 2;
    std::sort(shown.begin(), shown.end(), [centre](int a, int b) {
        return std::abs(a - centre) > std::abs(b - centre);
    });
    for (int row : shown) {
        if (kept + wanted <= MostKept)
            break;
        if (QListWidgetItem* item = list->item(row))
            item->setIcon(grey);
        states[static_cast<std::size_t>(row)] = State::None;
        --kept;
    }
}

void ThumbnailLoader::waitForVisible()
{
    while (batch->isRunning() || pendingInSight()) {
        if (!batch->isRunning())
            fillInSight();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    QCoreApplication::processEvents();
}
