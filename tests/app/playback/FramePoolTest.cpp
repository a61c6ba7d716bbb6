#include "app/playback/PxFramePool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

platform::ThreadOptions Options() {
    platform::ThreadOptions options;
    options.name = "PoolTest";
    return options;
}

// Items shared out in batches: each participant marks the items it took.
struct Marks {
    PxFramePool::Batches batches;
    std::vector<std::atomic<int>> runs;
    std::vector<std::atomic<unsigned>> by;
    std::atomic<unsigned> participantsSeen{0};
    explicit Marks(std::size_t items, std::size_t batch) : runs(items), by(items) {
        batches.count = items;
        batches.batch = batch;
    }
    static void Job(void* context, unsigned participant) {
        Marks& m = *static_cast<Marks*>(context);
        m.participantsSeen.fetch_or(1u << participant);
        std::size_t begin, end;
        while (m.batches.take(begin, end))
            for (std::size_t i = begin; i < end; ++i) {
                m.runs[i].fetch_add(1);
                m.by[i].store(participant);
            }
    }
};

struct Case {
    unsigned workers;
    std::size_t items;
    std::size_t batch;
};

class FramePoolRuns : public ::testing::TestWithParam<Case> {};

TEST_P(FramePoolRuns, EveryItemRunsExactlyOnceAndEveryParticipantTakesPart) {
    const Case c = GetParam();
    PxFramePool pool(c.workers, Options());
    ASSERT_EQ(pool.workers(), c.workers);
    // Repeated frames: a worker that missed a wake-up or ran a job twice
    // would show as an item run zero or two times.
    for (int frame = 0; frame < 200; ++frame) {
        Marks marks(c.items, c.batch);
        pool.run(Marks::Job, &marks);
        // The join has waited for every share: nothing may still be running.
        for (std::size_t i = 0; i < c.items; ++i) ASSERT_EQ(marks.runs[i].load(), 1) << "item " << i << ", frame " << frame;
        EXPECT_EQ(marks.participantsSeen.load(), (1u << (c.workers + 1)) - 1) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(FramePool, FramePoolRuns,
                         ::testing::Values(Case{0, 17, 1}, Case{1, 1, 1}, Case{3, 1000, 7}, Case{4, 3, 1},
                                           Case{4, 0, 1}, Case{2, 10, 100}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::to_string(info.param.workers) + "Workers" +
                                    std::to_string(info.param.items) + "ItemsBy" + std::to_string(info.param.batch);
                         });

TEST(FramePool, TheJoinWaitsForASlowWorker) {
    PxFramePool pool(2, Options());
    struct Slow {
        std::atomic<int> done{0};
        static void Job(void* context, unsigned participant) {
            auto& s = *static_cast<Slow*>(context);
            // A worker's share outlasts the join's spin by far.
            if (participant == 2) std::this_thread::sleep_for(std::chrono::milliseconds(30));
            s.done.fetch_add(1);
        }
    } slow;
    pool.run(Slow::Job, &slow);
    EXPECT_EQ(slow.done.load(), 3);
}

TEST(FramePool, WhatWorkersWroteIsSeenAfterTheRun) {
    PxFramePool pool(3, Options());
    struct Plain {
        int values[4] = {};
        int frame = 0;
        static void Job(void* context, unsigned participant) {
            auto& p = *static_cast<Plain*>(context);
            p.values[participant] = p.frame * 10 + static_cast<int>(participant);
        }
    } plain;
    for (plain.frame = 1; plain.frame < 100; ++plain.frame) {
        pool.run(Plain::Job, &plain);
        for (int i = 0; i < 4; ++i) ASSERT_EQ(plain.values[i], plain.frame * 10 + i);
    }
}

TEST(FramePool, EndsItsWorkersWhetherTheyEverRanOrNot) {
    for (int round = 0; round < 20; ++round) {
        PxFramePool idle(3, Options());
        PxFramePool used(3, Options());
        Marks marks(10, 1);
        used.run(Marks::Job, &marks);
    }
}

TEST(FramePool, WorkersComeFromTheEnvironmentOrTheProcessors) {
    const char* before = std::getenv("PX_PLAYTHREAD_WORKERS");
    const std::string saved = before ? before : "";
    struct Row {
        const char* value;
        unsigned expected;
    };
    for (const Row& row : {Row{"0", 0}, Row{"3", 3}, Row{"99", 16}}) {
        setenv("PX_PLAYTHREAD_WORKERS", row.value, 1);
        EXPECT_EQ(PxFramePool::DefaultWorkers(), row.expected) << row.value;
    }
    // Not a number: the processors decide, at most six and none on two.
    setenv("PX_PLAYTHREAD_WORKERS", "many", 1);
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned fromCores = PxFramePool::DefaultWorkers();
    EXPECT_LE(fromCores, 6u);
    if (cores <= 2) {
        EXPECT_EQ(fromCores, 0u);
    }
    if (before)
        setenv("PX_PLAYTHREAD_WORKERS", saved.c_str(), 1);
    else
        unsetenv("PX_PLAYTHREAD_WORKERS");
}

} // namespace
