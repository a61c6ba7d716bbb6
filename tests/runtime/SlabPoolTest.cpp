#include "runtime/SlabPool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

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

namespace {

std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

bool Resident(const void* p) {
    const long page = sysconf(_SC_PAGESIZE);
    unsigned char in = 0;
    const auto at = reinterpret_cast<std::uintptr_t>(p) / static_cast<std::uintptr_t>(page) * page;
    return mincore(reinterpret_cast<void*>(at), static_cast<std::size_t>(page), &in) == 0 && (in & 1) != 0;
}

// Waits for the warm-up's threads to have done what `done` looks for in the
// kernel's own account; false if it never does.
template <typename Done>
bool WaitForTheWarmUp(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace

// During a warm-up the area a kind moves on to has been faulted in by the
// warm-up's threads before any object of it is written, and so has the one
// after it, mapped ahead; a kind that moved on to such an area keeps two
// mapped ahead, faulted in as well. At the end those, which no object took, are
// handed back (the process holds only the areas its objects use) and taken,
// empty, when the kind needs them, and so are the pages of the area the kind
// cuts from after its last object. Objects written meanwhile keep their bytes.
TEST(SlabPool, AWarmUpFaultsInTheNextAreasAheadAndHandsBackWhatNoObjectTook) {
    using Kind = SlabPool<1000>;
    if (!Kind::Pools()) GTEST_SKIP() << "under the address sanitizer every object comes from the general heap";
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "under the thread sanitizer every page written makes its shadow resident too, so the "
                    "resident set cannot tell which areas were faulted in";
#endif
    constexpr std::size_t kArea = std::size_t{2} << 20, kStride = 1024, kPerArea = kArea / kStride;
    std::vector<unsigned char*> made;
    made.reserve(3 * kPerArea);
    auto make = [&] {
        auto* p = static_cast<unsigned char*>(Kind::Allocate(1000));
        made.push_back(p);
        return p;
    };
    auto write = [](unsigned char* p, std::size_t i) { std::memset(p, static_cast<int>(i * 7 + 1), 1000); };
    const std::size_t before = ResidentBytes();
    {
        const SlabPoolWarmup warmup;
        // The kind's first area, written whole, while the next is faulted in.
        for (std::size_t i = 0; i < kPerArea; ++i) write(make(), i);
        ASSERT_EQ(made.back() - made.front(), static_cast<std::ptrdiff_t>((kPerArea - 1) * kStride))
            << "the kind's objects start an area of their own";
        ASSERT_TRUE(WaitForTheWarmUp([&] { return ResidentBytes() >= before + 2 * kArea - kArea / 4; }))
            << "the next area is faulted in ahead";
        unsigned char* next = make();
        ASSERT_NE(next, made[kPerArea - 1] + kStride);
        EXPECT_TRUE(Resident(next)) << "the next area is the one faulted in ahead";
        write(next, kPerArea);
        EXPECT_TRUE(WaitForTheWarmUp([&] { return ResidentBytes() >= before + 4 * kArea - kArea / 4; }))
            << "so are the two mapped after it";
    }
    EXPECT_LE(ResidentBytes(), before + 2 * kArea + kArea / 4) << "the areas mapped ahead are handed back";
    // The object that began the second area is the last one made.
    unsigned char* const last = made[kPerArea];
    EXPECT_TRUE(Resident(last)) << "the page of the last object stays";
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    EXPECT_FALSE(Resident(last + page)) << "the rest of the area the kind cuts from is handed back";
    EXPECT_FALSE(Resident(last + kArea - page)) << "to the area's end";
    for (std::size_t i = kPerArea + 1; i < 2 * kPerArea; ++i) write(make(), i);
    unsigned char* after = make();
    EXPECT_NE(after, made[2 * kPerArea - 1] + kStride);
    EXPECT_FALSE(Resident(after)) << "the area handed back holds nothing until it is used";
    write(after, 2 * kPerArea);
    for (std::size_t i = 0; i < made.size(); ++i)
        for (std::size_t b = 0; b < 1000; b += 97)
            ASSERT_EQ(made[i][b], static_cast<unsigned char>(i * 7 + 1)) << "object " << i;
    for (unsigned char* p : made) Kind::Release(p, 1000);
}
