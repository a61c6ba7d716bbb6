#include "platform/process/PlSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

int sPipe[2] = {-1, -1};
std::atomic<bool> sQuitCaught{false};
// A termination caught and not yet taken by the main thread.
std::atomic<bool> sQuitWaiting{false};
std::atomic<bool> sReady{false};

constexpr char kQuit = 'Q', kSave = 'S', kPlayPause = 'P', kEarlySave = 's', kEarlyPlayPause = 'p';

void OnOperatorSignal(int signal) {
    const int saved = errno;
    const bool ready = sReady.load();
    const char byte = signal == SIGUSR1   ? (ready ? kSave : kEarlySave)
                      : signal == SIGUSR2 ? (ready ? kPlayPause : kEarlyPlayPause)
                                          : kQuit;
    if (byte == kQuit) {
        sQuitCaught.store(true);
        // A second request while the main thread has not yet come to the
        // first (it is held up somewhere): the operator insists, and the
        // process ends now rather than never.
        if (sQuitWaiting.exchange(true)) {
            static const char text[] = "a second termination request before the first was handled: ending now\n";
            [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text, sizeof text - 1);
            ::_exit(128 + signal);
        }
    }
    [[maybe_unused]] ssize_t n = ::write(sPipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool PlCatchOperatorSignals() {
    if (sPipe[0] >= 0) return true;
    if (::pipe2(sPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        sPipe[0] = sPipe[1] = -1;
        return false;
    }
    struct sigaction action{};
    action.sa_handler = OnOperatorSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2}) ::sigaction(signal, &action, nullptr);
    return true;
}

void PlMarkReadyForSignalRequests() {
    sReady.store(true);
}

int PlSignalRequestFd() {
    return sPipe[0];
}

PlSignalRequests PlTakeSignalRequests() {
    PlSignalRequests requests;
    if (sPipe[0] < 0) return requests;
    char drain[64];
    for (ssize_t n; (n = ::read(sPipe[0], drain, sizeof drain)) > 0;)
        for (ssize_t i = 0; i < n; ++i) {
            if (drain[i] == kPlayPause)
                ++requests.playPauses;
            else if (drain[i] == kEarlyPlayPause)
                ++requests.earlyPlayPauses;
            else if (drain[i] == kSave)
                requests.save = true;
            else if (drain[i] == kEarlySave)
                requests.earlySave = true;
            else
                requests.quit = true;
        }
    if (requests.quit) sQuitWaiting.store(false);
    return requests;
}

bool PlQuitSignalCaught() {
    return sQuitCaught.load();
}

} // namespace platform
