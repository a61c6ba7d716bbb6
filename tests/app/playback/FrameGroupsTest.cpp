// The frame's fixture loops shared with frame workers: fixtures that share a
// tree or an output location keep their list order and never run at once,
// the fixture whose run others read runs alone between the ones before and
// after it, and every fixture still steps exactly once per loop.

#include "app/PlaythreadTestSupport.h"
#include "app/playback/PxFramePool.h"
#include "fixtures/FixtureCell.h"
#include "luminaire/Fixture.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

using namespace pttest;

namespace {

// One call's place in the order of the whole frame: a ticket as it began and
// one as it ended, from one counter all fixtures share.
struct Span {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    double time = 0;
    std::thread::id thread;
};

// How long a test waits for a thread that a loaded machine wakes late
// before it takes the wait as failed: far longer than any wake-up takes.
constexpr std::chrono::seconds kLateWakeBound{10};

// The workers that took steps of each loop (0 the cue loop, 1 the runs) off
// the play thread, which is the test's own, and how many steps they took. A
// test that expects a loop to be shared waits for them on the play thread,
// so that a worker that a loaded machine wakes late still finds its share
// left: with Await every step of that loop on the play thread waits until a
// worker has taken one, and WaitFor waits where the test calls it. A wait
// gives up after kLateWakeBound, and Await's steps then wait no more.
struct Sharing {
    std::thread::id play = std::this_thread::get_id();
    std::mutex m;
    std::condition_variable took;
    std::set<std::thread::id> workers[2];
    // How many steps the workers have begun.
    std::size_t workerSteps[2] = {};
    bool awaitShare[2] = {};

    // Forgets the workers seen so far.
    void Reset(std::size_t loop) {
        const std::lock_guard<std::mutex> lock(m);
        workers[loop].clear();
        workerSteps[loop] = 0;
    }
    // Forgets them too; `on` false ends the waits.
    void Await(std::size_t loop, bool on = true) {
        const std::lock_guard<std::mutex> lock(m);
        workers[loop].clear();
        workerSteps[loop] = 0;
        awaitShare[loop] = on;
    }
    // Until `count` workers have begun, or, where a worker may find its
    // whole range taken by the others before it wakes, until the workers
    // have begun `orSteps` steps between them.
    void WaitFor(std::size_t loop, std::size_t count, std::size_t orSteps = SIZE_MAX) {
        std::unique_lock<std::mutex> lock(m);
        if (!took.wait_for(lock, kLateWakeBound,
                           [&] { return workers[loop].size() >= count || workerSteps[loop] >= orSteps; }))
            awaitShare[loop] = false;
    }
    void Note(std::size_t loop) {
        if (std::this_thread::get_id() != play) {
            const std::lock_guard<std::mutex> lock(m);
            workers[loop].insert(std::this_thread::get_id());
            ++workerSteps[loop];
            took.notify_all();
            return;
        }
        bool wait;
        {
            const std::lock_guard<std::mutex> lock(m);
            wait = awaitShare[loop];
        }
        if (wait) WaitFor(loop, 1);
    }
};

class LinkedFixture final : public FixtureCellService {
public:
    LinkedFixture(std::atomic<std::uint64_t>& tickets, FixtureFrameLinks links, Sharing* sharing = nullptr)
        : tickets_(tickets), links_(links), sharing_(sharing) {}

    void executeCueAtPlayhead(TCVal time, int) override {
        if (onCue) onCue();
        if (sharing_) sharing_->Note(0);
        cues.push_back(Take(time));
    }
    void runFixture(TCVal time, int) override {
        if (throwNext) {
            throwNext = false;
            throw std::runtime_error("fixture failed");
        }
        if (sharing_) sharing_->Note(1);
        runs.push_back(Take(time, onRun));
    }
    std::span<FixtureCellService* const> backupServerCells() override { return {}; }
    void copyArtnetFromPrimary(FixtureCellService&) override {}
    void forceDmxOutput() override {}
    void prepareForApplyEdits(bool, DScene*, bool) override {}
    void keyframeApplyEditsDataChanged() override {}
    void goToStartOfCueList() override {}
    void goToDefaultState() override {}
    void recallScene(const platform::PlString&, int) override {}
    FixtureFrameLinks frameLinks() override { return links_; }
    std::int32_t nextCueTicks() override { return nextTicks; }
    std::int32_t cueStepDueTicks() override { return dueTicks; }
    bool standing() override { return stands; }

    const FixtureFrameLinks& links() const { return links_; }
    std::vector<Span> cues, runs;
    bool throwNext = false;
    // Due at every frame unless a test says otherwise.
    std::int32_t nextTicks = INT32_MIN;
    std::int32_t dueTicks = INT32_MIN;
    bool stands = false;
    std::function<void()> onCue;
    // Called in a run after its work, before the run's end is taken.
    std::function<void()> onRun;
    std::chrono::microseconds work{20};

private:
    Span Take(TCVal time, const std::function<void()>& before = nullptr) {
        Span s;
        s.start = tickets_.fetch_add(1);
        // A few microseconds of work, so that the workers, once woken, find
        // something left to take.
        const auto until = std::chrono::steady_clock::now() + work;
        while (std::chrono::steady_clock::now() < until) {
        }
        if (before) before();
        s.time = time.tcDouble;
        s.thread = std::this_thread::get_id();
        s.end = tickets_.fetch_add(1);
        return s;
    }
    std::atomic<std::uint64_t>& tickets_;
    FixtureFrameLinks links_;
    Sharing* sharing_;
};

int gKeys[16];
const void* Key(int n) {
    return &gKeys[n];
}

class FrameGroupsTest : public ::testing::Test {
protected:
    // Trees and locations in list order: chains, a tree over two locations,
    // unknown links, the show controller in the middle and a run of
    // independent servers to share out.
    void SetUp() override {
        const FixtureFrameLinks layout[] = {
            {Key(0), Key(8), false},   // tree A in universe 1
            {Key(1), Key(9), false},   // tree B in universe 2
            {Key(0), Key(10), false},  // tree A again, in universe 3
            {Key(2), Key(10), false},  // tree C shares universe 3 with A
            {Key(3), nullptr, false},  // unpatched
            {Key(4), nullptr, true},   // the show controller
            {Key(1), Key(9), false},   // tree B again
            {Key(0), Key(8), false},   // tree A after the show controller
            {nullptr, nullptr, false}, // links not known
            {nullptr, Key(11), false}, // not known either, though patched
        };
        for (const FixtureFrameLinks& l : layout)
            fixtures.push_back(std::make_unique<LinkedFixture>(tickets, l, &sharing));
        for (int i = 0; i < 24; ++i)
            fixtures.push_back(std::make_unique<LinkedFixture>(
                tickets, FixtureFrameLinks{&servers[i], &universes[i], false}, &sharing));
        // A serial device, whose connections live on the play thread.
        fixtures.push_back(std::make_unique<LinkedFixture>(
            tickets, FixtureFrameLinks{Key(5), nullptr, false, true}, &sharing));
        Play(h, fixtures);
    }

public:
    // Plays the fixtures in sequence mode (the play thread steps each
    // fixture's cues itself) with three workers sharing every frame.
    static void Play(Harness& h, const std::vector<std::unique_ptr<LinkedFixture>>& fixtures) {
        std::vector<FixtureCellService*> list;
        for (auto& f : fixtures) list.push_back(f.get());
        h.controller.setFixtures(list, {});
        h.controller.setFrameWorkers(3, 0);
        ASSERT_EQ(h.controller.frameWorkers(), 3u);
        h.controller.isInSceneMode = false;
        h.PrepareLoop();
        h.controller.runPlayThread(true);
    }

protected:

    // A frame that goes to `seconds` (a jump runs the fixtures at once).
    void GoTo(double seconds) {
        h.PostTime(kPlayThreadGoToTime, seconds);
        h.Frame();
    }

    static bool Depends(const FixtureFrameLinks& a, const FixtureFrameLinks& b) {
        return a.tree == b.tree || (a.location && a.location == b.location);
    }

    // Each fixture's calls of one frame, by the loop's spans.
    void ExpectOrderKept(std::vector<Span> LinkedFixture::*loop, std::size_t frame) {
        const std::size_t n = fixtures.size();
        constexpr std::size_t kShowController = 5;
        for (std::size_t i = 0; i < n; ++i) {
            const Span& a = ((*fixtures[i]).*loop)[frame];
            for (std::size_t j = i + 1; j < n; ++j) {
                const Span& b = ((*fixtures[j]).*loop)[frame];
                if (Depends(fixtures[i]->links(), fixtures[j]->links())) {
                    EXPECT_LT(a.end, b.start) << "fixture " << i << " before " << j << ", frame " << frame;
                }
            }
            const Span& controller = ((*fixtures[kShowController]).*loop)[frame];
            if (i < kShowController) {
                EXPECT_LT(a.end, controller.start) << "fixture " << i << ", frame " << frame;
            } else if (i > kShowController) {
                EXPECT_GT(a.start, controller.end) << "fixture " << i << ", frame " << frame;
            }
        }
    }

    Harness h;
    std::atomic<std::uint64_t> tickets{0};
    Sharing sharing;
    std::vector<std::unique_ptr<LinkedFixture>> fixtures;
    int servers[24] = {};
    int universes[24] = {};
};

TEST_F(FrameGroupsTest, DependentFixturesKeepTheirOrderAndEveryFixtureStepsOncePerLoop) {
    constexpr int kFrames = 20;
    sharing.Await(1);
    for (int frame = 0; frame < kFrames; ++frame) GoTo(100.0 + frame);
    std::set<std::thread::id> threads;
    for (const auto& f : fixtures) {
        ASSERT_EQ(f->cues.size(), static_cast<std::size_t>(kFrames));
        ASSERT_EQ(f->runs.size(), static_cast<std::size_t>(kFrames));
        for (const Span& s : f->runs) threads.insert(s.thread);
    }
    for (std::size_t frame = 0; frame < kFrames; ++frame) {
        ExpectOrderKept(&LinkedFixture::cues, frame);
        ExpectOrderKept(&LinkedFixture::runs, frame);
        // Every cue step of the frame before any run.
        for (const auto& a : fixtures)
            for (const auto& b : fixtures) EXPECT_LT(a->cues[frame].end, b->runs[frame].start);
        for (const auto& f : fixtures) EXPECT_DOUBLE_EQ(f->runs[frame].time, 100.0 + static_cast<double>(frame));
    }
    EXPECT_GT(threads.size(), 1u) << "the workers took no share";
}

TEST_F(FrameGroupsTest, AGoToElsewhereStepsEveryFixtureToItBeforeAnyToThePlayhead) {
    // The go-to and a later timecode in one drain: the cues at the go-to,
    // then the ones at the playhead (in the frame that sorts the fixtures
    // into their groups, too).
    h.PostTime(kPlayThreadGoToTime, 50);
    h.PostTime(kPlayThreadTimeCodeTime, 60);
    h.Frame();
    std::uint64_t lastGoTo = 0, firstHead = ~0ull;
    for (const auto& f : fixtures) {
        ASSERT_EQ(f->cues.size(), 2u);
        EXPECT_DOUBLE_EQ(f->cues[0].time, 50);
        EXPECT_DOUBLE_EQ(f->cues[1].time, 60);
        lastGoTo = std::max(lastGoTo, f->cues[0].end);
        firstHead = std::min(firstHead, f->cues[1].start);
    }
    EXPECT_LT(lastGoTo, firstHead);
}

TEST_F(FrameGroupsTest, AFixtureThatThrowsOnAWorkerFailsTheFrameOnThePlayThread) {
    GoTo(100);
    fixtures.back()->throwNext = true;
    EXPECT_THROW(GoTo(101), std::runtime_error);
    // The lock was let go and the workers are ready for the next frame.
    for (auto& f : fixtures) f->runs.clear();
    GoTo(102);
    for (const auto& f : fixtures) ASSERT_EQ(f->runs.size(), 1u);
}

TEST_F(FrameGroupsTest, AFixtureKeptOnThePlayThreadStepsAndRunsThereWhileTheWorkersShareTheRest) {
    sharing.Await(1);
    for (int frame = 0; frame < 10; ++frame) GoTo(100.0 + frame);
    const LinkedFixture& serial = *fixtures.back();
    ASSERT_TRUE(serial.links().onPlayThread);
    ASSERT_EQ(serial.runs.size(), 10u);
    for (const Span& s : serial.cues) EXPECT_EQ(s.thread, std::this_thread::get_id());
    for (const Span& s : serial.runs) EXPECT_EQ(s.thread, std::this_thread::get_id());
    std::set<std::thread::id> threads;
    for (const auto& f : fixtures)
        for (const Span& s : f->runs) threads.insert(s.thread);
    EXPECT_GT(threads.size(), 1u) << "the workers took no share";
}

TEST_F(FrameGroupsTest, TheCueLoopWakesWorkersOnlyForAFrameWhereManyFixturesAreDue) {
    // One worker for each four fixtures due: far fewer than the fixtures.
    h.controller.setFrameWorkers(3, 4);
    GoTo(100);
    for (auto& f : fixtures) f->nextTicks = kTCValInvalidPacked;
    auto CueThreads = [&](std::size_t frame) {
        std::set<std::thread::id> threads;
        for (const auto& f : fixtures) threads.insert(f->cues.at(frame).thread);
        return threads;
    };
    // Played on by the timecode: the first frame in the new mode counts
    // every fixture due, the next ones none.
    for (int frame = 1; frame <= 4; ++frame) {
        h.PostTime(kPlayThreadTimeCodeTime, 100.0 + frame);
        h.Frame();
    }
    for (std::size_t frame = 2; frame <= 4; ++frame) {
        EXPECT_EQ(CueThreads(frame), std::set<std::thread::id>{std::this_thread::get_id()}) << "frame " << frame;
    }
    // The loop counts the next cue events its last steps read: one fixture
    // due still takes no worker; every fixture due does.
    auto Play = [&](double seconds) {
        h.PostTime(kPlayThreadTimeCodeTime, seconds);
        h.Frame();
    };
    fixtures[12]->nextTicks = INT32_MIN;
    Play(105);
    Play(106);
    EXPECT_EQ(CueThreads(6), std::set<std::thread::id>{std::this_thread::get_id()});
    for (auto& f : fixtures) f->nextTicks = INT32_MIN;
    Play(107);
    sharing.Await(0);
    Play(108);
    sharing.Await(0, false);
    EXPECT_GT(CueThreads(8).size(), 1u) << "a crossing of every fixture took no worker";
    for (const auto& f : fixtures) ASSERT_EQ(f->cues.size(), 9u);
}

// A step that prepares its fixture's next crossing decodes a keyframe: the
// loop counts it for more than a step whose cue event the playhead reached,
// and a frame where enough fixtures prepare shares its cue loop although no
// fixture crosses. Fixtures that only count frames to their turn do not.
TEST_F(FrameGroupsTest, TheCueLoopWakesWorkersForAFrameWhereFixturesPrepareTheirNextCrossings) {
    struct Case {
        const char* what;
        std::int32_t dueTicks; // what two of the fixtures report
        std::int32_t nextTicks;
        bool shared;
    };
    const Case cases[] = {
        {"two fixtures' cue events due", INT32_MIN, INT32_MIN, false},
        {"two fixtures preparing", FixtureCellService::kCueStepPrepares, kTCValInvalidPacked, true},
        {"no fixture due", INT32_MIN, kTCValInvalidPacked, false},
    };
    // One worker for each four fixtures due. Every fixture steps at every
    // frame (the others count frames to a preparation still to come), long
    // enough that a woken worker finds its share left.
    h.controller.setFrameWorkers(3, 4);
    for (auto& f : fixtures) f->work = std::chrono::microseconds(200);
    GoTo(100);
    double seconds = 100;
    auto Play = [&] {
        h.PostTime(kPlayThreadTimeCodeTime, seconds += 1);
        h.Frame();
    };
    for (const Case& c : cases) {
        for (auto& f : fixtures) {
            f->nextTicks = kTCValInvalidPacked;
            f->dueTicks = INT32_MIN;
        }
        for (std::size_t i : {12u, 20u}) {
            fixtures[i]->dueTicks = c.dueTicks;
            fixtures[i]->nextTicks = c.nextTicks;
        }
        // The first frame's steps read the due times by which the second
        // shares its loop or not.
        Play();
        const std::size_t frame = fixtures[0]->cues.size();
        sharing.Await(0, c.shared);
        Play();
        sharing.Await(0, false);
        std::set<std::thread::id> threads;
        for (const auto& f : fixtures) {
            ASSERT_EQ(f->cues.size(), frame + 1) << c.what;
            threads.insert(f->cues.back().thread);
        }
        EXPECT_EQ(threads.size() > 1, c.shared) << c.what;
    }
}

// Each participant owns a contiguous range of whole groups of about equal
// work. The play thread begins its own before it wakes the workers, so its
// range stays on it frame after frame; a worker's groups may go to a
// participant that finished first, but a group (a tree, the fixtures of a
// location) is never cut.
TEST_F(FrameGroupsTest, EachParticipantOwnsContiguousGroupsAndNoGroupIsCut) {
    constexpr std::size_t kFirstServer = 10, kServers = 24;
    const std::thread::id play = std::this_thread::get_id();
    // A worker that a loaded machine wakes late leaves its range to the play
    // thread. So the play thread's first run after the show controller waits
    // until the three workers have each begun their ranges of the runs that
    // follow it, or, where a worker woke so late that the others took its
    // whole range, until the workers have begun all but the most the play
    // thread's own range may hold.
    constexpr std::size_t kSharedRuns = kFirstServer + kServers - 6, kMostOwn = 8;
    fixtures[5]->onRun = [&] { sharing.Reset(1); };
    fixtures[6]->onRun = [&] {
        if (std::this_thread::get_id() == play) sharing.WaitFor(1, 3, kSharedRuns - kMostOwn);
    };
    for (int frame = 0; frame < 8; ++frame) GoTo(100.0 + frame);
    for (auto& f : fixtures) f->onRun = nullptr;
    for (const auto& f : fixtures) {
        ASSERT_EQ(f->runs.size(), 8u);
        ASSERT_EQ(f->cues.size(), 8u);
    }
    for (std::size_t frame = 0; frame < 8; ++frame) {
        for (std::vector<Span> LinkedFixture::*loop : {&LinkedFixture::runs, &LinkedFixture::cues}) {
            auto thread = [&](std::size_t i) { return ((*fixtures[i]).*loop)[frame].thread; };
            // Tree A's fixtures before the show controller share a thread,
            // tree B's too.
            EXPECT_EQ(thread(0), thread(2)) << "frame " << frame;
            EXPECT_EQ(thread(2), thread(3)) << "tree C shares tree A's universe, frame " << frame;
            EXPECT_EQ(thread(8), thread(9)) << "two fixtures of unknown trees are one group, frame " << frame;
        }
    }
    // After the show controller (up to the serial device) the play thread's
    // own range is the first run of the list, a quarter of the work (a
    // fixture each here) give or take a group, in every frame. (What it
    // runs beyond it it took from the end of a worker's range.)
    std::size_t own = SIZE_MAX;
    for (std::size_t frame = 0; frame < 8; ++frame) {
        std::size_t first = 0;
        while (6 + first < kFirstServer + kServers && fixtures[6 + first]->runs[frame].thread == play) ++first;
        own = std::min(own, first);
    }
    EXPECT_GE(own, 6u);
    EXPECT_LE(own, kMostOwn);
}

// The ranges are cut by the fixtures' work, not by their number: a server
// with as many cue values as the eleven others together takes one
// participant's share alone.
TEST_F(FrameGroupsTest, TheRangesShareTheWorkNotTheFixtures) {
    std::vector<std::unique_ptr<LinkedFixture>> servers;
    std::vector<FixtureCellService*> list;
    for (int i = 0; i < 12; ++i) {
        FixtureFrameLinks links{&this->servers[i], &universes[i], false};
        links.work = i == 0 ? 11 : 1;
        servers.push_back(std::make_unique<LinkedFixture>(tickets, links));
        list.push_back(servers.back().get());
    }
    h.controller.setFixtures(list, {});
    h.controller.setFrameWorkers(1, 0);
    for (int frame = 0; frame < 3; ++frame) GoTo(100.0 + frame);
    for (const auto& f : servers) ASSERT_EQ(f->runs.size(), 3u);
    // The heavy server is the play thread's range alone: whatever else the
    // play thread runs it took from the end of the worker's range, so those
    // are always a tail of the eleven.
    const std::thread::id play = std::this_thread::get_id();
    for (std::size_t frame = 0; frame < 3; ++frame) {
        EXPECT_EQ(servers[0]->runs[frame].thread, play);
        bool taken = false;
        for (std::size_t i = 1; i < servers.size(); ++i) {
            const bool onPlay = servers[i]->runs[frame].thread == play;
            EXPECT_TRUE(onPlay || !taken) << "server " << i << " in frame " << frame;
            taken = taken || onPlay;
        }
    }
}

// What brings back the calls of fixtures that stood at their last run and
// whose cue steps have nothing to do before their next cue event, which the
// frames pass over without a call otherwise.
struct Waking {
    const char* name;
    void (*wake)(Harness&, std::vector<FixtureCellService*>& list);
    bool cues; // every fixture's cue step comes back for a frame
    bool runs; // every fixture's run comes back for a frame
};

const Waking kWakings[] = {
    // An edit, an input, a cue event or an engine move stirred a fixture.
    {"Stir", [](Harness&, std::vector<FixtureCellService*>&) { vlum::Fixture::NoteStir(); }, false, true},
    // A fixture's cue list changed, or the show went back to its start.
    {"CueIndex", [](Harness&, std::vector<FixtureCellService*>&) { FixtureCell::NoteCueIndexChange(); }, true,
     false},
    // Mastered values read the grand master.
    {"GrandMaster",
     [](Harness& h, std::vector<FixtureCellService*>&) {
         h.controller.setGrandMasterMIDI(h.controller.grandMasterLevel() > 0.5f ? 0.25f : 0.75f);
     },
     false, true},
    // Another mode (stopped, playing) steps every fixture's cue values, and
    // runs every fixture: a global master's engine step reads the mode.
    {"Mode", [](Harness& h, std::vector<FixtureCellService*>&) { h.tc.playing = !h.tc.playing; }, true, true},
    // The list made anew, with the same fixtures in it.
    {"NewList", [](Harness& h, std::vector<FixtureCellService*>& list) { h.controller.setFixtures(list, {}); },
     true, true},
};

TEST_F(FrameGroupsTest, StandingFixturesArePassedOverUntilSomethingTheyReadMayHaveMoved) {
    std::vector<FixtureCellService*> list;
    for (auto& f : fixtures) list.push_back(f.get());
    double t = 100;
    auto Play = [&] {
        t += 1;
        h.PostTime(kPlayThreadTimeCodeTime, t);
        h.Frame();
    };
    auto Calls = [&](std::vector<Span> LinkedFixture::*loop) {
        std::size_t n = 0;
        for (const auto& f : fixtures) n += ((*f).*loop).size();
        return n;
    };
    for (auto& f : fixtures) {
        f->stands = true;
        f->dueTicks = kTCValInvalidPacked;
    }
    for (const unsigned workers : {3u, 0u}) {
        h.controller.setFrameWorkers(workers, 0);
        for (const Waking& w : kWakings) {
            SCOPED_TRACE(std::string(w.name) + " with " + std::to_string(workers) + " workers");
            GoTo(t);
            // The frame after the go-to steps every fixture in the mode it
            // plays on in; from the one after it on nothing is called.
            Play();
            Play();
            std::size_t cues = Calls(&LinkedFixture::cues), runs = Calls(&LinkedFixture::runs);
            Play();
            EXPECT_EQ(Calls(&LinkedFixture::cues), cues);
            EXPECT_EQ(Calls(&LinkedFixture::runs), runs);
            {
                std::lock_guard lock(h.controller.playthreadLock);
                w.wake(h, list);
            }
            Play();
            EXPECT_EQ(Calls(&LinkedFixture::cues), cues + (w.cues ? fixtures.size() : 0));
            EXPECT_EQ(Calls(&LinkedFixture::runs), runs + (w.runs ? fixtures.size() : 0));
            cues = Calls(&LinkedFixture::cues);
            runs = Calls(&LinkedFixture::runs);
            // Standing again.
            Play();
            Play();
            EXPECT_EQ(Calls(&LinkedFixture::cues), cues);
            EXPECT_EQ(Calls(&LinkedFixture::runs), runs);
        }
        // One fixture's next cue event reached: its step alone; one that no
        // longer stands runs every frame while the rest are passed over.
        Play();
        const std::size_t cues = Calls(&LinkedFixture::cues), runs = Calls(&LinkedFixture::runs);
        LinkedFixture& due = *fixtures[20];
        const std::size_t dueCues = due.cues.size(), movingRuns = fixtures[7]->runs.size();
        due.dueTicks = TCValWithDouble(t + 1).tcInt;
        fixtures[7]->stands = false;
        vlum::Fixture::NoteStir();
        FixtureCell::NoteCueIndexChange();
        Play();
        Play();
        Play();
        const std::size_t afterStir = fixtures.size();
        EXPECT_EQ(Calls(&LinkedFixture::cues), cues + afterStir + 2);
        EXPECT_EQ(due.cues.size(), dueCues + 3);
        EXPECT_EQ(Calls(&LinkedFixture::runs), runs + afterStir + 2);
        EXPECT_EQ(fixtures[7]->runs.size(), movingRuns + 3);
        due.dueTicks = kTCValInvalidPacked;
        fixtures[7]->stands = true;
    }
}

// The show controller's run moves the grand master: the standing fixtures
// after it in the list run in that frame, the ones before it (which stood
// with the old level) in the next.
TEST_F(FrameGroupsTest, AGrandMasterMovedByARunBringsBackTheStandingFixturesThatReadIt) {
    constexpr std::size_t kShowController = 5;
    for (auto& f : fixtures) {
        f->stands = true;
        f->dueTicks = kTCValInvalidPacked;
    }
    LinkedFixture& controller = *fixtures[kShowController];
    controller.stands = false;
    float level = 1.0f;
    bool move = false;
    controller.onRun = [&] {
        if (!move) return;
        level -= 0.25f;
        h.controller.setGrandMasterMIDI(level);
    };
    for (const unsigned workers : {3u, 0u}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        h.controller.setFrameWorkers(workers, 0);
        double t = workers * 100.0;
        auto Play = [&] {
            t += 1;
            h.PostTime(kPlayThreadTimeCodeTime, t);
            h.Frame();
        };
        GoTo(t);
        Play();
        Play();
        std::vector<std::size_t> runs;
        for (const auto& f : fixtures) runs.push_back(f->runs.size());
        move = true;
        Play();
        move = false;
        for (std::size_t i = 0; i < fixtures.size(); ++i)
            EXPECT_EQ(fixtures[i]->runs.size(), runs[i] + (i >= kShowController ? 1 : 0)) << "fixture " << i;
        // The next frame runs every fixture; then only the show controller.
        Play();
        for (std::size_t i = 0; i < fixtures.size(); ++i)
            EXPECT_EQ(fixtures[i]->runs.size(), runs[i] + (i >= kShowController ? 2 : 1)) << "fixture " << i;
        Play();
        for (std::size_t i = 0; i < fixtures.size(); ++i)
            EXPECT_EQ(fixtures[i]->runs.size(), runs[i] + (i == kShowController ? 3 : i > kShowController ? 2 : 1))
                << "fixture " << i;
    }
}

// With a network that sends its pass in parts, the play thread sends each
// universe between its own runs or while the workers run the later ones:
// never before every fixture writing it has run, one that something run
// after the shared fixtures writes only after it, every location once a
// frame and in the pass's order.
TEST_F(FrameGroupsTest, EachUniverseGoesOutInThePassOrderOnceTheFixturesWritingItHaveRun) {
    std::vector<std::unique_ptr<LinkedFixture>> list;
    int trees[26] = {}, showControl = 0, unwritten = 0;
    auto add = [&](FixtureFrameLinks links) {
        list.push_back(std::make_unique<LinkedFixture>(tickets, links));
    };
    add({&trees[24], &showControl, true}); // the show controller, first
    for (int i = 0; i < 24; ++i) add({&servers[i], &universes[i], false});
    add({&trees[25], &universes[5], false});           // a second fixture in universe 5
    add({Key(5), nullptr, false, true});               // a serial device
    add({&trees[25], &universes[10], false});          // run after the serial device
    // The universes the pass reaches last take long: a send that does not
    // wait for their marks would overtake them.
    for (std::size_t i = 0; i < 18; ++i) list[1 + i]->work = std::chrono::milliseconds(1);
    std::vector<FixtureCellService*> cells;
    for (auto& f : list) cells.push_back(f.get());
    // The pass: the universes backwards, the show-control buffer among
    // them and a location nobody writes.
    std::vector<const void*> order;
    for (int i = 23; i >= 0; --i) order.push_back(&universes[i]);
    order.insert(order.begin() + 7, &showControl);
    order.insert(order.begin() + 15, &unwritten);
    h.net.order = order;
    struct Sent {
        std::size_t place;
        std::uint64_t ticket;
        std::size_t frame;
    };
    std::vector<Sent> sent;
    std::size_t frame = 0;
    h.net.onPart = [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) sent.push_back({k, tickets.fetch_add(1), frame});
    };
    h.controller.setFixtures(cells, {});
    h.controller.setFrameWorkers(3, 0);
    constexpr std::size_t kFrames = 12;
    for (; frame < kFrames; ++frame) GoTo(100.0 + static_cast<double>(frame));

    std::size_t inParts = 0, besideRuns = 0;
    for (std::size_t f = 0; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        std::vector<Sent> pass;
        for (const Sent& s : sent)
            if (s.frame == f) pass.push_back(s);
        if (pass.empty()) continue;
        ++inParts;
        ASSERT_EQ(pass.size(), order.size());
        std::uint64_t lastRun = 0;
        for (const auto& fixture : list) lastRun = std::max(lastRun, fixture->runs.at(f).end);
        bool early = false;
        for (std::size_t k = 0; k < pass.size(); ++k) {
            EXPECT_EQ(pass[k].place, k);
            for (const auto& fixture : list)
                if (fixture->links().location == order[k]) {
                    EXPECT_GT(pass[k].ticket, fixture->runs.at(f).end) << "place " << k;
                }
            early = early || pass[k].ticket < lastRun;
        }
        besideRuns += early ? 1 : 0;
    }
    EXPECT_GE(inParts, kFrames - 1) << "the frames sent the whole pass after the runs";
    EXPECT_GT(besideRuns, 0u) << "no universe went out while fixtures still ran";
}

// A universe written by many fixtures is a group of its own, so the runs
// mark their groups done one universe at a time; the pass beside them still
// goes in a few parts of many universes each (each part is a system call
// and a wake of whoever receives them), some of them while fixtures still
// run, never one part per universe.
TEST_F(FrameGroupsTest, TheSendBesideTheRunsGoesInAFewPartsOfManyUniverses) {
    constexpr std::size_t kUniverses = 64, kFixturesEach = 16;
    int servers64[kUniverses] = {}, universes64[kUniverses] = {};
    std::vector<std::unique_ptr<LinkedFixture>> list;
    for (std::size_t u = 0; u < kUniverses; ++u)
        for (std::size_t k = 0; k < kFixturesEach; ++k) {
            list.push_back(std::make_unique<LinkedFixture>(tickets, FixtureFrameLinks{&servers64[u], &universes64[u], false}));
            list.back()->work = std::chrono::microseconds(5);
        }
    std::vector<FixtureCellService*> cells;
    for (auto& f : list) cells.push_back(f.get());
    std::vector<const void*> order;
    for (std::size_t u = 0; u < kUniverses; ++u) order.push_back(&universes64[u]);
    h.net.order = order;
    struct Part {
        std::size_t from, to;
        std::uint64_t ticket;
        std::size_t frame;
    };
    std::vector<Part> parts;
    std::size_t frame = 0;
    h.net.onPart = [&](std::size_t from, std::size_t to) { parts.push_back({from, to, tickets.fetch_add(1), frame}); };
    h.controller.setFixtures(cells, {});
    h.controller.setFrameWorkers(3, 0);
    constexpr std::size_t kFrames = 6;
    for (; frame < kFrames; ++frame) GoTo(100.0 + static_cast<double>(frame));

    std::size_t besideRuns = 0, inParts = 0;
    for (std::size_t f = 1; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        std::uint64_t lastRun = 0;
        for (const auto& fixture : list) lastRun = std::max(lastRun, fixture->runs.at(f).end);
        std::size_t count = 0, sent = 0;
        bool early = false;
        for (const Part& p : parts)
            if (p.frame == f) {
                ++count;
                sent += p.to - p.from;
                early = early || p.ticket < lastRun;
            }
        // A periodic update's frame sends its pass whole, after the runs.
        if (count == 0) continue;
        ++inParts;
        EXPECT_EQ(sent, kUniverses);
        // Eight parts of an eighth of the pass each, what is ready when the
        // pass reaches its end, and the rest after the runs.
        EXPECT_LE(count, 10u);
        besideRuns += early ? 1 : 0;
    }
    EXPECT_GE(inParts, kFrames - 2) << "the frames sent the whole pass after the runs";
    EXPECT_GT(besideRuns, 0u) << "no universe went out while fixtures still ran";
}

// A show of four quick fixtures to each universe, each universe a server of
// its own, sent in their order and played by the play thread alone.
template <std::size_t kUniverses>
struct FourToAUniverse {
    FourToAUniverse(Harness& h, std::atomic<std::uint64_t>& tickets) {
        std::vector<FixtureCellService*> cells;
        std::vector<const void*> order;
        for (std::size_t u = 0; u < kUniverses; ++u) {
            order.push_back(&universes[u]);
            for (int k = 0; k < 4; ++k) {
                list.push_back(std::make_unique<LinkedFixture>(
                    tickets, FixtureFrameLinks{&servers[u], &universes[u], false}));
                list.back()->work = std::chrono::microseconds(5);
                cells.push_back(list.back().get());
            }
        }
        h.net.order = order;
        h.controller.setFixtures(cells, {});
        h.controller.setFrameWorkers(0, 8);
    }
    int servers[kUniverses] = {}, universes[kUniverses] = {};
    std::vector<std::unique_ptr<LinkedFixture>> list;
};

// Without workers a show large enough still takes the shared loops, on the
// play thread alone: each frame's pass goes out beside the later runs, and
// a frame where many fixtures cross steps and runs each group in one pass
// (a frame where none does keeps every step before the runs). A periodic
// update that falls due on such a crossing waits for the next frame, up to
// a second, so that the crossing's pass still goes beside its runs; a
// frame with the update sends its pass after all its runs.
TEST_F(FrameGroupsTest, ThePlayThreadAloneSendsBesideItsRunsAndTakesACrossingInOnePass) {
    FourToAUniverse<32> show(h, tickets);
    auto& list = show.list;
    struct Part {
        std::uint64_t ticket;
        std::size_t frame;
    };
    std::vector<Part> parts;
    std::size_t frame = 0;
    h.net.onPart = [&](std::size_t, std::size_t) { parts.push_back({tickets.fetch_add(1), frame}); };
    ASSERT_EQ(h.controller.frameWorkers(), 0u);
    // A frame's steps read the next cue events by which the frame after it
    // finds many fixtures crossing or none: each frame's are set before the
    // one before it. Each frame after the one
    // before's sleep runs the fixtures (one that took a time message does
    // not sleep: the one after it runs none).
    auto Cross = [&](bool crossing) {
        for (auto& f : list) f->nextTicks = crossing ? INT32_MIN : kTCValInvalidPacked;
    };
    auto Play = [&] {
        h.Frame();
        ++frame;
    };
    GoTo(100);
    ++frame;
    Cross(false);
    for (int k = 0; k < 3; ++k) Play();

    struct Case {
        const char* what;
        bool crossing;
        std::chrono::milliseconds since; // the clock moved on before the frame
        bool onePass, beside, periodic;
    };
    const Case cases[] = {
        {"a ramp's frame", false, std::chrono::milliseconds(0), false, true, false},
        {"a crossing of every fixture", true, std::chrono::milliseconds(0), true, true, false},
        {"a crossing as the periodic update falls due", true, std::chrono::milliseconds(5100), true, true,
         false},
        {"the ramp's frame after it", false, std::chrono::milliseconds(0), false, false, true},
        // Not beside its runs, the one pass steps and then runs them all.
        {"a crossing a second past the update's time", true, std::chrono::milliseconds(6100), false, false,
         true},
    };
    const std::thread::id play = std::this_thread::get_id();
    Cross(cases[0].crossing);
    Play();
    for (std::size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        h.clock.Advance(c.since);
        h.ctx.journal.Clear();
        const std::size_t f = frame, step = list[0]->cues.size(), run = list[0]->runs.size();
        Cross(k + 1 < std::size(cases) && cases[k + 1].crossing);
        Play();
        EXPECT_EQ(h.ctx.journal.Only("PeriodicUpdate").size(), c.periodic ? 1u : 0u);
        std::uint64_t lastRun = 0, lastStep = 0, firstRun = UINT64_MAX;
        for (const auto& fixture : list) {
            ASSERT_EQ(fixture->runs.size(), run + 1);
            ASSERT_EQ(fixture->cues.size(), step + 1);
            const Span& r = fixture->runs[run];
            const Span& s = fixture->cues[step];
            EXPECT_EQ(r.thread, play);
            EXPECT_EQ(s.thread, play);
            EXPECT_LT(s.end, r.start);
            lastRun = std::max(lastRun, r.end);
            lastStep = std::max(lastStep, s.end);
            firstRun = std::min(firstRun, r.start);
        }
        EXPECT_EQ(firstRun < lastStep, c.onePass);
        // Beside the runs the pass goes in parts, some while fixtures still
        // run; else whole, after them.
        bool early = false;
        std::size_t inParts = 0;
        for (const Part& p : parts)
            if (p.frame == f) {
                ++inParts;
                early = early || p.ticket < lastRun;
            }
        EXPECT_EQ(early, c.beside);
        EXPECT_EQ(inParts > 1, c.beside);
    }
}

// A time message that comes during a frame brings the next one at once,
// which steps the cues but runs no fixture. A crossing of many fixtures
// there would go whole, before any universe of it; the play thread alone
// leaves it to the next frame that runs them, which takes it in one pass.
TEST_F(FrameGroupsTest, AFrameThatRunsNoFixturesLeavesAForeseenCrossingToTheNextThatDoes) {
    FourToAUniverse<16> show(h, tickets);
    auto& list = show.list;
    ASSERT_EQ(h.controller.frameWorkers(), 0u);
    h.tc.playing = true;
    // Each fixture's steps leave its next cue event, which the frames after
    // them read: due at once, or never.
    auto Cross = [&](bool crossing) {
        for (auto& f : list) f->nextTicks = crossing ? INT32_MIN : kTCValInvalidPacked;
    };
    Cross(false);
    GoTo(100);
    h.Frame();
    h.Frame();

    // Times a little apart, none a jump.
    struct Case {
        const char* what;
        double time;        // a time message before the frame (0: none)
        bool crossingAfter; // what the frame's steps leave
        bool steps, runs;
        double stepTime;
    };
    const Case cases[] = {
        {"a frame after its sleep, with a time message", 100.02, false, true, true, 100.02},
        {"at once after it, with another", 100.04, true, true, false, 100.04},
        {"at once again, as the fixtures cross", 100.06, true, false, false, 0},
        {"at once after that, with no message", 0, true, false, false, 0},
        {"the frame after the sleep", 0, false, true, true, 100.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t step = list[0]->cues.size(), run = list[0]->runs.size();
        Cross(c.crossingAfter);
        if (c.time != 0) h.PostTime(kPlayThreadTimeCodeTime, c.time);
        h.Frame();
        for (const auto& f : list) {
            ASSERT_EQ(f->cues.size(), step + (c.steps ? 1 : 0));
            ASSERT_EQ(f->runs.size(), run + (c.runs ? 1 : 0));
            if (c.steps) {
                EXPECT_DOUBLE_EQ(f->cues.back().time, c.stepTime);
            }
        }
    }
    // The crossing's steps and runs went as one pass.
    std::uint64_t lastStep = 0, firstRun = UINT64_MAX;
    for (const auto& f : list) {
        lastStep = std::max(lastStep, f->cues.back().end);
        firstRun = std::min(firstRun, f->runs.back().start);
    }
    EXPECT_LT(firstRun, lastStep);
}

// A show whose send fills the play thread's part of the run loop: it runs
// no fixtures and only sends, while the workers' runs take long (their
// first marks, every sixteen fixtures, come far later than any short wait
// for them). `onSent` hears each part as the network begins to send it.
struct SlowRunsHeavySend {
    static constexpr int kUniverses = 96;
    std::vector<std::unique_ptr<LinkedFixture>> list;
    std::vector<const void*> order;
    int servers[kUniverses] = {}, universes[kUniverses] = {};

    void Start(Harness& h, std::atomic<std::uint64_t>& tickets, std::function<void(std::size_t, std::size_t)> onSent) {
        std::vector<FixtureCellService*> cells;
        for (int i = 0; i < kUniverses; ++i) {
            list.push_back(std::make_unique<LinkedFixture>(tickets, FixtureFrameLinks{&servers[i], &universes[i], false}));
            list.back()->work = std::chrono::microseconds(100);
            cells.push_back(list.back().get());
            order.push_back(&universes[i]);
        }
        h.net.order = order;
        // Each location's send takes 60 microseconds of the play thread's
        // own processor time, what the sizing counts.
        h.net.onPart = [onSent](std::size_t from, std::size_t to) {
            onSent(from, to);
            const std::uint64_t until = PxFramePool::ThreadNanos() + 60'000 * (to - from);
            while (PxFramePool::ThreadNanos() < until) {
            }
        };
        h.controller.setFixtures(cells, {});
        h.controller.setFrameWorkers(3, 0);
    }
};

// The play thread, left nothing to run, still sends the universes the
// workers finish while the others run: it waits for the part it needs
// (each fixture here runs far longer than a short spin), rather than giving
// up at once and leaving the whole pass to go after the last run. The last
// universe's fixture, on a worker, holds its run until a part of the frame
// has gone (or a bound passes), so that a loaded machine, which may wake the
// play thread late, cannot let every run end before it sends.
TEST_F(FrameGroupsTest, ThePlayThreadWithNoRunsOfItsOwnSendsBesideTheWorkersRuns) {
    SlowRunsHeavySend show;
    struct Part {
        std::uint64_t ticket;
        std::size_t frame;
    };
    std::vector<Part> parts;
    std::size_t frame = 0;
    // `parts` is read by the held run, under `m`.
    std::mutex m;
    std::condition_variable sentOne;
    std::size_t sentBefore = 0;
    bool hold = false;
    show.Start(h, tickets, [&](std::size_t, std::size_t) {
        const std::lock_guard<std::mutex> lock(m);
        parts.push_back({tickets.fetch_add(1), frame});
        sentOne.notify_all();
    });
    const std::thread::id play = std::this_thread::get_id();
    show.list.back()->onRun = [&] {
        if (std::this_thread::get_id() == play) return;
        std::unique_lock<std::mutex> lock(m);
        if (hold && !sentOne.wait_for(lock, kLateWakeBound, [&] { return parts.size() > sentBefore; }))
            hold = false;
    };
    // Long enough for the play thread's part to settle where the send leaves it.
    constexpr std::size_t kSettle = 40, kFrames = kSettle + 20;
    for (; frame < kFrames; ++frame) {
        {
            const std::lock_guard<std::mutex> lock(m);
            if (frame == kSettle) hold = true;
            sentBefore = parts.size();
        }
        GoTo(100.0 + static_cast<double>(frame));
    }

    std::size_t besideRuns = 0;
    for (std::size_t f = kSettle; f < kFrames; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        std::uint64_t lastRun = 0;
        for (const auto& fixture : show.list) {
            ASSERT_EQ(fixture->runs.size(), kFrames);
            EXPECT_NE(fixture->runs[f].thread, play);
            lastRun = std::max(lastRun, fixture->runs[f].end);
        }
        bool early = false;
        for (const Part& p : parts) early = early || (p.frame == f && p.ticket < lastRun);
        besideRuns += early ? 1 : 0;
    }
    EXPECT_EQ(besideRuns, kFrames - kSettle) << "a frame sent its whole pass after the last run";
}

// A worker whose share fails before it marks the group the sleeping play
// thread waits for still wakes it as it ends: the frame fails on the play
// thread instead of hanging, and the next frame runs and sends everything.
TEST_F(FrameGroupsTest, AWorkerFailingBeforeTheGroupThePassWaitsForFailsTheFrame) {
    SlowRunsHeavySend show;
    std::size_t sent = 0;
    show.Start(h, tickets, [&](std::size_t from, std::size_t to) { sent += to - from; });
    constexpr int kSettle = 40;
    for (int frame = 0; frame < kSettle; ++frame) GoTo(100.0 + frame);
    // The first of the pass's universes whose fixture runs on a worker.
    const std::thread::id play = std::this_thread::get_id();
    LinkedFixture* failing = nullptr;
    for (const auto& f : show.list)
        if (f->runs.back().thread != play) {
            failing = f.get();
            break;
        }
    ASSERT_NE(failing, nullptr);
    failing->throwNext = true;
    EXPECT_THROW(GoTo(100.0 + kSettle), std::runtime_error);
    for (auto& f : show.list) f->runs.clear();
    sent = 0;
    GoTo(101.0 + kSettle);
    for (const auto& f : show.list) EXPECT_EQ(f->runs.size(), 1u);
    EXPECT_EQ(sent, show.order.size());
}

// The play thread's part of a loop that sends beside its runs holds from
// frame to frame, so each fixture keeps its processor: here the send fills
// the play thread's share, so it keeps no fixtures at all. One frame whose
// send was quick does not move that cut. A cue loop sends nothing: it does
// not take that cut but the even one, so the play thread steps its own part
// of the cues instead of waiting for the workers' (at a keyframe crossing
// the cue loop is most of the frame). The show controller after the servers
// keeps the two loops apart.
TEST_F(FrameGroupsTest, ThePlayThreadsPartHoldsThroughAQuickSendAndTheCueLoopIsCutEvenly) {
    std::vector<std::unique_ptr<LinkedFixture>> list;
    std::vector<FixtureCellService*> cells;
    std::vector<const void*> order;
    for (int i = 0; i < 24; ++i) {
        list.push_back(std::make_unique<LinkedFixture>(tickets, FixtureFrameLinks{&servers[i], &universes[i], false}));
        list.back()->work = std::chrono::microseconds(50);
        cells.push_back(list.back().get());
        order.push_back(&universes[i]);
    }
    LinkedFixture showController(tickets, FixtureFrameLinks{Key(4), nullptr, true});
    cells.push_back(&showController);
    h.net.order = order;
    // Each location's send takes 100 microseconds of the play thread's own
    // processor time, what the sizing counts.
    bool quickSend = false;
    h.net.onPart = [&](std::size_t from, std::size_t to) {
        if (quickSend) return;
        const std::uint64_t until = PxFramePool::ThreadNanos() + 100'000 * (to - from);
        while (PxFramePool::ThreadNanos() < until) {
        }
    };
    h.controller.setFixtures(cells, {});
    h.controller.setFrameWorkers(3, 0);
    const std::thread::id play = std::this_thread::get_id();
    // Long enough for the part to settle where the send leaves it.
    constexpr int kSettle = 40;
    for (int frame = 0; frame < kSettle; ++frame) GoTo(100.0 + frame);
    quickSend = true;
    GoTo(100.0 + kSettle);
    quickSend = false;
    constexpr int kFrames = kSettle + 4;
    for (int frame = kSettle + 1; frame < kFrames; ++frame) GoTo(100.0 + frame);
    for (std::size_t frame = kSettle - 4; frame < kFrames; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        std::size_t playCues = 0;
        for (std::size_t i = 0; i < list.size(); ++i) {
            ASSERT_EQ(list[i]->runs.size(), static_cast<std::size_t>(kFrames));
            ASSERT_EQ(list[i]->cues.size(), static_cast<std::size_t>(kFrames));
            EXPECT_NE(list[i]->runs[frame].thread, play) << "run of fixture " << i;
            playCues += list[i]->cues[frame].thread == play ? 1 : 0;
        }
        // Its even part of four is about six fixtures (the ranges are cut
        // by the fixtures' work); a worker that wakes late leaves it more.
        EXPECT_GE(playCues, list.size() / 8) << "cue steps on the play thread";
    }
}

TEST_F(FrameGroupsTest, BelowTheThresholdThePlayThreadRunsTheFixturesAlone) {
    h.controller.setFrameWorkers(3, fixtures.size() + 1);
    for (int frame = 0; frame < 5; ++frame) GoTo(100.0 + frame);
    for (const auto& f : fixtures)
        for (const Span& s : f->runs) EXPECT_EQ(s.thread, std::this_thread::get_id());
}

} // namespace

// Where no fixture runs alone between phases, a frame whose cue loop is
// shared takes its runs in the same pass: a participant runs the groups it
// stepped without waiting for the others' steps, and within each group (a
// tree, the fixtures of a universe) every step still ends before its first
// run, as in the serial loops.
TEST(FrameGroupsOnePass, AParticipantRunsTheGroupsItSteppedWithoutWaitingForTheOthersSteps) {
    Harness h;
    std::atomic<std::uint64_t> tickets{0};
    std::vector<std::unique_ptr<LinkedFixture>> fixtures;
    int servers[24] = {};
    int universes[12] = {};
    // Two fixtures in each server's tree, two servers in each universe.
    for (int i = 0; i < 24; ++i)
        for (int k = 0; k < 2; ++k)
            fixtures.push_back(
                std::make_unique<LinkedFixture>(tickets, FixtureFrameLinks{&servers[i], &universes[i / 2], false}));
    FrameGroupsTest::Play(h, fixtures);
    auto GoTo = [&h](double seconds) {
        h.PostTime(kPlayThreadGoToTime, seconds);
        h.Frame();
    };
    GoTo(100);

    // The last fixture's step waits for a run in its frame: with the runs
    // after every step none would come, and the wait would end only at its
    // bound.
    std::atomic<bool> ran{false};
    for (auto& f : fixtures) f->onRun = [&ran] { ran.store(true); };
    bool heard = false;
    bool armed = true;
    fixtures.back()->onCue = [&] {
        if (!armed) return;
        armed = false;
        heard = SpinUntil([&] { return ran.load(); });
    };
    ran.store(false);
    GoTo(101);
    EXPECT_TRUE(heard) << "no group ran before the last step of the frame";

    constexpr std::size_t kFrame = 1;
    auto depends = [](const FixtureFrameLinks& a, const FixtureFrameLinks& b) {
        return a.tree == b.tree || (a.location && a.location == b.location);
    };
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        const LinkedFixture& a = *fixtures[i];
        ASSERT_EQ(a.cues.size(), 2u);
        ASSERT_EQ(a.runs.size(), 2u);
        EXPECT_DOUBLE_EQ(a.runs[kFrame].time, 101.0);
        EXPECT_LT(a.cues[kFrame].end, a.runs[kFrame].start) << "fixture " << i;
        for (std::size_t j = i + 1; j < fixtures.size(); ++j) {
            const LinkedFixture& b = *fixtures[j];
            if (!depends(a.links(), b.links())) continue;
            EXPECT_LT(a.cues[kFrame].end, b.cues[kFrame].start) << "fixture " << i << " before " << j;
            EXPECT_LT(a.runs[kFrame].end, b.runs[kFrame].start) << "fixture " << i << " before " << j;
            EXPECT_LT(b.cues[kFrame].end, a.runs[kFrame].start) << "fixture " << j << "'s step before " << i
                                                                 << "'s run";
        }
    }
}
