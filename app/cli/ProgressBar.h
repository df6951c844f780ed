#pragma once

#include <atomic>
#include <iosfwd>
#include <thread>

class SearchProgress;

// A bar with counts on stderr while work runs, when stderr is a terminal; nothing otherwise.
class ProgressBar
{
public:
    ProgressBar(const SearchProgress& progress, std::ostream& err, const char* what);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

private:
    void draw();

    const SearchProgress& progress;
    std::ostream& err;
    const char* what;
    std::atomic<bool> done{false};
    std::thread drawer;
};
