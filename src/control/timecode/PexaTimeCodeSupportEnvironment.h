#pragma once

// What the media server's support engine reads of the timecode input (the
// global time lock, its change counter, a playhead drag) and of the main
// controller (scene mode). The play thread asks on every frame; everything
// read is atomic.

#include "app/patchops/PxO_support.h"
#include "control/timecode/PexaTimeCodeInput.h"

#include <atomic>

class PexaTimeCodeSupportEnvironment final : public PxOSupportEnvironment {
public:
    // `sceneMode` is the controller's flag; without an input the program's
    // own is taken when first needed and kept.
    explicit PexaTimeCodeSupportEnvironment(const std::atomic<bool>& sceneMode, PexaTimeCodeInput* input = nullptr)
        : sceneMode_(sceneMode), input_(input) {}

    bool isInSceneMode() override { return sceneMode_.load(); }
    bool pausedWhileMouseDragging() override { return input()->pausedWhileMouseDragging(); }
    bool globalTimeLock() override { return input()->globalTimeLock(); }
    int globalTimeLockIncrement() override { return input()->globalTimeLockIncrement(); }

private:
    PexaTimeCodeInput* input() {
        PexaTimeCodeInput* in = input_.load();
        if (!in) {
            in = PexaTimeCodeInput::instance();
            input_.store(in);
        }
        return in;
    }

    const std::atomic<bool>& sceneMode_;
    std::atomic<PexaTimeCodeInput*> input_;
};
