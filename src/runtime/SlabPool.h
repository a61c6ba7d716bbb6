#pragma once

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

// Memory for many objects of one size that a frame walks one after another:
// handed out from slabs of kPerSlab side by side in the order they were
// asked for, so that a walk over objects made together runs through
// neighbouring memory instead of wherever the general heap had room between
// the strings and dictionaries built with them. A freed object's room goes
// to the next one asked for; slabs stay until the program ends. Objects of
// another size (a subclass) go to the general heap, and so does everything
// under the address sanitizer, which then still sees every misuse.
template <std::size_t Size, std::size_t PerSlab = 128>
class SlabPool {
public:
    static void* Allocate(std::size_t size) {
        if (size != Size || kSanitized) return ::operator new(size);
        State& s = Shared();
        std::lock_guard lock(s.mutex);
        if (s.freeList) {
            Free* f = s.freeList;
            s.freeList = f->next;
            return f;
        }
        if (s.used == PerSlab || s.slabs.empty()) {
            void* slab = std::aligned_alloc(kAlign, kStride * PerSlab);
            if (!slab) throw std::bad_alloc();
            s.slabs.push_back(static_cast<unsigned char*>(slab));
            s.used = 0;
        }
        return s.slabs.back() + kStride * s.used++;
    }
    static void Release(void* p, std::size_t size) noexcept {
        if (!p) return;
        if (size != Size || kSanitized) {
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
#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kSanitized = true;
#else
    static constexpr bool kSanitized = false;
#endif
    struct Free {
        Free* next;
    };
    static constexpr std::size_t kAlign = 64;
    static constexpr std::size_t kStride = (Size + kAlign - 1) / kAlign * kAlign;
    struct State {
        std::mutex mutex;
        std::vector<unsigned char*> slabs;
        std::size_t used = 0;
        Free* freeList = nullptr;
    };
    // Never destroyed: objects may be freed while statics are torn down.
    static State& Shared() {
        static State* state = new State;
        return *state;
    }
};
