#include "app/playback/PxFramePool.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <thread>

#include <sched.h>

namespace {

constexpr unsigned kMaxWorkers = 16;
// Checks of the workers' count at the join before the caller sleeps on it:
// the workers' shares usually end within a few microseconds of the caller's.
constexpr int kJoinSpins = 2000;

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

unsigned PxFramePool::DefaultWorkers() {
    if (const char* env = std::getenv("PX_PLAYTHREAD_WORKERS"); env && *env) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (end && *end == '\0' && n >= 0) return static_cast<unsigned>(std::min<long>(n, kMaxWorkers));
    }
    // A keyframe crossing of a few hundred universes needs about six to stay
    // within a frame; more would only wait for memory with the others.
    const unsigned cores = UsableProcessors();
    return cores <= 2 ? 0 : std::min(6u, cores / 2);
}

PxFramePool::PxFramePool(unsigned workers, const platform::ThreadOptions& options) {
    workers = std::min(workers, kMaxWorkers);
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) {
        platform::ThreadOptions o = options;
        o.name = options.name + " " + std::to_string(i + 1);
        const unsigned participant = i + 1;
        platform::Thread t = platform::Thread::Start(o, [this, participant] { workerLoop(participant); });
        if (!t.Joinable()) break;
        threads_.push_back(std::move(t));
    }
}

PxFramePool::~PxFramePool() {
    stop_.store(true, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    threads_.clear(); // joins
}

void PxFramePool::workerLoop(unsigned participant) {
    std::uint32_t seen = 0;
    for (;;) {
        generation_.wait(seen, std::memory_order_acquire);
        const std::uint32_t now = generation_.load(std::memory_order_acquire);
        if (now == seen) continue;
        seen = now;
        if (stop_.load(std::memory_order_relaxed)) return;
        job_(context_, participant);
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) running_.notify_one();
    }
}

void PxFramePool::run(Job job, void* context) {
    const auto workers = static_cast<std::uint32_t>(threads_.size());
    if (workers == 0) {
        job(context, 0);
        return;
    }
    job_ = job;
    context_ = context;
    running_.store(workers, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    generation_.notify_all();
    job(context, 0);
    for (int spin = 0; spin < kJoinSpins; ++spin) {
        if (running_.load(std::memory_order_acquire) == 0) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    for (std::uint32_t left = running_.load(std::memory_order_acquire); left != 0;
         left = running_.load(std::memory_order_acquire))
        running_.wait(left, std::memory_order_acquire);
}
