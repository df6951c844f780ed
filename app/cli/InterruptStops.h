#pragma once

#include <csignal>

class SearchProgress;

// While it lives, Ctrl+C asks progress's work to stop; a second one ends the program at once.
class InterruptStops
{
public:
    explicit InterruptStops(SearchProgress& progress);
    ~InterruptStops();
    InterruptStops(const InterruptStops&) = delete;
    InterruptStops& operator=(const InterruptStops&) = delete;

private:
    void (*previous)(int) = SIG_DFL;
};
