#pragma once
// Operator input anywhere in the program (a key, the mouse, a drag, a
// window coming forward) wakes the controller's idling update timer, so
// that what the input changed shows within one tick.

#include <functional>

class PxOController;

// Main thread, once the application object exists; without one (tests that
// drive the controller alone) nothing is installed. Answers what takes it
// away again (before the controller goes).
std::function<void()> InstallInputWake(PxOController& controller);
// The same for any sleeper: `wake` runs on input while `idles` answers true.
std::function<void()> InstallInputWake(std::function<bool()> idles, std::function<void()> wake);
