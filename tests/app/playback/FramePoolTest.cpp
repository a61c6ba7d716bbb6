#include "app/playback/PxFramePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>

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
    // Workers woken for each run; the others stay asleep.
    unsigned helpers;
};

class FramePoolRuns : public ::testing::TestWithParam<Case> {};

TEST_P(FramePoolRuns, EveryItemRunsExactlyOnceAndEveryWokenParticipantTakesPart) {
    const Case c = GetParam();
    PxFramePool pool(c.workers, Options());
    ASSERT_EQ(pool.workers(), c.workers);
    // Repeated frames: a worker that missed a wake-up or ran a job twice
    // would show as an item run zero or two times; one woken without being
    // asked for would show among the participants.
    for (int frame = 0; frame < 200; ++frame) {
        Marks marks(c.items, c.batch);
        pool.run(Marks::Job, &marks, c.helpers);
        // The join has waited for every share: nothing may still be running.
        for (std::size_t i = 0; i < c.items; ++i) ASSERT_EQ(marks.runs[i].load(), 1) << "item " << i << ", frame " << frame;
        const unsigned woken = std::min(c.helpers, c.workers);
        EXPECT_EQ(marks.participantsSeen.load(), (1u << (woken + 1)) - 1) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(FramePool, FramePoolRuns,
                         ::testing::Values(Case{0, 17, 1, 0}, Case{1, 1, 1, 1}, Case{3, 1000, 7, 3}, Case{4, 3, 1, 4},
                                           Case{4, 0, 1, 4}, Case{2, 10, 100, 2}, Case{4, 1000, 7, 1},
                                           Case{4, 1000, 7, 0}, Case{3, 100, 1, 9}, Case{0, 5, 1, 2}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::to_string(info.param.workers) + "Workers" +
                                    std::to_string(info.param.helpers) + "Woken" +
                                    std::to_string(info.param.items) + "ItemsBy" + std::to_string(info.param.batch);
                         });

// The processor time the kernel has counted for each of the pool's workers,
// by their thread names.
std::vector<std::uint64_t> WorkerRunNanos(const std::string& name) {
    std::vector<std::uint64_t> nanos;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName.rfind(name + " ", 0) != 0) continue;
        std::ifstream stat(task.path() / "schedstat");
        std::uint64_t ran = 0;
        stat >> ran;
        nanos.push_back(ran);
    }
    return nanos;
}

double OwnCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

TEST(FramePool, WorkersNotWokenTakeNoProcessorTime) {
    if (!std::filesystem::exists("/proc/self/task/" + std::to_string(gettid()) + "/schedstat"))
        GTEST_SKIP() << "the kernel keeps no scheduler statistics";
    platform::ThreadOptions options;
    options.name = "Parked";
    PxFramePool pool(3, options);
    // Once, so that every worker has started and sleeps at its gate.
    Marks first(30, 1);
    pool.run(Marks::Job, &first);
    const std::vector<std::uint64_t> before = WorkerRunNanos("Parked");
    ASSERT_EQ(before.size(), 3u);
    // The caller runs alone for a while of its own processor time (not the
    // clock's, which a loaded machine stretches): a worker that spun or
    // polled would be counted some of it.
    const double start = OwnCpuSeconds();
    std::uint64_t sum = 0;
    while (OwnCpuSeconds() - start < 0.05) {
        Marks alone(20, 1);
        pool.run(Marks::Job, &alone, 0);
        ASSERT_EQ(alone.participantsSeen.load(), 1u);
        sum += alone.batches.next.load();
    }
    const std::vector<std::uint64_t> after = WorkerRunNanos("Parked");
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_LT(after[i] - before[i], 1'000'000u) << "worker " << i + 1;
    EXPECT_GT(sum, 0u);
}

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

// The start the sizing reads is the last woken worker's: the caller's share
// waits until every worker has begun its own, so that start lies between
// the run's call and the end of that wait.
TEST(FramePool, ARunSaysHowLongAfterItsWakeTheLastWorkerBegan) {
    PxFramePool pool(3, Options());
    EXPECT_EQ(pool.lastStartNanos(), 0u) << "no run yet";
    struct Meet {
        std::atomic<unsigned> begun{0};
        unsigned workers = 0;
        std::uint64_t allBegun = 0;
        static void Job(void* context, unsigned participant) {
            auto& m = *static_cast<Meet*>(context);
            if (participant != 0) {
                m.begun.fetch_add(1);
                return;
            }
            while (m.begun.load() < m.workers) std::this_thread::yield();
            m.allBegun = platform::UpTime();
        }
    };
    for (unsigned helpers : {3u, 1u, 2u}) {
        SCOPED_TRACE(helpers);
        Meet meet;
        meet.workers = helpers;
        const std::uint64_t called = platform::UpTime();
        pool.run(Meet::Job, &meet, helpers);
        EXPECT_GT(pool.lastStartNanos(), 0u);
        EXPECT_LE(pool.lastStartNanos(), meet.allBegun - called);
    }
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

// The count of workers a loop wakes (or the play thread's part), frame after
// frame, from what each frame asks: a rise at once or only after a hold of
// higher asks, and then to the least of them; a fall only after a whole hold
// of lower asks, and then to the most the lower ones asked; an ask as high
// as the count held, or within the band of it, begins the holds again.
TEST(FramePoolHold, MoreWorkersAtOnceFewerOnlyAfterAHoldOfLighterFrames) {
    struct Case {
        const char* name;
        std::vector<unsigned> asked;
        std::vector<unsigned> woken;
        unsigned rising = 1;
        unsigned band = 0;
        unsigned frames = 3;
    };
    const Case cases[] = {
        {"rises at once", {0, 2, 3, 3}, {0, 2, 3, 3}},
        {"a light frame between heavy ones", {3, 0, 3, 1, 3}, {3, 3, 3, 3, 3}},
        {"falls after the hold to the most asked", {3, 1, 2, 0, 0}, {3, 3, 3, 2, 2}},
        {"a held count asked again starts the hold anew", {2, 0, 0, 2, 0, 0, 0, 0}, {2, 2, 2, 2, 2, 2, 0, 0}},
        {"falls step by step", {3, 2, 2, 2, 1, 1, 1, 0, 0, 0}, {3, 3, 3, 2, 2, 2, 1, 1, 1, 0}},
        {"rises after a hold of heavier frames to the least asked", {0, 2, 3, 3, 3, 3}, {0, 0, 0, 2, 2, 2}, 3},
        {"a heavy frame between light ones", {1, 1, 1, 3, 1, 3, 3, 1}, {0, 0, 1, 1, 1, 1, 1, 1}, 3},
        {"asks within the band hold, a move beyond it held long enough goes to the nearest ask",
         {20, 20, 21, 19, 20, 23, 24, 17, 16, 15},
         {0, 20, 20, 20, 20, 20, 23, 23, 17, 17},
         2,
         1,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PxFramePool::Hold hold(c.frames, c.rising, c.band);
        ASSERT_EQ(c.asked.size(), c.woken.size());
        for (std::size_t i = 0; i < c.asked.size(); ++i)
            EXPECT_EQ(hold.next(c.asked[i]), c.woken[i]) << "frame " << i;
        hold.reset();
        EXPECT_EQ(hold.next(0), 0u) << "a reset forgets the count held";
    }
}

// The workers a run loop is worth, from the last frames' runs and send and
// how late the workers began (injected times, in microseconds): a frame
// within its budget takes none, a worker that takes less off the frame
// beyond the budget than it costs is left asleep (also one that begins too
// late to take much off), and with the send beside the runs the play thread
// keeps only what the send leaves of its share, more when the workers begin
// late.
TEST(FramePoolSizing, AWorkerIsUsedOnlyWhereItShortensTheFrameByMoreThanItCosts) {
    PxFramePool::Sizing sizing;
    sizing.budgetNanos = 1'000'000;
    sizing.wakeNanos = 50'000;
    sizing.contentionPerMille = 100;
    struct Case {
        const char* name;
        std::uint64_t runsMicros, sendMicros;
        unsigned ceiling;
        bool beside;
        unsigned helpers;
        std::uint64_t startMicros = 0;
    };
    const Case cases[] = {
        {"within the budget", 600, 200, 3, true, 0},
        {"over it by less than a worker costs", 1100, 0, 3, true, 0},
        {"over it by more", 1600, 200, 3, true, 1},
        {"over it by more than a worker costs, when it begins at once", 1200, 0, 3, true, 1},
        {"the same, when it begins too late to take as much off", 1200, 0, 3, true, 0, 1000},
        {"a long frame: the third worker costs more than it takes off", 4000, 1000, 3, true, 2},
        {"the same when the workers begin late", 4000, 1000, 3, true, 2, 500},
        {"the settings' count is the ceiling", 4000, 1000, 1, true, 1},
        {"none allowed", 4000, 1000, 0, true, 0},
        {"a send after the runs takes two workers", 1600, 600, 3, false, 2},
        {"beside the runs one does", 1600, 600, 3, true, 1},
        {"a send after the runs, the workers beginning late: one", 1600, 600, 3, false, 1, 700},
        {"the send alone outlasts the budget: one worker, no more", 400, 3000, 3, true, 1},
        {"a start later than the whole frame: none", 1600, 200, 3, true, 0, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sizing.helpers(c.runsMicros * 1000, c.sendMicros * 1000, c.ceiling, c.beside, c.startMicros * 1000),
                  c.helpers);
    }
    // The play thread's part in 64ths: a third of 4.8 ms of shared runs
    // less the 1 ms send, a plain third without a send, none when the send
    // fills its share.
    EXPECT_EQ(sizing.playShare(4'000'000, 1'000'000, 2), 12u);
    EXPECT_EQ(sizing.playShare(4'000'000, 0, 2), 21u);
    EXPECT_EQ(sizing.playShare(4'000'000, 3'000'000, 2), 0u);
    EXPECT_EQ(sizing.playShare(0, 0, 3), 16u) << "nothing measured yet: an equal part";
    // The workers beginning 0.6 ms late: the play thread's part of the frame
    // is (5.8 + 2 x 0.6) / 3 ms, 1.33 ms of it runs.
    EXPECT_EQ(sizing.playShare(4'000'000, 1'000'000, 2, 600'000), 18u);
    EXPECT_EQ(sizing.playShare(4'000'000, 0, 2, 10'000'000), 64u) << "workers that never begin in time: all of it";
}

// The start figure the sizing reads, after each frame's start of its last
// worker (injected, in microseconds; kRest: a frame that woke no worker). It
// settles where most starts lie: one late start among quick ones, or one in
// four, hardly moves it; a spell of late ones brings it up; frames without
// workers let it fall back, but not all at once.
TEST(FramePoolSizing, TheStartFigureFollowsMostStartsNotALateOne) {
    PxFramePool::Sizing sizing;
    sizing.budgetNanos = 1'500'000;
    constexpr std::uint64_t kRest = UINT64_MAX;
    struct Case {
        const char* name;
        std::uint64_t fromMicros;
        std::vector<std::uint64_t> startsMicros;
        std::uint64_t lowMicros, highMicros;
    };
    auto repeat = [](std::vector<std::uint64_t> some, int times) {
        std::vector<std::uint64_t> all;
        for (int i = 0; i < times; ++i) all.insert(all.end(), some.begin(), some.end());
        return all;
    };
    const Case cases[] = {
        {"one late start among quick ones", 60, {60, 60, 4000, 60, 60}, 55, 65},
        {"one late start in four", 60, repeat({50, 50, 4000, 50}, 50), 40, 70},
        {"a spell of late starts", 60, repeat({1000}, 200), 950, 1000},
        {"late starts beyond the budget count as the budget", 60, repeat({9000}, 300), 1490, 1500},
        {"a frame without workers", 1000, {kRest}, 980, 990},
        {"a second without them", 1000, repeat({kRest}, 60), 300, 500},
        {"quick starts again", 1000, repeat({50}, 200), 50, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint64_t figure = c.fromMicros * 1000;
        for (const std::uint64_t start : c.startsMicros)
            figure = start == kRest ? PxFramePool::Sizing::restStart(figure) : sizing.nextStart(figure, start * 1000);
        EXPECT_GE(figure, c.lowMicros * 1000);
        EXPECT_LE(figure, c.highMicros * 1000);
    }
}

// Ranges of 4, 6 and 6 items; the first and the last are begun, the
// middle one's participant is held back: what the first takes comes from
// the end of the middle range, half of what is left at a time, until
// nothing is left for the one held back.
TEST(FramePoolRanges, AParticipantDoneEarlyTakesOnlyFromTheEndOfARangeNotBegun) {
    const std::uint32_t bounds[] = {0, 4, 10, 16};
    PxFramePool::Ranges ranges;
    ranges.reset(bounds, 3);
    std::uint32_t from = 0, to = 0;
    ASSERT_TRUE(ranges.begin(0, from, to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 4u);
    ASSERT_TRUE(ranges.begin(2, from, to));
    EXPECT_EQ(from, 10u);
    EXPECT_EQ(to, 16u);
    struct Take {
        std::uint32_t from, to;
    };
    for (const Take expected : {Take{7, 10}, Take{6, 7}, Take{5, 6}, Take{4, 5}}) {
        ASSERT_TRUE(ranges.take(0, from, to));
        EXPECT_EQ(from, expected.from);
        EXPECT_EQ(to, expected.to);
    }
    EXPECT_FALSE(ranges.take(0, from, to)) << "a begun range is its participant's alone";
    EXPECT_FALSE(ranges.take(2, from, to));
    EXPECT_FALSE(ranges.begin(1, from, to)) << "the others took all of it";

    // A thief looks at the range after its own first; the owner begins what
    // is left, and then nothing is left to take anywhere but in a range
    // whose participant has not begun.
    ranges.reset(bounds, 3);
    ASSERT_TRUE(ranges.begin(1, from, to));
    ASSERT_TRUE(ranges.take(1, from, to));
    EXPECT_EQ(from, 13u);
    EXPECT_EQ(to, 16u);
    ASSERT_TRUE(ranges.begin(2, from, to));
    EXPECT_EQ(from, 10u);
    EXPECT_EQ(to, 13u);
    EXPECT_FALSE(ranges.take(0, from, to));
    ASSERT_TRUE(ranges.begin(0, from, to));
    EXPECT_EQ(from, 0u);
    EXPECT_EQ(to, 4u);
}

// The pool's participants share ranges while one of them is held back until
// the others found nothing left to take: every item runs exactly once, the
// one held back finds its range taken, and in every range the owner's items
// come before the ones others took (they take from the end only).
TEST(FramePoolRanges, EveryItemRunsOnceWhateverTheOrderOfTheParticipants) {
    constexpr unsigned kWorkers = 3, kParticipants = kWorkers + 1, kPerRange = 8;
    constexpr unsigned kHeldBack = 2;
    PxFramePool pool(kWorkers, Options());
    ASSERT_EQ(pool.workers(), kWorkers);
    std::uint32_t bounds[kParticipants + 1];
    for (unsigned p = 0; p <= kParticipants; ++p) bounds[p] = p * kPerRange;
    struct Shared {
        PxFramePool::Ranges ranges;
        std::vector<std::atomic<int>> runs = std::vector<std::atomic<int>>(kParticipants * kPerRange);
        std::vector<std::atomic<unsigned>> by = std::vector<std::atomic<unsigned>>(kParticipants * kPerRange);
        std::atomic<unsigned> done{0};
        void mark(unsigned participant, std::uint32_t from, std::uint32_t to) {
            for (std::uint32_t i = from; i < to; ++i) {
                runs[i].fetch_add(1);
                by[i].store(participant);
            }
        }
    };
    for (int run = 0; run < 20; ++run) {
        Shared shared;
        shared.ranges.reset(bounds, kParticipants);
        pool.run(
            [](void* context, unsigned participant) {
                Shared& s = *static_cast<Shared*>(context);
                std::uint32_t from = 0, to = 0;
                if (participant == kHeldBack) {
                    // Held back until every other participant is through.
                    while (s.done.load() < kParticipants - 1) std::this_thread::yield();
                    if (s.ranges.begin(participant, from, to)) s.mark(participant, from, to);
                    return;
                }
                if (s.ranges.begin(participant, from, to)) s.mark(participant, from, to);
                while (s.ranges.take(participant, from, to)) s.mark(participant, from, to);
                s.done.fetch_add(1);
            },
            &shared);
        for (unsigned i = 0; i < kParticipants * kPerRange; ++i) ASSERT_EQ(shared.runs[i].load(), 1) << "item " << i;
        for (unsigned i = kHeldBack * kPerRange; i < (kHeldBack + 1) * kPerRange; ++i)
            EXPECT_NE(shared.by[i].load(), kHeldBack) << "item " << i;
        for (unsigned r = 0; r < kParticipants; ++r) {
            bool others = false;
            for (unsigned i = bounds[r]; i < bounds[r + 1]; ++i) {
                const bool own = shared.by[i].load() == r;
                EXPECT_FALSE(own && others) << "range " << r << " item " << i << " after a taken one";
                others = others || !own;
            }
        }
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
    // The play thread and its workers leave a processor to the rest.
    if (cores > 2) {
        EXPECT_LE(fromCores + 1, cores - 1);
    }
    if (cores <= 2) {
        EXPECT_EQ(fromCores, 0u);
    }
    if (before)
        setenv("PX_PLAYTHREAD_WORKERS", saved.c_str(), 1);
    else
        unsetenv("PX_PLAYTHREAD_WORKERS");
}

} // namespace
