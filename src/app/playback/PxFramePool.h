#pragma once
// A fork-join pool for the play thread's frame: a few worker threads, made
// once, that each run one call of a job beside the calling thread. Each
// worker sleeps on a futex word of its own between the runs it is asked to
// join, so that a run wakes only as many as its work is worth and an idle
// worker takes no processor time at all. A run makes no allocation, so a
// frame may use it.

#include "platform/runloop/Clock.h"
#include "platform/runloop/Thread.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class PxFramePool {
public:
    // A job is called once by each participant: 0 is the caller, 1..helpers
    // the worker threads woken for the run. Participants share the work
    // among themselves (see Batches).
    using Job = void (*)(void* context, unsigned participant);

    // Starts `workers` threads with the options (a name, the play thread's
    // priority and timer slack); fewer when the system refuses some.
    PxFramePool(unsigned workers, const platform::ThreadOptions& options);
    // Wakes the workers with the stop and joins them.
    ~PxFramePool();
    PxFramePool(const PxFramePool&) = delete;
    PxFramePool& operator=(const PxFramePool&) = delete;

    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

    // Runs the job on the caller and on the first `helpers` workers (at most
    // all of them), and returns once all of them have returned: what the
    // workers wrote is then visible to the caller. The other workers stay
    // asleep. Only one thread calls run at a time, never from within a job.
    void run(Job job, void* context, unsigned helpers);
    void run(Job job, void* context) { run(job, context, workers()); }
    // How long after its wake the last worker of the last run began its
    // share (wall time, nanoseconds; 0 before any run with workers).
    std::uint64_t lastStartNanos() const { return lastStartNanos_; }

    // Hands out [begin, end) batches of `count` items of `batch` each, to
    // whichever participant asks first; false when none is left.
    struct Batches {
        std::atomic<std::size_t> next{0};
        std::size_t count = 0;
        std::size_t batch = 1;
        bool take(std::size_t& begin, std::size_t& end) {
            begin = next.fetch_add(batch, std::memory_order_relaxed);
            if (begin >= count) return false;
            end = begin + batch < count ? begin + batch : count;
            return true;
        }
    };

    // One range of items for each participant of a run, the same items run
    // after run so that each participant finds its items' lines in its own
    // caches. A participant done with its own range takes whole items from
    // the end of a range whose participant has not begun it yet, so that a
    // participant the system keeps waiting for a processor does not hold up
    // the run; a range once begun is its participant's alone. Only a range's
    // beginning and each take write its word: nothing is shared item by
    // item.
    class Ranges {
    public:
        static constexpr unsigned kMaxRanges = 17;
        // Participant p's range is bounds[p] .. bounds[p + 1] (at most
        // kMaxRanges ranges); the bounds stay the caller's.
        void reset(const std::uint32_t* bounds, unsigned ranges);
        // Begins participant p's range: what is left of it, false when the
        // others took it all.
        bool begin(unsigned participant, std::uint32_t& from, std::uint32_t& to);
        // Takes the back half (at least one item) of what is left of a range
        // not yet begun, looking from the thief's next one on; false when
        // every other range is begun or empty.
        bool take(unsigned thief, std::uint32_t& from, std::uint32_t& to);

    private:
        static constexpr std::uint64_t kBegun = 1ULL << 63;
        // The range's end as takes left it, and whether it was begun.
        struct alignas(64) Word {
            std::atomic<std::uint64_t> word{0};
        };
        Word words_[kMaxRanges];
        const std::uint32_t* bounds_ = nullptr;
        unsigned ranges_ = 0;
    };

    // What a loop holds from frame to frame of a figure each frame asks for
    // (how many workers it wakes, where it cuts the play thread's part):
    // more only after `rising` frames in a row that all asked for more (then
    // the least any of them asked), fewer only after `frames` frames in a
    // row that all asked for fewer (then the most any of them asked); an ask
    // within `band` of what is held begins both holds again. The ranges are
    // cut from these figures, so a figure that moves from frame to frame
    // moves fixtures between processors, whose lines then go from cache to
    // cache each time; a frame a little lighter or heavier than the ones
    // around it is no reason to move them.
    class Hold {
    public:
        explicit Hold(unsigned frames, unsigned rising = 1, unsigned band = 0)
            : frames_(frames), rising_(rising), band_(band) {}
        unsigned next(unsigned wanted) {
            if (wanted > held_ + band_) {
                least_ = higher_ == 0 ? wanted : std::min(least_, wanted);
                lower_ = 0;
                if (++higher_ >= rising_) settle(least_);
            } else if (wanted + band_ < held_) {
                most_ = lower_ == 0 ? wanted : std::max(most_, wanted);
                higher_ = 0;
                if (++lower_ >= frames_) settle(most_);
            } else {
                higher_ = lower_ = 0;
            }
            return held_;
        }
        unsigned held() const { return held_; }
        // Holds `value` from here on, whatever the frames before asked.
        void reset(unsigned value = 0) { settle(value); }

    private:
        void settle(unsigned value) {
            held_ = value;
            higher_ = lower_ = 0;
        }
        unsigned frames_;
        unsigned rising_;
        unsigned band_;
        unsigned held_ = 0;
        unsigned higher_ = 0;
        unsigned lower_ = 0;
        unsigned least_ = 0;
        unsigned most_ = 0;
    };

    // How many workers a run loop is worth, and how much of its work the
    // play thread keeps when it also sends the universes between its runs,
    // from the processor time the last frames' runs (as if on one thread)
    // and send took, and from how long after their wake the workers began.
    // A worker shortens the frame, but each costs processor time: its wake-up
    // and join, and the runs' memory waits that every further processor
    // walking the fixtures lengthens. It also begins late: on a busy machine
    // the system takes a good part of a millisecond to give it a processor,
    // and whatever the play thread runs meanwhile is not shared. A frame
    // that ends within the budget gains nothing from being shorter, so a
    // worker is used only where what it takes off the frame beyond the
    // budget outweighs what it costs.
    //
    // The defaults are what the running program measured on three pinned
    // processors of a loaded machine, alternating a worker and none every
    // thirty frames within one run (64, 256 and 512 universes): the wake,
    // the join and the worker's own return to sleep took 45-70 microseconds
    // of processor time a frame, and the shared runs 2-7 % more than the
    // same runs on the play thread alone.
    struct Sizing {
        std::uint64_t budgetNanos = 1'500'000;
        std::uint64_t wakeNanos = 55'000;
        // Of the runs' work, what each participant beyond the first adds.
        unsigned contentionPerMille = 50;

        // The runs' processor time on n + 1 participants.
        std::uint64_t sharedRuns(std::uint64_t runs, unsigned helpers) const {
            return runs + runs / 1000 * contentionPerMille * helpers;
        }
        // The play thread's own part of the frame when it and `helpers`
        // workers, beginning `start` after it, end together: its part T and
        // theirs, each T - start, add up to the work.
        static std::uint64_t leadPart(std::uint64_t work, unsigned helpers, std::uint64_t start) {
            return std::min(work, (work + start * helpers) / (helpers + 1));
        }
        // The frame's length from the runs' start to the last universe sent:
        // with the send beside the runs the play thread's share is cut so
        // that its runs and the whole send end with the workers' shares.
        std::uint64_t frameNanos(std::uint64_t runs, std::uint64_t send, unsigned helpers, bool beside,
                                 std::uint64_t start = 0) const {
            if (helpers == 0) return runs + send;
            const std::uint64_t shared = sharedRuns(runs, helpers);
            if (!beside) return leadPart(shared, helpers, start) + send;
            return std::max(send, leadPart(shared + send, helpers, start));
        }
        std::uint64_t costNanos(std::uint64_t runs, unsigned helpers) const {
            return (wakeNanos + runs / 1000 * contentionPerMille) * helpers;
        }
        unsigned helpers(std::uint64_t runs, std::uint64_t send, unsigned ceiling, bool beside,
                         std::uint64_t start = 0) const {
            unsigned best = 0;
            std::uint64_t bestCost = UINT64_MAX;
            for (unsigned n = 0; n <= ceiling; ++n) {
                const std::uint64_t frame = frameNanos(runs, send, n, beside, start);
                const std::uint64_t over = frame > budgetNanos ? frame - budgetNanos : 0;
                const std::uint64_t cost = over + costNanos(runs, n);
                if (cost < bestCost) {
                    bestCost = cost;
                    best = n;
                }
            }
            return best;
        }
        // The play thread's part of the runs' work, in 64ths, when it sends
        // beside them: what is left of its part of the frame once the send
        // is taken out. A part cut shorter than the workers' late start
        // leaves the play thread nothing to do but take their fixtures,
        // whose lines then cross to its processor and back the next frame.
        unsigned playShare(std::uint64_t runs, std::uint64_t send, unsigned helpers, std::uint64_t start = 0) const {
            const std::uint64_t shared = sharedRuns(runs, helpers);
            if (shared == 0) return 64 / (helpers + 1);
            const std::uint64_t frame = leadPart(shared + send, helpers, start);
            if (frame <= send) return 0;
            return static_cast<unsigned>(std::min<std::uint64_t>(64, ((frame - send) * 64 + shared / 2) / shared));
        }
        // A worker's start as the sizing reckons it from one run's: a wait
        // longer than the budget says the system kept a processor from it,
        // not what a wake takes.
        std::uint64_t startSample(std::uint64_t measured) const { return std::min(measured, budgetNanos); }
        // The start figure after a run whose last worker began `measured`
        // after its wake. Starts come in two kinds: most within a wake's
        // time, some a millisecond or more late when the system gave the
        // processor to something else. An average of them follows every late
        // one and moves the count and the cut with it; this figure steps a
        // thirty-second of itself (and a microsecond) towards each run's
        // start, so it settles where half the starts are later and half
        // earlier, and one late start moves it by a few per cent.
        std::uint64_t nextStart(std::uint64_t figure, std::uint64_t measured) const {
            const std::uint64_t sample = startSample(measured);
            const std::uint64_t step = figure / 32 + 1'000;
            if (sample > figure) return figure + std::min(step, sample - figure);
            return figure - std::min(step, figure - sample);
        }
        // The start figure after a frame that woke no worker: it falls back
        // by a sixty-fourth, so that a spell of late starts does not keep
        // the workers asleep for good, nor one frame without them undo it.
        static std::uint64_t restStart(std::uint64_t figure) { return figure - figure / 64; }
    };

    // Workers from the processors the program may use: none on two or fewer,
    // else half of them up to six, and always two fewer than the processors,
    // so that the play thread and its workers leave one processor to the
    // rest of the program; PX_PLAYTHREAD_WORKERS (0 for none, at most 16)
    // overrides it.
    static unsigned DefaultWorkers();

    // The calling thread's processor time in nanoseconds, what the sizing
    // counts: a share preempted on a loaded machine is no more work for it,
    // and counting the wait would wake more workers for the next frame,
    // which a loaded machine preempts the more.
    static std::uint64_t ThreadNanos();

    // The futex calls themselves, for a job's own waits within a run: the
    // standard library's waits spin and yield before they sleep. Wait
    // returns at once when the word is not `expected`, and may return early.
    static void Wait(std::atomic<std::uint32_t>& word, std::uint32_t expected);
    static void Wake(std::atomic<std::uint32_t>& word);

private:
    void workerLoop(unsigned participant);
    // Returns once every woken worker has returned from its share.
    void Join();

    // A worker's own wake-up word, on a cache line of its own so that waking
    // one does not disturb the others' lines.
    struct alignas(64) Gate {
        std::atomic<std::uint32_t> word{0};
        // When the worker began its last share (its own write, read by the
        // caller after the join).
        std::atomic<std::uint64_t> began{0};
    };

    std::unique_ptr<Gate[]> gates_;
    std::vector<platform::Thread> threads_;
    // Workers still in the current run; the caller sleeps on it, after
    // saying so in joinWaiting_. Every worker's end writes this line, so
    // nothing a worker reads at its wake shares it.
    alignas(64) std::atomic<std::uint32_t> running_{0};
    std::atomic<std::uint32_t> joinWaiting_{0};
    // Written by the caller before the wake, only read by the workers.
    alignas(64) std::atomic<bool> stop_{false};
    Job job_ = nullptr;
    void* context_ = nullptr;
    std::uint64_t lastStartNanos_ = 0;
};
