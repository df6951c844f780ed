#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

// How far a running search has got and whether it was asked to stop. The searching threads write
// it, while the window (or a terminal) reads it whenever it likes: every count is atomic, so
// neither side ever waits for the other.
class SearchProgress
{
public:
    struct Snapshot
    {
        // 1-based index of the capture being searched (0 before the first), of captures.
        int capture = 0;
        int captures = 0;
        // Repository samples compared so far for the current capture, of samples.
        std::int64_t samplesDone = 0;
        std::int64_t samples = 0;
        bool stopping = false;
    };

    // Called on the searching thread as each capture begins, with its 1-based index and the
    // number of captures; it may block that thread.
    using CaptureObserver = std::function<void(int capture, int captures)>;

    // The searching thread knows how many captures it has; the stop request is left as it is.
    void begin(int captures)
    {
        captureCount.store(captures);
        captureIndex.store(0);
        samplesDone.store(0);
        sampleCount.store(0);
    }

    void beginCapture(int index)
    {
        samplesDone.store(0);
        sampleCount.store(0);
        captureIndex.store(index);
        CaptureObserver call;
        {
            std::lock_guard<std::mutex> lock(observerMutex);
            call = observer;
        }
        if (call)
            call(index, captureCount.load());
    }

    void setSamples(std::int64_t count) { sampleCount.store(count); }
    void addSamples(std::int64_t count) { samplesDone.fetch_add(count); }

    // Before a search starts, on the thread that starts it: no stop requested, nothing counted.
    // (Cleared later, on the searching thread, a Cancel given in between would be lost.)
    void reset()
    {
        stop.store(false);
        begin(0);
    }

    void requestStop() { stop.store(true); }
    bool stopRequested() const { return stop.load(); }
    // For loops that test the flag themselves (ParallelFor).
    const std::atomic<bool>* stopFlag() const { return &stop; }

    void setCaptureObserver(CaptureObserver call)
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        observer = std::move(call);
    }

    Snapshot snapshot() const
    {
        Snapshot s;
        s.capture = captureIndex.load();
        s.captures = captureCount.load();
        s.samplesDone = samplesDone.load();
        s.samples = sampleCount.load();
        s.stopping = stop.load();
        return s;
    }

private:
    std::atomic<int> captureIndex{0};
    std::atomic<int> captureCount{0};
    std::atomic<std::int64_t> samplesDone{0};
    std::atomic<std::int64_t> sampleCount{0};
    std::atomic<bool> stop{false};
    std::mutex observerMutex;
    CaptureObserver observer;
};
