#include <cmath>
#include <cstdint>
#include <cstring>
#include <fenv.h>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SyntheticIndividuals.h"
#include "TestUtils.h"
#include "common/StringList.h"
#include "spot/Compare.h"
#include "spot/FingerPrint.h"

using testutils::StreamCapture;
using testutils::TempFolder;

namespace {

constexpr int NBest = 150;
const Point2D R1{100, 100}, R2{900, 100}, R3{500, 900};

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
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::string bytes;
    auto putDouble = [&bytes](double d) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int b = 0; b < 8; ++b)
            bytes += static_cast<char>((bits >> (8 * b)) & 0xff);
    };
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
    ASSERT_TRUE(testutils::writeFile(path, bytes));
}

// A repository in a temporary folder, loaded into a Compare.
class Repository
{
public:
    // Adds folder/individual/name.fgp.
    std::string add(const std::string& individual, const std::string& name, const FingerPrint& fp)
    {
        const std::string path = dir.path() + "/repositorio/" + individual + "/" + name + ".fgp";
        writeSample(path, fp);
        paths.append(path);
        return path;
    }
    Compare& load()
    {
        StreamCapture quiet;
        EXPECT_TRUE(compare.init(paths));
        return compare;
    }
    std::string results() const { return dir.path() + "/"; }

    TempFolder dir;
    StringList paths;
    Compare compare;
};

struct ScclEntry
{
    std::string name;
    double score;
};

std::vector<ScclEntry> readResultsList(const std::string& path, std::int32_t& count)
{
    const std::string bytes = testutils::readFile(path);
    size_t at = 0;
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

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

} // namespace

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
        FingerPrint* best[NBest];
        ASSERT_TRUE(compare.compareAll(makeSample(c.capture), best, NBest, false));
        EXPECT_NEAR(compare.fpa[0].score, c.score, 1e-9);
        EXPECT_EQ(compare.fpa[0].nmatches, c.nmatches);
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
        for (int k = 0; k < spotCount; ++k)
            spots.push_back({150.0 + 45 * (k % 15), 150.0 + 45 * (k / 15)});
        Repository repo;
        repo.add("Ind1", "s", makeSample(spots));
        Compare& compare = repo.load();
        FingerPrint* best[NBest];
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
    repo.add("Ind1", "flat", makeSample(spots, {100, 100}, {200, 200}, {300, 300}));
    repo.add("Ind1", "same", makeSample(spots, {100, 100}, {100, 100}, {500, 900}));
    Compare& compare = repo.load();
    FingerPrint* best[NBest];
    // Any division by zero or invalid operation would stop the test here.
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    for (bool refine : {false, true}) {
        compare.compareAll(makeSample(spots), best, NBest, refine);
        EXPECT_EQ(compare.fpa[0].score, 1e6);
        EXPECT_EQ(compare.fpa[1].score, 1e6);
        EXPECT_EQ(best[0], nullptr);
        compare.compareAllStraightforward(makeSample(spots), best, NBest, refine);
        EXPECT_EQ(compare.fpa[0].score, 1e6);
        EXPECT_EQ(best[0], nullptr);
    }
    fedisableexcept(FE_ALL_EXCEPT);
}

TEST(Compare, RefinementBeatsAMisplacedReference)
{
    // The sample's spots are the capture's, but its bottom reference was marked 6 px off, so
    // the reference transform shifts every spot a little; a triple of spots maps them exactly.
    std::vector<Point2D> spots;
    for (int k = 0; k < 8; ++k)
        spots.push_back({250.0 + 70 * k, 200.0 + 50 * (k % 4)});
    Repository repo;
    repo.add("Ind1", "s", makeSample(spots, R1, R2, {506, 896}));
    Compare& compare = repo.load();
    FingerPrint* best[NBest];
    compare.compareAll(makeSample(spots), best, NBest, false);
    const double plain = compare.fpa[0].score;
    compare.compareAll(makeSample(spots), best, NBest, true);
    const double refined = compare.fpa[0].score;
    EXPECT_LT(refined, plain);
    // Spots and two references exact; the bottom reference pairs at sqrt(6^2 + 4^2).
    EXPECT_NEAR(refined, std::sqrt(52.0) / 64.0, 1e-9);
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
        EXPECT_EQ(lines(out.text()).back(), "Compare:init(): Error al leer el Fingerprint " +
                                                repo.dir.file("missing.fgp") +
                                                ". No se ha cargado en fpa[]");
    }
    ASSERT_EQ(compare.nfpa, 2);
    EXPECT_EQ(compare.paths.cnt, 2);
    EXPECT_EQ(compare.fpa[1].id, 1);
    EXPECT_EQ(compare.paths.getNode(1), c);

    StringList missing;
    missing.append(repo.dir.file("x.fgp"));
    missing.append(repo.dir.file("y.fgp"));
    {
        StreamCapture out;
        EXPECT_TRUE(compare.init(missing));
        EXPECT_EQ(lines(out.text()).size(), 4u); // two lines from each failed read
    }
    EXPECT_EQ(compare.nfpa, 0);
    FingerPrint* best[NBest];
    StringList names;
    StreamCapture quiet;
    compare.compareAll(makeSample({{300, 300}}), best, NBest, true);
    compare.sieveBest(best, NBest, names);
    compare.SaveResults(best, NBest, "K7", repo.results(), names, 100);
    std::int32_t count = -1;
    EXPECT_TRUE(readResultsList(repo.results() + "K7.scl", count).empty());
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(compare.init(StringList()));
}

TEST(Compare, SieveKeepsTheBestSampleOfEachIndividual)
{
    // Five samples of Ind1, each shifted one pixel more, then one of Ind2 shifted further.
    const std::vector<Point2D> spots = {{300, 300}, {600, 300}, {500, 600}, {400, 450}};
    auto shifted = [&](double by) {
        std::vector<Point2D> out = spots;
        for (Point2D& p : out)
            p.x += by;
        return makeSample(out);
    };
    Repository repo;
    std::vector<std::string> paths;
    for (int k = 0; k < 5; ++k)
        paths.push_back(repo.add("Ind1", "s" + std::to_string(k), shifted(1 + k)));
    paths.push_back(repo.add("Ind2", "t", shifted(8)));
    Compare& compare = repo.load();

    FingerPrint* best[NBest];
    StringList names;
    StreamCapture out;
    compare.compareAll(makeSample(spots), best, NBest, true);
    compare.sieveBest(best, NBest, names);
    compare.SaveResults(best, NBest, "K7", repo.results(), names, 100);
    const std::vector<std::string> printed = lines(out.text());

    std::int32_t count = 0;
    const auto entries = readResultsList(repo.results() + "K7.scl", count);
    ASSERT_EQ(count, 2);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, paths[0]);
    EXPECT_EQ(entries[0].score, compare.fpa[0].score);
    EXPECT_EQ(entries[1].name, paths[5]);

    const std::vector<std::string> text = lines(testutils::readFile(repo.results() + "K7.txt"));
    ASSERT_EQ(text.size(), 151u);
    EXPECT_EQ(text[0], "Resultado de: K7");
    std::ostringstream first;
    first << "0. " << paths[0] << " : " << compare.fpa[0].score;
    EXPECT_EQ(text[1], first.str());
    for (int r = 1; r <= 4; ++r)
        EXPECT_EQ(text[1 + r], std::to_string(r) + ". Entrada eliminada en la criba de Best");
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
    ASSERT_EQ(text.size(), 101u);
    EXPECT_EQ(text[100].rfind("99. ", 0), 0u);
}

// Synthetic individuals: the fast comparison against the plain one, and the ranking it gives.
class CompareSynthetic : public ::testing::Test
{
protected:
    static constexpr int Captures = 12;

    void SetUp() override
    {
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
                synthetic::makeCapture(individuals[k], rnd, noise, name).SaveToFile(folder);
                paths.append(folder + name + ".fgp");
            }
        }
        paths += synthetic::writeRepository(dir.path() + "/", rnd, individuals[0], 0, 150, noise);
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
    compare.setThreadCount(2);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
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
        if (top.find("/K" + std::to_string(k) + "/") != std::string::npos)
            ++first;
    }
    RecordProperty("rank1", first);
    EXPECT_GE(first * 3, Captures * 2) << first << " of " << Captures << " ranked first";
}
