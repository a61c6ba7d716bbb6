#include "editors/timeline/RulerProgram.h"

#include "app/PxOController.h"
#include "control/timecode/PexaTimeCodeInput.h"
#include "editors/keyframes/KeyframesProgram.h"

RulerView::Environment ProgramRulerEnvironment(PexaTimeCodeInput& timecode) {
    RulerView::Environment env;
    env.followingTimecode = [&timecode] { return timecode.isPlaying() && timecode.engaged(); };
    env.followingTimeOfDay = [&timecode] { return timecode.isPlaying() && timecode.timeCodeSource() == 4; };
    env.isSafeToDraw = [] { return PxOController::isSafeToDraw(); };
    // The cursor snaps to the keyframes of the fixtures' rows.
    env.nearestCue = [](TCVal time) { return KeyframeNearestCue(time); };
    return env;
}

void ConnectRulerToController(RulerView& ruler, PxOController& controller, PexaTimeCodeInput* timecode) {
    ruler.setTag(kRulerControlTag);
    ruler.setAction([&controller, timecode](RulerView& r) { PerformRulerAction(controller, timecode, r); });
}

bool PerformRulerAction(PxOController& controller, PexaTimeCodeInput* timecode, RulerView& ruler) {
    if (ruler.tag() != kRulerControlTag) return false;
    switch (ruler.what()) {
    case kRulerJumpToClick:
    case kRulerJumpToMarker: return controller.goToTime(ruler.tcValue(), kPlayThreadGoToTime);
    case kRulerScrubStep: return controller.goToTime(ruler.tcValue(), kPlayThreadGoToTimeDragging);
    case kRulerScrubEnded:
        if (!timecode) return false;
        timecode->notifyPlayThreadScrubEnded();
        return true;
    default: return false;
    }
}
