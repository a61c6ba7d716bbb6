#include "runtime/SbNetUtil.h"

#include "platform/runloop/Clock.h"
#include "runtime/RuntimeLog.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <sys/socket.h>
#include <unistd.h>

void SbNetWaitTicks(int ticks) {
    if (ticks <= 0) return;
    platform::SleepFor(std::chrono::nanoseconds(int64_t{ticks} * 1'000'000'000 / 60));
}

const char* SbErrnoText(int error) {
    static thread_local char text[128];
    // The GNU strerror_r answers a text that need not be in the buffer.
    const char* s = strerror_r(error, text, sizeof text);
    return s != nullptr ? s : "";
}

const char* SbErrnoText() {
    return SbErrnoText(errno);
}

int SbSafeSocket(int family, int type, int protocol) {
    int fd = socket(family, type | SOCK_CLOEXEC, protocol);
    if (fd == 0) {
        RtLog(128, "ERROR: someone must have closed socket 0.  ignoring and retrying");
        // Descriptor 0 stays taken, so the next socket is another one.
        fd = socket(family, type | SOCK_CLOEXEC, protocol);
        if (fd == 0) return -1;
    }
    return fd;
}

void SbSafeCloseSocket(int fd) {
    if (fd >= 1) {
        close(fd);
        return;
    }
    RtLog(128, "safeCloseSocket: not closing socket %d", fd);
}

const char* SbIPText(uint32_t a, char buffer[16]) {
    std::snprintf(buffer, 16, "%u.%u.%u.%u", a >> 24, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
    return buffer;
}
