#pragma once

#include <functional>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>

// The one way out of the program's diagnostic lines (the engines', the viewers' and the
// window's): standard output, or standard error for the few that have always gone there, unless
// a front end or a test has taken them for a while (DiagnosticsTo, DiagnosticsCapture). Each text
// is written whole and flushed at once, whichever thread writes it, so a line from a search's
// worker never lands in the middle of another.
class Diagnostics
{
public:
    enum Channel
    {
        Output, // standard output by default
        Error   // standard error by default
    };

    // Gets every text whole, one at a time, in the order they were written.
    using Sink = std::function<void(Channel channel, const std::string& text)>;

    // Built like a stream; what it holds is written in one piece when it goes, which for
    // Diagnostics::out() << ... is the end of that statement. The line ends are the caller's, as
    // on a stream.
    class Line
    {
    public:
        explicit Line(Channel channel) : channel(channel) { text.imbue(std::locale::classic()); }
        ~Line() { Diagnostics::write(channel, text.str()); }
        Line(const Line&) = delete;
        Line& operator=(const Line&) = delete;

        template <class T> Line& operator<<(const T& value)
        {
            text << value;
            return *this;
        }
        // std::endl and std::flush: the line end goes in, the flush comes with the write.
        Line& operator<<(std::ostream& (*manipulator)(std::ostream&))
        {
            manipulator(text);
            return *this;
        }

    private:
        Channel channel;
        std::ostringstream text;
    };

    Diagnostics() = delete;

    static Line out() { return Line(Output); }
    static Line err() { return Line(Error); }

    static void write(Channel channel, const std::string& text);

    // Sends every text to sink from now on (an empty sink: to the standard streams again) and
    // gives back the sink it replaces. A sink is called under the lock that keeps texts whole: it
    // must not write diagnostics itself.
    static Sink setSink(Sink sink);
};
