/*
 * Surrounds a real PxOController with neighbours that note what it asks of them, so a test can
 * check which calls a frame makes, in what order and under which lock. Harness wires everything
 * together: a test posts messages, runs a frame and reads the Journal that the neighbours share
 * through Context. Time comes from TestClock, which jumps to a sleep's deadline at once. The
 * journal, the clock and the frame recorder have locks of their own and some counters are atomic;
 * other recorded fields are plain, so read them only while no other thread is running frames.
 * Hooks such as onRun and onSend run on the thread that made the call.
 */
#pragma once

// Test neighbours of the main controller's play thread and edit lock: each
// records what it is asked, and the clock lets a test run the frame loop
// through time without waiting.

#include "app/PxOController.h"
#include "app/PxOServices.h"
#include "luminaire/EngineClock.h"
#include "platform/runloop/Clock.h"

#include "SpinUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pttest {

// A monotonic clock that moves a little with every reading, as a real one
// does, and whose sleeps end at once at their deadline (plus any lateness the
// test asks for). Thread-safe.
class TestClock final : public platform::Clock {
public:
    explicit TestClock(std::uint64_t start = 10'000'000'000ULL) : now_(start) {}

    platform::AbsoluteTime UpTimeNanos() override {
        std::lock_guard lk(mu_);
        // Moves before it is read, so two readings differ as long as the tick is not 0. From the
        // default start of 10 s with a tick of 1000 ns, the first reading is 10.000001 s.
        now_ += tick_;
        return now_;
    }
    std::int64_t WallNanos() override {
        std::lock_guard lk(mu_);
        // Derived from the same counter, so wall time and up time advance together. Reading it
        // adds no tick.
        return kWallAtZero + static_cast<std::int64_t>(now_);
    }
    void SleepUntil(platform::AbsoluteTime deadline) override {
        std::lock_guard lk(mu_);
        ++sleeps_;
        // Time only moves forward: a deadline already passed leaves it where it is, though the
        // sleep is still counted and any lateness still added.
        if (deadline > now_) now_ = deadline;
        // At 10 s, with a deadline of 10.025 s and OversleepNext(5 ms), the sleep ends at 10.030
        // s. The one-time lateness is then cleared, so the following sleep is on time again.
        now_ += lateNext_ + lateAlways_;
        lateNext_ = 0;
    }
    WaitStyle Style() const override { return WaitStyle::kInstant; }

    void Advance(std::chrono::nanoseconds by) {
        std::lock_guard lk(mu_);
        now_ += static_cast<std::uint64_t>(by.count());
    }
    // Reads the time without adding a tick, so a check in a test does not shift what the
    // controller sees next.
    std::uint64_t Peek() const {
        std::lock_guard lk(mu_);
        return now_;
    }
    // With 0, time stands still between sleeps and calls to Advance.
    void SetTick(std::uint64_t nanos) {
        std::lock_guard lk(mu_);
        tick_ = nanos;
    }
    // The next sleep ends this much after its deadline.
    void OversleepNext(std::chrono::nanoseconds by) {
        std::lock_guard lk(mu_);
        lateNext_ = static_cast<std::uint64_t>(by.count());
    }
    int Sleeps() const {
        std::lock_guard lk(mu_);
        return sleeps_;
    }

    static constexpr std::int64_t kWallAtZero = 1'609'459'200'000'000'000;

private:
    mutable std::mutex mu_;
    std::uint64_t now_;
    std::uint64_t tick_ = 1000;
    std::uint64_t lateNext_ = 0;
    std::uint64_t lateAlways_ = 0;
    int sleeps_ = 0;
};

// One call a neighbour saw, in the order of the whole harness.
struct Call {
    // Also tells how to read the numbers below, as each kind of call uses them in its own way.
    std::string what;
    // Stays -1 for calls that concern no fixture, except that sendData puts its socket here.
    int fixture = -1;
    double time = 0;
    // Holds whichever whole number the call carries: the playback mode for cue calls, the message
    // code for handlers, the primary's id for copyArtnetFromPrimary and the slot for
    // ClearDeletionMark.
    int mode = 0;
    bool locked = false; // the calling thread held the play-thread lock
    // Filled in by runFixture alone; the other calls leave it 0.
    std::uint64_t tick = 0;
};

class Journal {
public:
    void Add(Call c) {
        std::lock_guard lk(mu_);
        calls_.push_back(std::move(c));
    }
    std::vector<Call> Take() {
        std::lock_guard lk(mu_);
        // Hands over the calls and leaves the journal empty in one step under the lock, so a call
        // added by another thread lands either in this result or in the next one.
        return std::exchange(calls_, {});
    }
    // Empties the journal like Take, so calls of other kinds are dropped as well. Asking for
    // "runFixture" and then for "executeCue" finds nothing the second time; use Take to look at
    // several kinds. The name has to match exactly.
    std::vector<Call> Only(const std::string& what) {
        std::vector<Call> out;
        for (auto& c : Take())
            if (c.what == what) out.push_back(c);
        return out;
    }
    void Clear() { Take(); }

private:
    std::mutex mu_;
    std::vector<Call> calls_;
};

struct Context {
    Journal journal;
    // Null until the body of Harness's constructor sets it; until then Locked answers false.
    PxOController* controller = nullptr;
    // Asks about the thread it runs on, so it has to be evaluated inside the neighbour's method,
    // not later when the test reads the journal.
    bool Locked() const { return controller && controller->playthreadLock.IsHeldByCurrentThread(); }
};

class TestFixture final : public FixtureCellService {
public:
    TestFixture(Context& ctx, int id) : ctx_(ctx), id_(id) {}

    void executeCueAtPlayhead(TCVal time, int pbmode) override { Log("executeCue", time.tcDouble, pbmode); }
    void runFixture(TCVal time, int pbmode) override {
        ++runs;
        // The global tick is copied at the moment of the call, so a test can see which tick each
        // fixture ran with.
        Call c{"runFixture", id_, time.tcDouble, pbmode, ctx_.Locked(), vlum::gCurrentTicMillisecs};
        ctx_.journal.Add(c);
        // Called after the entry is in the journal, so whatever the hook causes is listed behind
        // this run.
        if (onRun) onRun();
    }
    // A view into the vector, so a test must not change backups while the controller may be
    // walking through it.
    std::span<FixtureCellService* const> backupServerCells() override { return backups; }
    void copyArtnetFromPrimary(FixtureCellService& primary) override {
        // The journal's mode is the primary's id, which shows where the copy came from. The cast
        // relies on every cell being a TestFixture.
        Log("copyArtnetFromPrimary", 0, static_cast<TestFixture&>(primary).id_);
    }
    void forceDmxOutput() override { Log("forceDmxOutput"); }
    void prepareForApplyEdits(bool flag, DScene* scene, bool sceneMode) override {
        ++prepares;
        // Only the latest arguments are kept here; the journal entry has just the name, so it
        // shows how often and when, but not with what.
        lastPrepareFlag = flag;
        lastPrepareScene = scene;
        lastPrepareSceneMode = sceneMode;
        Log("prepareForApplyEdits");
    }
    void keyframeApplyEditsDataChanged() override {
        ++keyframeApplies;
        Log("keyframeApplyEditsDataChanged");
        if (onKeyframeApply) onKeyframeApply();
    }
    void goToStartOfCueList() override { Log("goToStartOfCueList"); }
    void goToDefaultState() override { Log("goToDefaultState"); }
    void recallScene(const platform::PlString& sceneKey, int pbmode) override {
        recalled.push_back(sceneKey.UTF8String());
        Log("recallScene", 0, pbmode);
    }

    std::vector<FixtureCellService*> backups;
    // Atomic so that a test can watch it while the play thread runs frames.
    std::atomic<int> runs{0};
    int prepares = 0;
    int keyframeApplies = 0;
    bool lastPrepareFlag = false;
    DScene* lastPrepareScene = nullptr;
    bool lastPrepareSceneMode = false;
    std::vector<std::string> recalled;
    std::function<void()> onRun;
    std::function<void()> onKeyframeApply;

private:
    void Log(const char* what, double time = 0, int mode = 0) {
        ctx_.journal.Add(Call{what, id_, time, mode, ctx_.Locked(), 0});
    }
    Context& ctx_;
    int id_;
};

class TestCueValues final : public CueValueControllerService {
public:
    explicit TestCueValues(Context& ctx) : ctx_(ctx) {}
    void setCurrentTimeValue(double seconds, bool sceneMode) override {
        // Scene mode is journalled as mode 1, otherwise 0.
        ctx_.journal.Add(Call{"setCurrentTimeValue", -1, seconds, sceneMode ? 1 : 0, ctx_.Locked(), 0});
    }

private:
    Context& ctx_;
};

class TestScenes final : public DScenesViewControllerService {
public:
    explicit TestScenes(Context& ctx) : ctx_(ctx) {}
    void executeCueForTime(TCVal time, int pbmode, bool playing) override {
        // Whether it was playing goes into the name, so Journal::Only("executeCueForTime") leaves
        // out the playing calls.
        ctx_.journal.Add(Call{playing ? "executeCueForTime playing" : "executeCueForTime", -1, time.tcDouble,
                              pbmode, ctx_.Locked(), 0});
    }
    void timecodeRestarting(double seconds) override {
        restarts.push_back(seconds);
        ctx_.journal.Add(Call{"timecodeRestarting", -1, seconds, 0, ctx_.Locked(), 0});
    }
    DScene* firstAndOnlySelectedSceneInTable() override { return selected; }
    bool isAutoApplyingEdits() override { return autoApply; }
    std::int64_t lastRecalledSceneKey() override { return lastRecalled; }
    void setLastRecalledSceneKey(std::int64_t key) override { lastRecalled = key; }
    platform::PlString sceneKey(DScene* scene) override { return platform::PlString(keys.at(scene)); }
    std::int64_t sceneUniqueID(DScene* scene) override { return std::stoll(keys.at(scene)); }
    void applyEdits(const platform::PlObject&) override {
        ++applies;
        // Gives the edit lock back before returning, so to the caller the edit is finished by
        // then. The count is raised first and is already right if the unlock sets off further
        // work.
        if (ctx_.controller) ctx_.controller->unlockPlaythreadApplyEdits();
    }

    DScene* selected = nullptr;
    bool autoApply = false;
    std::int64_t lastRecalled = 1234567890;
    // Fill in a scene before the controller asks about it: a missing one makes at() throw, and
    // sceneUniqueID also needs the key to be a decimal number, as "12" gives 12.
    std::map<DScene*, std::string> keys;
    std::vector<double> restarts;
    int applies = 0;

private:
    Context& ctx_;
};

class TestTimecodeInput final : public PexaTimeCodeInputService {
public:
    // Hands out the address of the flag, so a test that changes playing is seen at the next read
    // without any call.
    const std::atomic<bool>* getPlayPtr() override { return &playing; }
    bool pausedWhileMouseDragging() override { return paused.load(); }
    void setPausedWhileMouseDragging(bool p) override {
        paused = p;
        // Every request is kept, repeated ones included, so a test can check the sequence and not
        // just the final state.
        pausedCalls.push_back(p);
    }
    void incrementScrubbed() override { ++scrubbed; }
    bool goToTime(TCVal time, bool override, int cmd) override {
        lastGoTo = time;
        lastOverride = override;
        lastCmd = cmd;
        // The arguments above are stored even when the test has the jump refused.
        return acceptGoTo;
    }
    void playPause() override { ++playPauses; }

    std::atomic<bool> playing{false};
    std::atomic<bool> paused{false};
    std::vector<bool> pausedCalls;
    int scrubbed = 0;
    bool acceptGoTo = true;
    TCVal lastGoTo{};
    // Starts as true so that a call passing false leaves a visible change.
    bool lastOverride = true;
    int lastCmd = 0;
    int playPauses = 0;
};

class TestSequenceList final : public SequenceListControllerService {
public:
    platform::PlString sequenceForTime(std::int32_t packed) override {
        asked.push_back(packed);
        // With no answer set, the result is a default PlString and not one built from empty text.
        return answer.empty() ? platform::PlString() : platform::PlString(answer);
    }
    std::string answer;
    std::vector<std::int32_t> asked;
};

class TestNetwork final : public NetworkControllerService {
public:
    explicit TestNetwork(Context& ctx) : ctx_(ctx) {}

    void MarkForDeletion() override { Log("MarkForDeletion"); }
    NetworkLocation* getOrCreateNetLocation(const platform::PlDictionary& location) override {
        const std::string protocol = location.stringForKey("Protocol").UTF8String();
        ctx_.journal.Add(Call{"getOrCreateNetLocation " + protocol, -1, 0, 0, ctx_.Locked(), 0});
        // Any other protocol gets no location, which lets a test follow the path for a failed
        // lookup; the request is journalled all the same.
        if (protocol != "ArtNet" && protocol != "sACN") return nullptr;
        // The result is only a marker, the address of one byte in slots_, and must never be read
        // as a NetworkLocation. Universes eight apart share a marker: 1 and 9 both give slot 1.
        // The universe must not be negative.
        return reinterpret_cast<NetworkLocation*>(&slots_[location.intForKey("Universe") % 8]);
    }
    void ClearDeletionMark(NetworkLocation* location) override {
        // Turns the marker back into its slot number, so the journal shows 1 for universe 1. This
        // works only for pointers that getOrCreateNetLocation gave out.
        ctx_.journal.Add(Call{"ClearDeletionMark", -1, 0,
                              static_cast<int>(reinterpret_cast<char*>(location) - slots_), ctx_.Locked(),
                              0});
    }
    void DeleteMarked() override { Log("DeleteMarked"); }
    int forceOutputIncrement() override { return forceIncrement.load(); }
    void InitArtnetOrSACNListener() override { Log("InitArtnetOrSACNListener"); }
    void PeriodicUpdate() override { Log("PeriodicUpdate"); }
    void sendData(int socket, double now) override {
        ++sends;
        ctx_.journal.Add(Call{"sendData", socket, now, 0, ctx_.Locked(), 0});
        // Runs after the send is counted and journalled, so the hook already sees this send in
        // both.
        if (onSend) onSend();
    }

    // With `order` set, the locations' keys in send order, the pass may also
    // go in parts: onPart hears each part's places [from, to).
    void beginSendPass(double) override { passAt_ = 0; }
    void sendPassUpTo(int, std::size_t upTo) override { Part(upTo); }
    // Covers whatever the parts before it left over; if they reached the end, onPart is not called
    // again.
    void finishSendPass(int) override { Part(order.size()); }
    void sendOrder(std::vector<const void*>& keys) override { keys = order; }
    // Each location's frame, one of its own, for the runs to ask for.
    void sendFrames(std::vector<std::uint8_t*>& frames) override {
        while (frames_.size() < order.size()) frames_.push_back(std::make_unique<std::uint8_t[]>(512));
        // Only this list is rebuilt. frames_ grows and never shrinks, and each frame has its own
        // allocation, so pointers handed out earlier stay good when locations are added.
        frames.clear();
        for (std::size_t k = 0; k < order.size(); ++k) frames.push_back(frames_[k].get());
    }
    // Follows the number of locations, so replacing order by another of equal length does not
    // count as a change.
    std::uint64_t locationsGeneration() override { return order.size(); }

    std::atomic<int> forceIncrement{1};
    std::atomic<int> sends{0};
    std::function<void()> onSend;
    std::vector<const void*> order;
    std::function<void(std::size_t from, std::size_t to)> onPart;

private:
    std::vector<std::unique_ptr<std::uint8_t[]>> frames_;
    void Log(const char* what) { ctx_.journal.Add(Call{what, -1, 0, 0, ctx_.Locked(), 0}); }
    void Part(std::size_t upTo) {
        // With 5 locations, a call up to 3 reports [0, 3), another up to 2 reports nothing, and
        // the finish reports [3, 5). The limit keeps a position past the end from reaching onPart,
        // and with an empty order onPart is never called.
        upTo = std::min(upTo, order.size());
        if (upTo <= passAt_) return;
        if (onPart) onPart(passAt_, upTo);
        passAt_ = upTo;
    }
    Context& ctx_;
    char slots_[8] = {};
    std::size_t passAt_ = 0;
};

class TestEths final : public PexaEthsService {
public:
    // A test changes increment to make the controller notice a change of interfaces.
    int changeIncrement() override { return increment.load(); }
    std::atomic<int> increment{0};
};

class TestHandler final : public OscPlaythreadMgrService {
public:
    TestHandler(Context& ctx, std::string name) : ctx_(ctx), name_(std::move(name)) {}
    void handleMsgInPlaythread(int code, std::uintptr_t d2, std::uintptr_t d3) override {
        // Stored before the throw below, so a test can see that the failing message did arrive.
        handled.push_back({code, d2, d3});
        ctx_.journal.Add(Call{name_ + " handle", -1, 0, code, ctx_.Locked(), 0});
        if (throwOnHandle) throw std::runtime_error("bad message");
    }
    void dropMsgInPlaythread(int code, std::uintptr_t d2, std::uintptr_t d3) override {
        // Kept apart from handled and not journalled, so a test can tell messages that were thrown
        // away from those that were carried out.
        dropped.push_back({code, d2, d3});
    }
    void periodicUpdatePlaythread() override {
        ctx_.journal.Add(Call{name_ + " periodicUpdatePlaythread", -1, 0, 0, ctx_.Locked(), 0});
    }
    struct Msg {
        int code;
        std::uintptr_t d2, d3;
        // Lets a test compare a whole list of messages in one expectation.
        bool operator==(const Msg&) const = default;
    };
    std::vector<Msg> handled;
    std::vector<Msg> dropped;
    bool throwOnHandle = false;

private:
    Context& ctx_;
    std::string name_;
};

// The serial manager and the MIDI input only take messages; they share the
// recording of the OSC one.
class TestSerial final : public SerialDevicePlaythreadMgrService {
public:
    explicit TestSerial(TestHandler& h) : h_(h) {}
    void handleMsgInPlaythread(int c, std::uintptr_t a, std::uintptr_t b) override {
        h_.handleMsgInPlaythread(c, a, b);
    }
    void dropMsgInPlaythread(int c, std::uintptr_t a, std::uintptr_t b) override {
        h_.dropMsgInPlaythread(c, a, b);
    }

private:
    TestHandler& h_;
};
class TestMidi final : public MIDI_InputService {
public:
    explicit TestMidi(TestHandler& h) : h_(h) {}
    void handleMsgInPlaythread(int c, std::uintptr_t a, std::uintptr_t b) override {
        h_.handleMsgInPlaythread(c, a, b);
    }
    void dropMsgInPlaythread(int c, std::uintptr_t a, std::uintptr_t b) override {
        h_.dropMsgInPlaythread(c, a, b);
    }

private:
    TestHandler& h_;
};

class TestTimeline final : public FixtureTimelineService {
public:
    void resetApplyEditsDataChanged() override { ++resets; }
    int resets = 0;
};

class TestAlerts final : public PxAlertService {
public:
    void runCriticalAlert(const platform::PlString& title, const platform::PlString& text,
                          const platform::PlString& button) override {
        shown.push_back({title.UTF8String(), text.UTF8String(), button.UTF8String()});
    }
    struct Alert {
        std::string title, text, button;
    };
    std::vector<Alert> shown;
};

class TestMainWindow final : public PxMainWindowService {
public:
    void setTimecodeEntryText(const platform::PlString& text) override { texts.push_back(text.UTF8String()); }
    std::vector<std::string> texts;
};

class FrameRecorder final : public PlaythreadFrameObserver {
public:
    void playthreadFrameStarted(const PlaythreadFrameInfo& info) override {
        std::lock_guard lk(mu_);
        frames_.push_back(info);
        // Raised after the frame is stored, so a thread that sees a count of n finds at least n
        // frames in Frames.
        count.fetch_add(1);
    }
    std::vector<PlaythreadFrameInfo> Frames() {
        std::lock_guard lk(mu_);
        // Returns a copy, which the test can go through while the play thread adds more frames.
        return frames_;
    }
    std::atomic<std::uint64_t> count{0};

private:
    std::mutex mu_;
    std::vector<PlaythreadFrameInfo> frames_;
};

// A controller with every neighbour installed and two fixtures: a server (0)
// with one backup server (1).
struct Harness {
    explicit Harness(bool installClock = true) {
        // Without this the clock still exists but is not the installed one, for tests that need
        // the real passing of time.
        if (installClock) clockScope.emplace(clock);
        ctx.controller = &controller;
        fixture0.backups = {&fixture1};
        // The first list has both fixtures, the second only the server; the backup is reached
        // through fixture0.backups.
        controller.setFixtures({&fixture0, &fixture1}, {&fixture0});
        PxOServices s;
        s.cueValues = &cueValues;
        s.sceneEditor = &scenes;
        s.tcInput = &tc;
        s.toSequenceController = &sequences;
        s.NetControl = &net;
        s.pexaEths = &eths;
        s.osc = &osc;
        s.serial = &serial;
        s.midi = &midi;
        s.fixtureTimeline = &timeline;
        s.alerts = &alerts;
        s.mainWindow = &mainWindow;
        s.frameObserver = &frames;
        controller.installServices(s);
        // Only queues the work. Nothing meant for the main thread happens until the test calls the
        // entries of mainThreadCalls itself, which lets it check the state before and after.
        controller.setMainThreadPerformer(
            [this](std::function<void()> fn) { mainThreadCalls.push_back(fn); });
        // Shows up as the fixture number of journalled sendData calls.
        controller.tx_socket = 42;
    }

    // The thread has to stop before any member goes: the neighbours are declared after the
    // controller and so are destroyed before it, and a frame still running would call into them.
    ~Harness() { controller.stopPlaythread(); }

    // Frames run on the test's thread, sleeping in a loop of their own.
    void PrepareLoop() { controller.preparePlaythreadLoop(platform::RunLoop::NewThreadLoop(&clock)); }

    void Post(int code, std::uintptr_t d2 = 0, std::uintptr_t d3 = 0) {
        // The three numbers travel as the pointer values themselves, so nothing is allocated or
        // has to be freed. The call only queues them; they are handled when the controller next
        // empties its queue.
        platform::MPNotifyQueue(controller.playthreadQueue,
                                reinterpret_cast<void*>(static_cast<std::uintptr_t>(code)),
                                reinterpret_cast<void*>(d2), reinterpret_cast<void*>(d3));
    }
    void PostTime(int code, double seconds) {
        // A time is split over the two data words, so it takes up the whole message and leaves no
        // room for another argument.
        const PlaythreadTimeWords w = PlaythreadTimeToWords(seconds);
        Post(code, w.data2, w.data3);
    }
    // Runs the frame on the calling thread, so the journal entries it makes directly are there
    // when it returns.
    void Frame() { controller.playthreadFrame(); }

    TestClock clock;
    // Declared after clock so that it is destroyed first and the installed clock is put back while
    // this one still exists.
    std::optional<platform::ScopedClock> clockScope;
    Context ctx;
    PxOController controller;
    TestFixture fixture0{ctx, 0};
    TestFixture fixture1{ctx, 1};
    TestCueValues cueValues{ctx};
    TestScenes scenes{ctx};
    TestTimecodeInput tc;
    TestSequenceList sequences;
    TestNetwork net{ctx};
    TestEths eths;
    TestHandler osc{ctx, "osc"};
    // Shared by serial and midi, so a "manager handle" entry does not tell which of the two took
    // the message; the code has to.
    TestHandler managers{ctx, "manager"};
    TestSerial serial{managers};
    TestMidi midi{managers};
    TestTimeline timeline;
    TestAlerts alerts;
    TestMainWindow mainWindow;
    FrameRecorder frames;
    std::vector<std::function<void()>> mainThreadCalls;
};

using pxtest::SpinUntil;

} // namespace pttest
