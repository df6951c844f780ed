#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fenv.h>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SpotVersions.h"
#include "SyntheticIndividuals.h"
#include "TestUtils.h"
#include "common/StringList.h"
#include "spot/Compare.h"
#include "spot/FingerPrint.h"
#include "spot/PairingGrid.h"
#include "spot/SpotMatcher.h"

using testutils::StreamCapture;
using testutils::TempFolder;

namespace {

// Length of the ranking array handed to compareAll, and so the number of entry lines the text
// report can have after its title line.
constexpr int NBest = 150;
// Reference triangle shared by captures and samples unless a test passes its own. When both sides
// use it, the reference transform is the identity, so expected distances can be read straight off
// the coordinates.
const Point2D R1{100, 100}, R2{900, 100}, R3{500, 900};

// Builds a fingerprint in memory with the same spots in orig and fpp, so a test's expected values
// do not depend on which of the two lists the comparison reads.
FingerPrint makeSample(const std::vector<Point2D>& spots, Point2D r1 = R1, Point2D r2 = R2,
                       Point2D r3 = R3)
{
    FingerPrint fp;
    fp.ref1 = r1;
    fp.ref2 = r2;
    fp.ref3 = r3;
    fp.orig = spots;
    fp.fpp = spots;
    fp.npoints = static_cast<std::int32_t>(spots.size());
    return fp;
}

// Writes the sample file whatever its spot count (SaveToFile wants at least 12).
void writeSample(const std::string& path, const FingerPrint& fp)
{
    // Each individual has its own folder, which does not exist before its first sample is written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string bytes;
    // Appends the eight bytes of a double, lowest byte first, by shifting its bit pattern. The
    // file layout therefore does not depend on the byte order of the machine running the test.
    auto putDouble = [&bytes](double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int b = 0; b < 8; ++b)
            bytes += static_cast<char>((bits >> (8 * b)) & 0xff);
    };
    // Layout: six doubles for the references, a four-byte count, then the orig spots and the fpp
    // spots. A sample with one spot takes 48 + 4 + 16 + 16 = 84 bytes.
    for (const Point2D& p : {fp.ref1, fp.ref2, fp.ref3}) {
        putDouble(p.x);
        putDouble(p.y);
    }
    for (int b = 0; b < 4; ++b)
        bytes += static_cast<char>((static_cast<std::uint32_t>(fp.npoints) >> (8 * b)) & 0xff);
    for (const auto* spots : {&fp.orig, &fp.fpp}) {
        for (const Point2D& p : *spots) {
            putDouble(p.x);
            putDouble(p.y);
        }
    }
    // ASSERT_TRUE leaves only this function, which has to return void for it to compile. The
    // caller carries on after a failed write, with the failure already recorded.
    ASSERT_TRUE(testutils::writeFile(path, bytes));
}

// A repository in a temporary folder, loaded into a Compare.
class Repository
{
public:
    // Adds folder/individual/name.fgp.
    std::string add(const std::string& individual, const std::string& name, const FingerPrint& fp)
    {
        // The folder names the individual and the file names the sample; samples put under one
        // folder are what the sieve test expects to be reduced to one.
        const std::string path = dir.path() + "/repositorio/" + individual + "/" + name + ".fgp";
        writeSample(path, fp);
        // The order of the add calls is the order of the samples in compare.fpa, as long as every
        // file loads; tests index fpa by it.
        paths.append(path);
        return path;
    }
    // Reads all the files added so far, keeping init's messages out of the test output. The
    // reference returned points into this Repository, which must outlive its use.
    Compare& load()
    {
        StreamCapture quiet;
        EXPECT_TRUE(compare.init(paths));
        return compare;
    }
    // Ends in a slash because the tests put the file name straight after it, as in results() +
    // "K7.scl".
    std::string results() const { return dir.path() + "/"; }

    TempFolder dir;
    StringList paths;
    Compare compare;
};

// One record of the binary results list: the path of a sample and its score.
struct ScclEntry
{
    std::string name;
    double score;
};

// Parses a .scl file: a four-byte count, then for each record a name length, the name's bytes and
// an eight-byte score. The count goes out through its own parameter and does not limit the loop,
// so a test can check it against the number of records really present.
std::vector<ScclEntry> readResultsList(const std::string& path, std::int32_t& count)
{
    const std::string bytes = testutils::readFile(path);
    size_t at = 0;
    // Reads four bytes, lowest first, and moves the position on. The use of at() makes a truncated
    // file throw and fail the test instead of reading past the end.
    auto int32 = [&]() {
        std::uint32_t v = 0;
        for (int b = 0; b < 4; ++b)
            v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(at + b)))
                 << (8 * b);
        at += 4;
        return static_cast<std::int32_t>(v);
    };
    count = int32();
    std::vector<ScclEntry> entries;
    while (at < bytes.size()) {
        ScclEntry e;
        const std::int32_t length = int32();
        e.name = bytes.substr(at, static_cast<size_t>(length));
        at += static_cast<size_t>(length);
        std::uint64_t bits = 0;
        for (int b = 0; b < 8; ++b)
            bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes.at(at + b)))
                    << (8 * b);
        at += 8;
        std::memcpy(&e.score, &bits, 8);
        entries.push_back(e);
    }
    return entries;
}

// Splits text at newlines and keeps only lines that end in one: "a\nb" gives just "a", and text
// without a newline gives an empty vector.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

} // namespace

// Pins the scoring rule with distances worked out by hand. The divisor is the square of the number
// of spot pairs without the references, while nmatches includes the three references. One pair
// adds 2 and two pairs add 0.5.
TEST(Compare, ScoresTheSpotPairsBeyondTheReferences)
{
    const Point2D a{300, 300}, b{600, 300}, c{500, 600};
    struct Case
    {
        const char* what;
        std::vector<Point2D> capture;
        std::vector<Point2D> sample;
        double score;
        int nmatches; // the three reference pairs included
    };
    // The spot distances are 5 for (3, 4), 6 for (0, 6) and 10 for (8, 6). Two pairs give 11 / 4 +
    // 0.5 = 3.25, and three give 21 / 9. The 70 and 80 px cases lie on either side of the pairing
    // limit, and 1e6 is the score when no spot pairs.
    const std::vector<Case> cases = {
        {"identical", {a, b, c}, {a, b, c}, 0.0, 6},
        {"only the references", {a}, {{600, 600}}, 1e6, 3},
        {"one pair: distance + 2", {a}, {{303, 304}}, 5.0 + 2.0, 4},
        {"two pairs: sum / 4 + 0.5", {a, b}, {{303, 304}, {600, 306}}, 11.0 / 4 + 0.5, 5},
        {"three pairs: sum / 9", {a, b, c}, {{303, 304}, {600, 306}, {508, 606}}, 21.0 / 9, 6},
        {"70 px pairs", {a}, {{370, 300}}, 70.0 + 2.0, 4},
        {"80 px does not", {a}, {{380, 300}}, 1e6, 3},
        {"one capture spot chosen twice keeps the closer",
         {a},
         {{304, 303}, {300, 308}},
         5 + 2.0,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Repository repo;
        repo.add("Ind1", "s", makeSample(c.sample));
        Compare& compare = repo.load();
        // Left uninitialised on purpose of the checks below: compareAll has to fill every slot,
        // with null where there is nothing to rank.
        FingerPrint* best[NBest];
        ASSERT_TRUE(compare.compareAll(makeSample(c.capture), best, NBest, false));
        EXPECT_NEAR(compare.fpa[0].score, c.score, 1e-9);
        EXPECT_EQ(compare.fpa[0].nmatches, c.nmatches);
        // A sample at 1e6 counts as no match and gets no place in the ranking, so even the first
        // slot is null then.
        EXPECT_EQ(best[0], c.score < 1e6 ? &compare.fpa[0] : nullptr);
        EXPECT_EQ(best[1], nullptr);
    }
}

TEST(Compare, IdenticalSampleScoresZeroAndStaysZeroAfterRefinement)
{
    // As many spots as a sample may hold: more pairs than a buffer of 100 could have held.
    for (const int spotCount : {5, FingerPrint::MaxSpots}) {
        SCOPED_TRACE(spotCount);
        std::vector<Point2D> spots;
        // Lays the spots out in rows of 15, 45 px apart; k = 16 lands on (195, 195). Neighbours
        // are closer than the pairing limit, so each spot has several candidates and must still
        // pick the one at distance zero.
        for (int k = 0; k < spotCount; ++k)
            spots.push_back({150.0 + 45 * (k % 15), 150.0 + 45 * (k / 15)});
        Repository repo;
        repo.add("Ind1", "s", makeSample(spots));
        Compare& compare = repo.load();
        FingerPrint* best[NBest];
        // Five spots run without and then with refinement. From 20 spots up both passes run
        // without it, and the second then checks that a repeated comparison gives the same result.
        for (const bool refine : {false, spotCount < 20}) {
            compare.compareAll(makeSample(spots), best, NBest, refine);
            EXPECT_NEAR(compare.fpa[0].score, 0.0, 1e-9);
            EXPECT_EQ(compare.fpa[0].nmatches, spotCount + 3);
            EXPECT_EQ(best[0], &compare.fpa[0]);
        }
    }
}

TEST(Compare, CollinearReferencesScoreNoMatch)
{
    Repository repo;
    const std::vector<Point2D> spots = {{300, 300}, {600, 300}};
    // In "flat" the three references lie on one line, and in "same" two of them coincide. Either
    // way the triangle has no area: for "flat", 100 * 200 - 200 * 100 = 0. No transform to the
    // capture can be solved from it.
    repo.add("Ind1", "flat", makeSample(spots, {100, 100}, {200, 200}, {300, 300}));
    repo.add("Ind1", "same", makeSample(spots, {100, 100}, {100, 100}, {500, 900}));
    Compare& compare = repo.load();
    FingerPrint* best[NBest];
    // Any division by zero or invalid operation would stop the test here.
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    for (bool refine : {false, true}) {
        compare.compareAll(makeSample(spots), best, NBest, refine);
        // Compared exactly, because 1e6 is a fixed marker here and not the result of a sum.
        EXPECT_EQ(compare.fpa[0].score, 1e6);
        EXPECT_EQ(compare.fpa[1].score, 1e6);
        EXPECT_EQ(best[0], nullptr);
        compare.compareAllStraightforward(makeSample(spots), best, NBest, refine);
        EXPECT_EQ(compare.fpa[0].score, 1e6);
        EXPECT_EQ(best[0], nullptr);
    }
    // The traps belong to the thread and would outlast this test, so they must come off before
    // other tests run on it.
    fedisableexcept(FE_ALL_EXCEPT);
}

TEST(Compare, RefinementBeatsAMisplacedReference)
{
    // The sample's spots are the capture's, but its bottom reference was marked 6 px off, so
    // the reference transform shifts every spot a little; a triple of spots maps them exactly.
    std::vector<Point2D> spots;
    // Eight spots with x from 250 to 740 and y cycling through 200 to 350, so that they do not all
    // lie on one line and a triple of them can define a transform.
    for (int k = 0; k < 8; ++k)
        spots.push_back({250.0 + 70 * k, 200.0 + 50 * (k % 4)});
    Repository repo;
    repo.add("Ind1", "s", makeSample(spots, R1, R2, {506, 896}));
    Compare& compare = repo.load();
    FingerPrint* best[NBest];
    compare.compareAll(makeSample(spots), best, NBest, false);
    // Copied out because the next compareAll writes the refined score into the same sample.
    const double plain = compare.fpa[0].score;
    compare.compareAll(makeSample(spots), best, NBest, true);
    const double refined = compare.fpa[0].score;
    // Distances to the references count in the sum but not in the divisor: sqrt(36 + 16) is about
    // 7.21, and divided by 8 * 8 that is about 0.113.
    EXPECT_LT(refined, plain);
    // Spots and two references exact; the bottom reference pairs at sqrt(6^2 + 4^2).
    EXPECT_NEAR(refined, std::sqrt(52.0) / 64.0, 1e-9);
    // Eight spots and the three references, so the bottom reference still pairs although it is
    // about 7 px away.
    EXPECT_EQ(compare.fpa[0].nmatches, 11);
}

TEST(Compare, InitSkipsUnreadableFiles)
{
    Repository repo;
    const std::string a = repo.add("Ind1", "a", makeSample({{300, 300}}));
    const std::string c = repo.add("Ind2", "c", makeSample({{300, 300}}));
    StringList paths;
    paths.append(a);
    paths.append(repo.dir.file("missing.fgp"));
    paths.append(c);
    Compare compare;
    {
        StreamCapture out;
        EXPECT_TRUE(compare.init(paths));
        // Only the last line of the output is compared, since a failed read prints another line
        // before this one.
        EXPECT_EQ(lines(out.text()).back(), "Compare:init(): Error al leer el Fingerprint " +
                                                repo.dir.file("missing.fgp") +
                                                ". No se ha cargado en fpa[]");
    }
    // Asserted because the checks below index fpa[1].
    ASSERT_EQ(compare.nfpa, 2);
    EXPECT_EQ(compare.paths.cnt, 2);
    // Ids are handed out over the samples that loaded. The third path in the list therefore gets
    // id 1, and the Compare's own path list drops the missing file too, so that getNode(id) still
    // finds the right path.
    EXPECT_EQ(compare.fpa[1].id, 1);
    EXPECT_EQ(compare.paths.getNode(1), c);

    StringList missing;
    missing.append(repo.dir.file("x.fgp"));
    missing.append(repo.dir.file("y.fgp"));
    {
        StreamCapture out;
        // A list in which no file can be read is still accepted, and the two samples loaded before
        // are dropped.
        EXPECT_TRUE(compare.init(missing));
        EXPECT_EQ(lines(out.text()).size(), 4u); // two lines from each failed read
    }
    EXPECT_EQ(compare.nfpa, 0);
    FingerPrint* best[NBest];
    StringList names;
    StreamCapture quiet;
    // With no samples loaded, the whole sequence must still run and write a results list that
    // holds nothing but a zero count.
    compare.compareAll(makeSample({{300, 300}}), best, NBest, true);
    compare.sieveBest(best, NBest, names);
    compare.SaveResults(best, NBest, "K7", repo.results(), names, 100);
    // Starts at -1 so that the zero checked below can only have come from the file.
    std::int32_t count = -1;
    EXPECT_TRUE(readResultsList(repo.results() + "K7.scl", count).empty());
    EXPECT_EQ(count, 0);
    // A list without any paths is refused, unlike the list of unreadable paths above.
    EXPECT_FALSE(compare.init(StringList()));
}

TEST(Compare, SieveKeepsTheBestSampleOfEachIndividual)
{
    // Five samples of Ind1, each shifted one pixel more, then one of Ind2 shifted further.
    const std::vector<Point2D> spots = {{300, 300}, {600, 300}, {500, 600}, {400, 450}};
    // Moves the spots along x and leaves the references where they are, so the sample cannot be
    // mapped back exactly and its score grows with the shift.
    auto shifted = [&](double by) {
        std::vector<Point2D> out = spots;
        for (Point2D& p : out)
            p.x += by;
        return makeSample(out);
    };
    Repository repo;
    std::vector<std::string> paths;
    // Shifts of 1 to 5 px put Ind1 at ranks 0 to 4, and the 8 px shift puts Ind2 at rank 5. The
    // sieve then has to remove ranks 1 to 4.
    for (int k = 0; k < 5; ++k)
        paths.push_back(repo.add("Ind1", "s" + std::to_string(k), shifted(1 + k)));
    paths.push_back(repo.add("Ind2", "t", shifted(8)));
    Compare& compare = repo.load();

    FingerPrint* best[NBest];
    StringList names;
    // Capturing starts before compareAll, so the five lines expected at the end are the complete
    // output of all three calls.
    StreamCapture out;
    compare.compareAll(makeSample(spots), best, NBest, true);
    compare.sieveBest(best, NBest, names);
    compare.SaveResults(best, NBest, "K7", repo.results(), names, 100);
    const std::vector<std::string> printed = lines(out.text());

    std::int32_t count = 0;
    const auto entries = readResultsList(repo.results() + "K7.scl", count);
    // Only entries that survive the sieve go into the binary list, whereas the text report keeps a
    // line for the removed ones.
    ASSERT_EQ(count, 2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, paths[0]);
    // Exact equality holds because the score is stored as the eight bytes of the double, with no
    // rounding to text.
    EXPECT_EQ(entries[0].score, compare.fpa[0].score);
    EXPECT_EQ(entries[1].name, paths[5]);

    const std::vector<std::string> text = lines(testutils::readFile(repo.results() + "K7.txt"));
    // The title line and one line for each of the 150 ranks. Text line r + 1 therefore belongs to
    // rank r.
    ASSERT_EQ(text.size(), 151u);
    EXPECT_EQ(text[0], "Resultado de: K7");
    // Formats the score with a stream's default precision, which is what the text report has to
    // match.
    std::ostringstream first;
    first << "0. " << paths[0] << " : " << compare.fpa[0].score;
    EXPECT_EQ(text[1], first.str());
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(text[1 + r], std::to_string(r) + ". Entrada eliminada en la criba de Best");
    // rfind with position 0 tests for a prefix. Ind2 keeps rank 5, as the sieve does not close the
    // gaps it leaves.
    EXPECT_EQ(text[6].rfind("5. " + paths[5] + " : ", 0), 0u);
    EXPECT_EQ(text[150], "149. No hay resultados para esta entrada en el vector Best");

    EXPECT_EQ(printed, (std::vector<std::string>{
                           "EL FILE NAME ES: " + repo.results() + "K7.scl",
                           "RUTA:  " + repo.results(),
                           "Captura: K7",
                           "se han introducido en el scl 2 resultados.",
                           "NumResults vale 2",
                       }));
}

TEST(Compare, ResultsListHoldsAtMostMaxResults)
{
    const std::vector<Point2D> spots = {{300, 300}, {600, 300}, {500, 600}};
    Repository repo;
    // Each sample is a different individual, so the sieve has nothing to remove and only the limit
    // of 100 shortens the list. The shift reaches at most 14.9 px, well inside the pairing
    // distance, so all 150 samples rank. Sample 90 is 9 px off on one of three pairs and scores 9
    // / 9 = 1.
    for (int k = 0; k < 150; ++k) {
        std::vector<Point2D> moved = spots;
        moved[0].x += 0.1 * k;
        repo.add("Ind" + std::to_string(k), "s", makeSample(moved));
    }
    Compare& compare = repo.load();
    FingerPrint* best[NBest];
    StringList names;
    StreamCapture quiet;
    compare.compareAll(makeSample(spots), best, NBest, false);
    compare.sieveBest(best, NBest, names);
    compare.SaveResults(best, NBest, "K7", repo.results(), names, 100);

    std::int32_t count = 0;
    EXPECT_EQ(readResultsList(repo.results() + "K7.scl", count).size(), 100u);
    EXPECT_EQ(count, 100);
    const std::vector<std::string> text = lines(testutils::readFile(repo.results() + "K7.txt"));
    // The text report stops with the hundredth result as well: a title and ranks 0 to 99, instead
    // of the 151 lines of a list that never reaches the limit.
    ASSERT_EQ(text.size(), 101u);
    EXPECT_EQ(text[100].rfind("99. ", 0), 0u);
}

// The sieve blanks every path that holds a kept sample's folder, its own folder's and any folder
// within it, and a path it blanked names nothing, even one kept before. The sieve that looks at
// the ranked paths alone must write the very bytes of the one over every path, with folders
// inside others, names that begin alike, equal scores and a ranking cut short.
TEST(Compare, SieveOfTheRankedPathsWritesWhatTheSieveOfEveryPathWrites)
{
    const std::vector<Point2D> spots = {{300, 300}, {600, 300}, {500, 600}, {400, 450}};
    auto shifted = [&](double by) {
        std::vector<Point2D> out = spots;
        for (Point2D& p : out)
            p.x += by;
        return makeSample(out);
    };
    Repository repo;
    const char* folders[] = {"A/B", "A", "AB", "A/B", "B", "A", "BA", "AB/A", "B"};
    for (int k = 0; k < 9; ++k)
        repo.add(folders[k], "s" + std::to_string(k), shifted(1 + (k % 4)));
    Compare& compare = repo.load();
    for (const int nBest : {NBest, 5, 1}) {
        SCOPED_TRACE(nBest);
        std::vector<FingerPrint*> best(static_cast<std::size_t>(nBest));
        bool saved = false;
        {
            StreamCapture quiet;
            compare.compareAll(makeSample(spots), best.data(), nBest, true);
            std::vector<FingerPrint*> again = best;
            StringList names;
            compare.sieveBest(best.data(), nBest, names);
            saved = compare.SaveResults(best.data(), nBest, "W", repo.results(), names, 100);
            for (int k = 0; k < compare.nfpa; ++k)
                compare.fpa[k].id = k;
            const std::vector<std::string> ranked = compare.sieveBest(again.data(), nBest);
            saved &= compare.SaveResults(again.data(), nBest, "R", repo.results(), ranked, 100);
            // Sieved again as it stands, some samples no longer numbered: the same again.
            StringList twice;
            compare.sieveBest(best.data(), nBest, twice);
            saved &= compare.SaveResults(best.data(), nBest, "W2", repo.results(), twice, 100);
            const std::vector<std::string> rankedTwice = compare.sieveBest(again.data(), nBest);
            saved &=
                compare.SaveResults(again.data(), nBest, "R2", repo.results(), rankedTwice, 100);
        }
        ASSERT_TRUE(saved);
        const std::string whole = testutils::readFile(repo.results() + "W.txt");
        EXPECT_EQ(testutils::readFile(repo.results() + "R.txt").substr(15), whole.substr(15));
        EXPECT_EQ(testutils::readFile(repo.results() + "R.scl"),
                  testutils::readFile(repo.results() + "W.scl"));
        EXPECT_EQ(testutils::readFile(repo.results() + "R2.txt").substr(16),
                  testutils::readFile(repo.results() + "W2.txt").substr(16));
        EXPECT_EQ(testutils::readFile(repo.results() + "R2.scl"),
                  testutils::readFile(repo.results() + "W2.scl"));
        if (nBest > 1) {
            EXPECT_NE(whole.find("Entrada eliminada"), std::string::npos) << whole;
        }
    }
}

// Synthetic individuals: the fast comparison against the plain one, and the ranking it gives.
class CompareSynthetic : public ::testing::Test
{
protected:
    static constexpr int Captures = 12;

    void SetUp() override
    {
        // One seeded generator feeds everything in order. Adding, removing or moving a draw
        // changes all the data generated after it, and with it the outcome of the ranking test.
        synthetic::Random rnd(20240611);
        for (int k = 0; k < Captures; ++k)
            individuals.push_back(synthetic::makeIndividual(rnd));
        // Two earlier captures of every individual, and as many strangers.
        StringList paths;
        for (int k = 0; k < Captures; ++k) {
            for (int s = 0; s < 2; ++s) {
                const std::string name = "K" + std::to_string(k) + "_" + std::to_string(s);
                const std::string folder = dir.path() + "/K" + std::to_string(k) + "/";
                std::filesystem::create_directories(folder);
                // The capture is named before it is saved because the file takes that name; the
                // path appended next relies on it.
                synthetic::makeCapture(individuals[k], rnd, noise, name).SaveToFile(folder);
                paths.append(folder + name + ".fgp");
            }
        }
        paths += synthetic::writeRepository(dir.path() + "/", rnd, individuals[0], 0, 150, noise);
        // Drawn after the stored samples, so each query capture is a new one of its individual and
        // not a copy of a file in the repository.
        for (int k = 0; k < Captures; ++k)
            captures.push_back(synthetic::makeCapture(individuals[k], rnd, noise, "capture"));
        StreamCapture quiet;
        ASSERT_TRUE(compare.init(paths));
    }

    TempFolder dir;
    synthetic::CaptureNoise noise;
    std::vector<synthetic::Individual> individuals;
    std::vector<FingerPrint> captures;
    Compare compare;
};

TEST_F(CompareSynthetic, FastPathGivesTheSameBitsAndRanking)
{
    // Unpruned, every sample's score is the plain one (pruned, only the ranked ones are), in
    // every vector version.
    compare.setPruning(false);
    compare.setThreadCount(2);
    for (int t = 0; t < 3 * static_cast<int>(spotversions::available().size()); ++t) {
        const int k = t % 3;
        const PairingGrid::Version version =
            spotversions::available()[static_cast<std::size_t>(t / 3)];
        const spotversions::Using used(version);
        SCOPED_TRACE(testing::Message()
                     << "capture " << k << ", " << spotversions::nameOf(version));
        FingerPrint* fast[NBest];
        FingerPrint* plain[NBest];
        ASSERT_TRUE(compare.compareAll(captures[k], fast, NBest, true));
        std::vector<std::pair<double, int>> fastScores;
        for (const FingerPrint& s : compare.fpa)
            fastScores.push_back({s.score, s.nmatches});
        const Compare::Stats fastStats = compare.lastStats();
        ASSERT_TRUE(compare.compareAllStraightforward(captures[k], plain, NBest, true));
        for (int s = 0; s < compare.nfpa; ++s) {
            EXPECT_EQ(std::memcmp(&fastScores[s].first, &compare.fpa[s].score, sizeof(double)), 0)
                << s;
            EXPECT_EQ(fastScores[s].second, compare.fpa[s].nmatches) << s;
        }
        EXPECT_TRUE(std::equal(fast, fast + NBest, plain));
        EXPECT_EQ(fastStats.refined, compare.lastStats().refined);
        EXPECT_GT(fastStats.refined, 0);
    }
}

TEST_F(CompareSynthetic, TrueIndividualUsuallyRanksFirst)
{
    int first = 0;
    for (int k = 0; k < Captures; ++k) {
        FingerPrint* best[NBest];
        StringList names;
        compare.compareAll(captures[k], best, NBest, true);
        compare.sieveBest(best, NBest, names);
        ASSERT_NE(best[0], nullptr);
        const std::string top = compare.paths.getNode(best[0]->id);
        // The slashes matter: without them the folder of K1 would also match K10 and K11.
        if (top.find("/K" + std::to_string(k) + "/") != std::string::npos)
            ++first;
    }
    RecordProperty("rank1", first);
    // Passes at two thirds, which is 8 of the 12 captures. The generated noise may cost some
    // captures their first place.
    EXPECT_GE(first * 3, Captures * 2) << first << " of " << Captures << " ranked first";
}

namespace {

// The score FingerPrint::match gives spots already carried into the capture's frame.
double pairingScore(const std::vector<Point2D>& spots, const FingerPrint& captureWithRefs)
{
    // No transform is applied here: the spots must already be in the capture's coordinates. The
    // caller passes a target whose references have been appended as points, so that spots can pair
    // with them too.
    FingerPrint moved;
    moved.orig = spots;
    moved.fpp = spots;
    moved.npoints = static_cast<std::int32_t>(spots.size());
    std::vector<SpotPair> pairs;
    int n = 0;
    return moved.match(captureWithRefs, pairs, n, -3);
}

// Applies a 2 by 3 affine map stored row by row: c[0] to c[2] give the new x and c[3] to c[5] the
// new y. The identity is {1, 0, 0, 0, 1, 0}.
std::vector<Point2D> affine(const std::vector<Point2D>& spots, const double c[6])
{
    std::vector<Point2D> out;
    for (const Point2D& p : spots)
        out.push_back({c[0] * p.x + c[1] * p.y + c[2], c[3] * p.x + c[4] * p.y + c[5]});
    return out;
}

} // namespace

// The grid may let refinement skip a trial only when the trial scores above the limit: asked
// about the trial's own score it must never say yes, wherever the spots land: on capture points,
// at the edge of the pairing distance, where an earlier point makes a pairing ambiguous, half
// way between two points, far away or nowhere.
TEST(PairingGrid, NeverClaimsATrialScoresAboveItsOwnScore)
{
    synthetic::Random rnd(4242);
    const synthetic::CaptureNoise noise;
    int strangers = 0;
    int settled = 0;
    int looseSettled = 0;
    for (int c = 0; c < 4; ++c) {
        const synthetic::Individual ind = synthetic::makeIndividual(rnd);
        const FingerPrint capture = synthetic::makeCapture(ind, rnd, noise, "capture");
        // The full pairing needs the references as ordinary points, so they are appended to a
        // copy; the grid is built from the untouched capture.
        FingerPrint target = capture;
        target.appendRefsAsPoints();
        const std::vector<Point2D>& points = target.orig;
        std::vector<double> x, y;
        SpotMatcher::capturePoints(capture, x, y);
        const PairingGrid grid(x, y);
        ASSERT_TRUE(grid.usable());
        PairingGrid::Scratch scratch;

        // The four kinds take turns, so each capture gets 150 strangers and the whole test 600.
        for (int t = 0; t < 600; ++t) {
            std::vector<Point2D> spots;
            const int kind = t % 4;
            if (kind == 0) { // the capture itself, each point moved a little
                const double by = rnd.uniform(0.0, 4.0);
                for (const Point2D& p : points)
                    spots.push_back({p.x + by * rnd.normal(), p.y + by * rnd.normal()});
            } else if (kind == 1) { // another individual, carried by a random map
                const FingerPrint other =
                    synthetic::makeCapture(synthetic::makeIndividual(rnd), rnd, noise, "other");
                const double map[6] = {rnd.uniform(0.7, 1.3), rnd.uniform(-0.3, 0.3),
                                       rnd.uniform(-60, 60),  rnd.uniform(-0.3, 0.3),
                                       rnd.uniform(0.7, 1.3), rnd.uniform(-60, 60)};
                spots = affine(other.orig, map);
            } else { // boundaries of the pairing, between points picked at random
                for (int k = 0; k < 30; ++k) {
                    const int last = static_cast<int>(points.size()) - 1;
                    const Point2D& a = points[static_cast<std::size_t>(rnd.integer(0, last))];
                    // May pick the same point as a; the cases that use both then simply give that
                    // point.
                    const Point2D& b = points[static_cast<std::size_t>(rnd.integer(0, last))];
                    const double angle = rnd.uniform(0.0, 6.283185307179586);
                    // The pairing distance, about 70.71 px, changed by at most one part in 1e12.
                    // Spots fall just inside, on or just outside the limit, where a rounding
                    // difference between the grid and the full pairing would show.
                    const double edge = std::sqrt(5000.0) * (1.0 + rnd.uniform(-1e-12, 1e-12));
                    switch (rnd.integer(0, 4)) {
                    case 0:
                        spots.push_back(a);
                        break;
                    case 1:
                        spots.push_back(
                            {a.x + edge * std::cos(angle), a.y + edge * std::sin(angle)});
                        break;
                    case 2: // twice as far from b as from a: match's ambiguity test on its edge
                        // With a at (0, 0) and b at (90, 0) the spot is (30, 0): 30 from a and 60
                        // from b.
                        spots.push_back({a.x + (b.x - a.x) / 3.0, a.y + (b.y - a.y) / 3.0});
                        break;
                    case 3:
                        spots.push_back({(a.x + b.x) / 2.0, (a.y + b.y) / 2.0});
                        break;
                    default:
                        spots.push_back({a.x + rnd.uniform(-20, 20), a.y + rnd.uniform(-20, 20)});
                    }
                }
                if (kind == 3) { // and some far out of any photograph, or not a number
                    spots.push_back({1e12, -1e12});
                    spots.push_back({-3e5, 40.0});
                    spots.push_back({std::nan(""), 10.0});
                }
            }
            const double score = pairingScore(spots, target);
            std::vector<double> tx, ty;
            for (const Point2D& p : spots) {
                tx.push_back(p.x);
                ty.push_back(p.y);
            }
            const int n = static_cast<int>(spots.size());
            // The limit is the true score itself, so "above" is never a correct answer, however
            // close the bound comes.
            EXPECT_FALSE(grid.scoresAbove(tx.data(), ty.data(), n, score, scratch))
                << "capture " << c << ", trial " << t << ", score " << score;
            // Nor when it is told the spots are where a cheaper transform put them, each as far
            // off as it allows.
            const double off = PairingGrid::MaxPositionError;
            // Every spot is moved by the full allowance in a random direction. Passing the
            // allowance as the last argument has to widen the bound enough to cover that shift.
            std::vector<double> nearX = tx, nearY = ty;
            for (int k = 0; k < n; ++k) {
                const double angle = rnd.uniform(0.0, 6.283185307179586);
                nearX[k] += off * std::cos(angle);
                nearY[k] += off * std::sin(angle);
            }
            EXPECT_FALSE(grid.scoresAbove(nearX.data(), nearY.data(), n, score, scratch, off))
                << "capture " << c << ", trial " << t << ", displaced";
            // Nor its loose first part alone, which reads the cells only.
            const double identity[6] = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
            EXPECT_FALSE(grid.looseAbove(identity, tx.data(), ty.data(), n, score, scratch))
                << "capture " << c << ", trial " << t << ", loose";
            EXPECT_FALSE(
                grid.looseAbove(identity, nearX.data(), nearY.data(), n, score, scratch, off))
                << "capture " << c << ", trial " << t << ", loose, displaced";
            // Not an idle answer: most strangers are shown to score above half their score, and
            // above a fifth of it by the loose part alone.
            if (kind == 1) {
                // A grid that always answered no would pass every check above. For a positive
                // score, yes is the right answer at half the score and at a fifth of it, so these
                // counts show how often the bound is strong enough to give it.
                ++strangers;
                settled += grid.scoresAbove(tx.data(), ty.data(), n, score / 2.0, scratch);
                looseSettled +=
                    grid.looseAbove(identity, tx.data(), ty.data(), n, score / 5.0, scratch);
            }
        }
    }
    // More than half of the strangers must be settled, so at least 301 of the 600.
    EXPECT_GT(settled * 2, strangers);
    EXPECT_GT(looseSettled * 2, strangers) << looseSettled;
}

// Refinement hands the bound a sample's own points and the trial's map: the answer must be the
// one for the points the map carries them to, rounded as the comparison rounds them, for any
// number of points (the widest version takes sixteen at a time) and with a scratch that served
// other trials before.
namespace {

// A trial of the bound: n spots, the map that carries them and the points it carries them to,
// and the limit asked about.
struct BoundTrial
{
    double map[6];
    // ox and oy hold the spots before the map, tx and ty the same spots after it, index by index.
    std::vector<double> ox, oy, tx, ty;
    double limit;
};

// Trials against the capture's grid: half map the capture near onto itself, half another
// individual anywhere; each with 0 to all spots (across the vector widths) and limits about the
// true score of the pairing.
std::vector<BoundTrial> boundTrials(synthetic::Random& rnd, const FingerPrint& target)
{
    const synthetic::CaptureNoise noise;
    std::vector<BoundTrial> trials;
    for (int t = 0; t < 200; ++t) {
        const bool itself = t % 2 == 0;
        const std::vector<Point2D> spots =
            itself ? target.orig
                   : synthetic::makeCapture(synthetic::makeIndividual(rnd), rnd, noise, "o").orig;
        // A capture mapped onto itself turns by at most 0.02 radians and moves by up to 2 px along
        // each axis, so most spots stay near their own point. Strangers get a far wider range.
        const double turn = itself ? rnd.uniform(-0.02, 0.02) : rnd.uniform(-0.4, 0.4);
        const double scale = itself ? rnd.uniform(0.99, 1.01) : rnd.uniform(0.7, 1.3);
        const double shift = itself ? 2.0 : 60.0;
        // A rotation with scale and shift, in the same row order as affine. Values in braces are
        // evaluated left to right, so the two random shifts are drawn in a fixed order.
        BoundTrial trial{{scale * std::cos(turn), -scale * std::sin(turn),
                          rnd.uniform(-shift, shift), scale * std::sin(turn),
                          scale * std::cos(turn), rnd.uniform(-shift, shift)},
                         {},
                         {},
                         {},
                         {},
                         0.0};
        const double* map = trial.map;
        // Sizes just below, at and just above 16 and 32 exercise full vectors as well as the
        // leftover spots. Zero checks the empty trial, and the last entry takes all the spots.
        for (const int n : {0, 1, 4, 8, 15, 16, 17, 31, 33, static_cast<int>(spots.size())}) {
            if (n > static_cast<int>(spots.size()))
                continue;
            BoundTrial sized = trial;
            std::vector<Point2D> carried;
            for (int k = 0; k < n; ++k) {
                const Point2D& p = spots[static_cast<std::size_t>(k)];
                sized.ox.push_back(p.x);
                sized.oy.push_back(p.y);
                // The order of these operations is part of the test: a form that is equal on paper
                // can round differently in the last bit and change an answer close to the limit.
                sized.tx.push_back(map[0] * p.x + map[1] * p.y + map[2]);
                sized.ty.push_back(map[3] * p.x + map[4] * p.y + map[5]);
                carried.push_back({sized.tx.back(), sized.ty.back()});
            }
            const double score = pairingScore(carried, target);
            // The score itself is the edge case; half and double lie on either side of it, and the
            // two fixed limits do not depend on the score.
            for (const double limit : {score / 2.0, score, 2.0 * score, 1.0, 5.0}) {
                sized.limit = limit;
                trials.push_back(sized);
            }
        }
    }
    return trials;
}

// The grid of a generated capture, and the capture with its references as points.
struct GridOfCapture
{
    explicit GridOfCapture(synthetic::Random& rnd)
        : capture(synthetic::makeCapture(synthetic::makeIndividual(rnd), rnd,
                                         synthetic::CaptureNoise(), "capture")),
          target(capture), grid(pointsOf(capture))
    {
        target.appendRefsAsPoints();
    }
    // Makes the coordinate arrays inside a function so that the grid can be built in the
    // constructor's initialiser list.
    static PairingGrid pointsOf(const FingerPrint& capture)
    {
        std::vector<double> x, y;
        SpotMatcher::capturePoints(capture, x, y);
        return PairingGrid(x, y);
    }
    // Members are initialised in the order declared here. Both target and grid are made from
    // capture, so it has to stay first.
    FingerPrint capture;
    FingerPrint target;
    PairingGrid grid;
};

} // namespace

TEST(PairingGrid, AnswersForTheMappedPointsAsForThePointsCarried)
{
    synthetic::Random rnd(777);
    const GridOfCapture g(rnd);
    ASSERT_TRUE(g.grid.usable());
    // Serves every trial in turn, while the expected answer gets a new scratch each time. Sizes go
    // from large back to 0, so anything left over from a bigger trial would show up as a
    // difference.
    PairingGrid::Scratch reused;
    int above = 0, notAbove = 0;
    for (const BoundTrial& trial : boundTrials(rnd, g.target)) {
        const int n = static_cast<int>(trial.ox.size());
        PairingGrid::Scratch fresh;
        const bool expected =
            g.grid.scoresAbove(trial.tx.data(), trial.ty.data(), n, trial.limit, fresh);
        EXPECT_EQ(
            g.grid.scoresAbove(trial.map, trial.ox.data(), trial.oy.data(), n, trial.limit, reused),
            expected)
            << n << " points, limit " << trial.limit;
        (expected ? above : notAbove) += 1;
    }
    // Both answers were given, many times.
    EXPECT_GT(above, 200);
    // If nearly all the answers were the same, agreement between the two calls would prove little.
    EXPECT_GT(notAbove, 200);
}

// The processor picks the bound's version; every version it can run answers as the plain one,
// so that a machine without the widest vectors ranks exactly as this one.
TEST(PairingGrid, EveryVersionAnswersAsThePlainOne)
{
    synthetic::Random rnd(778);
    const GridOfCapture g(rnd);
    ASSERT_TRUE(g.grid.usable());
    const std::vector<BoundTrial> trials = boundTrials(rnd, g.target);
    // Collects three answers per trial, always in the same order, so that two runs can be compared
    // as whole vectors.
    auto answers = [&] {
        std::vector<bool> out;
        PairingGrid::Scratch scratch;
        for (const BoundTrial& trial : trials) {
            const int n = static_cast<int>(trial.ox.size());
            out.push_back(g.grid.scoresAbove(trial.map, trial.ox.data(), trial.oy.data(), n,
                                             trial.limit, scratch));
            out.push_back(
                g.grid.scoresAbove(trial.tx.data(), trial.ty.data(), n, trial.limit, scratch));
            out.push_back(g.grid.looseAbove(trial.map, trial.ox.data(), trial.oy.data(), n,
                                            trial.limit, scratch));
        }
        return out;
    };
    // The choice is static and applies to every grid, including g, which was built before. It has
    // to be set back at the end or later tests would run on the version left selected.
    ASSERT_TRUE(PairingGrid::useVersion(PairingGrid::Version::Plain));
    const std::vector<bool> plain = answers();
    EXPECT_NE(std::count(plain.begin(), plain.end(), true), 0);
    EXPECT_NE(std::count(plain.begin(), plain.end(), false), 0);
    for (const PairingGrid::Version version :
         {PairingGrid::Version::Avx2, PairingGrid::Version::Avx512}) {
        // A version this processor cannot run is refused and skipped, so on some machines the loop
        // may compare fewer versions than listed.
        if (!PairingGrid::useVersion(version))
            continue;
        const std::vector<bool> given = answers();
        EXPECT_TRUE(given == plain) << "version " << static_cast<int>(version);
    }
    ASSERT_TRUE(PairingGrid::useVersion(PairingGrid::Version::Chosen));
}

TEST(PairingGrid, RefusesCapturesOutsideAnyPhotograph)
{
    FingerPrint capture = makeSample({{300, 300}, {600, 300}});
    capture.resetRef2(); // Point2D::Unset, a billion pixels out
    std::vector<double> x, y;
    SpotMatcher::capturePoints(capture, x, y);
    // Points too far out make the grid unusable, and so does having no points at all; neither case
    // throws.
    EXPECT_FALSE(PairingGrid(x, y).usable());
    EXPECT_FALSE(PairingGrid({}, {}).usable());
    // Pruning falls back on the full pairing; the scores are the plain ones.
    Repository repo;
    repo.add("Ind1", "s", makeSample({{300, 300}, {600, 300}}));
    Compare& compare = repo.load();
    FingerPrint* best[NBest];
    EXPECT_TRUE(compare.compareAll(capture, best, NBest, true));
    // Saved before the plain comparison overwrites it; the two are then compared bit by bit.
    const double pruned = compare.fpa[0].score;
    compare.compareAllStraightforward(capture, best, NBest, true);
    EXPECT_EQ(std::memcmp(&pruned, &compare.fpa[0].score, sizeof pruned), 0);
}

// A sample file may hold any finite coordinate. Here the references are all but collinear
// (ref2.x is a subnormal number), so the trial transforms of refinement stretch the spots far
// apart; several then pair with one capture spot and the pairs dropped for it are long while
// the pairs kept are almost exact. Searched against itself, the sample must get the same score
// bits and ranking from the fast comparison as from the plain one, and no score below zero.
TEST(Compare, FastPathAgreesOnSubnormalCoordinates)
{
    const double subnormal = 0x0.4a95bd02f8124p-1022; // about 6.5e-309
    const std::vector<Point2D> spots = {{20, 0},    {28, 0},
                                        {36, 0},    {0, 106},
                                        {52, 0},    {0, 90},
                                        {68, 0},    {0x0.9744000a4b2b3p-1022, 0}, // about 1.3e-308
                                        {84, 258},  {0, 74},
                                        {100, 130}, {108, 186},
                                        {116, 0},   {-0x0.0000000000001p-1022, 0}, // -4.9e-324
                                        {132, 0}};
    const FingerPrint sample = makeSample(spots, {0, 20}, {subnormal, 25}, {0, 320});
    Repository repo;
    repo.add("Ind1", "s", sample);
    repo.add("Ind2", "other", makeSample({{150, 150}, {300, 200}, {450, 120}}));
    Compare& compare = repo.load();
    ASSERT_EQ(compare.nfpa, 2);
    FingerPrint capture;
    {
        StreamCapture quiet;
        ASSERT_TRUE(capture.ReadFromFile(repo.paths.getNode(0), 0));
    }
    compare.setThreadCount(1);
    FingerPrint* fast[2];
    ASSERT_TRUE(compare.compareAll(capture, fast, 2, true));
    std::vector<std::pair<double, int>> fastScores;
    for (const FingerPrint& s : compare.fpa)
        fastScores.push_back({s.score, s.nmatches});
    FingerPrint* plain[2];
    ASSERT_TRUE(compare.compareAllStraightforward(capture, plain, 2, true));
    for (int s = 0; s < compare.nfpa; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(std::memcmp(&fastScores[s].first, &compare.fpa[s].score, sizeof(double)), 0)
            << fastScores[s].first << " against " << compare.fpa[s].score;
        EXPECT_EQ(fastScores[s].second, compare.fpa[s].nmatches);
        EXPECT_GE(compare.fpa[s].score, 0.0);
    }
    EXPECT_TRUE(std::equal(fast, fast + 2, plain));
}

// A repository of more than 150 samples: two samples of each of a few individuals, strangers,
// and groups of copies of one sample, whose equal scores a ranking must break by repository
// order, wherever they fall.
class ComparePruning : public ::testing::Test
{
protected:
    void SetUp() override
    {
        synthetic::Random rnd(31337);
        StringList paths;
        for (int k = 0; k < 5; ++k) {
            individuals.push_back(synthetic::makeIndividual(rnd));
            for (int s = 0; s < 2; ++s)
                add(paths, "K" + std::to_string(k),
                    synthetic::makeCapture(individuals[k], rnd, noise, "s" + std::to_string(s)));
        }
        paths += synthetic::writeRepository(dir.path() + "/", rnd, individuals[0], 0, 125, noise);
        // Each copy goes into its own folder, so the ten of a group count as different individuals
        // and the sieve does not merge them.
        for (int g = 0; g < 3; ++g) {
            const FingerPrint copied =
                synthetic::makeCapture(synthetic::makeIndividual(rnd), rnd, noise, "copy");
            for (int k = 0; k < 10; ++k)
                add(paths, "Copy" + std::to_string(g) + "_" + std::to_string(k), copied);
        }
        for (int k = 0; k < 2; ++k)
            captures.push_back(synthetic::makeCapture(individuals[k], rnd, noise, "capture"));
        // The last capture belongs to an individual with no sample in the repository, so the
        // ranking is also tested without a true match.
        captures.push_back(
            synthetic::makeCapture(synthetic::makeIndividual(rnd), rnd, noise, "capture"));
        StreamCapture quiet;
        ASSERT_TRUE(compare.init(paths));
        // More samples than NBest are needed, or every one would be ranked and there would be no
        // unranked scores to check.
        ASSERT_GT(compare.nfpa, 150);
    }

    void add(StringList& paths, const std::string& folder, FingerPrint sample)
    {
        const std::string at = dir.path() + "/" + folder + "/";
        std::filesystem::create_directories(at);
        // On failure only this function returns and the path is not appended, so the sample is
        // missing from the repository instead of being listed without a file.
        ASSERT_EQ(sample.SaveToFile(at), 1);
        paths.append(at + sample.getName() + ".fgp");
    }

    // The text and list SaveResults writes for the first nBest of best, after the sieve over
    // every path; the sieve that hands back only the ranked names must write the same bytes.
    std::string saved(std::vector<FingerPrint*> best, const std::string& folder)
    {
        for (int k = 0; k < compare.nfpa; ++k)
            compare.fpa[k].id = k; // an earlier sieve marked some
        std::filesystem::create_directories(folder);
        StringList names;
        StreamCapture quiet;
        const int nBest = static_cast<int>(best.size());
        std::vector<FingerPrint*> again = best;
        compare.sieveBest(best.data(), nBest, names);
        EXPECT_TRUE(compare.SaveResults(best.data(), nBest, "K", folder + "/", names, 100));
        const std::string whole =
            testutils::readFile(folder + "/K.txt") + '\n' + testutils::readFile(folder + "/K.scl");
        for (int k = 0; k < compare.nfpa; ++k)
            compare.fpa[k].id = k;
        const std::vector<std::string> ranked = compare.sieveBest(again.data(), nBest);
        EXPECT_TRUE(compare.SaveResults(again.data(), nBest, "K", folder + "/", ranked, 100));
        EXPECT_EQ(testutils::readFile(folder + "/K.txt") + '\n' +
                      testutils::readFile(folder + "/K.scl"),
                  whole);
        return whole;
    }

    // Every vector version on one and two threads.
    static std::vector<std::pair<PairingGrid::Version, int>> versionsAndThreads()
    {
        std::vector<std::pair<PairingGrid::Version, int>> out;
        for (const PairingGrid::Version version : spotversions::available()) {
            for (const int threads : {1, 2})
                out.emplace_back(version, threads);
        }
        return out;
    }

    TempFolder dir;
    TempFolder out;
    synthetic::CaptureNoise noise;
    std::vector<synthetic::Individual> individuals;
    std::vector<FingerPrint> captures;
    Compare compare;
};

TEST_F(ComparePruning, RankingAndResultsListAreThoseOfTheFullComparison)
{
    struct Outcome
    {
        double score;
        int nmatches;
    };
    auto outcomes = [&] {
        std::vector<Outcome> all;
        for (const FingerPrint& s : compare.fpa)
            all.push_back({s.score, s.nmatches});
        return all;
    };
    for (std::size_t c = 0; c < captures.size(); ++c) {
        SCOPED_TRACE(testing::Message() << "capture " << c);
        const FingerPrint& capture = captures[c];
        ASSERT_TRUE(compare.compareAll(capture, std::vector<FingerPrint*>(1).data(), 1, false));
        const std::vector<Outcome> reference = outcomes();

        // The full ranking, and where it first ranks two equal scores one after the other.
        std::vector<FingerPrint*> ranking(static_cast<std::size_t>(compare.nfpa));
        ASSERT_TRUE(compare.compareAllStraightforward(capture, ranking.data(), compare.nfpa, true));
        const std::vector<Outcome> full = outcomes();
        int tie = 1;
        while (tie < compare.nfpa &&
               !(ranking[tie] != nullptr && ranking[tie]->score == ranking[tie - 1]->score))
            ++tie;
        ASSERT_LT(tie, compare.nfpa) << "the copies should tie";

        // What a full comparison ranks and writes for a ranking of nBest, cut by a tie or not.
        const std::vector<int> lengths = {NBest, tie, 7};
        std::vector<std::string> expectedFiles;
        for (const int nBest : lengths) {
            expectedFiles.push_back(
                saved(std::vector<FingerPrint*>(ranking.begin(), ranking.begin() + nBest),
                      out.file("plain" + std::to_string(nBest))));
        }

        for (std::size_t l = 0; l < lengths.size(); ++l) {
            const int nBest = lengths[l];
            SCOPED_TRACE(testing::Message() << "nBest " << nBest);
            const std::vector<FingerPrint*> expected(ranking.begin(), ranking.begin() + nBest);
            for (const auto& [version, threads] : versionsAndThreads()) {
                const spotversions::Using used(version);
                SCOPED_TRACE(testing::Message()
                             << spotversions::nameOf(version) << ", " << threads << " threads");
                compare.setThreadCount(threads);
                std::vector<FingerPrint*> best(static_cast<std::size_t>(nBest));
                ASSERT_TRUE(compare.compareAll(capture, best.data(), nBest, true));
                ASSERT_EQ(best, expected);
                std::vector<bool> ranked(static_cast<std::size_t>(compare.nfpa), false);
                for (const FingerPrint* s : best) {
                    if (s == nullptr)
                        continue;
                    const std::size_t k = static_cast<std::size_t>(s - compare.fpa.data());
                    ranked[k] = true;
                    EXPECT_EQ(std::memcmp(&s->score, &full[k].score, sizeof(double)), 0) << k;
                    EXPECT_EQ(s->nmatches, full[k].nmatches) << k;
                }
                // The others keep their reference transform's score, whatever was skipped.
                for (std::size_t k = 0; k < ranked.size(); ++k) {
                    if (ranked[k])
                        continue;
                    EXPECT_EQ(
                        std::memcmp(&compare.fpa[k].score, &reference[k].score, sizeof(double)), 0)
                        << k;
                    EXPECT_EQ(compare.fpa[k].nmatches, reference[k].nmatches) << k;
                }
                EXPECT_EQ(saved(best, out.file("pruned" + std::to_string(nBest))),
                          expectedFiles[l]);
            }
        }
        // The pruning did skip trials: most strangers cannot reach the ranking.
        EXPECT_GT(compare.lastStats().skipped, compare.lastStats().triples / 2);
    }
}
