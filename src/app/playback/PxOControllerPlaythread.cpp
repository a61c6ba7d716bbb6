// The play thread: sixty frames a second it drains its queue, moves the
// playhead, executes the cues at it, runs the fixtures and sends the DMX, then
// sleeps to the next frame of a fixed schedule.

#include "app/PxOController.h"

#include "app/playback/PxFramePool.h"

#include "foundation/OvLog.h"
#include "foundation/VTaskManager.h"
#include "luminaire/EngineClock.h"
#include "runtime/SbPGlue.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

#include <sys/resource.h>

namespace {

constexpr double kFrameMicros = kPlaythreadFrameMicros;
constexpr double kHalfFrameMicros = 8333.333333333334;
constexpr double kFrameNanos = 16666666.666666668;
// How often the network's periodic update runs (milliseconds), and how long
// it may be put off for frames that send beside their runs.
constexpr std::uint64_t kPeriodicUpdateMs = 5000;
constexpr std::uint64_t kPeriodicPutOffMs = 1000;
// A sleep that ends further off the schedule than this starts a new schedule.
constexpr double kResyncNanos = 25'000'000.0;
// Timer wake-ups of the play thread may be grouped by at most this much.
constexpr std::uint64_t kPlaythreadTimerSlackNanos = 1000;
// Ahead of the interface and the other threads when a busy machine makes them
// wait for a processor; without the privilege for it the thread runs at the
// normal priority.
constexpr int kPlaythreadNiceIncrement = -10;

constexpr int kModeScenePlaying = 0x1;
constexpr int kModeSceneStopped = 0x10;
constexpr int kModeSequencePlaying = 0x200;
constexpr int kModeSequenceStopped = 0x210;
constexpr int kModeGoTo = 0x80;

// Frame n of a schedule, without adding up rounding: 1e9 / 60 = 50e6 / 3 ns.
std::uint64_t ScheduledStart(std::uint64_t base, std::uint64_t index) {
    return base + index * 50'000'000ULL / 3ULL;
}

// A sleep longer than a frame, or none at all, means the frame clock is off.
// (A sleep of exactly one frame, which only a clock that stood still through
// the frame gives, counts as on schedule.)
bool SleepInRange(double micros) {
    return micros > 0 && micros <= kFrameMicros;
}

double UpTimeSeconds() {
    return static_cast<double>(platform::UpTime()) / 1e9;
}

// The current timecode rate, as frames per real second; row 0 when the global
// holds nothing usable.
double TimecodeFrameRate() {
    const double rate = gFPS.frameRate;
    return std::isfinite(rate) && rate >= 1.0 ? rate : gFPS_Types[0].frameRate;
}

// The thread's own faults and preemptions so far, for the late-frame report;
// `last` when they cannot be read.
template <class Usage>
Usage ReadThreadUsage(const Usage& last) {
    rusage usage{};
    if (getrusage(RUSAGE_THREAD, &usage) != 0) return last;
    return {usage.ru_minflt, usage.ru_majflt, usage.ru_nivcsw, usage.ru_nvcsw};
}

double Millis(std::uint64_t from, std::uint64_t to) {
    return static_cast<double>(static_cast<std::int64_t>(to - from)) / 1e6;
}

// With nothing patched and nothing playing the play thread waits for its
// queue (a time, a go-to, a control message, the stop request) instead of
// waking sixty times a second. New fixtures end the wait at once; its limit
// only bounds what else might go unseen, and is long because each wake-up
// costs the thread a cold pass through its frame (about 0.15 ms), which ten a
// second made the larger part of what the program took with an empty show.
constexpr platform::Duration kIdleWaitMillis = 250;
// Whether this thread is the program's play thread, which may wait so (a
// test that runs frames itself keeps the frame schedule).
thread_local bool tIdleWaits = false;
// What the idle wait took off the queue, for the frame it woke.
thread_local std::optional<platform::TaskQueue::Entry> tWokenBy;

bool IsMidiStatus(int code) {
    return code >= 0x80 && code <= 0xF0 && (code & 0x0F) == 0;
}

// How long the frames' runs took (entry to return), counted while late
// frames are reported, only ever by the play thread: tenths of a millisecond
// up to 10 ms, whole milliseconds up to 100 ms, the last bucket everything
// longer. Logged every second, so that a reader can leave out the frames of
// a time it does not measure (a play's first second, say): at most sixty
// buckets counted, each second's fit one line.
struct FrameTimes {
    static constexpr int kBuckets = 191;
    std::uint32_t counts[kBuckets] = {};
    int frames = 0;
};
FrameTimes sFrameTimes;

void CountFrameTime(std::uint64_t nanos) {
    FrameTimes& T = sFrameTimes;
    const std::uint64_t tenths = nanos / 100'000;
    const std::uint64_t bucket =
        tenths < 100 ? tenths : std::min<std::uint64_t>(90 + tenths / 10, FrameTimes::kBuckets - 1);
    ++T.counts[bucket];
    if (++T.frames < 60) return;
    // As "count@bucket" pairs of the buckets that counted (the bucket's lower
    // bound in tenths of a millisecond), a few dozen to a line.
    char line[900];
    std::size_t used = 0;
    int pairs = 0;
    auto flush = [&] {
        if (pairs == 0) return;
        OvLogAllowFlood(kOvLogInfo, "play-thread frame times (count@tenths of a ms): %s", line);
        used = 0;
        pairs = 0;
    };
    for (int b = 0; b < FrameTimes::kBuckets; ++b) {
        if (T.counts[b] == 0) continue;
        const unsigned lower = b < 100 ? static_cast<unsigned>(b) : static_cast<unsigned>((b - 90) * 10);
        const int n = std::snprintf(line + used, sizeof line - used, "%s%u@%u", pairs ? " " : "",
                                    static_cast<unsigned>(T.counts[b]), lower);
        if (n > 0) used += static_cast<std::size_t>(n);
        if (++pairs == 60) flush();
    }
    flush();
    T = {};
}

} // namespace

PlaythreadTimeWords PlaythreadTimeToWords(double seconds) {
    std::uint64_t bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    auto word = [](std::uint32_t half) {
        return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(static_cast<std::int32_t>(half)));
    };
    return {word(static_cast<std::uint32_t>(bits)), word(static_cast<std::uint32_t>(bits >> 32))};
}

double PlaythreadTimeFromWords(std::uintptr_t data2, std::uintptr_t data3) {
    const std::uint64_t bits = static_cast<std::uint64_t>(static_cast<std::uint32_t>(data3)) << 32 |
                               static_cast<std::uint32_t>(data2);
    double seconds;
    std::memcpy(&seconds, &bits, sizeof seconds);
    return seconds;
}

// ---- Starting, stopping ------------------------------------------------------

bool PxOController::startPlaythread() {
    if (thread_.Joinable()) return true;
    playthreadExit_.store(false);
    const char* late = std::getenv("PX_PLAYTHREAD_LATE");
    reportLateFrames_ = late && *late && std::strcmp(late, "0") != 0;
    startFrameWorkers();
    thread_ = platform::Thread::Start(PlaythreadThreadOptions("Playthread"), [this] {
        tIdleWaits = true;
        playthread(nullptr);
    });
    if (!thread_.Joinable()) OvLogNoFlood(kOvLogError, "the play thread could not be started");
    return thread_.Joinable();
}

void PxOController::stopPlaythread() {
    playthreadExit_.store(true, std::memory_order_release);
    // Wakes a thread that waits idle (an entry of no meaning to it).
    if (thread_.Joinable() && playthreadQueue) playthreadQueue->Notify(0, 0, 0);
    thread_ = platform::Thread(); // joins
    StopFrameWorkers();
}

platform::ThreadOptions PxOController::PlaythreadThreadOptions(const char* name) {
    platform::ThreadOptions options;
    options.name = name;
    options.timerSlackNanos = kPlaythreadTimerSlackNanos;
    options.niceIncrement = kPlaythreadNiceIncrement;
    return options;
}

void PxOController::playthread(void*) {
    preparePlaythreadLoop(platform::RunLoop::Current());
    while (!playthreadExit_.load(std::memory_order_acquire)) {
        // A neighbour that throws loses its frame, not the play thread; the
        // frame's sleep still comes, so that one failing every frame does not
        // spin the thread.
        bool failed = true;
        try {
            playthreadFrame();
            failed = false;
        } catch (const std::exception& e) {
            OvLogNoFlood(kOvLogError, "ERROR: play thread frame: %s", e.what());
        } catch (...) {
            OvLogNoFlood(kOvLogError, "ERROR: play thread frame: unknown exception");
        }
        if (!failed) continue;
        try {
            EndOfFrame(false, false);
        } catch (...) {
        }
    }
    playthreadRunning.store(false);
}

void PxOController::preparePlaythreadLoop(platform::RunLoop loop) {
    loop_ = PlaythreadLoop{};
    loop_.runLoop = loop;
    RestartSchedule(platform::UpTime());
    loop_.tcStopClock = SbPGlue::GetMilliS();
    const TCVal head = playHeadTime.load();
    loop_.lastTime = loop_.frameTime = loop_.goToTime = head.tcDouble;
    actualTime = head;
    playthreadId_.store(std::this_thread::get_id());
}

bool PxOController::runPlayThread(bool run) {
    const bool was = playthreadCanRun.load();
    if (run) {
        if (!was) RebuildNetLocations();
        playthreadCanRun.store(true);
        return was;
    }
    playthreadCanRun.store(false);
    // The wait needs the thread to reach the top of a frame, which it cannot
    // while this thread holds its lock (or is the play thread).
    if (playthreadId_.load() == std::this_thread::get_id() || playthreadLock.IsHeldByCurrentThread()) {
        OvLogNoFlood(kOvLogError,
                     "runPlayThread: NO with the play-thread lock held; not waiting for the thread");
        return was;
    }
    for (int spins = 0; playthreadRunning.load(); ++spins) {
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return was;
}

void PxOController::RebuildNetLocations() {
    NetworkControllerService* net = services_.NetControl;
    if (!net) return;
    net->MarkForDeletion();
    fixtureList.enumerateKeysAndObjectsUsingBlock(
        [net](const platform::PlString&, const platform::PlObject& value, bool&) {
            const platform::PlDictionary location = value.asDictionary().dictionaryForKey("Location");
            if (location.isNil()) return;
            if (NetworkLocation* found = net->getOrCreateNetLocation(location)) net->ClearDeletionMark(found);
        });
    net->DeleteMarked();
}

// ---- One frame -----------------------------------------------------------------

void PxOController::playthreadFrame() {
    PlaythreadLoop& L = loop_;

    const std::uint64_t frameClock = SbPGlue::GetMilliS();
    gThreadHeartbeat3.store(frameClock, std::memory_order_relaxed);
    playthreadRunning.store(playthreadCanRun.load());
    L.timings = {};
    PlaythreadFrameObserver* const observer = services_.frameObserver;
    if (observer || reportLateFrames_) L.timings.began = platform::UpTime();
    if (observer) {
        observer->playthreadFrameStarted({L.frameStart, L.timings.began, L.afterSleep, L.resynchronised});
    }
    L.afterSleep = false;
    L.resynchronised = false;

    FrameFlags flags;
    L.lastTime = L.frameTime;
    DrainPlaythreadQueue(flags, frameClock);
    flags.drainedTimeMessage = flags.timeMessage;

    bool ranFixtures = false;
    if (!playthreadCanRun.load()) {
        // The time stays current while stopped, and the first frame that may
        // play again takes it.
        L.frameTime = L.lastTime;
        L.pendingTimeMessage = L.pendingTimeMessage || flags.timeMessage;
        L.pendingGoTo = L.pendingGoTo || flags.goTo;
        // Output that stood still while stopped is not late when it resumes.
        L.previousSend = L.previousSent = 0;
    } else {
        flags.timeMessage = flags.timeMessage || L.pendingTimeMessage;
        flags.goTo = flags.goTo || L.pendingGoTo;
        L.pendingTimeMessage = L.pendingGoTo = false;
        const std::uint64_t entered = reportLateFrames_ ? platform::UpTime() : 0;
        ranFixtures = PlayFrame(flags, frameClock);
        // A hold before a crossing is no work of the frame's.
        if (reportLateFrames_ && ranFixtures)
            CountFrameTime(platform::UpTime() - entered - L.timings.heldNanos);
        // A frame that went out more than half a frame later than one
        // frame after the one before: what a receiver sees as late. With
        // the send beside the runs the pass keeps the time a pass after them
        // would have had, and its last universes go out as the last runs
        // end, so its end is judged too: a frame whose runs took longer than
        // the one before sends those late.
        if (ranFixtures && L.timings.sendBegan != 0) {
            constexpr double kLateMs = 1.5 * kFrameMicros / 1000;
            const bool late =
                (L.previousSend != 0 && Millis(L.previousSend, L.timings.sendBegan) > kLateMs) ||
                (L.previousSent != 0 && Millis(L.previousSent, L.timings.sent) > kLateMs);
            if (late) lateFrames_.fetch_add(1, std::memory_order_relaxed);
            if (reportLateFrames_) {
                const PlaythreadLoop::Usage before = L.usage;
                L.usage = ReadThreadUsage(before);
                if (late)
                    ReportLateFrame({L.usage.minorFaults - before.minorFaults, L.usage.majorFaults - before.majorFaults,
                                     L.usage.preempted - before.preempted, L.usage.waits - before.waits});
            }
            L.previousSend = L.timings.sendBegan;
            L.previousSent = L.timings.sent;
        }
    }
    EndOfFrame(ranFixtures, flags.drainedTimeMessage);
}

void PxOController::DrainPlaythreadQueue(FrameFlags& flags, std::uint64_t frameClock) {
    if (!playthreadQueue) return;
    platform::TaskQueue::Entry entry;
    if (tWokenBy) {
        entry = *tWokenBy;
        tWokenBy.reset();
        HandleQueueEntry(entry, flags, frameClock);
    }
    while (playthreadQueue->Wait(&entry, platform::kDurationImmediate) == platform::noErr)
        HandleQueueEntry(entry, flags, frameClock);
}

void PxOController::HandleQueueEntry(const platform::TaskQueue::Entry& entry, FrameFlags& flags,
                                     std::uint64_t frameClock) {
    PlaythreadLoop& L = loop_;
    const int code = static_cast<std::int32_t>(entry.word1);
    double time = 0;
    switch (code) {
    case kPlayThreadTimeCodeTime:
    case kPlayThreadTimeCodeStarted:
    case kPlayThreadGoToTimeDragging:
    case kPlayThreadGoToTime:
        time = PlaythreadTimeFromWords(entry.word2, entry.word3);
        if (!std::isfinite(time)) {
            // A time that is no number would end up as the playhead.
            droppedQueueTimes_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        break;
    default:
        break;
    }

    PexaTimeCodeInputService* tc = services_.tcInput;
    switch (code) {
    case kPlayThreadTimeCodeTime:
        L.lastTime = time;
        flags.timeMessage = true;
        L.timecodeValid = true;
        break;
    case kPlayThreadChaseSequence:
        ChaseSequence();
        break;
    case kPlayThreadSequenceStart: {
        std::lock_guard lock(playthreadLock);
        goToStartOfSequence();
        break;
    }
    case kPlayThreadTimeCodeStarted:
        OvPuts("kPlayThreadTimeCodeStarted");
        L.timecodeValid = true;
        if (L.tcStartTime < 0 || time < L.tcStartTime || time > L.tcStartTime + 1.0) {
            L.tcStartTime = time;
            L.tcStartClock = frameClock;
        }
        break;
    case kPlayThreadTimeCodeLost:
        if (L.tcStopClock == 0) L.tcStopClock = frameClock;
        OvPuts("kPlayThreadTimeCodeLost");
        L.tcStartClock = 0;
        L.tcStartTime = -1;
        L.timecodeValid = false;
        break;
    case kPlayThreadGoToTimeDragging:
    case kPlayThreadGoToTime:
        L.lastTime = L.goToTime = time;
        if (tc) tc->setPausedWhileMouseDragging(code == kPlayThreadGoToTimeDragging);
        flags.goTo = true;
        flags.timeMessage = true;
        L.timecodeValid = true;
        break;
    case kPlayThreadScrubEnded:
        if (tc) tc->setPausedWhileMouseDragging(false);
        break;
    case kPlayThreadSerialDevice:
        HandOnToManager(services_.serial, false, code, entry.word2, entry.word3);
        break;
    case kPlayThreadOsc:
        HandOnToManager(services_.osc, false, code, entry.word2, entry.word3);
        break;
    default:
        if (IsMidiStatus(code)) HandOnToManager(services_.midi, true, code, entry.word2, entry.word3);
        break;
    }
}

void PxOController::HandOnToManager(PlaythreadMsgHandlerService* handler, bool isMidi, int code,
                                    std::uintptr_t data2, std::uintptr_t data3) {
    if (!handler) return;
    if (!playthreadCanRun.load()) {
        handler->dropMsgInPlaythread(code, data2, data3);
        return;
    }
    std::lock_guard lock(playthreadLock);
    if (!isMidi) {
        handler->handleMsgInPlaythread(code, data2, data3);
        return;
    }
    try {
        handler->handleMsgInPlaythread(code, data2, data3);
    } catch (...) {
        // A MIDI message the tasks could not take is dropped without a word.
    }
}

void PxOController::ChaseSequence() {
    SequenceListControllerService* list = services_.toSequenceController;
    if (isInSceneMode.load() || chaseMode.load() != 1 || !list) return;
    const platform::PlString name = list->sequenceForTime(doubleToTCvalue(loop_.lastTime));
    if (name.isNil()) return;
    bool differs;
    {
        std::lock_guard lock(playthreadLock);
        differs = !name.isEqualToString(currentShowSeqName_);
    }
    if (!differs) return;
    auto change = [this, name] { setCurrentSequenceAndScenes(name); };
    if (performOnMainThread_) performOnMainThread_(std::move(change));
}

bool PxOController::PlayFrame(FrameFlags& flags, std::uint64_t frameClock) {
    PlaythreadLoop& L = loop_;
    // Reading the clock only for the late-frame report.
    auto Stamp = [this]() -> std::uint64_t { return reportLateFrames_ ? platform::UpTime() : 0; };
    L.timings.lockWanted = Stamp();
    std::lock_guard lock(playthreadLock);
    L.timings.lockTaken = Stamp();
    const std::uint64_t entered = tIdleWaits ? platform::UpTime() : 0;
    // A frame that ends early (a failure) still finishes its crossings
    // before anyone else takes the lock.
    struct SplitFinisher {
        PxOController& c;
        ~SplitFinisher() {
            if (!c.splitDue_) return;
            try {
                c.FinishSplitCrossings();
            } catch (...) {
                c.splitDue_ = false;
            }
        }
    } finisher{*this};

    const bool playing = isPlaying && isPlaying->load(std::memory_order_relaxed);
    PexaTimeCodeInputService* tc = services_.tcInput;
    const bool dragging = playing && tc && tc->pausedWhileMouseDragging();
    L.frameTime = dragging ? L.goToTime : L.lastTime;

    TCVal head = playHeadTime.load();
    if (flags.timeMessage || dragging) {
        const double threshold = 1.0 / TimecodeFrameRate() - 0.001;
        flags.jump = flags.goTo || std::fabs(head.tcDouble - L.frameTime) > threshold;
        actualTime = TCValWithDouble(L.frameTime);
    }
    if (L.timecodeValid) {
        PublishPlayHead(actualTime);
        head = actualTime;
    }

    const bool sceneMode = isInSceneMode.load();
    if (services_.cueValues) services_.cueValues->setCurrentTimeValue(head.tcDouble, sceneMode);

    const bool rolling = playing && !dragging;
    const int mode = sceneMode ? (rolling ? kModeScenePlaying : kModeSceneStopped)
                               : (rolling ? kModeSequencePlaying : kModeSequenceStopped);
    const int cueMode = flags.goTo ? mode | kModeGoTo : mode;
    const bool goToElsewhere = flags.goTo && L.goToTime != L.frameTime;
    const bool runsDue = flags.jump || L.frameDue;
    // The participants of both loops as one (1: the play thread alone); 0
    // while they go apart.
    unsigned fused = 0;
    // Whether this frame looked for a crossing in the next.
    bool foresees = false;
    if (sceneMode) {
        DScenesViewControllerService* scenes = services_.sceneEditor;
        if (goToElsewhere && scenes)
            scenes->executeCueForTime(TCValWithDouble(L.goToTime), mode | kModeGoTo, playing);
        if (!flags.goTo && !dragging) TimecodeRestartCheck(frameClock, playing, flags.timeMessage);
        if (scenes) scenes->executeCueForTime(head, cueMode, playing);
        // The scenes step the fixtures their own way: the next sequence
        // frame steps every one.
        standingFrame_.cueMode = -1;
    } else {
        const TCVal goTo = TCValWithDouble(L.goToTime);
        // At a keyframe crossing the cue steps are most of the frame: their
        // runs follow each participant's own steps, on the lines they left.
        fused = runsDue && !goToElsewhere ? LoopsFuse(head, cueMode) : 0;
        // A frame that runs no fixtures (one at once after a time message)
        // leaves a crossing that the play thread alone splits to the next
        // frame that runs them, as if the time had come a moment later:
        // here it would go whole, before any of its universes.
        const bool leave = !runsDue && rolling && CrossingLeftToRuns(head, cueMode);
        if (!fused && !leave) ExecuteCues(head, cueMode, goToElsewhere ? &goTo : nullptr, mode | kModeGoTo);
        foresees = !fused && runsDue && rolling && !flags.goTo && !flags.jump && tIdleWaits;
        if (foresees) HoldBeforeCrossing(head, cueMode);
    }

    L.timings.cuesDone = Stamp();
    NetworkControllerService* const net = services_.NetControl;
    const int eths = !net ? 0 : services_.pexaEths ? services_.pexaEths->changeIncrement() : sPexaEthsChangeIncrement;
    // A crossing's fused loops send beside their runs, which a periodic
    // update between the runs and the send would put off to their end: the
    // update waits for a frame without one, up to a second.
    const std::uint64_t sinceCheck = frameClock - sPrevCheckForPexaRunning;
    const bool periodicDue = net && (fused == 0 || sinceCheck > kPeriodicUpdateMs + kPeriodicPutOffMs) &&
                             (sinceCheck > kPeriodicUpdateMs || eths != sPexaEthsChangeIncrement);
    sendBegun_ = false;
    bool ranFixtures = false;
    if (runsDue) {
        const vlum::EngineTick cueTick = vlum::CurrentEngineTick();
        sTicCount = (sTicCount + 1) % 3;
        vlum::SetEngineTick(sTicCount == 0 ? 16 : 17);
        // What else goes between the runs and the send keeps the whole pass
        // after the runs.
        sendBeside_ = net && !periodicDue && net->forceOutputIncrement() == forceDmxOutputIncrement && !AnyBackups();
        if (fused)
            StepAndRunFixtures(head, cueMode, mode, cueTick, fused);
        else
            RunFixtures(head, mode);
        ranFixtures = true;
        L.frameDue = false;
    }
    L.timings.fixturesDone = Stamp();

    if (net) {
        if (periodicDue) {
            sPrevCheckForPexaRunning = frameClock;
            sPexaEthsChangeIncrement = eths;
            const std::uint64_t before = Stamp();
            net->PeriodicUpdate();
            L.timings.periodicNanos = Stamp() - before;
        }
        const int force = net->forceOutputIncrement();
        if (force != forceDmxOutputIncrement) {
            forceDmxOutputIncrement = force;
            net->InitArtnetOrSACNListener();
            for (FixtureCellService* f : fixtures) f->forceDmxOutput();
        }
        const std::uint64_t began = ranFixtures ? PxFramePool::ThreadNanos() : 0;
        if (sendBegun_) {
            net->finishSendPass(tx_socket);
        } else {
            L.timings.passBegan = L.timings.sendBegan = platform::UpTime();
            SendOutput(static_cast<double>(L.timings.sendBegan) / 1e9);
        }
        if (ranFixtures) sendNanos_ = (sendBegun_ ? sendNanos_ : 0) + PxFramePool::ThreadNanos() - began;
        sendBegun_ = false;
        // Always: the late frames are counted from it.
        L.timings.sent = platform::UpTime();
        // What the hold learns: from the ordinary frames, and from a crossing
        // that the frame before foresaw and that sent first (a loop of many
        // fixtures' preparations after a crossing goes as one as well, and is
        // neither).
        if (ranFixtures && tIdleWaits) {
            const std::uint64_t work = L.timings.sent - entered - L.timings.heldNanos;
            if (!fused)
                crossingHold_.noteOrdinary(work);
            else if (splitDue_ && holdDue_ != 0)
                crossingHold_.noteCrossing(work, holdDue_);
        }
    }
    if (ranFixtures && !foresees) holdDue_ = 0;
    // After the send, the rest of the crossings that sent first.
    if (splitDue_) FinishSplitCrossings();
    if (services_.osc) services_.osc->periodicUpdatePlaythread();

    if (flags.goTo && flags.jump && tc) tc->incrementScrubbed();
    return ranFixtures;
}

bool PxOController::CrossingLeftToRuns(TCVal head, int cueMode) {
    // Only a crossing the last steps foresaw: the times they left are whole.
    if (!framePool_ || framePool_->workers() != 0 || !CueTicksKnown(cueMode)) return false;
    return LoopsFuse(head, cueMode) != 0;
}

bool PxOController::OnOwnPlaythread() {
    return tIdleWaits;
}

void PxOController::HoldBeforeCrossing(TCVal head, int cueMode) {
    holdDue_ = 0;
    // Only the play thread alone sends a crossing before it finishes it.
    if (parallelMinFixtures_ == 0 || !framePool_ || framePool_->workers() != 0) return;
    // The playhead moves a timecode frame at a time: the next one that moves
    // it may cross.
    TCVal next = head;
    next.SafeAdd(1.0 / TimecodeFrameRate());
    const std::size_t due = CueEventsBetween(head, next, cueMode);
    if (due < parallelMinFixtures_) return;
    holdDue_ = due;
    const std::uint64_t hold = crossingHold_.holdFor(due);
    if (hold == 0) return;
    const std::uint64_t from = platform::UpTime();
    platform::SleepUntil(from + hold);
    loop_.timings.heldNanos = platform::UpTime() - from;
}

void PxOController::ReportLateFrame(const PlaythreadLoop::Usage& since) {
    const PlaythreadLoop::Timings& T = loop_.timings;
    // Only late frames pay for the formatting.
    OvLogAllowFlood(
        kOvLogWarning,
        "late play-thread frame: out %.2f ms after the one before (its end %.2f ms after the one before's), "
        "%.2f ms after its schedule; woke %.2f ms late, waited %.2f ms for "
        "the play-thread lock, cues %.2f ms, held before a crossing %.2f ms, fixtures %.2f ms, "
        "periodic update %.2f ms, send %.2f ms; "
        "since the frame before %ld minor and %ld major page faults, preempted %ld times, %ld waits",
        Millis(loop_.previousSend, T.sendBegan), Millis(loop_.previousSent, T.sent),
        Millis(loop_.frameStart, T.sent), Millis(loop_.frameStart, T.began),
        Millis(T.lockWanted, T.lockTaken),
        Millis(T.lockTaken, T.cuesDone) - static_cast<double>(T.heldNanos) / 1e6,
        static_cast<double>(T.heldNanos) / 1e6, Millis(T.cuesDone, T.fixturesDone),
        static_cast<double>(T.periodicNanos) / 1e6, Millis(T.passBegan, T.sent), since.minorFaults,
        since.majorFaults, since.preempted, since.waits);
}

void PxOController::TimecodeRestartCheck(std::uint64_t frameClock, bool playing, bool timeMessage) {
    PlaythreadLoop& L = loop_;
    std::uint64_t stop = L.tcStopClock;
    if (playing != L.seenPlaying) {
        if (playing) {
            L.tcStartClock = frameClock;
            L.tcStartTime = L.frameTime;
        } else {
            stop = frameClock > 249 ? frameClock - 249 : 1;
        }
        L.seenPlaying = playing;
    }
    if (stop == 0) return;
    if (!playing || !L.timecodeValid || !timeMessage) {
        L.tcStopClock = stop;
        return;
    }
    const double sinceStart = L.frameTime - L.tcStartTime;
    if (L.tcStartTime >= 0 && L.tcStartClock >= stop + 250 && sinceStart >= 0 && sinceStart < 2.0 &&
        services_.sceneEditor)
        services_.sceneEditor->timecodeRestarting(L.tcStartTime);
    // One stop gives at most one restart.
    L.tcStopClock = 0;
}

void PxOController::PublishPlayHead(TCVal time) {
    // This thread is the only writer: a playhead that moves while the
    // window's timer idles wakes it (a flag and an event, no allocation).
    if (playHeadTime.tcInt.load(std::memory_order_relaxed) != time.tcInt) wakeUpdateTimer();
    // A sequence lock: odd while the two fields change.
    sPlayHeadIncrement.fetch_add(1, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    playHeadTime.tcDouble.store(time.tcDouble, std::memory_order_relaxed);
    playHeadTime.tcInt.store(time.tcInt, std::memory_order_relaxed);
    sPlayHeadIncrement.fetch_add(1, std::memory_order_seq_cst);
}

TCVal PxOController::safeReadPlayHeadTime() {
    // The last copy this reading thread accepted, for when the writer keeps
    // getting in the way.
    thread_local bool tHaveCopy = false;
    thread_local TCVal tSafelyReadPlayhead{};
    for (int attempt = 0; attempt < 3 || !tHaveCopy; ++attempt) {
        const std::int32_t before = sPlayHeadIncrement.load(std::memory_order_acquire);
        const TCVal copy = playHeadTime.load();
        std::atomic_thread_fence(std::memory_order_acquire);
        const std::int32_t after = sPlayHeadIncrement.load(std::memory_order_relaxed);
        if (before == after && (before & 1) == 0 && !std::isnan(copy.tcDouble)) {
            tSafelyReadPlayhead = copy;
            tHaveCopy = true;
            return copy;
        }
        if (attempt >= 3) std::this_thread::yield();
    }
    return tSafelyReadPlayhead;
}

// ---- End of frame: the sleep ------------------------------------------------

double PxOController::calculateMicroSleep(std::uint64_t frameStartNanos, bool ranFixtures,
                                          bool recalculating) {
    return MicroSleepAt(platform::UpTime(), frameStartNanos, ranFixtures, recalculating);
}

double PxOController::MicroSleepAt(std::uint64_t now, std::uint64_t frameStart, bool ranFixtures,
                                   bool recalculating) {
    // Signed: a frame begun early by a catch-up starts after now.
    const double elapsedMicros = static_cast<double>(static_cast<std::int64_t>(now - frameStart)) / 1000.0;
    double sleep = kFrameMicros - elapsedMicros;
    if (!playthreadRunning.load() || !playthreadCanRun.load()) {
        sLastRunFixturesNanoSeconds = 0;
        return sleep;
    }
    if (ranFixtures) {
        if (sLastRunFixturesNanoSeconds != 0) {
            const double interval =
                static_cast<double>(static_cast<std::int64_t>(now - sLastRunFixturesNanoSeconds)) / 1000.0;
            const double excess = interval - kFrameMicros;
            // Late by less than half a frame: the next run comes that much sooner.
            if (excess > 0 && excess < kHalfFrameMicros) sleep = std::min(sleep, kFrameMicros - excess);
        }
        if (!recalculating) sLastRunFixturesNanoSeconds = now;
    }
    return sleep;
}

void PxOController::EndOfFrame(bool ranFixtures, bool drainedTimeMessage) {
    auto waitIdle = [this] {
        if (!tIdleWaits || !playthreadQueue || playthreadExit_.load(std::memory_order_acquire)) return false;
        if (isPlaying && isPlaying->load(std::memory_order_relaxed)) return false;
        {
            std::lock_guard lock(playthreadLock);
            if (!fixtures.empty() || !rootFixtures.empty()) return false;
        }
        // Sources of the thread's loop (a serial device, an input) keep the
        // frames' pace, which is how they are served.
        if (loop_.runLoop &&
            loop_.runLoop->RunInMode(platform::kRunLoopDefaultMode, std::chrono::nanoseconds(0), true) !=
                platform::RunLoopRunResult::kFinished)
            return false;
        platform::TaskQueue::Entry entry;
        if (playthreadQueue->Wait(&entry, kIdleWaitMillis) == platform::noErr) tWokenBy = entry;
        // The frames start again from now, on a new schedule; output that
        // stood still meanwhile is not late when it resumes.
        RestartSchedule(platform::UpTime());
        loop_.previousSend = loop_.previousSent = 0;
        return true;
    };
    const double sleep = calculateMicroSleep(loop_.frameStart, ranFixtures, false);
    if (!SleepInRange(sleep)) {
        // The machine slept, the process was stopped or the frame overran.
        gLastMachineSleepOrBreakpoint.store(SbPGlue::GetMilliS());
        if (!drainedTimeMessage) RestartSchedule(platform::UpTime());
        return;
    }
    // A time message: the next frame at once, on the same schedule.
    if (drainedTimeMessage) return;
    if (waitIdle()) return;
    if (playthreadCanRun.load())
        SleepInRunLoop(sleep, ranFixtures);
    else
        PlainSleep(ranFixtures);
    AfterSleeping();
}

void PxOController::SleepInRunLoop(double sleepMicros, bool ranFixtures) {
    if (!loop_.runLoop) {
        PlainSleep(ranFixtures);
        return;
    }
    auto limit = [](double micros) { return std::chrono::nanoseconds(std::llround(micros * 1000.0)); };
    try {
        platform::RunLoopRunResult result =
            loop_.runLoop->RunInMode(platform::kRunLoopDefaultMode, limit(sleepMicros), true);
        while (result == platform::RunLoopRunResult::kHandledSource) {
            const double rest = calculateMicroSleep(loop_.frameStart, ranFixtures, true);
            if (!SleepInRange(rest)) return;
            // What a source received goes out at once. It may have changed a
            // primary server's frame (a scene recall, a pass-through input),
            // and that frame leaves only together with its backups' copies.
            if (services_.NetControl) {
                std::lock_guard lock(playthreadLock);
                SendOutput(UpTimeSeconds());
            }
            result = loop_.runLoop->RunInMode(platform::kRunLoopDefaultMode, limit(rest), true);
        }
        if (result == platform::RunLoopRunResult::kTimedOut) return;
    } catch (const std::exception& e) {
        OvLogNoFlood(kOvLogError, "ERROR: serial device %s", e.what());
    } catch (...) {
        OvLogNoFlood(kOvLogError, "ERROR: serial device (unknown exception)");
    }
    PlainSleep(ranFixtures);
}

void PxOController::SendOutput(double now) {
    NetworkControllerService* net = services_.NetControl;
    if (!net) return;
    // Every change since the last pass, whoever made it (the frame's run, a
    // forced output, a trigger between frames), reaches the backups here.
    for (FixtureCellService* root : backupRoots_)
        for (FixtureCellService* backup : root->backupServerCells()) backup->copyArtnetFromPrimary(*root);
    net->sendData(tx_socket, now);
}

void PxOController::PlainSleep(bool ranFixtures) {
    const std::uint64_t now = platform::UpTime();
    const double sleep = MicroSleepAt(now, loop_.frameStart, ranFixtures, true);
    if (SleepInRange(sleep))
        platform::SleepUntil(now + static_cast<std::uint64_t>(std::llround(sleep * 1000.0)));
}

void PxOController::AfterSleeping() {
    PlaythreadLoop& L = loop_;
    const std::uint64_t now = platform::UpTime();
    const double drift = static_cast<double>(static_cast<std::int64_t>(now - L.frameStart)) - kFrameNanos;
    if (std::fabs(drift) <= kResyncNanos) {
        // The old start plus exactly one frame: the schedule does not drift.
        ++L.scheduleIndex;
        L.frameStart = ScheduledStart(L.scheduleBase, L.scheduleIndex);
    } else {
        RestartSchedule(now);
    }
    L.frameDue = true;
    L.afterSleep = true;
}

void PxOController::RestartSchedule(std::uint64_t now) {
    loop_.scheduleBase = now;
    loop_.scheduleIndex = 0;
    loop_.frameStart = now;
    loop_.frameDue = true;
    loop_.resynchronised = true;
}

// ---- Go to, play and pause -----------------------------------------------------

bool PxOController::goToTime(TCVal time, int playthreadCmd) {
    PexaTimeCodeInputService* tc = services_.tcInput;
    if (!tc || !tc->goToTime(time, false, playthreadCmd)) return false;
    currTCEntry = time;
    setTCdisplay(time);
    return true;
}

void PxOController::setTCdisplay(TCVal time) {
    if (services_.mainWindow) services_.mainWindow->setTimecodeEntryTime(time);
}

void PxOController::playPause() {
    if (services_.tcInput) services_.tcInput->playPause();
}
