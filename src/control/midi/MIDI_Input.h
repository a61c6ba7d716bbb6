#pragma once

// The program's single MIDI client. It connects one chosen source (or every
// source) and one feedback destination, feeds every received byte to the
// byte parser, keeps the tables of MIDI trigger tasks (which object reacts to
// which control change, program change, note on or show-control GO), runs
// them on the play thread while screening out the echo of its own feedback,
// and sends control-change and program-change feedback so that faders,
// rings and lights follow the show.
//
// Threads: the monitor thread scans the MIDI system on every set-up change
// and settings change and hands each scan to the main thread; the back end's
// read thread feeds the parser; the play thread dispatches under the
// play-thread lock; settings, task registration and feedback are the main
// thread's. Registration and removal happen with the play-thread lock held,
// so the tables never change during a dispatch.

#include "app/PxOServices.h"
#include "fixtures/FixtureEditServices.h"
#include "fixtures/FixtureServices.h"
#include "platform/foundation/Foundation.h"
#include "platform/midi/MidiHardware.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct MIDIConfig {
    int increment = 0;
    std::uint32_t sourceUniqueID = 0;
    std::uint32_t destUniqueID = 0;
    bool prevListenToAll = false;
    bool listenToAll = false;
    bool enabled = false;
};

// One scan: the path strings of the sources and destinations, and the
// settings it was made for.
struct MIDIState {
    std::vector<std::string> sources;
    std::vector<std::string> dests;
    MIDIConfig config;
};

// A path string: manufacturer, model and name joined with "/" (empty texts
// drop out), then the unique ID.
std::string MidiEndpointPath(const platform::MidiEndpointInfo& info);
// The unique ID of a path string: its last component's number.
std::uint32_t MidiUniqueIDFromPath(const std::string& path);
// A path without its unique ID.
std::string MidiPathWithoutID(const std::string& path);

// The last few bytes of a message: status, data1, data2.
struct MidiRawInputData {
    std::uint8_t bytes[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
};

// A line that MIDI input would repeat for every message of a kind (a
// control change nothing listens to), said at most once a second; the
// play thread's alone.
struct MidiSaidOnce {
    static constexpr std::uint64_t kIntervalNs = 1'000'000'000;
    std::uint64_t at = 0;
    std::uint64_t pendingSpan = 0;
    std::uint32_t unsaid = 0;
    std::uint32_t pending = 0;
    bool said = false;
};

struct MidiTriggerRecord {
    // The input side is the play thread's, the output side the main thread's;
    // each reads the other's, so the fields are atomic.
    std::atomic<int> inputValue{-1};
    std::atomic<std::uint64_t> inputTimestamp{0};
    std::atomic<int> outputValue{-1};
    std::atomic<std::uint64_t> outputTimestamp{0};
    platform::PlArray tasks; // immutable; play-thread lock
    int sceneUniqueID = 0;
    int prevInputValue = 0;
    std::uint64_t prevInputTimestamp = 0;
    bool isMomentaryTogglingOff = false;
    // A control or program change of this channel and number without a
    // task, on the log.
    MidiSaidOnce noTaskSaid;
};

struct MidiNoteRecord {
    bool noteOn = false;
    std::uint8_t noteOnVelocity = 255;
    std::uint8_t noteOffVelocity = 255;
};

class MIDI_Input final : public MIDI_InputService, public FixtureMidiOutputInterface, public MIDI_InputInterface {
public:
    using MainThreadPerformer = std::function<void(std::function<void()>)>;
    using ConfigReader = std::function<MIDIConfig()>;

    // Makes the program's input over the hardware (kept, not owned), which
    // `instance` answers from then on. `performOnMain` hands a scan to the
    // main thread (the main run loop unless given); `readConfig` reads the
    // settings (the MIDI preferences unless given).
    static MIDI_Input* create(platform::MidiHardware* hardware, MainThreadPerformer performOnMain = {},
                              ConfigReader readConfig = {});
    static MIDI_Input* instance();
    // Ends the input made by create (tests; the program keeps its input).
    static void destroyInstance();

    // The feedback-cycle marks of the update timer.
    static void markFeedbackCycle();
    static void beginFeedbackCycle();

    ~MIDI_Input() override;

    // ---- Main thread -----------------------------------------------------------
    bool safeStartWaitUntilDone(bool wait);
    void setSource(std::uint32_t source, std::uint32_t dest, bool listenToAll, bool enabled);
    std::vector<std::string> sources() const;
    std::vector<std::string> dests() const;
    int numInputs() const { return numInputs_.load(); }
    // MIDI timecode stopping: nothing to do, the input lives on.
    void stop() {}

    // Play-thread lock held by the caller.
    platform::PlString addMidiTask(const platform::PlDictionary& task);
    void removeAllMidiTasksWithTarget(const void* owner);
    void removeAllMidiTasksWithTarget(FixtureCell* fixture) override { removeAllMidiTasksWithTarget(static_cast<const void*>(fixture)); }
    void resetMidiTaskLists();

    // Feedback: 0 sent, 2 skipped as unchanged, -1 no output, -3 controller
    // outside 1..119 or a send error.
    int outputCC(int control, int value, int channel) override;
    int outputProgramChange(int program, int channel) override;
    void forceOutputForCC(int control, int channel);
    int outputConfigIncrement() override { return mCoreMIDIOutEndpointIncrement.load(); }
    bool isOutputtingFeedback() override { return outputPortOK_.load() && mCoreMIDIOutEndpoint.load() != 0; }

    // ---- Play thread, play-thread lock held --------------------------------------
    void handleMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) override;

    // Last received, for trigger learning.
    std::uint32_t latestShowControlGoCue() const { return latestShowControlGoCue_.load(); }
    MidiRawInputData latestControlChange() const;
    int latestNoteOn() const { return latestNoteOn_.load(); }
    int latestNoteOnVelocity() const { return latestNoteOnVelocity_.load(); }
    int latestNoteOff() const { return latestNoteOff_.load(); }
    int latestNoteOffVelocity() const { return latestNoteOffVelocity_.load(); }

    MidiTriggerRecord* midi_CC_rec(int control, int channel);
    const MidiNoteRecord& noteRecord(int note) const { return midiNotes_[note & 0x7F]; }

    // ---- Monitor and read threads -------------------------------------------------
    // The read callback body: duplicate screening and the parser.
    void readPackets(const std::uint8_t* bytes, std::size_t length, std::uint64_t timeStamp, std::uintptr_t context);
    // Applies a scan (main thread); public so a test can apply one it made.
    void configUpdated(const MIDIState& state);
    MIDIState scanForInputsAndOutputs();
    void SignalMIDIMonitorThread();
    std::uint32_t connectedSource() const { return mCoreMIDIInEndpoint.load(); }
    std::uint32_t feedbackDestination() const { return mCoreMIDIOutEndpoint.load(); }
    bool monitorThreadBusy() const { return sMonitorThreadBusy.load(); }

private:
    MIDI_Input(platform::MidiHardware* hardware, MainThreadPerformer performOnMain, ConfigReader readConfig);
    void midiMonitorThreadMain();
    void addMidiTaskCC(const platform::PlDictionary& task, int control);
    void midiControlChange(int number, int channelIdx, bool isProgramChangeReset);
    void midiNoteOn(int note);
    void midiShowControlGoCue(std::uint32_t cue);
    int Send(const std::uint8_t* bytes, std::size_t length);

    platform::MidiHardware* hardware_;
    MainThreadPerformer performOnMain_;
    ConfigReader readConfig_;

    MidiTriggerRecord controlChanges[16][128];
    MidiSaidOnce mscSetSaid_;
    MidiNoteRecord midiNotes_[128];
    platform::PlDictionary midiNoteDict;         // number text → task
    platform::PlDictionary showControlGoCueDict; // cue text → task

    std::atomic<std::uint32_t> latestShowControlGoCue_{0};
    std::atomic<std::uint64_t> latestControlChange_{~0ull};
    std::atomic<int> latestNoteOn_{0}, latestNoteOnVelocity_{255}, latestNoteOff_{0}, latestNoteOffVelocity_{255};

    std::atomic<bool> clientCreated_{false};
    std::atomic<bool> outputPortOK_{false};
    std::atomic<std::uint32_t> mCoreMIDIInEndpoint{0};
    std::atomic<std::uint32_t> mCoreMIDIOutEndpoint{0};
    std::atomic<int> mCoreMIDIOutEndpointIncrement{0};
    std::atomic<int> numInputs_{0};

    mutable std::mutex configMu_;
    MIDIConfig mainThreadConfig;
    MIDIState sMainThreadState;

    // Monitor thread.
    std::thread monitor_;
    std::mutex signalMu_;
    std::condition_variable signalCv_;
    bool signalled_ = false;
    bool exit_ = false;
    std::atomic<bool> sMonitorThreadBusy{false};
    bool monitorStarted_ = false;

    // The last feedback packet: time stamp and its first three bytes.
    std::atomic<std::uint64_t> lastSendStamp_{0};
    std::atomic<std::uint32_t> lastSendBytes_{0};

    // Read thread.
    std::uint64_t previousStamp_ = 0;
    std::vector<std::uint8_t> previousPacket_;
    std::uintptr_t previousSource_ = 0;
};
