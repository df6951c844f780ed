#include "app/cli/ProgressBar.h"

#include <chrono>
#include <ostream>
#include <string>

#include <unistd.h>

#include "common/SearchProgress.h"

ProgressBar::ProgressBar(const SearchProgress& progress, std::ostream& err, const char* what)
    : progress(progress), err(err), what(what)
{
    if (isatty(STDERR_FILENO))
        drawer = std::thread([this] { draw(); });
}

ProgressBar::~ProgressBar()
{
    done.store(true);
    if (drawer.joinable()) {
        drawer.join();
        err << "\r\033[K" << std::flush;
    }
}

void ProgressBar::draw()
{
    while (!done.load()) {
        const SearchProgress::Snapshot s = progress.snapshot();
        if (s.captures > 0 && s.capture > 0) {
            const double within = s.samples > 0 ? double(s.samplesDone) / s.samples : 0.0;
            const double share = (s.capture - 1 + within) / s.captures;
            const int filled = static_cast<int>(share * 30);
            err << "\r[" << std::string(filled, '#') << std::string(30 - filled, ' ') << "] "
                << what << " " << s.capture << "/" << s.captures << ", "
                << static_cast<int>(within * 100) << " % of the repository"
                << (s.stopping ? " (stopping)" : "") << std::flush;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}
