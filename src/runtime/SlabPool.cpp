#include "runtime/SlabPool.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/mman.h>

namespace slabpool {

namespace {

// The warm-up's thread and the areas it is asked to fault in, and every
// kind's spare that a warm-up ever mapped (kinds are never destroyed).
struct Warmer {
    std::mutex mutex;
    std::condition_variable wake;
    int warmups = 0;
    bool stop = false;
    std::deque<std::pair<unsigned char*, std::size_t>> queue;
    std::vector<std::pair<std::mutex*, Spare*>> spares;
    std::thread thread;
};

std::atomic<bool> gWarming{false};
// Held through a warm-up's start and end, so that a warm-up starting while
// another ends finds its thread gone.
std::mutex gStartAndEnd;

Warmer& TheWarmer() {
    static Warmer* warmer = new Warmer;
    return *warmer;
}

void FaultIn() {
    Warmer& w = TheWarmer();
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&w] { return w.stop || !w.queue.empty(); });
        if (w.stop) return;
        const auto [area, bytes] = w.queue.front();
        w.queue.pop_front();
        lock.unlock();
        // As if each page were written, without writing: objects the build
        // has cut from the area meanwhile keep what they hold. A kernel that
        // cannot do it leaves the faults to the build, as without a warm-up.
        madvise(area, bytes, MADV_POPULATE_WRITE);
        lock.lock();
    }
}

} // namespace

bool Warming() noexcept { return gWarming.load(std::memory_order_relaxed); }

void Warm(std::mutex& mutex, Spare& spare) noexcept {
    Warmer& w = TheWarmer();
    std::lock_guard lock(w.mutex);
    if (w.warmups == 0 || !w.thread.joinable()) return;
    try {
        if (!spare.known) {
            w.spares.emplace_back(&mutex, &spare);
            spare.known = true;
        }
        w.queue.emplace_back(spare.area, spare.bytes);
    } catch (const std::bad_alloc&) {
        // Not listed, it is not faulted in either: the build faults it itself.
        return;
    }
    w.wake.notify_one();
}

unsigned char* MapArea(std::size_t bytes, bool huge) noexcept {
    if (!huge) {
        void* small = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return small == MAP_FAILED ? nullptr : static_cast<unsigned char*>(small);
    }
    void* mapped = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    auto* base = static_cast<unsigned char*>(mapped);
    const std::size_t skip = (bytes - reinterpret_cast<std::uintptr_t>(base) % bytes) % bytes;
    if (skip != 0) munmap(base, skip);
    munmap(base + skip + bytes, bytes - skip);
    madvise(base + skip, bytes, MADV_HUGEPAGE);
    return base + skip;
}

} // namespace slabpool

SlabPoolWarmup::SlabPoolWarmup() {
    std::lock_guard startAndEnd(slabpool::gStartAndEnd);
    slabpool::Warmer& w = slabpool::TheWarmer();
    std::lock_guard lock(w.mutex);
    if (w.warmups++ > 0) return;
    w.stop = false;
    try {
        w.thread = std::thread(slabpool::FaultIn);
    } catch (const std::system_error&) {
        // No thread to spare: the build faults its areas in itself.
        return;
    }
    slabpool::gWarming.store(true);
}

SlabPoolWarmup::~SlabPoolWarmup() {
    std::lock_guard startAndEnd(slabpool::gStartAndEnd);
    slabpool::Warmer& w = slabpool::TheWarmer();
    std::vector<std::pair<std::mutex*, slabpool::Spare*>> spares;
    {
        std::lock_guard lock(w.mutex);
        if (--w.warmups > 0) return;
        slabpool::gWarming.store(false);
        w.stop = true;
        w.queue.clear();
        spares = w.spares;
    }
    w.wake.notify_one();
    if (w.thread.joinable()) w.thread.join();
    // What no object took goes back, the area kept for the kind's next one.
    for (const auto& [mutex, spare] : spares) {
        std::lock_guard lock(*mutex);
        if (spare->area) madvise(spare->area, spare->bytes, MADV_DONTNEED);
    }
}
