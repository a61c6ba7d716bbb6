#pragma once
// A fork-join pool for the play thread's frame: a few worker threads, made
// once, that each run one call of a job beside the calling thread and are
// parked on a futex between frames (no spinning while idle). A run makes no
// allocation, so a frame may use it.

#include "platform/runloop/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

class PxFramePool {
public:
    // A job is called once by each participant: 0 is the caller, 1..workers
    // the worker threads. Participants share the work among themselves
    // (see NextBatch).
    using Job = void (*)(void* context, unsigned participant);

    // Starts `workers` threads with the options (a name, the play thread's
    // priority and timer slack); fewer when the system refuses some.
    PxFramePool(unsigned workers, const platform::ThreadOptions& options);
    // Wakes the workers with the stop and joins them.
    ~PxFramePool();
    PxFramePool(const PxFramePool&) = delete;
    PxFramePool& operator=(const PxFramePool&) = delete;

    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

    // Runs the job on the caller and every worker, and returns once all of
    // them have returned: what the workers wrote is then visible to the
    // caller. Only one thread calls run at a time, never from within a job.
    void run(Job job, void* context);

    // Hands out [begin, end) batches of `count` items of `batch` each, to
    // whichever participant asks first; false when none is left.
    struct Batches {
        std::atomic<std::size_t> next{0};
        std::size_t count = 0;
        std::size_t batch = 1;
        bool take(std::size_t& begin, std::size_t& end) {
            begin = next.fetch_add(batch, std::memory_order_relaxed);
            if (begin >= count) return false;
            end = begin + batch < count ? begin + batch : count;
            return true;
        }
    };

    // Workers from the processors the program may use: none on two or fewer,
    // else half of them up to six; PX_PLAYTHREAD_WORKERS (0 for none, at
    // most 16) overrides it.
    static unsigned DefaultWorkers();

private:
    void workerLoop(unsigned participant);

    std::vector<platform::Thread> threads_;
    // Moved on for every run (and for the stop); the workers wait on it.
    std::atomic<std::uint32_t> generation_{0};
    // Workers still in the current run; the caller waits on it.
    std::atomic<std::uint32_t> running_{0};
    std::atomic<bool> stop_{false};
    Job job_ = nullptr;
    void* context_ = nullptr;
};
