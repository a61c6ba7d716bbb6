#pragma once
// The timecode transport as a MIDI controller drives it: the tasks a MIDI
// patch binds to the lock, rewind, play/pause and forward, and the four
// "scrub digits" plus their commit switch, through which a controller types
// a time; and the control-change feedback that lights the controller's
// buttons and shows the digits it last sent.
//
// Threads: tasks are built and fed back on the main thread; the MIDI input
// performs them on the play thread with the play-thread lock held, so they
// touch only the digits (atomics), the transport calls of the timecode input
// and the status line, whose hook may be called from any thread.

#include "fixtures/MidiProtocol.h"
#include "fixtures/TCVal.h"
#include "platform/foundation/Foundation.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

class FixtureMidiOutputInterface;
class PexaTimeCodeInput;

// The actions a task performs ("Param").
enum : int {
    kTCMidiLock = 1,
    kTCMidiRewind = 2,
    kTCMidiPlayPause = 3,
    kTCMidiForward = 4,
    kTCMidiHour = 10,
    kTCMidiMinute = 11,
    kTCMidiSecond = 12,
    kTCMidiFrame = 13,
    kTCMidiEnable = 14,
    kTCMidiRunAndLock = 21,
    kTCMidiUnlockAndStop = 22,
};

struct PexaTimeCodeMidiHooks {
    // The status line (any thread).
    std::function<void(const std::string&)> showStatusText;
    // The MIDI output the feedback goes to; null: none is sent.
    FixtureMidiOutputInterface* output = nullptr;
};

class PexaTimeCodeMidiTasks final : public platform::PlBase, public MidiProtocol {
public:
    explicit PexaTimeCodeMidiTasks(PexaTimeCodeInput& input);
    ~PexaTimeCodeMidiTasks() override;

    // The program's, once start-up made it (MIDI patches name it
    // "PexaTimeCodeInput"); null before.
    static PexaTimeCodeMidiTasks* instance();
    static void setInstance(PexaTimeCodeMidiTasks* tasks);

    void installHooks(PexaTimeCodeMidiHooks hooks) { hooks_ = std::move(hooks); }

    // MidiProtocol.
    platform::PlDictionary midiTaskForControlName(const platform::PlString& name,
                                                  const platform::PlDictionary& patchItem) override;
    void midiControlParam(const platform::PlObject& value, const platform::PlDictionary& task) override;

    // Main thread, every update: sends each feedback value that changed, or
    // all of them once the MIDI output was reconfigured.
    void updateMidiFeedbackTasks();
    // Forgets every feedback task (a patch is being loaded).
    void resetMidiFeedbackTasks(bool reset);
    // Shows a time in the scrub digits (start-up and patch loads).
    void setMidiFeedbackTime(TCVal time);

    std::size_t feedbackTaskCount() const;
    struct Digits {
        int hour, minute, second, frame;
        bool enable;
    };
    static Digits digits();
    // Back to the start of a run (tests).
    static void resetDigits();

private:
    PexaTimeCodeInput& input_;
    PexaTimeCodeMidiHooks hooks_;
    platform::PlArray midiFeedbackTasks_; // main thread
    int midiFeedbackIncrement_ = 0;
};
