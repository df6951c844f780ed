#pragma once

#include <iosfwd>

#include "common/Diagnostics.h"

// Sends the diagnostic lines of both channels to one stream while it lives (the command line's
// messages stream), then gives them back to whoever had them.
class DiagnosticsTo
{
public:
    explicit DiagnosticsTo(std::ostream& stream);
    ~DiagnosticsTo();
    DiagnosticsTo(const DiagnosticsTo&) = delete;
    DiagnosticsTo& operator=(const DiagnosticsTo&) = delete;

private:
    Diagnostics::Sink previous;
};
