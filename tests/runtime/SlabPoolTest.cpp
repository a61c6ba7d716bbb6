#include "runtime/SlabPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Case {
    const char* what;
    std::size_t step; // what a walk from one object to the next crosses
    std::size_t align;
    void* (*allocate)(std::size_t);
    void (*release)(void*, std::size_t);
    std::size_t size;
};

template <std::size_t Size, std::size_t Align, std::size_t AreaBytes = std::size_t{2} << 20>
Case Made(const char* what, std::size_t step) {
    return {what,
            step,
            Align,
            [](std::size_t n) { return SlabPool<Size, Align, AreaBytes>::Allocate(n); },
            [](void* p, std::size_t n) { SlabPool<Size, Align, AreaBytes>::Release(p, n); },
            Size};
}

} // namespace

// Objects asked for one after another lie side by side on their kind's
// alignment, each whole, and a freed one's room is the next handed out.
TEST(SlabPool, ObjectsMadeTogetherLieSideBySideOnTheirAlignmentAndAFreedOnesRoomIsUsedAgain) {
    if (!SlabPool<88>::Pools())
        GTEST_SKIP() << "under the address sanitizer every object comes from the general heap";
    const Case cases[] = {
        Made<88, 64>("an 88-byte object on lines of its own", 128),
        Made<88, 16>("an 88-byte object on 16 bytes", 96),
        Made<72, 16>("a 72-byte object on 16 bytes", 80),
        Made<72, 32>("a 72-byte object on 32 bytes", 96),
        Made<64, 64>("a line-sized object", 64),
        Made<16, 16, std::size_t{64} << 10>("a 16-byte object in small areas", 16),
        // 128 to an area: the walk steps into a second one.
        Made<32, 16, 4096>("a 32-byte object filling a small area", 32),
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<unsigned char*> made;
        for (int i = 0; i < 200; ++i) made.push_back(static_cast<unsigned char*>(c.allocate(c.size)));
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(made[i]) % c.align, 0u) << "object " << i;
            std::memset(made[i], static_cast<int>(i), c.size);
        }
        // Side by side but for one step into a new area, should objects of
        // this size made before have left the last one nearly full.
        std::size_t side = 0;
        for (std::size_t i = 2; i < made.size(); ++i)
            side += made[i] - made[i - 1] == static_cast<std::ptrdiff_t>(c.step);
        EXPECT_GE(side, made.size() - 3);
        for (std::size_t i = 0; i < made.size(); ++i)
            for (std::size_t b = 0; b < c.size; ++b)
                ASSERT_EQ(made[i][b], static_cast<unsigned char>(i)) << "object " << i;
        unsigned char* freed = made[57];
        c.release(freed, c.size);
        EXPECT_EQ(c.allocate(c.size), freed);
        for (unsigned char* p : made) c.release(p, c.size);
    }
}
