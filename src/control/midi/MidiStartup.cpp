#include "control/midi/MidiStartup.h"

#include "control/midi/MIDI_Input.h"
#include "control/midi/MidiPrefs.h"
#include "foundation/VLog.h"
#include "platform/foundation/PlUserDefaults.h"

using platform::PlNumber;
using platform::PlObject;
using platform::PlString;
using platform::PlUserDefaults;

MidiStartup& MidiStartup::instance() {
    static MidiStartup s;
    return s;
}

MIDI_Input* MidiStartup::Make() {
    if (MIDI_Input* existing = MIDI_Input::instance()) return existing;
    if (off_) return nullptr;
    std::string why;
    platform::MidiHardware* hardware = platform::AlsaMidiHardware(&why);
    if (!hardware) {
        off_ = true;
        VLog::LogFmt(4, "MIDI is off: %s", why.c_str());
        return nullptr;
    }
    return MIDI_Input::create(hardware);
}

void MidiStartup::kickoffMIDIInput() {
    if (launchWoke_ && !launchWoke_()) {
        // The usual order at start-up, not a fault.
        VLog::Log(3, "MIDI input starts once the program has woken");
        return;
    }
    if (startingUp_ || running_) {
        VLog::Log(0, "kickoffMIDIInput called twice");
        return;
    }
    const PlObject ok = PlUserDefaults::standardUserDefaults()->objectForKey("MIDIInitializedOK");
    if (!ok.isNil() && !ok.boolValue()) return;
    if (!MidiPrefs::isMidiEnabled()) return;
    startingUp_ = Make();
    if (startingUp_) startingUp_->safeStartWaitUntilDone(false);
}

bool MidiStartup::isMidiEnabled() {
    return MidiPrefs::isMidiEnabled();
}

bool MidiStartup::hasMidiInput() {
    return running_ != nullptr;
}

void MidiStartup::setUpMIDIInput() {
    if (!MidiPrefs::isMidiEnabled()) return;
    if (running_) {
        VLog::Log(0, "setUpMIDIInput called twice");
        return;
    }
    auto defaults = PlUserDefaults::standardUserDefaults();
    const PlObject ok = defaults->objectForKey("MIDIInitializedOK");
    // Answers whether the operator asked to try again; the default turns MIDI off.
    auto tryAgain = [this](const char* text) {
        int answer = 0;
        if (alerts_)
            answer = alerts_->runCriticalAlertWithButtons(PlString("MIDI Startup Error"), PlString(text),
                                                          {"Disable MIDI (see Preferences)", "Try Again"});
        if (answer == 1) return true;
        MidiPrefs::setMidiEnabled(false);
        return false;
    };
    if (ok.isNil()) {
        defaults->setObject(PlNumber::numberWithBool(false), "MIDIInitializedOK");
        defaults->synchronize();
    } else if (!ok.boolValue()) {
        if (!tryAgain("MIDI Services failed to start the last time you ran.\nTry google search 'fix Core MIDI "
                      "problems'.\nWould you like to disable MIDI?"))
            return;
    }
    MIDI_Input* input = startingUp_ ? startingUp_ : Make();
    if (!input) {
        // No MIDI system here: logged once, MIDI stays off. That is no failed
        // start, so the next run must not ask whether to turn MIDI off.
        if (ok.isNil()) {
            defaults->removeObjectForKey("MIDIInitializedOK");
            defaults->synchronize();
        }
        return;
    }
    while (!input->safeStartWaitUntilDone(true)) {
        if (!tryAgain("MIDI Services failed to start.\nTry google search 'fix Core MIDI problems'.\nWould you "
                      "like to disable MIDI?"))
            return;
    }
    running_ = input;
    if (!defaults->objectForKey("MIDIInitializedOK").boolValue()) {
        defaults->setObject(PlNumber::numberWithBool(true), "MIDIInitializedOK");
        defaults->synchronize();
    }
}

void MidiStartup::safeStartWaitUntilDone(bool wait) {
    if (MIDI_Input* input = MIDI_Input::instance()) input->safeStartWaitUntilDone(wait);
}

void MidiStartup::stop() {}

void MidiStartup::handleMsgInPlaythread(int code, std::uintptr_t data2, std::uintptr_t data3) {
    if (MIDI_Input* input = MIDI_Input::instance()) input->handleMsgInPlaythread(code, data2, data3);
}
