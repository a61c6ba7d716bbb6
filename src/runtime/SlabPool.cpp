#include "runtime/SlabPool.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace slabpool {

namespace {

// The warm-up's threads and the areas they are to fault in, and every kind
// that a warm-up ever mapped spares for (kinds are never destroyed). The kernel
// clears fresh pages for two threads about as fast as for one each: a build
// that fills areas faster than one thread clears them keeps a second busy.
constexpr int kWarmThreads = 2;
struct Warmer {
    std::mutex mutex;
    std::condition_variable wake;
    int warmups = 0;
    bool stop = false;
    std::deque<std::shared_ptr<Ahead>> queue;
    std::vector<std::pair<std::mutex*, Cut*>> kinds;
    std::thread threads[kWarmThreads];
    bool running() const { return threads[0].joinable(); }
};

std::atomic<bool> gWarming{false};
// Held through a warm-up's start and end, so that a warm-up starting while
// another ends finds its thread gone.
std::mutex gStartAndEnd;

Warmer& TheWarmer() {
    static Warmer* warmer = new Warmer;
    return *warmer;
}

// A write to each page faults it in. The thread faults its pages in as the
// build's own writes would, the kernel taking no lock of the whole address
// space for it, so that the build's growth of its heap never waits on it.
void FaultIn(Ahead& ahead) {
    int waiting = Ahead::kWaiting;
    if (!ahead.state.compare_exchange_strong(waiting, Ahead::kWarming)) return;
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    for (std::size_t at = 0; at < ahead.bytes; at += page) *static_cast<volatile unsigned char*>(ahead.area + at) = 0;
    ahead.state.store(Ahead::kReady);
    ahead.state.notify_all();
}

void Run() {
    pthread_setname_np(pthread_self(), "pool warm-up");
    Warmer& w = TheWarmer();
    std::unique_lock lock(w.mutex);
    for (;;) {
        w.wake.wait(lock, [&w] { return w.stop || !w.queue.empty(); });
        if (w.stop) return;
        const std::shared_ptr<Ahead> next = std::move(w.queue.front());
        w.queue.pop_front();
        lock.unlock();
        FaultIn(*next);
        lock.lock();
    }
}

// Hands back the pages of the kind's current area after its last object
// (the page that object ends on stays), on ordinary pages from then on: the
// kernel's collapsing of an area's pages into a huge page would otherwise
// make the whole of it resident again.
void HandBackRest(const Cut& cut) {
    if (!cut.area) return;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto at = reinterpret_cast<std::uintptr_t>(cut.area);
    const std::uintptr_t from = (at + page - 1) / page * page, end = at + cut.left;
    if (end <= from) return;
    void* const rest = reinterpret_cast<void*>(from);
    madvise(rest, end - from, MADV_NOHUGEPAGE);
    madvise(rest, end - from, MADV_DONTNEED);
}

} // namespace

bool Warming() noexcept { return gWarming.load(std::memory_order_relaxed); }

void MapAhead(std::mutex& mutex, Cut& cut, std::size_t bytes) noexcept {
    Warmer& w = TheWarmer();
    Spare& spare = cut.spare;
    for (int k = 0; k < spare.depth(); ++k) {
        std::shared_ptr<Ahead>& slot = spare.ahead[k];
        if (slot) continue;
        unsigned char* area = MapArea(bytes, true);
        if (!area) return;
        try {
            slot = std::make_shared<Ahead>(area, bytes);
            std::lock_guard lock(w.mutex);
            if (!spare.known) {
                w.kinds.emplace_back(&mutex, &cut);
                spare.known = true;
            }
            // The warm-up may have ended meanwhile: the area is one of the
            // kind's next all the same, faulted in as it is used.
            if (w.warmups == 0 || !w.running()) return;
            w.queue.push_back(slot);
        } catch (const std::bad_alloc&) {
            if (!slot) munmap(area, bytes);
            return;
        }
        w.wake.notify_one();
    }
}

unsigned char* TakeAhead(Spare& spare) noexcept {
    std::shared_ptr<Ahead>& next = spare.ahead[0];
    if (!next) return nullptr;
    // An area a warm-up's thread is at is waited for: the rest of its
    // clearing is shorter than the whole of a fresh area's, which the kind
    // would otherwise do on its own thread while the one ahead waited.
    int state = next->state.load();
    do {
        while (state == Ahead::kWarming) {
            next->state.wait(Ahead::kWarming);
            state = next->state.load();
        }
    } while (!next->state.compare_exchange_weak(state, Ahead::kTaken));
    unsigned char* area = next->area;
    spare.tookAhead = true;
    for (int k = 0; k + 1 < Spare::kDepth; ++k) spare.ahead[k] = std::move(spare.ahead[k + 1]);
    spare.ahead[Spare::kDepth - 1].reset();
    return area;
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
        for (std::thread& thread : w.threads) thread = std::thread(slabpool::Run);
    } catch (const std::system_error&) {
        // No thread to spare: the build faults in what the threads made
        // cannot, or all of it itself.
        if (!w.running()) return;
    }
    slabpool::gWarming.store(true);
}

SlabPoolWarmup::~SlabPoolWarmup() {
    std::lock_guard startAndEnd(slabpool::gStartAndEnd);
    slabpool::Warmer& w = slabpool::TheWarmer();
    std::vector<std::pair<std::mutex*, slabpool::Cut*>> kinds;
    {
        std::lock_guard lock(w.mutex);
        if (--w.warmups > 0) return;
        slabpool::gWarming.store(false);
        w.stop = true;
        w.queue.clear();
        kinds = w.kinds;
    }
    w.wake.notify_all();
    for (std::thread& thread : w.threads)
        if (thread.joinable()) thread.join();
    // What no object took goes back; the areas stay the kind's next ones.
    for (const auto& [mutex, cut] : kinds) {
        std::lock_guard lock(*mutex);
        slabpool::Spare& spare = cut->spare;
        spare.tookAhead = false;
        for (const std::shared_ptr<slabpool::Ahead>& ahead : spare.ahead) {
            if (!ahead) continue;
            madvise(ahead->area, ahead->bytes, MADV_DONTNEED);
            ahead->state.store(slabpool::Ahead::kWaiting);
        }
        slabpool::HandBackRest(*cut);
    }
}
