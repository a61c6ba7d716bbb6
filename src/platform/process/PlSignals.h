#pragma once

// The signals an operator sends a program without a window (termination,
// interrupt and the two user signals), caught from the first instant of the
// process and kept until the main thread takes them: none of them may end
// the process by its default action while start-up, a show load or a
// relaunch is under way.

namespace platform {

struct PlSignalRequests {
    int playPauses = 0; // SIGUSR2
    bool save = false;  // SIGUSR1
    bool quit = false;  // SIGTERM or SIGINT
    // Those caught before the program said it was ready for them.
    int earlyPlayPauses = 0;
    bool earlySave = false;
};

// Installs the handlers; main calls it before anything else. False when the
// process has no descriptor left for the handlers' pipe.
bool PlCatchOperatorSignals();
// From now on play/pause and save requests count as sent to a program ready
// for them (before, they are taken as early ones).
void PlMarkReadyForSignalRequests();
// Readable while requests wait to be taken; -1 before the handlers exist.
int PlSignalRequestFd();
// The requests caught since the last call, taken away (main thread).
PlSignalRequests PlTakeSignalRequests();
// Whether a termination or interrupt was ever caught in this process, taken
// or not (any thread): a relaunch must not replace a program told to end.
bool PlQuitSignalCaught();

} // namespace platform
