#pragma once

// How the program brings up MIDI: the input is made and started without
// waiting once launch has woken, MIDI timecode and patch loading make sure it
// runs (remembering across launches whether the MIDI system started), and the
// play thread's MIDI entries reach the running input. Without a MIDI system
// on this computer the log says MIDI is off and everything here stays quiet.

#include "app/PxOServices.h"
#include "control/timecode/PexaTimeCodeServices.h"

#include <functional>

class MIDI_Input;

class MidiStartup final : public MidiTimecodeInputService, public MIDI_InputService {
public:
    static MidiStartup& instance();

    // Main thread, once launch has woken.
    void kickoffMIDIInput();

    bool isMidiEnabled() override;
    bool hasMidiInput() override;
    void setUpMIDIInput() override;
    void safeStartWaitUntilDone(bool wait) override;
    void stop() override;

    // Play thread, under the lock: the entry goes to the running input.
    void handleMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) override;

    void setAlerts(PxAlertService* alerts) { alerts_ = alerts; }
    // Whether the main controller has reported that launch woke; before it,
    // the kick-off is deferred. Unset, launch counts as woken.
    void setLaunchWoke(std::function<bool()> woke) { launchWoke_ = std::move(woke); }

private:
    MIDI_Input* Make();
    PxAlertService* alerts_ = nullptr;
    std::function<bool()> launchWoke_;
    MIDI_Input* startingUp_ = nullptr;
    MIDI_Input* running_ = nullptr;
    bool off_ = false;
};
