#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SpotVersions.h"
#include "SyntheticIndividuals.h"
#include "TestUtils.h"
#include "common/StringList.h"
#include "spot/Compare.h"
#include "spot/LeaveOneOut.h"
#include "spot/V3a.h"

using testutils::StreamCapture;
using testutils::TempFolder;

namespace {

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

// A leave-one-out search scores in full only what ranks down to the query's own individual.
// Against the comparison without any pruning, on a set larger than a ranking and marked with
// heavy noise (so that some queries find another individual first): the same own rank, and the
// same individuals, samples and score bits before it; with no other sample of its own, the same
// whole ranking; in every vector version.
TEST(LeaveOneOut, RanksAsAFullComparisonDownToTheOwnIndividual)
{
    TempFolder dir;
    synthetic::Random rnd(77);
    synthetic::CaptureNoise noise;
    noise.jitter = 7.0;
    noise.maxMissing = 10;
    noise.maxExtra = 10;
    StringList paths;
    int written = 0;
    for (int i = 0; written < 170; ++i) {
        const synthetic::Individual individual = synthetic::makeIndividual(rnd, 14, 24);
        const std::string folder = dir.path() + "/I" + std::to_string(i) + "/";
        std::filesystem::create_directories(folder);
        for (int j = 0, n = rnd.integer(1, 3); j < n && written < 170; ++j, ++written) {
            const std::string name = "I" + std::to_string(i) + "_" + std::to_string(j);
            StreamCapture quiet;
            ASSERT_EQ(synthetic::makeCapture(individual, rnd, noise, name).SaveToFile(folder), 1);
            paths.append(folder + name + ".fgp");
        }
    }
    StreamCapture quiet;
    LeaveOneOut set(paths);
    set.setThreadCount(2);
    Compare full;
    full.init(paths);
    full.setPruning(false);
    ASSERT_EQ(set.sampleCount(), full.nfpa);
    std::vector<std::string> individuals;
    for (const StringNode* node = full.paths.first; node != nullptr; node = node->next)
        individuals.push_back(LeaveOneOut::individualOf(node->item));

    int missed = 0;
    int alone = 0;
    for (int t = 0; t < set.sampleCount() * static_cast<int>(spotversions::available().size());
         t += 9) {
        const int k = t % set.sampleCount();
        const PairingGrid::Version version =
            spotversions::available()[static_cast<std::size_t>(t / set.sampleCount())];
        const spotversions::Using used(version);
        SCOPED_TRACE("query " + std::to_string(k) + ", " + spotversions::nameOf(version));
        const LeaveOneOut::Query query = set.search(k);
        const FingerPrint capture = full.fpa[static_cast<std::size_t>(k)];
        std::vector<FingerPrint*> best(V3a::BEST_SIZE, nullptr);
        ASSERT_TRUE(full.compareAll(capture, best.data(), V3a::BEST_SIZE, true));
        std::vector<LeaveOneOut::Candidate> expected;
        int ownRank = 0;
        std::map<std::string, bool> seen;
        for (FingerPrint* sample : best) {
            if (sample == nullptr)
                continue;
            const std::size_t index = static_cast<std::size_t>(sample - full.fpa.data());
            if (index == static_cast<std::size_t>(k) || seen[individuals[index]])
                continue;
            seen[individuals[index]] = true;
            expected.push_back({individuals[index], "", sample->score});
            if (individuals[index] == query.individual && ownRank == 0)
                ownRank = static_cast<int>(expected.size());
        }
        EXPECT_EQ(query.ownRank, ownRank);
        const bool hasOwn = set.samplesOfIndividual(k) > 1;
        const std::size_t exact = hasOwn ? static_cast<std::size_t>(ownRank) : expected.size();
        ASSERT_GE(query.ranking.size(), exact);
        for (std::size_t r = 0; r < exact; ++r) {
            EXPECT_EQ(query.ranking[r].individual, expected[r].individual) << "rank " << r + 1;
            EXPECT_TRUE(sameBits(query.ranking[r].score, expected[r].score)) << "rank " << r + 1;
        }
        missed += hasOwn && ownRank != 1 ? 1 : 0;
        alone += hasOwn ? 0 : 1;
    }
    EXPECT_GT(missed, 0) << "the noise should make some queries find another individual first";
    EXPECT_GT(alone, 0);
}
