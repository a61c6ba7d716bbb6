#pragma once

// The show-controller fixture's support engine ("_ShowController"). Its two
// text controls matter: control 1 (support value 1) holds a timecode and
// control 3 (support value 3) a sequence name. A cue of either asks the main
// controller, by the fixture-controller notification, to move the playhead
// or load the sequence.

#include "fixtures/FixtureSupport.h"

inline constexpr const char* kFixtureControllerNotification = "OrvelConsoleFixtureControllerNotification";

class ShowController final : public FixtureSupport {
public:
    int performAction(int action, const fixtureSupportRec* rec, perThreadSupportRec* half) override;

    // Support values of the two text controls.
    static constexpr int kTimecodeSupportValue = 1;
    static constexpr int kSequenceSupportValue = 3;
};
