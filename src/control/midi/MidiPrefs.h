#pragma once

// The MIDI settings (enable, source, feedback destination, accepted
// channels) as the user defaults keep them, read by the MIDI input when it
// starts and by the timecode input when MIDI timecode is chosen.

#include "control/midi/MIDI_Input.h"

class MidiPrefs {
public:
    // The four connection keys and the channel mask (which goes to the byte
    // parser); "MidiEnabled" is written as YES when missing.
    static MIDIConfig readUserDefaults();
    static bool isMidiEnabled();
    static void setMidiEnabled(bool enabled);
    // Refreshes the preferences page when it exists. The page is not built
    // in this program yet, so there is nothing to refresh.
    static void updateIfNeeded() {}
};

inline constexpr const char* kMidiListenToAll = "<Listen to All MIDI Sources>";
