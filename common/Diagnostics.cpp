#include "common/Diagnostics.h"

#include <iostream>
#include <mutex>
#include <utility>

namespace {

// Never destroyed, as std::cout is not: a static object's destructor may still have a word to say.
std::mutex& lock()
{
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

Diagnostics::Sink& current()
{
    static Diagnostics::Sink* const sink = new Diagnostics::Sink;
    return *sink;
}

} // namespace

void Diagnostics::write(Channel channel, const std::string& text)
{
    if (text.empty())
        return;
    std::lock_guard<std::mutex> guard(lock());
    if (current()) {
        current()(channel, text);
        return;
    }
    std::ostream& stream = channel == Error ? std::cerr : std::cout;
    stream << text << std::flush;
}

Diagnostics::Sink Diagnostics::setSink(Sink sink)
{
    std::lock_guard<std::mutex> guard(lock());
    return std::exchange(current(), std::move(sink));
}
