#pragma once

#include "platform/foundation/Sanitizers.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>

// Memory for many objects of one size that a frame walks one after another:
// handed out side by side in the order they were asked for, so that a walk
// over objects made together runs through neighbouring memory instead of
// wherever the general heap had room between the strings and dictionaries
// built with them. A freed object's room goes to the next one asked for; the
// memory stays until the program ends. Objects of another size (a subclass)
// go to the general heap, and so does everything under the address
// sanitizer, which then still sees every misuse.
//
// The objects are cut from 2 MiB areas that the kernel is asked to back with
// huge pages: a frame that walks tens of thousands of objects would
// otherwise spend much of its time on address translation, one small page
// per few objects. An area is filled to its end (a huge page is resident
// whole), so that only the last area of each size holds room not yet used.
//
// Each object starts on a cache line of its own unless the kind asks for a
// finer alignment: objects a frame reads whole, one after another, lose
// nothing by sharing a line with their neighbour, and a line's room left
// after each would be resident for nothing.
//
// A kind that no frame walks, and whose objects are only a small part of an
// area, asks for smaller areas on ordinary pages instead (AreaBytes): its
// objects are pooled only so that the general heap's header and rounding do
// not double each one.

// While one lives (around a build of many pooled objects, such as a show's
// open), each kind that starts an area on huge pages maps its next areas at
// once and threads of the warm-up's own fault them in: the kernel's
// clearing of a fresh 2 MiB page, which the first object cut from it would
// otherwise wait for, then happens beside the build. At its end the areas
// mapped ahead that no object took are handed back to the kernel (they stay
// mapped, to be faulted in again when they are used), and so are the pages
// of each kind's current area beyond its last object: that room, up to a
// huge page's worth for each kind, would otherwise stay resident with the
// objects before it until the kind fills it. The rest of that area is on
// ordinary pages from then on (a huge page there would be resident whole
// again), its objects' pages too, which leaves address translation the few
// of one area. So the warm-up leaves nothing resident that the objects do
// not need.
class SlabPoolWarmup {
public:
    SlabPoolWarmup();
    ~SlabPoolWarmup();
    SlabPoolWarmup(const SlabPoolWarmup&) = delete;
    SlabPoolWarmup& operator=(const SlabPoolWarmup&) = delete;
};

namespace slabpool {

// An area mapped ahead of need. The warm-up's thread writes its pages (a
// fault each, which the kernel clears) only while no object has been cut
// from it, and a kind takes it only while that thread is not at it: the
// thread's writes, of the zero the pages hold already, never meet an
// object's bytes.
struct Ahead {
    enum : int { kWaiting, kWarming, kReady, kTaken };
    Ahead(unsigned char* a, std::size_t n) : area(a), bytes(n) {}
    unsigned char* const area;
    const std::size_t bytes;
    std::atomic<int> state{kWaiting};
};
// A kind's areas mapped ahead, the next first, guarded by the kind's mutex.
// One, and two once the kind has moved on to an area mapped ahead during the
// warm-up: the warm-up's threads then clear one while the other waits to be
// taken, so that a kind that fills its areas faster than one clearing keeps
// pace still finds the next one faulted in, while a kind that fills none
// leaves only one cleared for nothing.
struct Spare {
    static constexpr int kDepth = 2;
    std::shared_ptr<Ahead> ahead[kDepth];
    bool known = false; // listed with the warm-up, which hands them back
    bool tookAhead = false; // during this warm-up
    int depth() const { return tookAhead ? kDepth : 1; }
    bool full() const { return ahead[depth() - 1] != nullptr; }
};
// What a kind cuts its objects from: its current area, from where the next
// object goes to the area's end, and the areas mapped ahead; guarded by the
// kind's mutex.
struct Cut {
    unsigned char* area = nullptr;
    std::size_t left = 0;
    Spare spare;
};
// Whether a warm-up is on.
bool Warming() noexcept;
// Maps the kind's next areas until it has its spares and has the warm-up's
// threads fault them in, the kind listed with the warm-up, which hands back
// what no object took at its end; called with `mutex` held.
void MapAhead(std::mutex& mutex, Cut& cut, std::size_t bytes) noexcept;
// The next area mapped ahead (nullptr when there is none), once the warm-up's
// thread that may be at it is done with it; called with the kind's mutex held.
unsigned char* TakeAhead(Spare& spare) noexcept;
// A fresh anonymous area of `bytes`, on a boundary of its own size when that
// is a huge page's; nullptr when the system has no room.
unsigned char* MapArea(std::size_t bytes, bool huge) noexcept;

} // namespace slabpool

template <std::size_t Size, std::size_t Align = 64, std::size_t AreaBytes = std::size_t{2} << 20>
class SlabPool {
public:
    // Whether the objects come from the areas at all.
    static constexpr bool Pools() { return !kSanitized && kStride <= kAreaBytes / 8; }
    static void* Allocate(std::size_t size) {
        if (size != Size || !Pools()) return ::operator new(size);
        State& s = Shared();
        std::lock_guard lock(s.mutex);
        if (s.freeList) {
            Free* f = s.freeList;
            s.freeList = f->next;
            return f;
        }
        slabpool::Cut& cut = s.cut;
        if (cut.left < kStride) {
            unsigned char* ahead = slabpool::TakeAhead(cut.spare);
            cut.area = ahead ? ahead : NewArea();
            cut.left = kAreaBytes;
            if constexpr (kAreaBytes == kHugeBytes)
                if (!cut.spare.full() && slabpool::Warming()) slabpool::MapAhead(s.mutex, cut, kAreaBytes);
        }
        void* p = cut.area;
        cut.area += kStride;
        cut.left -= kStride;
        return p;
    }
    static void Release(void* p, std::size_t size) noexcept {
        if (!p) return;
        if (size != Size || !Pools()) {
            ::operator delete(p);
            return;
        }
        State& s = Shared();
        std::lock_guard lock(s.mutex);
        Free* f = static_cast<Free*>(p);
        f->next = s.freeList;
        s.freeList = f;
    }

private:
    // The fuzz build would otherwise hide the pooled objects (and what they
    // point to) from the address sanitizer.
    static constexpr bool kSanitized = platform::kAddressSanitizer;
    struct Free {
        Free* next;
    };
    static_assert(Align >= alignof(std::max_align_t) && Align <= 64 && (Align & (Align - 1)) == 0);
    static constexpr std::size_t kAlign = Align;
    static constexpr std::size_t kStride = (Size + kAlign - 1) / kAlign * kAlign;
    static constexpr std::size_t kHugeBytes = std::size_t{2} << 20;
    static constexpr std::size_t kAreaBytes = AreaBytes;
    static_assert(kAreaBytes == kHugeBytes || (kAreaBytes < kHugeBytes && kAreaBytes % 4096 == 0));
    struct State {
        std::mutex mutex;
        Free* freeList = nullptr;
        slabpool::Cut cut;
    };
    // An area on a 2 MiB boundary, so that a huge page can back it whole
    // (a smaller one on ordinary pages wherever they are).
    static unsigned char* NewArea() {
        unsigned char* area = slabpool::MapArea(kAreaBytes, kAreaBytes == kHugeBytes);
        if (!area) throw std::bad_alloc();
        return area;
    }
    // Never destroyed: objects may be freed while statics are torn down.
    static State& Shared() {
        static State* state = new State;
        return *state;
    }
};
