#include "platform/process/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include <unistd.h>

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

} // namespace

// Small blocks freed beneath one still in use leave the heap's top where it
// was: their room stays resident until it is handed back.
TEST(ReleaseFreeHeapMemory, TheRoomOfBlocksFreedBeneathALiveOneLeavesTheResidentSet) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks in a quarantine of its own";
    constexpr std::size_t kBlock = 4000, kBlocks = 16384; // 64 MB, all below the allocator's mapping threshold
    std::vector<void*> blocks(kBlocks);
    for (void*& b : blocks) {
        b = std::malloc(kBlock);
        ASSERT_NE(b, nullptr);
        std::memset(b, 0x5A, kBlock);
    }
    void* live = std::malloc(kBlock);
    ASSERT_NE(live, nullptr);
    std::memset(live, 0x5A, kBlock);
    for (void* b : blocks) std::free(b);
    const long freed = ResidentBytes();
    platform::ReleaseFreeHeapMemory();
    const long released = ResidentBytes();
    EXPECT_LT(released, freed - 48L * 1024 * 1024) << "resident " << freed << " bytes before, " << released << " after";
    // What is still in use is untouched.
    EXPECT_EQ(static_cast<unsigned char*>(live)[0], 0x5A);
    EXPECT_EQ(static_cast<unsigned char*>(live)[kBlock - 1], 0x5A);
    std::free(live);
}
