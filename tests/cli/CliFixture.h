#pragma once
// What the command-line tests share: morvane-cli run in process, the points of the cheetah's
// flank and of a template region, and a temporary project holding one individual.

#include <string>
#include <vector>

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <gtest/gtest.h>

#include "TestUtils.h"
#include "app/cli/CommandLine.h"

namespace clitest {

// What morvane-cli's main makes when a plot is asked for: a widgets application on the
// offscreen platform, once for the whole run of the tests.
inline void plottingApplication()
{
    if (QApplication::instance())
        return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "cli_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
}

struct Outcome
{
    int exit = -1;
    std::string out;
    std::string err;
};

inline Outcome cli(const std::vector<std::string>& arguments)
{
    QStringList list{"morvane-cli"};
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    std::ostringstream out;
    std::ostringstream err;
    Outcome run;
    run.exit = CommandLine::run(list, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The cheetah's flank (pixels of cheetah.jpg): shoulder, hip and belly references, then spots.
inline const char* const flankCsv = "kind,x,y\n"
                             "left,320,285\nright,690,270\nbottom,475,420\n"
                             "spot,365,292\nspot,380,281\nspot,417,284\nspot,448,307\n"
                             "spot,495,307\nspot,525,305\nspot,550,290\nspot,590,318\n"
                             "spot,632,310\nspot,643,337\nspot,610,345\nspot,533,346\n"
                             "spot,494,340\nspot,479,328\n";
// The same in the JSON object form.
inline const char* const flankJson =
    R"({"left": [320, 285], "right": [690, 270], "bottom": [475, 420], "spots": [[365, 292],
    [380, 281], [417, 284], [448, 307], [495, 307], [525, 305], [550, 290], [590, 318],
    [632, 310], [643, 337], [610, 345], [533, 346], [494, 340], [479, 328]]})";
// The template method's two references, as an array of entries.
inline const char* const regionJson =
    R"([{"kind": "left", "x": 330, "y": 420}, {"kind": "right", "x": 720, "y": 420}])";

class CommandLineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string photo = testutils::readFile(PHOTOS_DIR "/cheetah.jpg");
        ASSERT_FALSE(photo.empty());
        for (const char* name : {"a.jpg", "b.jpg"})
            ASSERT_TRUE(testutils::writeFile(at(name), photo));
        ASSERT_TRUE(testutils::writeFile(at("flank.csv"), flankCsv));
        ASSERT_TRUE(testutils::writeFile(at("flank.json"), flankJson));
        ASSERT_TRUE(testutils::writeFile(at("region.json"), regionJson));
    }

    std::string at(const std::string& name) const { return temp.file(name); }
    std::string project() const { return at("Lagoon"); }

    // A new project whose repository holds the individual Kibo (photograph a), with b annotated
    // and waiting. b is a copy of a: filing it takes --allow-duplicate.
    void projectWithKibo(const std::string& method, const std::string& points)
    {
        ASSERT_EQ(cli({"new", project(), "--method", method}).exit, 0);
        Outcome run = cli({"annotate", project(), at("a.jpg"), "--points", at(points)});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(run.out, "Saved capture a\n");
        run = cli({"file", project(), "a", "--new", "Kibo"});
        ASSERT_EQ(run.exit, 0) << run.err;
        run =
            cli({"annotate", project(), at("b.jpg"), "--points", at(points), "--allow-duplicate"});
        ASSERT_EQ(run.exit, 0) << run.err;
    }

    testutils::TempFolder temp;
};

inline QJsonObject json(const std::string& text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object();
}

} // namespace clitest
