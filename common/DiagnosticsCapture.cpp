#include "common/DiagnosticsCapture.h"

#include <mutex>
#include <sstream>
#include <utility>

// Shared with the sink, which may still be running a write while the capture reads.
struct DiagnosticsCapture::Texts
{
    std::mutex mutex;
    std::string output;
    std::string error;
};

DiagnosticsCapture::DiagnosticsCapture() : texts(std::make_shared<Texts>())
{
    previous = Diagnostics::setSink(
        [texts = texts](Diagnostics::Channel channel, const std::string& text) {
            std::lock_guard<std::mutex> guard(texts->mutex);
            (channel == Diagnostics::Error ? texts->error : texts->output) += text;
        });
}

DiagnosticsCapture::~DiagnosticsCapture()
{
    Diagnostics::setSink(std::move(previous));
}

std::string DiagnosticsCapture::text(Diagnostics::Channel channel) const
{
    std::lock_guard<std::mutex> guard(texts->mutex);
    return channel == Diagnostics::Error ? texts->error : texts->output;
}

std::vector<std::string> DiagnosticsCapture::lines(Diagnostics::Channel channel) const
{
    std::istringstream all(text(channel));
    std::vector<std::string> result;
    for (std::string line; std::getline(all, line);)
        result.push_back(line);
    return result;
}
