#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include <sys/mman.h>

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
        if (s.areaLeft < kStride) {
            s.area = NewArea();
            s.areaLeft = kAreaBytes;
        }
        void* p = s.area;
        s.area += kStride;
        s.areaLeft -= kStride;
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
    // GCC names the address sanitizer with a macro; clang only answers
    // __has_feature, and its fuzz build would otherwise hide the pooled
    // objects (and what they point to) from the sanitizer.
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool kSanitized = true;
#else
    static constexpr bool kSanitized = false;
#endif
#else
    static constexpr bool kSanitized = false;
#endif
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
        // What is left of the current area.
        unsigned char* area = nullptr;
        std::size_t areaLeft = 0;
    };
    // An area on a 2 MiB boundary, so that a huge page can back it whole
    // (a smaller one on ordinary pages wherever they are).
    static unsigned char* NewArea() {
        if constexpr (kAreaBytes != kHugeBytes) {
            void* small =
                mmap(nullptr, kAreaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (small == MAP_FAILED) throw std::bad_alloc();
            return static_cast<unsigned char*>(small);
        }
        void* mapped = mmap(nullptr, 2 * kAreaBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        auto* base = static_cast<unsigned char*>(mapped);
        const std::size_t skip = (kAreaBytes - reinterpret_cast<std::uintptr_t>(base) % kAreaBytes) % kAreaBytes;
        if (skip != 0) munmap(base, skip);
        munmap(base + skip + kAreaBytes, kAreaBytes - skip);
        madvise(base + skip, kAreaBytes, MADV_HUGEPAGE);
        return base + skip;
    }
    // Never destroyed: objects may be freed while statics are torn down.
    static State& Shared() {
        static State* state = new State;
        return *state;
    }
};
