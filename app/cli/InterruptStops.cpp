#include "app/cli/InterruptStops.h"

#include <atomic>

#include <unistd.h>

#include "common/SearchProgress.h"

namespace {

// The work Ctrl+C stops; none when no InterruptStops lives.
std::atomic<SearchProgress*> interrupted{nullptr};

extern "C" void onInterrupt(int)
{
    SearchProgress* progress = interrupted.load();
    if (progress == nullptr || progress->stopRequested())
        _exit(130);
    progress->requestStop();
}

} // namespace

InterruptStops::InterruptStops(SearchProgress& progress)
{
    interrupted.store(&progress);
    previous = std::signal(SIGINT, onInterrupt);
}

InterruptStops::~InterruptStops()
{
    std::signal(SIGINT, previous);
    interrupted.store(nullptr);
}
