#pragma once
// What earlier runs left behind when they ended without cleaning up (killed
// during a save, crashed, or replaced by an in-place relaunch before the
// clean-up could run): temporaries of interrupted atomic writes beside the
// last show and the copy of the settings' show, and notification sockets
// that no process is bound to any more. Only the program's own naming is
// touched, and only what no running copy of the program still uses.

#include "platform/foundation/PlUserDefaults.h"

#include <string>

// The counts of what went (for the log and tests).
struct PxLeftoversRemoved {
    int temporaries = 0;
    int sockets = 0;
};

// Called once at start-up, before the show is opened.
PxLeftoversRemoved PxRemoveLeftoversOfEarlierRuns(platform::PlUserDefaults& defaults,
                                                  const std::string& applicationSupportPath);
