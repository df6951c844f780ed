// The worker pool both methods search with: every item once, whatever the threads and chunks,
// and a stop that lets no new chunk begin; and the spot comparison's use of it.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>

#include <gtest/gtest.h>

#include "SyntheticIndividuals.h"
#include "TestUtils.h"
#include "common/CpuBudget.h"
#include "common/ParallelFor.h"
#include "spot/Compare.h"

using testutils::StreamCapture;
using testutils::TempFolder;

namespace {

struct Chunk
{
    int worker;
    std::size_t begin;
    std::size_t end;
};

std::vector<Chunk> runRecording(std::size_t count, std::size_t chunkSize, int workers,
                                const std::atomic<bool>* stop = nullptr,
                                std::atomic<bool>* setOnFirstChunk = nullptr)
{
    std::mutex mutex;
    std::vector<Chunk> chunks;
    ParallelFor::run(
        count, chunkSize, workers,
        [&](int worker, std::size_t begin, std::size_t end) {
            if (setOnFirstChunk != nullptr && begin == 0)
                setOnFirstChunk->store(true);
            const std::lock_guard<std::mutex> lock(mutex);
            chunks.push_back({worker, begin, end});
        },
        stop);
    return chunks;
}

} // namespace

TEST(ParallelFor, EveryItemOnceInWholeChunks)
{
    const unsigned cores = static_cast<unsigned>(CpuBudget::cores());
    struct Case
    {
        std::size_t count;
        std::size_t chunkSize;
        int threads;
        int workers;
    };
    const Case cases[] = {
        {0, 16, 4, 1},
        {1, 16, 4, 1},
        {100, 16, 3, 3},
        {100, 1, 2, 2},
        {33, 16, 8, 3},
        {7, 0, 2, 2}, // a chunk of nothing is a chunk of one
        {200, 16, 0, static_cast<int>(std::min<unsigned>(cores, 13))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, chunks of " << c.chunkSize << ", "
                                        << c.threads << " threads");
        const int workers = ParallelFor::workers(c.count, c.chunkSize, c.threads);
        EXPECT_EQ(workers, c.workers);
        std::vector<int> seen(c.count, 0);
        const std::size_t chunkSize = std::max<std::size_t>(1, c.chunkSize);
        for (const Chunk& chunk : runRecording(c.count, c.chunkSize, workers)) {
            EXPECT_GE(chunk.worker, 0);
            EXPECT_LT(chunk.worker, workers);
            EXPECT_EQ(chunk.begin % chunkSize, 0u);
            EXPECT_EQ(chunk.end, std::min(chunk.begin + chunkSize, c.count));
            for (std::size_t k = chunk.begin; k < chunk.end; ++k)
                ++seen[k];
        }
        EXPECT_EQ(seen, std::vector<int>(c.count, 1));
    }
}

TEST(ParallelFor, NoChunkBeginsOnceStopIsSet)
{
    std::atomic<bool> stop{true};
    EXPECT_TRUE(runRecording(100, 10, 3, &stop).empty());

    // One worker sets the flag in its first chunk, which it finishes; nothing else runs.
    stop = false;
    const std::vector<Chunk> chunks = runRecording(100, 10, 1, &stop, &stop);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].begin, 0u);
    EXPECT_EQ(chunks[0].end, 10u);
}

// However many threads share the samples, the scores are the same bits and the ranking the
// same; a set stop flag ends the comparison without a ranking.
TEST(ParallelFor, CompareGivesOneResultForAnyThreadCountAndStops)
{
    TempFolder dir;
    synthetic::Random rnd(90210);
    const synthetic::CaptureNoise noise;
    const synthetic::Individual target = synthetic::makeIndividual(rnd);
    const StringList paths =
        synthetic::writeRepository(dir.path() + "/", rnd, target, 3, 80, noise);
    const FingerPrint capture = synthetic::makeCapture(target, rnd, noise, "capture");
    Compare compare;
    StreamCapture quiet;
    ASSERT_TRUE(compare.init(paths));
    ASSERT_GT(compare.nfpa, 64); // more chunks than threads below

    constexpr int NBest = 20;
    std::vector<std::string> firstScores;
    std::vector<FingerPrint*> firstBest;
    for (int threads : {1, 3, 0}) {
        SCOPED_TRACE(threads);
        compare.setThreadCount(threads);
        FingerPrint* best[NBest];
        ASSERT_TRUE(compare.compareAll(capture, best, NBest, true));
        EXPECT_EQ(compare.lastStats().compared, compare.nfpa);
        std::vector<std::string> scores;
        for (const FingerPrint& sample : compare.fpa) {
            std::string bits(sizeof sample.score, '\0');
            std::memcpy(&bits[0], &sample.score, sizeof sample.score);
            scores.push_back(bits + std::to_string(sample.nmatches));
        }
        if (firstScores.empty()) {
            firstScores = scores;
            firstBest.assign(best, best + NBest);
            EXPECT_GT(compare.lastStats().refined, 0);
        }
        EXPECT_EQ(scores, firstScores);
        EXPECT_EQ(std::vector<FingerPrint*>(best, best + NBest), firstBest);
    }

    SearchProgress progress;
    compare.setProgress(&progress);
    FingerPrint* counted[NBest];
    ASSERT_TRUE(compare.compareAll(capture, counted, NBest, true));
    EXPECT_EQ(progress.snapshot().samplesDone, compare.nfpa);
    EXPECT_EQ(progress.snapshot().samples, compare.nfpa);

    progress.requestStop();
    FingerPrint* best[NBest];
    EXPECT_FALSE(compare.compareAll(capture, best, NBest, true));
    EXPECT_EQ(compare.lastStats().compared, 0);
    EXPECT_EQ(compare.lastStats().refined, 0);
}

// Pinned to one core (as taskset does), a process gets one worker, whatever the machine has.
TEST(CpuBudget, FollowsTheAffinityAndTheQuota)
{
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    EXPECT_LE(CpuBudget::measure(), CPU_COUNT(&all));
    int first = 0;
    while (!CPU_ISSET(first, &all))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const int pinned = CpuBudget::measure();
    ::sched_setaffinity(0, sizeof all, &all);
    EXPECT_EQ(pinned, 1);

    const struct
    {
        const char* cpuMax;
        int cores;
    } quotas[] = {{"200000 100000", 2}, {"150000 100000", 2}, {"50000 100000", 1},
                  {"max 100000", 0},    {"", 0},               {"abc 100000", 0}};
    for (const auto& q : quotas)
        EXPECT_EQ(CpuBudget::quotaCores(q.cpuMax), q.cores) << q.cpuMax;
    EXPECT_EQ(CpuBudget::quotaCores(-1, 100000), 0);
    EXPECT_EQ(CpuBudget::quotaCores(400000, 100000), 4);
}
