#include "platform/process/ProcessInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr bool kOwnAllocator = !platform::kHeapIsGlibcMalloc;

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

// The heap is handed back from more than one thread at once: the start's end
// and a show's settings written in the background. Each child process starts
// its threads' calls together, as the first of the process: under a
// sanitizer's allocator two of them at once crashed one run in two.
TEST(ReleaseFreeHeapMemory, ThreadsHandingTheHeapBackAtOnceAllReturn) {
    for (int child = 0; child < 20; ++child) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::atomic<bool> go{false};
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&go] {
                    while (!go.load()) {
                    }
                    platform::ReleaseFreeHeapMemory();
                });
            go.store(true);
            for (std::thread& t : threads) t.join();
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "child " << child << ": status " << status;
    }
}
