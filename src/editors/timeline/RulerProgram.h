#pragma once

// The ruler in the running program: what it reads of the timecode input and
// the main controller, and how the main controller answers its action (the
// ruler is the control tagged 3): a jump to a clicked time or to a marker is
// play-thread command 9, each scrub step command 7, and the end of a scrub
// goes to the timecode input. The main window that holds the ruler builds
// both from here.

#include "editors/timeline/RulerView.h"

class PxOController;
class PexaTimeCodeInput;

inline constexpr int kRulerControlTag = 3;

RulerView::Environment ProgramRulerEnvironment(PexaTimeCodeInput& timecode);
// Gives the ruler its tag and the controller as its target.
void ConnectRulerToController(RulerView& ruler, PxOController& controller, PexaTimeCodeInput* timecode);
// The controller's handling of one ruler action; false when nothing was sent.
bool PerformRulerAction(PxOController& controller, PexaTimeCodeInput* timecode, RulerView& ruler);
