#include "app/playback/PxFramePool.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <time.h>

#include <linux/futex.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr unsigned kMaxWorkers = 16;

unsigned UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The futex calls themselves: the standard library's waits spin and yield
// before they sleep, which is processor time a parked worker must not take.
void FutexWait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWake(std::atomic<std::uint32_t>& word, int count) {
    syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

} // namespace

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t) &&
                  std::atomic<std::uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

unsigned PxFramePool::DefaultWorkers() {
    if (const char* env = std::getenv("PX_PLAYTHREAD_WORKERS"); env && *env) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        if (end && *end == '\0' && n >= 0) return static_cast<unsigned>(std::min<long>(n, kMaxWorkers));
    }
    // A keyframe crossing of a few hundred universes needs about six to stay
    // within a frame; more would only wait for memory with the others.
    const unsigned cores = UsableProcessors();
    return cores <= 2 ? 0 : std::min({6u, cores / 2, cores - 2});
}

std::uint64_t PxFramePool::ThreadNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(t.tv_nsec);
}

void PxFramePool::Wait(std::atomic<std::uint32_t>& word, std::uint32_t expected) {
    FutexWait(word, expected);
}

void PxFramePool::Wake(std::atomic<std::uint32_t>& word) {
    FutexWake(word, 1);
}

void PxFramePool::Ranges::reset(const std::uint32_t* bounds, unsigned ranges) {
    bounds_ = bounds;
    ranges_ = std::min(ranges, kMaxRanges);
    for (unsigned r = 0; r < ranges_; ++r) words_[r].word.store(bounds[r + 1], std::memory_order_relaxed);
}

bool PxFramePool::Ranges::begin(unsigned participant, std::uint32_t& from, std::uint32_t& to) {
    if (participant >= ranges_) return false;
    // Acquire: the items a thief took before are its own from here on.
    const std::uint64_t word = words_[participant].word.fetch_or(kBegun, std::memory_order_acq_rel);
    from = bounds_[participant];
    to = static_cast<std::uint32_t>(word);
    return from < to;
}

bool PxFramePool::Ranges::take(unsigned thief, std::uint32_t& from, std::uint32_t& to) {
    for (unsigned k = 1; k < ranges_; ++k) {
        const unsigned r = (thief + k) % ranges_;
        std::uint64_t word = words_[r].word.load(std::memory_order_acquire);
        while (!(word & kBegun)) {
            const auto end = static_cast<std::uint32_t>(word);
            const std::uint32_t first = bounds_[r];
            if (end <= first) break;
            const std::uint32_t taken = std::max<std::uint32_t>(1, (end - first) / 2);
            if (words_[r].word.compare_exchange_weak(word, end - taken, std::memory_order_acq_rel,
                                                     std::memory_order_acquire)) {
                from = end - taken;
                to = end;
                return true;
            }
        }
    }
    return false;
}

PxFramePool::PxFramePool(unsigned workers, const platform::ThreadOptions& options) {
    workers = std::min(workers, kMaxWorkers);
    gates_ = std::make_unique<Gate[]>(workers);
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
    for (std::size_t i = 0; i < threads_.size(); ++i) {
        gates_[i].word.fetch_add(1, std::memory_order_release);
        FutexWake(gates_[i].word, 1);
    }
    threads_.clear(); // joins
}

void PxFramePool::workerLoop(unsigned participant) {
    std::atomic<std::uint32_t>& gate = gates_[participant - 1].word;
    std::uint32_t seen = 0;
    for (;;) {
        std::uint32_t now = gate.load(std::memory_order_acquire);
        while (now == seen) {
            FutexWait(gate, seen);
            now = gate.load(std::memory_order_acquire);
        }
        seen = now;
        if (stop_.load(std::memory_order_relaxed)) return;
        gates_[participant - 1].began.store(platform::UpTime(), std::memory_order_relaxed);
        job_(context_, participant);
        // Sequentially consistent with the caller's note that it sleeps: one
        // of the two sees the other's write, so the last share never ends
        // unheard.
        if (running_.fetch_sub(1, std::memory_order_seq_cst) == 1 &&
            joinWaiting_.load(std::memory_order_seq_cst) != 0)
            FutexWake(running_, 1);
    }
}

void PxFramePool::run(Job job, void* context, unsigned helpers) {
    const auto woken = static_cast<std::uint32_t>(std::min<std::size_t>(helpers, threads_.size()));
    if (woken == 0) {
        job(context, 0);
        return;
    }
    job_ = job;
    context_ = context;
    joinWaiting_.store(0, std::memory_order_relaxed);
    running_.store(woken, std::memory_order_relaxed);
    const std::uint64_t wokenAt = platform::UpTime();
    for (std::uint32_t i = 0; i < woken; ++i) {
        // The release publishes the job with the word.
        gates_[i].word.fetch_add(1, std::memory_order_release);
        FutexWake(gates_[i].word, 1);
    }
    job(context, 0);
    Join();
    std::uint64_t last = wokenAt;
    for (std::uint32_t i = 0; i < woken; ++i) last = std::max(last, gates_[i].began.load(std::memory_order_relaxed));
    lastStartNanos_ = last - wokenAt;
}

// No spin before the sleep: a share still running at the join is seldom
// within a few microseconds of its end, and the spin's processor time came
// on top of every frame's runs for the most part for nothing.
void PxFramePool::Join() {
    if (running_.load(std::memory_order_acquire) == 0) return;
    joinWaiting_.store(1, std::memory_order_seq_cst);
    for (std::uint32_t left = running_.load(std::memory_order_seq_cst); left != 0;
         left = running_.load(std::memory_order_seq_cst))
        FutexWait(running_, left);
    std::atomic_thread_fence(std::memory_order_acquire);
}
