#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "common/Diagnostics.h"
#include "common/DiagnosticsCapture.h"
#include "common/DiagnosticsTo.h"
#include "spot/FingerPrint.h"

namespace {

// A search's threads write at once: every line, built of many pieces, arrives whole and once,
// beside the engine's own lines written from the same threads on both channels.
TEST(Diagnostics, LinesFromWorkerThreadsArriveWhole)
{
    constexpr int Workers = 6;
    constexpr int LinesEach = 300;
    DiagnosticsCapture capture;
    std::vector<std::thread> workers;
    for (int w = 0; w < Workers; ++w)
        workers.emplace_back([w] {
            FingerPrint sample;
            for (int k = 0; k < LinesEach; ++k) {
                {
                    Diagnostics::Line line = Diagnostics::out();
                    line << "worker " << w << " line " << k << ":";
                    for (int piece = 0; piece < 20; ++piece)
                        line << ' ' << piece;
                    line << std::endl;
                }
                if (k % 50 == 0) {
                    sample.deletePoint(7);
                    sample.getOrig(3);
                }
            }
        });
    for (std::thread& worker : workers)
        worker.join();

    std::string pieces;
    for (int piece = 0; piece < 20; ++piece)
        pieces += " " + std::to_string(piece);
    std::multiset<std::string> expected;
    for (int w = 0; w < Workers; ++w) {
        for (int k = 0; k < LinesEach; ++k) {
            expected.insert("worker " + std::to_string(w) + " line " + std::to_string(k) + ":" +
                            pieces);
            if (k % 50 == 0)
                expected.insert("Error al borrar un Punto del FP fuera de rango");
        }
    }
    // Whatever is left of either side after taking the captured lines off the expected ones
    // is a line cut or run together.
    std::vector<std::string> strays;
    for (const std::string& line : capture.lines()) {
        const auto found = expected.find(line);
        if (found == expected.end())
            strays.push_back(line);
        else
            expected.erase(found);
    }
    EXPECT_TRUE(strays.empty()) << strays.size() << " lines not written, the first: \""
                                << strays.front() << "\"";
    EXPECT_TRUE(expected.empty()) << expected.size() << " lines missing, one of them: \""
                                  << *expected.begin() << "\"";
    const std::vector<std::string> errors = capture.lines(Diagnostics::Error);
    EXPECT_EQ(errors.size(), static_cast<std::size_t>(Workers * LinesEach / 50));
    for (const std::string& line : errors)
        EXPECT_EQ(line, "Parameter error in FingerPrint::getOrig");
}

// Captures nest; each gives the lines back to whoever had them, and in the end they reach the
// standard streams again, each on its own, as written: a number as std::cout prints it, a text
// without a line end left so.
TEST(Diagnostics, CapturesAndStreamsTakeTheLinesForAWhile)
{
    // What each one got, asserted once the standard streams are given back to the test.
    std::string inner, innerError, outer, outerError, toStandardOutput, toStandardError;
    std::vector<std::string> innerLines;
    std::ostringstream messages;
    {
        testutils::StreamCapture standardOutput;
        testutils::StreamCapture standardError(STDERR_FILENO);
        {
            DiagnosticsCapture outerCapture;
            Diagnostics::out() << "Tiempo de Búsqueda TOTAL: " << 1234 / 1000.0 << std::endl;
            {
                DiagnosticsCapture innerCapture;
                Diagnostics::out() << "dentro" << std::endl << "y otra";
                Diagnostics::err() << "Empty list error in StringList::extract_first\n";
                inner = innerCapture.text();
                innerLines = innerCapture.lines();
                innerError = innerCapture.text(Diagnostics::Error);
            }
            {
                DiagnosticsTo to(messages);
                Diagnostics::out() << "to the messages" << std::endl;
                Diagnostics::err() << "errors too" << std::endl;
            }
            Diagnostics::out() << "fuera" << std::endl;
            outer = outerCapture.text();
            outerError = outerCapture.text(Diagnostics::Error);
        }
        Diagnostics::out() << "Inicio V3a" << std::endl;
        Diagnostics::err() << "Parameter error in FingerPrint::getFpp\n";
        toStandardOutput = standardOutput.text();
        toStandardError = standardError.text();
    }
    EXPECT_EQ(inner, "dentro\ny otra");
    EXPECT_EQ(innerLines, (std::vector<std::string>{"dentro", "y otra"}));
    EXPECT_EQ(innerError, "Empty list error in StringList::extract_first\n");
    EXPECT_EQ(messages.str(), "to the messages\nerrors too\n");
    EXPECT_EQ(outer, "Tiempo de Búsqueda TOTAL: 1.234\nfuera\n");
    EXPECT_EQ(outerError, "");
    EXPECT_EQ(toStandardOutput, "Inicio V3a\n");
    EXPECT_EQ(toStandardError, "Parameter error in FingerPrint::getFpp\n");
}

} // namespace
