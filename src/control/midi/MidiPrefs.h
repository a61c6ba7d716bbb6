#pragma once

// The MIDI settings (enable, source, feedback destination, accepted
// channels) as the user defaults keep them, read by the MIDI input when it
// starts and by the timecode input when MIDI timecode is chosen.

#include "control/midi/MIDI_Input.h"
#include "control/midi/MidiPatch.h"

#include <functional>

class MidiPrefs {
public:
    // The four connection keys and the channel mask (which goes to the byte
    // parser); "MidiEnabled" is written as YES when missing.
    static MIDIConfig readUserDefaults();
    static bool isMidiEnabled();
    static void setMidiEnabled(bool enabled);
    // Refreshes the preferences page when it exists (after each applied
    // scan and each patch load).
    static void updateIfNeeded();
    // The page's learning display, every eighth update tick, while the page
    // is up.
    static void periodicUpdate();

    // The loaded patch's rows and the info field under them.
    static MidiPatchTable& patchTable();
    static MidiPatchInfoField& infoField();

    // The main controller's patch loading (name or nil, option or nil), which
    // the page's patch popup calls; installed at start-up.
    using PatchLoader = std::function<void(const platform::PlString& name, const platform::PlString& option)>;
    static void installPatchLoader(PatchLoader loader);
    static void loadMidiPatch(const platform::PlString& name, const platform::PlString& option);
    static bool patchLoaderInstalled();

    // How the preferences page refreshes and whether it is up.
    struct Page {
        std::function<void()> refresh;
        std::function<bool()> visible;
    };
    // The page registers how it refreshes and whether it is up (the
    // preferences window makes it on first view); until then refreshes and
    // the learning display do nothing.
    static void installPage(Page page);
};

inline constexpr const char* kMidiListenToAll = "<Listen to All MIDI Sources>";
