#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Diagnostics.h"

// Collects the diagnostic lines written while it lives, from any thread, instead of letting them
// out; then gives them back to whoever had them. What tests read the engines' words through.
class DiagnosticsCapture
{
public:
    DiagnosticsCapture();
    ~DiagnosticsCapture();
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    // Everything written to the channel so far, as it was written.
    std::string text(Diagnostics::Channel channel = Diagnostics::Output) const;
    // The same cut into lines, without their line ends (a last line left open included).
    std::vector<std::string> lines(Diagnostics::Channel channel = Diagnostics::Output) const;

private:
    struct Texts;
    std::shared_ptr<Texts> texts;
    Diagnostics::Sink previous;
};
