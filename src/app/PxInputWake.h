#pragma once
// Operator input anywhere in the program (a key, the mouse, a drag, a
// window coming forward) wakes the controller's idling update timer, so
// that what the input changed shows within one tick.

class PxOController;

// Main thread, once the application object exists; without one (tests that
// drive the controller alone) nothing is installed.
void InstallInputWake(PxOController& controller);
