#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

#include "common/CpuBudget.h"

// Shares the items [0, count) out among worker threads in chunks taken in order from a common
// counter, so that fast and slow items even out. The calling thread is one of the workers, and
// every worker has ended when run returns. Which worker gets which chunk varies from run to run:
// a body must give the same result for an item whichever worker scores it.
class ParallelFor
{
public:
    ParallelFor() = delete;

    // The workers run uses: threads of them (0 for one per core this process may use), but no
    // more than there are chunks and at least one.
    static int workers(std::size_t count, std::size_t chunkSize, int threads)
    {
        const std::size_t chunk = std::max<std::size_t>(1, chunkSize);
        const std::size_t chunks = count / chunk + (count % chunk != 0 ? 1 : 0);
        const int wanted =
            threads > 0 ? threads : CpuBudget::cores();
        return static_cast<int>(
            std::clamp<std::size_t>(chunks, 1, static_cast<std::size_t>(std::max(wanted, 1))));
    }

    // Calls body(worker, begin, end) for consecutive chunks of at most chunkSize items on
    // workerCount threads (workers() gives the usual number), worker being in [0, workerCount).
    // Once stop is set no further chunk is begun; the chunks begun are finished, and the caller
    // tells a stopped run by its flag.
    template <class Body>
    static void run(std::size_t count, std::size_t chunkSize, int workerCount, Body&& body,
                    const std::atomic<bool>* stop = nullptr)
    {
        chunkSize = std::max<std::size_t>(1, chunkSize);
        workerCount = std::max(1, workerCount);
        std::atomic<std::size_t> next{0};
        auto work = [&](int worker) {
            for (;;) {
                const std::size_t begin = next.fetch_add(chunkSize);
                if (begin >= count || (stop != nullptr && stop->load(std::memory_order_relaxed)))
                    return;
                body(worker, begin, std::min(begin + chunkSize, count));
            }
        };

        std::vector<std::thread> pool;
        pool.reserve(static_cast<std::size_t>(workerCount - 1));
        {
            // Joined even if the calling thread's share throws, which would otherwise end the
            // program with the other workers still running.
            const Joiner joiner{pool};
            for (int worker = 1; worker < workerCount; ++worker)
                pool.emplace_back(work, worker);
            work(0);
        }
    }

private:
    struct Joiner
    {
        std::vector<std::thread>& threads;
        ~Joiner()
        {
            for (std::thread& thread : threads)
                thread.join();
        }
    };
};
