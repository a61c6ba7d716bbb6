#pragma once

// What the running program installs of the scene subsystem in the lower
// layers: the scene editor as the main controller's scene editor (the play
// thread's scene hook, the edit lock's apply, show loading), the engine as
// the Art-Net and sACN scene trigger, the editor as the fixtures' scene list
// and as the timecode input's play-state listener, the timecode input's sun
// times for anchored scenes, and the console requests the editor answers.
// The program's composition (PxProgram) makes one for its whole run; it
// takes everything back when it goes.

#include "platform/foundation/Foundation.h"
#include "scenes/DScenesPlaythread.h"
#include "scenes/DScenesViewController.h"

#include <memory>

class PxOController;
class PexaTimeCodeInput;

class DScenesAppGlue {
public:
    DScenesAppGlue(PxOController& controller, PexaTimeCodeInput* timecode);
    ~DScenesAppGlue();
    DScenesAppGlue(const DScenesAppGlue&) = delete;
    DScenesAppGlue& operator=(const DScenesAppGlue&) = delete;

    // Installs every part; before the first show loads.
    void install();

    DScenesPlaythread& engine() { return engine_; }
    DScenesViewController& editor() { return *editor_; }

    // Whether each part is in place, read back from the layer it went into.
    bool editorInstalled() const;
    bool artNetTriggerInstalled() const;
    bool fixtureSceneListInstalled() const;
    bool playStateInstalled() const;
    bool sunTimesInstalled() const;
    bool oscInstalled() const;
    bool midiInstalled() const;

private:
    struct Adapters;
    PxOController& controller_;
    PexaTimeCodeInput* timecode_;
    DScenesPlaythread engine_;
    std::unique_ptr<DScenesViewController> editor_;
    std::unique_ptr<Adapters> adapters_;
    bool installed_ = false;
};
