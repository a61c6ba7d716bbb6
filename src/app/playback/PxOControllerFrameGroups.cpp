// The frame's two fixture loops, each fixture's cue step and its run, shared
// among the frame workers while the play thread holds the play-thread lock.
//
// What one fixture's cue step and run write beyond the fixture itself, and
// why sharing the loops leaves every byte as the serial loop makes it:
// - Its output location: the frame's slots, the change counter and the
//   engine port (engine fixtures of every fixture patched there, overlapping
//   patches and HTP merges in the port). Fixtures sharing a location are one
//   group and run on one thread in list order.
// - Its tree: a server's global master, output masters and layers share one
//   support engine (its stream table, the layers' buffers it writes sync
//   streams into, its sends), and a child's cue values may drive the server's
//   engine fixtures; a backup's cue values answer from its primary. A tree
//   (with its backups) is one group too; groups chain through shared
//   locations, so two servers patched into one universe are one group.
// - The grand master: the show controller's run sets the value every mastered
//   cue value of every server reads in its own run. The show controller runs
//   alone, and the fixtures before it in the list finish before it, the ones
//   after it start after it (the phases), exactly as the serial loop orders
//   them.
// - The cue values' class-wide time and mode and the engine's submaster count
//   are set before the loops and only read in them; the MIDI grand master is
//   set under the play-thread lock, never during a frame.
// - The engine's per-call context (the frame's tick, which a scrub swaps for
//   its own while it steps, the current message, scratch cues and texts, the
//   per-message fade and corrupt-stream flags) is each thread's own; a worker
//   takes the play thread's tick as its share begins.
// - The status lines each cue value writes are its own; the fixture's status
//   counter is atomic; text values change under their own lock; the advisory
//   ring takes a lock; logging is thread-safe.
// - Copying each primary's frame into its backups, the forced output and the
//   send stay after the loops, on the play thread.
// - Where no fixture runs alone between phases, a frame whose cue loop is
//   shared and whose runs follow may take both loops as one: each
//   participant steps a few groups' cues and then runs them, with the tick
//   each loop has on its own. What one group's cue steps and runs write no
//   other group reads, so a group run before another has stepped leaves the
//   bytes as the serial loops make them; within a group every cue step
//   still ends before its first run. The runs then run every fixture, and
//   what the steps stirred is taken by the next frame, as a loop that ran
//   every fixture leaves it.
// Neither loop posts to the main thread or to feedback: the main thread reads
// what changed from the counters after the frame.

#include "app/PxOController.h"

#include "app/playback/PxFramePool.h"
#include "fixtures/FixtureCell.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <unordered_map>

namespace {

// Below this many fixtures a frame costs less than waking the workers; a
// cue loop wakes one worker for each this many fixtures due for a step.
constexpr std::size_t kParallelMinFixtures = 48;
// A split crossing's finish looks at the clock every so many fixtures, and
// once past the next frame's start sends a pass this often.
constexpr std::size_t kFinishPaceFixtures = 8;
constexpr std::uint64_t kFinishPassNanos = 2'000'000;
// A cue step that prepares its fixture's next crossing counts for this many
// due: it decodes a keyframe, and the workers it wakes are the ones the
// frame's runs wake next in any case.
constexpr std::size_t kPreparationWeight = 2;

// The most universes a part of the send beside the runs waits for before it
// goes (the datagrams one segmented message of the batch carries).
constexpr std::size_t kSendPartMost = 64;

// Where participant counts from 1 to n - 1 leave off in a phase's ranges:
// count m keeps its m + 1 bounds.
constexpr std::size_t RangesBefore(std::size_t n) {
    return (n - 1) * (n + 2) / 2;
}

// The lines of a share are kept apart by who writes them while it runs:
// what every participant reads on each of its batches lies where nobody
// writes, so that the play thread's send, which writes its own fields after
// each of its batches, never takes those lines from the workers' caches.
struct FrameShare {
    enum class Kind { Cues, Runs, CuesAndRuns };
    Kind kind = Kind::Runs;
    FixtureCellService* const* list = nullptr;
    const std::uint32_t* order = nullptr;
    const std::uint32_t* groupBegin = nullptr;
    std::uint32_t firstGroup = 0;
    TCVal head{};
    int mode = 0;
    const TCVal* goTo = nullptr;
    int goToMode = 0;
    vlum::EngineTick tick{};
    // Both loops as one: the tick the cue steps take (`tick` is the runs'),
    // and the mode the runs take (`mode` is the cue steps').
    vlum::EngineTick cueTick{};
    int runMode = 0;
    // Each fixture's next cue event after its step (cue loops), or null.
    std::int32_t* nextTicks = nullptr;
    // The frame's compact view (PxOController::StandingFrame): cue loops
    // note each stepped fixture's due time and, with passCues, pass over
    // those not due; run loops note whether each stood after its run and,
    // with passStanding, pass over those that stood at their last, until a
    // run moves the grand master from `master` (the play thread then clears
    // it between phases).
    std::int32_t* cueDue = nullptr;
    bool passCues = false;
    std::uint8_t* stands = nullptr;
    const std::uint8_t* setsMaster = nullptr;
    bool passStanding = false;
    float master = 0;
    const PxOController* controller = nullptr;
    // The send beside the runs, in the phase that has it (done non-null):
    // each participant marks the groups it ran, and the play thread sends
    // the pass's locations up to the first whose group is not marked yet.
    std::atomic<std::uint32_t>* done = nullptr;
    std::uint32_t loop = 0;
    // The play thread, its own runs done, sleeps on `sendWaits` (the group
    // it waits for, plus one; 0 while it is awake) until the worker that
    // marks that group wakes it. Read by the workers after each of their
    // marks, written only as the play thread goes to sleep and by the one
    // that wakes it.
    alignas(64) std::atomic<std::uint32_t> sendWaits{0};
    // The workers of the run not yet done with their shares: each wakes a
    // sleeping play thread as it ends, so that a worker whose share failed
    // before it marked its groups never leaves it asleep.
    alignas(64) std::atomic<std::uint32_t> helpersLeft{0};
    // The nanoseconds the participants spent in their shares (run loops):
    // each adds to it once, as it ends.
    alignas(64) std::atomic<std::uint64_t> workNanos{0};
    // The phase's ranges for this loop's participants: participant p owns
    // the groups from bounds[p] to bounds[p + 1] past firstGroup, or, with
    // `stripes` (the send phase of a run loop), the stripes from bounds[p]
    // to bounds[p + 1], stripe i the groups stripes[2i] .. stripes[2i + 1]
    // past firstGroup.
    PxFramePool::Ranges ranges;
    const std::uint32_t* stripes = nullptr;
    // The frames each group writes (FrameGroups::slots), in the send phase.
    const std::uint32_t* slotsBegin = nullptr;
    std::uint8_t* const* slots = nullptr;
    // Only the play thread's from here on. Its own range, begun before it
    // wakes the workers: its waking them is no reason to take its groups.
    alignas(64) bool ownBegun = false;
    std::uint32_t ownFrom = 0, ownTo = 0;
    NetworkControllerService* net = nullptr;
    int txSocket = 0;
    const std::uint32_t* sendGroup = nullptr;
    std::size_t sendCount = 0;
    std::size_t sendAt = 0;
    // Where the last look for ready locations stopped (a location once
    // ready stays so for the loop), and the fewest a part sends while more
    // are still to come.
    std::size_t readyTo = 0;
    std::size_t partMin = 1;
    // Its sends, which are not the runs' work.
    std::uint64_t sendNanos = 0;
    // The first failure of any participant, rethrown by the play thread.
    std::mutex failureLock;
    std::exception_ptr failure;
};

// Runs the fixtures list[at(from)] .. list[at(to - 1)], noting in `stands`
// (unless null) whether each stood after its run. What each fixture's run
// reads first is asked for a few turns ahead of it, in stages that each read
// only what the one before asked for.
template <class At>
void RunFixturesInOrder(FixtureCellService* const* list, At at, std::uint32_t from, std::uint32_t to, TCVal head,
                        int mode, std::uint8_t* stands = nullptr) {
    for (std::uint32_t i = from; i < to; ++i) {
        // The runner itself, whose call reads its line, well before the first stage.
        if (i + 8 < to) __builtin_prefetch(list[at(i + 8)]);
        // The fixture's line that the first stage reads, which the cue loop
        // no longer brings in when it passed the fixture over.
        if (i + 5 < to) list[at(i + 5)]->prefetchCueStep();
        if (i + 3 < to) list[at(i + 3)]->prefetchRun(0);
        if (i + 2 < to) list[at(i + 2)]->prefetchRun(1);
        if (i + 1 < to) list[at(i + 1)]->prefetchRun(2);
        FixtureCellService* const f = list[at(i)];
        f->runFixture(head, mode);
        // Written only when it changes: the stands of neighbouring fixtures
        // share a line, and in the send phase's stripes they are run on
        // different processors, which a write every run would make take
        // the line from one another fixture after fixture.
        if (stands) {
            const std::uint8_t stood = f->standing() ? 1 : 0;
            if (stands[at(i)] != stood) stands[at(i)] = stood;
        }
    }
}

// The fixtures a loop hands on at a time when it passes others over: the
// look-ahead of each step then asks for the lines of fixtures that will
// take theirs, never for those passed over.
constexpr std::uint32_t kPickChunk = 64;
struct Picked {
    std::uint32_t at[kPickChunk];
    std::uint32_t n = 0;
};

// Picks from order[i] .. order[to - 1] (order null: i .. to - 1 themselves)
// the next fixtures `wanted` keeps, a chunk at most, ending after one `ends`
// names; returns where it stopped. Reads nothing but the indices.
template <class Wanted, class Ends>
std::uint32_t Pick(const std::uint32_t* order, std::uint32_t i, std::uint32_t to, Wanted wanted, Ends ends,
                   Picked& p) {
    p.n = 0;
    while (i < to && p.n < kPickChunk) {
        const std::uint32_t f = order ? order[i] : i;
        ++i;
        if (!wanted(f)) continue;
        p.at[p.n++] = f;
        if (ends(f)) break;
    }
    return i;
}

// The run loop over order[from] .. order[to - 1] (order null: the list
// itself). With `pass`, the fixtures that stood at their last run are passed
// over unread until a run moves the grand master from `master`: from there
// on every fixture runs, each checking for itself whether it still stands.
// Answers whether it still passes fixtures over at its end.
bool RunStanding(FixtureCellService* const* list, const std::uint32_t* order, std::uint32_t from, std::uint32_t to,
                 TCVal head, int mode, std::uint8_t* stands, const std::uint8_t* setsMaster, bool pass, float master,
                 const PxOController& controller) {
    auto at = [order](std::uint32_t i) { return order ? order[i] : i; };
    if (!pass) {
        RunFixturesInOrder(list, at, from, to, head, mode, stands);
        return false;
    }
    Picked p;
    for (std::uint32_t i = from; i < to;) {
        i = Pick(
            order, i, to, [stands](std::uint32_t f) { return stands[f] == 0; },
            [setsMaster](std::uint32_t f) { return setsMaster[f] != 0; }, p);
        RunFixturesInOrder(list, [&p](std::uint32_t k) { return p.at[k]; }, 0, p.n, head, mode, stands);
        if (p.n > 0 && setsMaster[p.at[p.n - 1]] && controller.grandMasterLevel() != master) {
            RunFixturesInOrder(list, at, i, to, head, mode, stands);
            return false;
        }
    }
    return true;
}

// Asks for what the cue step of list[at(i)] reads a few turns ahead of it:
// the fixture's own lines (through its runner) six turns after the runner's.
template <class At>
void PrefetchCueStep(FixtureCellService* const* list, At at, std::uint32_t i, std::uint32_t to) {
    if (i + 12 < to) __builtin_prefetch(list[at(i + 12)]);
    if (i + 6 < to) list[at(i + 6)]->prefetchCueStep();
}

// The cue steps of list[at(from)] .. list[at(to - 1)], noting each one's
// next cue event and due time where they are kept.
template <class At>
void StepCues(FixtureCellService* const* list, At at, std::uint32_t from, std::uint32_t to, TCVal head, int mode,
              std::int32_t* nextTicks, std::int32_t* cueDue) {
    for (std::uint32_t i = from; i < to; ++i) {
        PrefetchCueStep(list, at, i, to);
        if (i + 4 < to) list[at(i + 4)]->prefetchCrossing(0, head);
        if (i + 3 < to) list[at(i + 3)]->prefetchCrossing(1, head);
        if (i + 2 < to) list[at(i + 2)]->prefetchCrossing(2, head);
        if (i + 1 < to) list[at(i + 1)]->prefetchCrossing(3, head);
        FixtureCellService* const f = list[at(i)];
        f->executeCueAtPlayhead(head, mode);
        if (nextTicks) nextTicks[at(i)] = f->nextCueTicks();
        if (cueDue) cueDue[at(i)] = f->cueStepDueTicks();
    }
}

// The cue loop over order[from] .. order[to - 1] (order null: the list
// itself); with `pass`, only the fixtures whose due time the playhead has
// reached step, the others are passed over unread.
void StepCuesPassing(FixtureCellService* const* list, const std::uint32_t* order, std::uint32_t from,
                     std::uint32_t to, TCVal head, int mode, std::int32_t* nextTicks, std::int32_t* cueDue,
                     bool pass) {
    if (!pass) {
        StepCues(list, [order](std::uint32_t i) { return order ? order[i] : i; }, from, to, head, mode, nextTicks,
                 cueDue);
        return;
    }
    Picked p;
    for (std::uint32_t i = from; i < to;) {
        i = Pick(
            order, i, to, [cueDue, head](std::uint32_t f) { return head.tcInt >= cueDue[f]; },
            [](std::uint32_t) { return false; }, p);
        StepCues(list, [&p](std::uint32_t k) { return p.at[k]; }, 0, p.n, head, mode, nextTicks, cueDue);
    }
}

// The fixtures list[order[from]] .. list[order[to - 1]] take the share's step.
void RunRange(const FrameShare& s, const std::uint32_t* order, std::uint32_t from, std::uint32_t to) {
    FixtureCellService* const* const list = s.list;
    if (s.kind == FrameShare::Kind::Cues) {
        if (s.goTo)
            for (std::uint32_t i = from; i < to; ++i) list[order[i]]->executeCueAtPlayhead(*s.goTo, s.goToMode);
        StepCuesPassing(list, order, from, to, s.head, s.mode, s.nextTicks, s.cueDue, s.passCues);
        return;
    }
    if (s.kind == FrameShare::Kind::CuesAndRuns) {
        // The groups' fixtures, whose lines the steps just brought in, run
        // at once on the same processor.
        vlum::SetEngineTick(s.cueTick);
        StepCuesPassing(list, order, from, to, s.head, s.mode, s.nextTicks, s.cueDue, s.passCues);
        vlum::SetEngineTick(s.tick);
        RunFixturesInOrder(list, [order](std::uint32_t i) { return order[i]; }, from, to, s.head, s.runMode,
                           s.stands);
        return;
    }
    RunStanding(list, order, from, to, s.head, s.mode, s.stands, s.setsMaster, s.passStanding, s.master,
                *s.controller);
}

std::uint64_t Nanos() {
    return PxFramePool::ThreadNanos();
}

// What a loop with runs tells its participants of them.
void ShareRuns(FrameShare& s, std::uint8_t* stands, const std::uint8_t* setsMaster, bool pass, float master,
               const PxOController* controller) {
    s.stands = stands;
    s.setsMaster = setsMaster;
    s.passStanding = pass;
    s.master = master;
    s.controller = controller;
}

// What a loop with cue steps tells its participants of them.
void ShareCueSteps(FrameShare& s, FrameShare::Kind kind, TCVal head, int mode, std::int32_t* nextTicks,
                   std::int32_t* cueDue, bool pass) {
    s.kind = kind;
    s.head = head;
    s.mode = mode;
    s.nextTicks = nextTicks;
    s.cueDue = cueDue;
    s.passCues = pass;
}

// The slots of a universe (its frame, 512 bytes) that a run writes over.
constexpr int kDmxSlotsAsked = 512;

// What a location of the pass waits for besides a group of the phase.
constexpr std::uint32_t kSendReady = UINT32_MAX;
constexpr std::uint32_t kSendAfter = UINT32_MAX - 1;

// Runs the groups from..to of the phase, marking each as done in runs of a
// few fixtures (short enough for the send to follow closely, long enough
// for the look-ahead of each run to pay), the play thread sending what they
// finished after each.
constexpr std::uint32_t kMarkedFixtures = 16;

bool SendReady(FrameShare& s);

// Wakes the play thread if it sleeps for a group in [from, to) of all
// groups (every group when `any`). Sequentially consistent with its note
// that it sleeps: of the marks before and the note, one side sees the
// other's write, so a mark the play thread waits for is never unheard.
void WakeSender(FrameShare& s, std::uint32_t from, std::uint32_t to, bool any = false) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    std::uint32_t waits = s.sendWaits.load(std::memory_order_relaxed);
    if (waits == 0 || (!any && (waits - 1 < from || waits - 1 >= to))) return;
    if (s.sendWaits.compare_exchange_strong(waits, 0, std::memory_order_relaxed)) PxFramePool::Wake(s.sendWaits);
}

// The end of the mark that begins at group `from` of the phase.
std::uint32_t MarkEnd(const std::uint32_t* begin, std::uint32_t from, std::uint32_t to) {
    std::uint32_t end = from + 1;
    while (end < to && begin[end] - begin[from] < kMarkedFixtures) ++end;
    return end;
}

// Asks for the lines of the frames the groups from..to of the phase write,
// to be written, a mark ahead of their runs: the last pass read and stamped
// them on the play thread, whose caches keep them until the runs' stores
// take them back one line after another, each store waiting for its line.
// (For the build's baseline processor the compiler turns a write prefetch
// into a read one, which leaves the store to wait again.)
void AskForSlots(const FrameShare& s, std::uint32_t from, std::uint32_t to) {
    if (!s.slotsBegin) return;
    for (std::uint32_t i = s.slotsBegin[from]; i < s.slotsBegin[to]; ++i) {
        const std::uint8_t* const slots = s.slots[i];
        // The frame lies across nine lines, its last byte on the ninth.
        for (int at = 0; at <= kDmxSlotsAsked; at += 64) {
            const std::uint8_t* const line = slots + std::min(at, kDmxSlotsAsked - 1);
#if defined(__x86_64__)
            asm volatile("prefetchw (%0)" : : "r"(line));
#else
            __builtin_prefetch(line, 1);
#endif
        }
    }
}

void RunMarked(FrameShare& s, unsigned participant, std::uint32_t from, std::uint32_t to) {
    const std::uint32_t* const begin = s.groupBegin + s.firstGroup;
    std::uint32_t end = MarkEnd(begin, from, to);
    AskForSlots(s, from, end);
    while (from < to) {
        const std::uint32_t next = end < to ? MarkEnd(begin, end, to) : end;
        AskForSlots(s, end, next);
        RunRange(s, s.order, begin[from], begin[end]);
        for (std::uint32_t g = from; g < end; ++g)
            s.done[s.firstGroup + g].store(s.loop, std::memory_order_release);
        if (participant == 0)
            SendReady(s);
        else
            WakeSender(s, s.firstGroup + from, s.firstGroup + end);
        from = end;
        end = next;
    }
}

// Sends the locations from where the pass stands up to the first whose
// group has not run yet, once they are at least partMin of them (or all that
// the phase leaves); answers whether such a one stopped it (rather than the
// end, or a location written after the phase). Each part is a system call
// of its own and wakes whoever receives the universes: parts of one or two
// universes cost the play thread more than the whole pass sent at once.
bool SendReady(FrameShare& s) {
    std::size_t k = std::max(s.sendAt, s.readyTo);
    bool waits = false;
    for (; k < s.sendCount; ++k) {
        const std::uint32_t g = s.sendGroup[k];
        if (g == kSendReady) continue;
        if (g == kSendAfter) break;
        if (s.done[g].load(std::memory_order_acquire) != s.loop) {
            waits = true;
            break;
        }
    }
    s.readyTo = k;
    if (k > s.sendAt && (!waits || k - s.sendAt >= s.partMin)) {
        const std::uint64_t began = Nanos();
        s.net->sendPassUpTo(s.txSocket, k);
        s.sendNanos += Nanos() - began;
        s.sendAt = k;
    }
    return waits;
}

// The group whose mark the next part of the send waits for: of the
// locations from the one that stopped the pass up to a part's end, the last
// whose group has not run yet. Each participant runs its stripes in the
// pass's order and the stripes are laid out to end in that order, so that
// one is as a rule the last of the part to be marked; where another is
// still running then, the pass waits for that one next.
std::uint32_t PartGroup(const FrameShare& s) {
    std::uint32_t group = s.sendGroup[s.readyTo];
    const std::size_t end = std::min(s.sendCount, s.sendAt + s.partMin);
    for (std::size_t k = s.readyTo + 1; k < end; ++k) {
        const std::uint32_t g = s.sendGroup[k];
        if (g == kSendReady) continue;
        if (g == kSendAfter) break;
        if (s.done[g].load(std::memory_order_acquire) != s.loop) group = g;
    }
    return group;
}

// Once its own runs are done the play thread sends on as the workers finish
// their groups, sleeping between the parts: every group not yet run then
// belongs to a worker that has begun its share (a range not begun is taken
// before), which wakes it with the mark of the group that completes the
// next part, or as it ends. It sleeps a few times a frame and spins not at
// all: a wait for a part of many universes is seldom short. It returns when
// the pass is sent up to what runs after the phase, or when no worker is
// left to run the groups the pass waits for (one that failed), leaving the
// rest to go out after the loop.
void SendBesideWorkers(FrameShare& s) {
    while (SendReady(s)) {
        const std::uint32_t group = PartGroup(s);
        const std::atomic<std::uint32_t>& mark = s.done[group];
        for (;;) {
            s.sendWaits.store(group + 1, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
            if (mark.load(std::memory_order_acquire) == s.loop) break;
            if (s.helpersLeft.load(std::memory_order_relaxed) == 0) {
                s.sendWaits.store(0, std::memory_order_relaxed);
                return;
            }
            PxFramePool::Wait(s.sendWaits, group + 1);
        }
        s.sendWaits.store(0, std::memory_order_relaxed);
    }
}

// A lone fixture may have moved the grand master that standing fixtures
// after it read: from there on every fixture runs and checks for itself.
void HeedMaster(FrameShare& s) {
    if (s.kind == FrameShare::Kind::Runs && s.passStanding && s.controller->grandMasterLevel() != s.master)
        s.passStanding = false;
}

// Each participant runs its own range: the same fixtures every frame, whose
// lines stay in its own caches, and no counter that every participant
// writes. Done with it, it takes whole groups from the end of a range whose
// participant has not begun yet (one the system keeps off a processor).
void RunShare(void* context, unsigned participant) {
    FrameShare& s = *static_cast<FrameShare*>(context);
    auto run = [&s, participant](std::uint32_t from, std::uint32_t to) {
        if (s.done)
            RunMarked(s, participant, from, to);
        else
            RunRange(s, s.order, s.groupBegin[s.firstGroup + from], s.groupBegin[s.firstGroup + to]);
    };
    auto groups = [&s, &run](std::uint32_t from, std::uint32_t to) {
        if (!s.stripes) return run(from, to);
        for (std::uint32_t i = from; i < to; ++i) run(s.stripes[2 * i], s.stripes[2 * i + 1]);
    };
    vlum::SetEngineTick(s.tick);
    // A worker's time counts from its share, not from its wake-up.
    std::uint64_t began = 0, sent = 0;
    try {
        began = Nanos();
        if (participant == 0) sent = s.sendNanos;
        std::uint32_t from = s.ownFrom, to = s.ownTo;
        const bool own = participant == 0 ? s.ownBegun : s.ranges.begin(participant, from, to);
        // One with nothing of its own (a phase of fewer groups than
        // participants) takes nothing either: it would take a worker's
        // groups only because that one was woken after it.
        if (own) {
            groups(from, to);
            while (s.ranges.take(participant, from, to)) groups(from, to);
        }
        if (participant == 0 && s.done) {
            const std::uint64_t ran = Nanos() - began - (s.sendNanos - sent);
            s.workNanos.fetch_add(ran, std::memory_order_relaxed);
            began = 0;
            SendBesideWorkers(s);
        }
    } catch (...) {
        std::lock_guard guard(s.failureLock);
        if (!s.failure) s.failure = std::current_exception();
    }
    if (began != 0) s.workNanos.fetch_add(Nanos() - began, std::memory_order_relaxed);
    if (participant != 0 && s.done) {
        s.helpersLeft.fetch_sub(1, std::memory_order_relaxed);
        WakeSender(s, 0, 0, true);
    }
}

// The group whose start lies nearest `work` in the sums of the work of the
// groups before each (before[0] .. before[groups]).
std::uint32_t GroupNearest(const std::uint64_t* before, std::uint32_t groups, std::uint64_t work) {
    auto at = static_cast<std::uint32_t>(std::lower_bound(before, before + groups + 1, work) - before);
    if (at > groups) return groups;
    if (at > 0 && work - before[at - 1] < before[at] - work) --at;
    return at;
}

// Union-find over fixture indices, by the keys they share.
struct Linker {
    std::vector<std::uint32_t> parent;
    std::unordered_map<const void*, std::uint32_t> firstWith;
    std::uint32_t find(std::uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    }
    void link(std::uint32_t i, const void* key) {
        auto [it, added] = firstWith.emplace(key, i);
        if (added) return;
        const std::uint32_t a = find(it->second), b = find(i);
        // The earlier fixture's root stays the root.
        if (a < b) parent[b] = a;
        else if (b < a) parent[a] = b;
    }
};

} // namespace

void PxOController::setFrameWorkers(unsigned workers, std::size_t minFixtures) {
    // Without workers a show large enough still has its groups: the play
    // thread alone then sends each universe as its fixtures have run and
    // steps and runs each group together at a crossing, as one participant
    // of the shared loops (a pool of no threads).
    std::unique_ptr<PxFramePool> pool;
    if (workers > 0 || minFixtures > 0) {
        // The play thread's priority and timer slack.
        pool = std::make_unique<PxFramePool>(workers, PlaythreadThreadOptions("Playwork"));
        if (pool->workers() == 0 && minFixtures == 0) pool.reset();
    }
    {
        std::lock_guard lock(playthreadLock);
        std::swap(framePool_, pool);
        // The ranges are cut for the new number of participants.
        frameGroups_.made = false;
        parallelMinFixtures_ = minFixtures;
        runsWorkNanos_ = UINT64_MAX;
        startNanos_ = 0;
        runHelpers_.reset();
        cutHelpers_ = UINT_MAX;
        stripedHelpers_ = UINT_MAX;
        nextCueTicksMode_ = -1;
    }
    // The old workers end outside the lock.
}

void PxOController::startFrameWorkers() {
    if (framePool_) return;
    std::size_t minFixtures = kParallelMinFixtures;
    if (const char* env = std::getenv("PX_PLAYTHREAD_PARALLEL_FIXTURES"); env && *env)
        minFixtures = static_cast<std::size_t>(std::strtoul(env, nullptr, 10));
    setFrameWorkers(PxFramePool::DefaultWorkers(), minFixtures);
}

void PxOController::StopFrameWorkers() {
    setFrameWorkers(0, 0);
}

unsigned PxOController::frameWorkers() {
    std::lock_guard lock(playthreadLock);
    return framePool_ ? framePool_->workers() : 0;
}

bool PxOController::PrepareFrameGroups() {
    if (!framePool_ || fixtures.size() < parallelMinFixtures_ || fixtures.size() < 2) return false;
    FrameGroups& G = frameGroups_;
    const std::uint64_t roots = FixtureCell::rootsGeneration(), links = FixtureCell::frameLinksGeneration();
    const unsigned participants = framePool_->workers() + 1;
    NetworkControllerService* const net = services_.NetControl;
    const std::uint64_t locations = net ? net->locationsGeneration() : 0;
    if (G.made && G.list == fixtures.data() && G.count == fixtures.size() && G.roots == roots &&
        G.links == links && G.participants == participants && G.locations == locations)
        return true;

    // Made again only after a change of the show's layout: may allocate.
    const auto count = static_cast<std::uint32_t>(fixtures.size());
    nextCueTicks_.assign(count, INT32_MIN);
    nextCueTicksMode_ = -1;
    runsWorkNanos_ = UINT64_MAX;
    runHelpers_.reset();
    cutHelpers_ = UINT_MAX;
    stripedHelpers_ = UINT_MAX;
    G = FrameGroups{};
    G.list = fixtures.data();
    G.count = count;
    G.roots = roots;
    G.links = links;
    G.participants = participants;
    G.locations = locations;
    // Each location's place in the send pass.
    std::vector<const void*> sendKeys;
    if (net) net->sendOrder(sendKeys);
    std::unordered_map<const void*, std::uint32_t> sendPlace;
    for (std::uint32_t k = 0; k < sendKeys.size(); ++k) sendPlace.emplace(sendKeys[k], k);
    auto placeOf = [&sendPlace](const void* location) {
        const auto it = location ? sendPlace.find(location) : sendPlace.end();
        return it == sendPlace.end() ? UINT32_MAX : it->second;
    };
    G.order.reserve(count);
    G.groupBegin.reserve(count + 1);
    std::vector<FixtureFrameLinks> links_(count);
    for (std::uint32_t i = 0; i < count; ++i) links_[i] = fixtures[i]->frameLinks();

    std::uint32_t segment = 0;
    while (segment <= count) {
        std::uint32_t end = segment;
        while (end < count && !links_[end].readByOthers && !links_[end].onPlayThread) ++end;
        Linker linker;
        linker.parent.resize(end - segment);
        for (std::uint32_t i = 0; i < end - segment; ++i) linker.parent[i] = i;
        for (std::uint32_t i = 0; i < end - segment; ++i) {
            const FixtureFrameLinks& l = links_[segment + i];
            linker.link(i, l.tree);
            // Keys of the two kinds never meet: a location is never a fixture.
            if (l.location) linker.link(i, l.location);
        }
        // Groups in the order of the first location each writes in the send
        // pass (those writing none in the order of their first fixture), their
        // fixtures in list order: groups of a phase never touch one another's
        // locations, so any order of them leaves the same bytes, and this one
        // lets the pass follow the runs.
        std::vector<std::vector<std::uint32_t>> members;
        std::vector<std::uint32_t> firstPlace;
        std::unordered_map<std::uint32_t, std::size_t> groupOf;
        for (std::uint32_t i = 0; i < end - segment; ++i) {
            const std::uint32_t root = linker.find(i);
            auto [it, added] = groupOf.emplace(root, members.size());
            if (added) {
                members.emplace_back();
                firstPlace.push_back(UINT32_MAX);
            }
            members[it->second].push_back(segment + i);
            firstPlace[it->second] = std::min(firstPlace[it->second], placeOf(links_[segment + i].location));
        }
        std::vector<std::uint32_t> byPlace(members.size());
        for (std::uint32_t g = 0; g < byPlace.size(); ++g) byPlace[g] = g;
        std::stable_sort(byPlace.begin(), byPlace.end(),
                         [&firstPlace](std::uint32_t a, std::uint32_t b) { return firstPlace[a] < firstPlace[b]; });
        FrameGroups::Phase phase;
        phase.firstGroup = static_cast<std::uint32_t>(G.groupBegin.size());
        // Each group's work and what the groups before it add up to.
        std::vector<std::uint64_t> before{0};
        for (const std::uint32_t g : byPlace) {
            const std::vector<std::uint32_t>& group = members[g];
            G.groupBegin.push_back(static_cast<std::uint32_t>(G.order.size()));
            G.order.insert(G.order.end(), group.begin(), group.end());
            std::uint64_t work = 0;
            for (const std::uint32_t f : group) work += std::max<std::uint32_t>(1, links_[f].work);
            before.push_back(before.back() + work);
        }
        phase.endGroup = static_cast<std::uint32_t>(G.groupBegin.size());
        G.workBefore.insert(G.workBefore.end(), before.begin(), before.end());
        // Ranges cut between groups only (a group's fixtures depend on one
        // another), each ending at the group whose end lies nearest its
        // equal part of the work.
        phase.firstRange = static_cast<std::uint32_t>(G.ranges.size());
        const std::uint64_t total = before.back();
        const auto groups = static_cast<std::uint32_t>(members.size());
        for (unsigned n = 1; n <= participants; ++n) {
            G.ranges.push_back(0);
            std::uint32_t bound = 0;
            for (unsigned k = 1; k < n; ++k) {
                bound = std::max(bound, GroupNearest(before.data(), groups, total * k / n));
                G.ranges.push_back(bound);
            }
            G.ranges.push_back(groups);
        }
        phase.after = end < count ? static_cast<std::int64_t>(end) : -1;
        G.phases.push_back(phase);
        segment = end + 1;
    }
    G.groupBegin.push_back(static_cast<std::uint32_t>(G.order.size()));
    MapSendToGroups(G, links_, placeOf, sendKeys.size());
    std::vector<std::uint8_t*> frames;
    if (net) net->sendFrames(frames);
    if (frames.size() == sendKeys.size()) MapGroupsToSlots(G, frames);
    G.made = true;
    return true;
}

void PxOController::MapSendToGroups(FrameGroups& G, const std::vector<FixtureFrameLinks>& links,
                                    const std::function<std::uint32_t(const void*)>& placeOf, std::size_t places) {
    G.sendPhase = -1;
    G.sendGroup.assign(places, kSendReady);
    G.done = std::make_unique<std::atomic<std::uint32_t>[]>(G.groupBegin.size());
    G.loop = 0;
    for (std::size_t p = G.phases.size(); p-- > 0;)
        if (G.phases[p].endGroup - G.phases[p].firstGroup > 1) {
            G.sendPhase = static_cast<std::int64_t>(p);
            break;
        }
    if (G.sendPhase < 0 || places == 0) {
        G.sendPhase = -1;
        return;
    }
    const FrameGroups::Phase& phase = G.phases[static_cast<std::size_t>(G.sendPhase)];
    G.stripes.assign(2 * static_cast<std::size_t>(phase.endGroup - phase.firstGroup), 0);
    G.stripeOwner.assign(phase.endGroup - phase.firstGroup, 0);
    auto note = [&G, &placeOf](const void* location, std::uint32_t what) {
        const std::uint32_t k = placeOf(location);
        if (k == UINT32_MAX) return;
        // Something run after the phase decides when the location is done.
        if (what == kSendAfter || G.sendGroup[k] != kSendAfter) G.sendGroup[k] = what;
    };
    for (std::uint32_t g = phase.firstGroup; g < phase.endGroup; ++g)
        for (std::uint32_t i = G.groupBegin[g]; i < G.groupBegin[g + 1]; ++i) note(links[G.order[i]].location, g);
    // What runs after the phase: its lone fixture and every later phase.
    for (std::size_t p = static_cast<std::size_t>(G.sendPhase); p < G.phases.size(); ++p) {
        const FrameGroups::Phase& later = G.phases[p];
        if (p > static_cast<std::size_t>(G.sendPhase))
            for (std::uint32_t i = G.groupBegin[later.firstGroup]; i < G.groupBegin[later.endGroup]; ++i)
                note(links[G.order[i]].location, kSendAfter);
        if (later.after >= 0) note(links[static_cast<std::size_t>(later.after)].location, kSendAfter);
    }
}

void PxOController::MapGroupsToSlots(FrameGroups& G, const std::vector<std::uint8_t*>& frames) {
    G.slotsBegin.clear();
    G.slots.clear();
    if (G.sendPhase < 0) return;
    const FrameGroups::Phase& phase = G.phases[static_cast<std::size_t>(G.sendPhase)];
    const std::uint32_t groups = phase.endGroup - phase.firstGroup;
    G.slotsBegin.assign(groups + 1, 0);
    auto groupOf = [&G, &phase](std::size_t k) {
        const std::uint32_t g = G.sendGroup[k];
        return g >= phase.firstGroup && g < phase.endGroup ? g - phase.firstGroup : UINT32_MAX;
    };
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (const std::uint32_t g = groupOf(k); g != UINT32_MAX && frames[k]) ++G.slotsBegin[g + 1];
    for (std::uint32_t g = 0; g < groups; ++g) G.slotsBegin[g + 1] += G.slotsBegin[g];
    G.slots.assign(G.slotsBegin[groups], nullptr);
    std::vector<std::uint32_t> at(G.slotsBegin.begin(), G.slotsBegin.end() - 1);
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (const std::uint32_t g = groupOf(k); g != UINT32_MAX && frames[k]) G.slots[at[g]++] = frames[k];
}

unsigned PxOController::CueHelpers(TCVal head, int cueMode, bool goTo, const std::int32_t* cueDue) {
    const unsigned workers = framePool_->workers();
    // Without workers nothing is counted: the play thread alone wakes none.
    if (workers == 0 || parallelMinFixtures_ == 0) return workers;
    return static_cast<unsigned>(
        std::min<std::size_t>(workers, CueStepsDue(head, cueMode, goTo, cueDue) / parallelMinFixtures_));
}

std::size_t PxOController::CueStepsDue(TCVal head, int cueMode, bool goTo, const std::int32_t* cueDue) const {
    const std::size_t count = fixtures.size();
    std::size_t due = count;
    // A go-to or a change of mode steps every fixture's cue values; else
    // only the fixtures whose next cue event the playhead has reached do
    // more than look at the time.
    if (!goTo && CueTicksKnown(cueMode)) {
        due = 0;
        // The fixtures of a show that crossed at once prepare their next
        // crossings a few dozen a frame: left to the play thread alone, those
        // are its longest frames after the crossings' own. One pass over both
        // rows.
        if (cueDue)
            for (std::size_t i = 0; i < count; ++i)
                due += (head.tcInt >= nextCueTicks_[i] ? 1 : 0) +
                       (cueDue[i] == FixtureCellService::kCueStepPrepares ? kPreparationWeight : 0);
        else
            for (const std::int32_t ticks : nextCueTicks_) due += head.tcInt >= ticks ? 1 : 0;
    }
    return due;
}

std::size_t PxOController::CueEventsBetween(TCVal head, TCVal by, int cueMode) const {
    if (!CueTicksKnown(cueMode)) return 0;
    std::size_t count = 0;
    for (const std::int32_t ticks : nextCueTicks_) count += head.tcInt < ticks && ticks <= by.tcInt ? 1 : 0;
    return count;
}

unsigned PxOController::RunHelpers() {
    const unsigned workers = framePool_->workers();
    if (workers == 0 || parallelMinFixtures_ == 0) return workers;
    // A keyframe crossing's cue loop wakes workers of its own; its runs
    // keep the held count, so that the ones after it find their lines where
    // they left them.
    const unsigned byWork = runsWorkNanos_ == UINT64_MAX
                                ? workers
                                : sizing_.helpers(runsWorkNanos_, sendNanos_, workers,
                                                  sendBeside_ && frameGroups_.sendPhase >= 0, startNanos_);
    return std::min(workers, runHelpers_.next(byWork));
}

const std::uint32_t* PxOController::SendPhaseRanges(std::size_t p, unsigned participants, bool beside) {
    const unsigned helpers = participants - 1;
    const std::uint64_t runs = runsWorkNanos_ == UINT64_MAX ? 0 : runsWorkNanos_;
    const std::uint64_t send = beside ? sendNanos_ : 0;
    // A loop that sends after its runs (a periodic update's, or every one
    // where backups are copied first) asks for the plain part; it keeps the
    // cut of the ones around it unless it is the rule.
    const unsigned share = sizing_.playShare(runs, send, helpers, startNanos_);
    if (helpers != cutHelpers_)
        playShare_.reset(share);
    else
        playShare_.next(share);
    cutHelpers_ = helpers;
    if (helpers != stripedHelpers_ || playShare_.held() != stripedShare_) {
        LayStripes(p, participants, playShare_.held(), runs);
        stripedHelpers_ = helpers;
        stripedShare_ = playShare_.held();
    }
    return besideBounds_;
}

// Both loops as one take stripes too, the play thread's part cut from the
// last such frame's work (its steps and runs) and the send, so that it ends
// with the workers; laid out for this frame alone, after which the run
// loops lay out theirs again.
const std::uint32_t* PxOController::FusedPhaseRanges(std::size_t p, unsigned participants, bool beside) {
    const unsigned helpers = participants - 1;
    const unsigned share = fusedWorkNanos_ == 0
                               ? 64 / participants
                               : sizing_.playShare(fusedWorkNanos_, beside ? sendNanos_ : 0, helpers, startNanos_);
    LayStripes(p, participants, share, fusedWorkNanos_);
    stripedHelpers_ = stripedShare_ = UINT_MAX;
    return besideBounds_;
}

// The send phase's groups go to the participants in stripes of at least a
// mark's fixtures, in the pass's order, each to the participant that would
// end it first: the play thread begins at once but runs slower for its
// sends between its runs, the workers begin after their wake, and each
// stripe's work is reckoned from the groups' own. Cut so, the stripes end
// in about the order the pass sends them, every participant's in step with
// the others', and the send follows all the runs rather than one worker's
// range after the other: the last part waits only for the last stripes.
// The play thread's share of the work is the held cut, as before; its
// speed is what makes it end with the workers. Laid out only when the cut
// moves, so that each participant keeps its fixtures from frame to frame.
void PxOController::LayStripes(std::size_t p, unsigned participants, unsigned playPart, std::uint64_t runs) {
    FrameGroups& G = frameGroups_;
    const FrameGroups::Phase& phase = G.phases[p];
    const unsigned helpers = participants - 1;
    const unsigned held = std::min(playPart, 64u);
    const auto groups = phase.endGroup - phase.firstGroup;
    const std::uint64_t* const before = G.workBefore.data() + phase.firstGroup + p;
    const std::uint32_t* const begin = G.groupBegin.data() + phase.firstGroup;
    const double total = static_cast<double>(before[groups]);
    // The workers' late start in the groups' work: what the play thread
    // runs alone while they wake.
    const double shared = static_cast<double>(sizing_.sharedRuns(runs, helpers));
    const double start =
        shared > 0 ? static_cast<double>(std::min<std::uint64_t>(startNanos_, sizing_.budgetNanos)) * total / shared
                   : 0;
    // All end together at `end`: each worker runs from its start, the play
    // thread its held part of the work over the whole of it.
    const double workerPart = total * (64 - held) / 64 / helpers;
    const double end = start + workerPart;
    double speed[PxFramePool::Ranges::kMaxRanges];
    double clock[PxFramePool::Ranges::kMaxRanges];
    speed[0] = held == 0 ? 0 : end > 0 ? total * held / 64 / end : 1;
    clock[0] = 0;
    for (unsigned k = 1; k < participants; ++k) {
        speed[k] = held >= 64 ? 0 : 1;
        clock[k] = start;
    }
    for (std::uint32_t g = 0; g < groups;) {
        std::uint32_t next = g + 1;
        while (next < groups && begin[next] - begin[g] < kMarkedFixtures) ++next;
        const double work = static_cast<double>(before[next] - before[g]);
        unsigned best = 0;
        double bestEnd = -1;
        for (unsigned k = 0; k < participants; ++k) {
            if (speed[k] == 0) continue;
            const double ends = clock[k] + work / speed[k];
            if (bestEnd < 0 || ends < bestEnd) {
                best = k;
                bestEnd = ends;
            }
        }
        clock[best] = bestEnd;
        for (; g < next; ++g) G.stripeOwner[g] = static_cast<std::uint8_t>(best);
    }
    std::uint32_t slot = 0;
    for (unsigned k = 0; k < participants; ++k) {
        besideBounds_[k] = slot;
        for (std::uint32_t g = 0; g < groups;) {
            if (G.stripeOwner[g] != k) {
                ++g;
                continue;
            }
            G.stripes[2 * slot] = g;
            while (g < groups && G.stripeOwner[g] == k) ++g;
            G.stripes[2 * slot + 1] = g;
            ++slot;
        }
    }
    besideBounds_[participants] = slot;
}

PxOController::StandingFrame& PxOController::PrepareStandingFrame() {
    StandingFrame& S = standingFrame_;
    if (S.made && S.list == fixtures.data() && S.count == fixtures.size()) return S;
    // Made again only after a change of the list: may allocate.
    const std::size_t count = fixtures.size();
    S.list = fixtures.data();
    S.count = count;
    S.cueDue.assign(count, INT32_MIN);
    S.stands.assign(count, 0);
    S.setsMaster.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) S.setsMaster[i] = fixtures[i]->frameLinks().readByOthers ? 1 : 0;
    S.cueMode = -1;
    S.runsKnown = false;
    S.cueStirs = S.runStirs = true;
    S.made = true;
    return S;
}

void PxOController::TakeStirs() {
    // A stir moves no cue index, a cue index change no value: each tells
    // its own loop to do every fixture.
    if (FixtureCell::TakeCueIndexChanges()) standingFrame_.cueStirs = true;
    if (vlum::Fixture::TakeStirs()) standingFrame_.runStirs = true;
}

void PxOController::ExecuteCues(TCVal head, int cueMode, const TCVal* goTo, int goToMode) {
    const bool groups = PrepareFrameGroups();
    StandingFrame& S = PrepareStandingFrame();
    TakeStirs();
    // A change of a fixture's cue index, a go-to or another mode steps
    // every fixture: each finds its own due time again.
    const bool pass = !goTo && !S.cueStirs && S.cueMode == cueMode;
    S.cueStirs = false;
    const bool duesRead = S.cueMode == cueMode;
    // A failure leaves some fixtures' due times unread.
    S.cueMode = -1;
    cueHelpers_ = groups ? CueHelpers(head, cueMode, goTo != nullptr, duesRead ? S.cueDue.data() : nullptr) : 0;
    // Kept only where a later frame may share its loops.
    const bool keepTicks = groups;
    // A go-to steps every fixture to it before any to the playhead; with a
    // fixture run alone between phases that order is kept by the serial loop.
    if (cueHelpers_ == 0 || (goTo && frameGroups_.phases.size() > 1)) {
        cueHelpers_ = 0;
        if (goTo)
            for (FixtureCellService* f : fixtures) f->executeCueAtPlayhead(*goTo, goToMode);
        // The times are wanted whole: a failure leaves some unread.
        nextCueTicksMode_ = -1;
        StepCuesPassing(fixtures.data(), nullptr, 0, static_cast<std::uint32_t>(fixtures.size()), head, cueMode,
                        keepTicks ? nextCueTicks_.data() : nullptr, S.cueDue.data(), pass);
        nextCueTicksMode_ = keepTicks ? cueMode : -1;
        S.cueMode = cueMode;
        return;
    }
    FrameShare share;
    ShareCueSteps(share, FrameShare::Kind::Cues, head, cueMode, nextCueTicks_.data(), S.cueDue.data(), pass);
    share.goTo = goTo;
    share.goToMode = goToMode;
    // A failure leaves some fixtures' times unread: a full count next frame.
    nextCueTicksMode_ = -1;
    RunShared(&share, cueHelpers_);
    nextCueTicksMode_ = cueMode;
    S.cueMode = cueMode;
}

void PxOController::RunFixtures(TCVal head, int mode) {
    const bool groups = PrepareFrameGroups();
    StandingFrame& S = PrepareStandingFrame();
    TakeStirs();
    // A standing fixture's run reads nothing else that moves: while nothing
    // stirred one and the grand master stays, it would do nothing. (A run
    // that moved the grand master leaves it unlike the level the loop began
    // with, so the next loop runs every fixture, the ones before it too.)
    const float master = grandMasterLevel();
    const bool pass = S.runsKnown && !S.runStirs && master == S.master && mode == S.runMode;
    S.runStirs = false;
    S.runMode = mode;
    // A failure leaves some fixtures' stands unread.
    S.runsKnown = false;
    S.master = master;
    const unsigned helpers = groups ? RunHelpers() : 0;
    cueHelpers_ = 0;
    // Alone, the play thread takes the shared loop only to send beside it.
    const bool alone = groups && framePool_->workers() == 0 && sendBeside_ && frameGroups_.sendPhase >= 0;
    if (helpers == 0 && !alone) {
        const std::uint64_t began = groups ? Nanos() : 0;
        RunStanding(fixtures.data(), nullptr, 0, static_cast<std::uint32_t>(fixtures.size()), head, mode,
                    S.stands.data(), S.setsMaster.data(), pass, master, *this);
        if (groups) runsWorkNanos_ = Nanos() - began;
        startNanos_ = PxFramePool::Sizing::restStart(startNanos_);
    } else {
        FrameShare share;
        share.kind = FrameShare::Kind::Runs;
        share.head = head;
        share.mode = mode;
        ShareRuns(share, S.stands.data(), S.setsMaster.data(), pass, master, this);
        const std::uint64_t runsBegan = platform::UpTime();
        BeginSendBeside(&share, runsBegan);
        RunShared(&share, helpers);
        if (sendBegun_) besideRunsNanos_ = platform::UpTime() - runsBegan;
        // As if on one thread: the next frame's sizing adds what its own
        // count of participants costs.
        const std::uint64_t work = share.workNanos.load(std::memory_order_relaxed);
        runsWorkNanos_ = work - work / (1000 + sizing_.contentionPerMille * helpers) * sizing_.contentionPerMille * helpers;
        sendNanos_ = share.sendNanos;
        startNanos_ = sizing_.nextStart(startNanos_, framePool_->lastStartNanos());
    }
    S.runsKnown = true;
}

void PxOController::BeginSendBeside(void* context, std::uint64_t runsBegan) {
    FrameShare& share = *static_cast<FrameShare*>(context);
    FrameGroups& G = frameGroups_;
    if (!sendBeside_ || G.sendPhase < 0) return;
    // The pass goes out beside the runs but keeps the time a pass after
    // them would have, as the last such frame's runs put it: each
    // universe's repeats and keep-alives count from it, and a pass between
    // frames (a time message's, a source's) reckons its repeats against it
    // as it always did.
    loop_.timings.passBegan = runsBegan;
    loop_.timings.sendBegan = runsBegan + besideRunsNanos_;
    services_.NetControl->beginSendPass(static_cast<double>(loop_.timings.sendBegan) / 1e9);
    sendBegun_ = true;
    share.net = services_.NetControl;
    share.txSocket = tx_socket;
    share.sendGroup = G.sendGroup.data();
    share.sendCount = G.sendGroup.size();
    share.loop = ++G.loop;
    // An eighth of the pass, and no more than one message of the batch's
    // segmentation carries.
    share.partMin = std::clamp<std::size_t>(share.sendCount / 8, 1, kSendPartMost);
}

unsigned PxOController::LoopsFuse(TCVal head, int cueMode) {
    if (!PrepareFrameGroups()) return 0;
    const FrameGroups& G = frameGroups_;
    // A fixture run alone between phases reads or writes what the others'
    // steps and runs do in their own order.
    if (G.phases.size() != 1 || G.phases[0].after >= 0 || G.phases[0].endGroup - G.phases[0].firstGroup < 2)
        return 0;
    // The play thread alone fuses the loops where they would wake a worker:
    // a crossing of many fixtures, whose runs then find the lines their steps
    // left and whose universes go out as they are done.
    if (framePool_->workers() == 0)
        return parallelMinFixtures_ != 0 && CueStepsDue(head, cueMode, false, nullptr) >= parallelMinFixtures_
                   ? 1
                   : 0;
    const unsigned helpers = CueHelpers(head, cueMode, false);
    return helpers == 0 ? 0 : helpers + 1;
}

void PxOController::StepAndRunFixtures(TCVal head, int cueMode, int mode, vlum::EngineTick cueTick,
                                       unsigned participants) {
    const unsigned helpers = participants - 1;
    StandingFrame& S = PrepareStandingFrame();
    TakeStirs();
    const bool pass = !S.cueStirs && S.cueMode == cueMode;
    S.cueStirs = false;
    // Every fixture runs: what the steps stir is not known before them.
    // The next frame takes their stirs and the runs' own.
    S.runStirs = false;
    S.runMode = mode;
    // A failure leaves some fixtures' due times and stands unread.
    S.cueMode = -1;
    S.runsKnown = false;
    const float master = grandMasterLevel();
    S.master = master;
    cueHelpers_ = 0;
    FrameShare share;
    ShareCueSteps(share, FrameShare::Kind::CuesAndRuns, head, cueMode, nextCueTicks_.data(), S.cueDue.data(), pass);
    share.runMode = mode;
    share.cueTick = cueTick;
    ShareRuns(share, S.stands.data(), S.setsMaster.data(), false, master, this);
    nextCueTicksMode_ = -1;
    BeginSendBeside(&share, platform::UpTime());
    const bool split = std::min({helpers, framePool_->workers(), frameGroups_.participants - 1}) == 0;
    splitDue_ = split;
    splitHead_ = head;
    splitMode_ = mode;
    {
        // Only this loop's crossings split, even where it fails.
        struct SplitLoop {
            explicit SplitLoop(bool on) { FixtureCell::SetSplitCrossings(on); }
            ~SplitLoop() { FixtureCell::SetSplitCrossings(false); }
        } loop(split);
        RunShared(&share, helpers);
    }
    nextCueTicksMode_ = cueMode;
    S.cueMode = cueMode;
    S.runsKnown = true;
    // The run loops' sizing keeps the figures of their own frames.
    fusedWorkNanos_ = share.workNanos.load(std::memory_order_relaxed);
    if (sendBegun_) sendNanos_ = share.sendNanos;
    startNanos_ = sizing_.nextStart(startNanos_, framePool_->lastStartNanos());
}

void PxOController::FinishSplitCrossings() {
    splitDue_ = false;
    // A loop of the play thread alone that crossed nothing (one where many
    // fixtures prepare their crossings) left nothing to finish.
    if (FixtureCell::SplitsPending() == 0) return;
    StandingFrame& S = standingFrame_;
    // A finish that outlasts the frame would leave the universes that went
    // out first without a packet until it ends: once the next frame is due,
    // a pass every little while lets them repeat as they would between
    // frames (those sent too recently wait for a later pass).
    const bool paced = services_.NetControl && OnOwnPlaythread();
    std::uint64_t passDue = loop_.frameStart + static_cast<std::uint64_t>(kPlaythreadFrameMicros * 1000.0);
    for (std::size_t i = 0; i < fixtures.size(); ++i) {
        if (paced && i % kFinishPaceFixtures == 0) {
            const std::uint64_t now = platform::UpTime();
            if (now >= passDue) {
                SendOutput(static_cast<double>(now) / 1e9);
                passDue = now + kFinishPassNanos;
            }
        }
        if (fixtures[i]->finishSplitCrossing(splitHead_, splitMode_) && i < S.stands.size())
            S.stands[i] = fixtures[i]->standing() ? 1 : 0;
    }
}

void PxOController::RunShared(void* context, unsigned helpers) {
    FrameShare& share = *static_cast<FrameShare*>(context);
    const FrameGroups& G = frameGroups_;
    share.list = fixtures.data();
    share.order = G.order.data();
    share.groupBegin = G.groupBegin.data();
    share.tick = vlum::CurrentEngineTick();
    helpers = std::min({helpers, framePool_->workers(), G.participants - 1});
    const std::size_t participants = helpers + 1u;
    std::atomic<std::uint32_t>* const done = share.loop != 0 ? G.done.get() : nullptr;
    for (std::size_t p = 0; p < G.phases.size(); ++p) {
        const FrameGroups::Phase& phase = G.phases[p];
        const std::size_t groups = phase.endGroup - phase.firstGroup;
        if (groups > 1) {
            share.firstGroup = phase.firstGroup;
            const bool sendPhase = static_cast<std::int64_t>(p) == G.sendPhase;
            share.done = sendPhase ? done : nullptr;
            share.slotsBegin = sendPhase && done && !G.slotsBegin.empty() ? G.slotsBegin.data() : nullptr;
            share.slots = G.slots.data();
            // A cue loop sends nothing beside it: the play thread takes its
            // even part, not the smaller one the runs leave it for their
            // sends. At a keyframe crossing of every fixture the cue loop is
            // most of the frame, and a part cut for the runs kept the play
            // thread waiting for the workers' longer ones.
            const std::uint32_t* bounds = &G.ranges[phase.firstRange + RangesBefore(participants)];
            share.stripes = nullptr;
            // One participant runs the groups in the pass's order: there
            // is no part to cut.
            const bool cut = sendPhase && participants > 1;
            if (cut && share.kind == FrameShare::Kind::Runs) {
                bounds = SendPhaseRanges(p, static_cast<unsigned>(participants), done != nullptr);
                share.stripes = G.stripes.data();
            } else if (cut && share.kind == FrameShare::Kind::CuesAndRuns) {
                bounds = FusedPhaseRanges(p, static_cast<unsigned>(participants), done != nullptr);
                share.stripes = G.stripes.data();
            }
            share.ranges.reset(bounds, static_cast<unsigned>(participants));
            share.ownBegun = share.ranges.begin(0, share.ownFrom, share.ownTo);
            share.helpersLeft.store(helpers, std::memory_order_relaxed);
            framePool_->run(RunShare, &share, helpers);
            // The play thread's own tick is what it was: a scrub puts back
            // what it swapped.
            if (share.failure) std::rethrow_exception(share.failure);
        } else {
            const std::uint64_t began = Nanos();
            if (groups == 1)
                RunRange(share, share.order, G.groupBegin[phase.firstGroup], G.groupBegin[phase.endGroup]);
            if (phase.after >= 0) {
                const auto alone = static_cast<std::uint32_t>(phase.after);
                RunRange(share, &alone, 0, 1);
                HeedMaster(share);
            }
            share.workNanos.fetch_add(Nanos() - began, std::memory_order_relaxed);
            continue;
        }
        if (phase.after >= 0) {
            const std::uint64_t began = Nanos();
            const auto alone = static_cast<std::uint32_t>(phase.after);
            RunRange(share, &alone, 0, 1);
            HeedMaster(share);
            share.workNanos.fetch_add(Nanos() - began, std::memory_order_relaxed);
        }
    }
}
