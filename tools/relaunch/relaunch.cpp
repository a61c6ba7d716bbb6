// The relaunch tool: waits for the program that started it to end, then
// starts that program again, from the same file, with the arguments it was
// given.
//
//   relaunch [--pid PID] PROGRAM [ARGUMENT...]
//
// PROGRAM must be an absolute path to an executable file; it is started
// directly (no shell, no search of PATH), replacing this tool, so the new
// copy inherits the environment and nothing else is left running. With
// --pid the tool first waits for that process to end; if it has not ended
// after two minutes nothing is started, so that two copies never run at once.

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWaitSeconds = 120;

bool ParsePid(const char* text, pid_t& pid) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value <= 0 || value > 0x3FFFFFFF) return false;
    pid = static_cast<pid_t>(value);
    return true;
}

bool WaitForEnd(pid_t pid) {
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        pollfd p{static_cast<int>(fd), POLLIN, 0};
        int rc;
        do {
            rc = ::poll(&p, 1, kWaitSeconds * 1000);
        } while (rc < 0 && errno == EINTR);
        ::close(static_cast<int>(fd));
        return rc > 0;
    }
    if (errno == ESRCH) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (::kill(pid, 0) == 0 || errno == EPERM) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

int Usage() {
    std::fprintf(stderr, "usage: relaunch [--pid PID] PROGRAM [ARGUMENT...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    int i = 1;
    pid_t waitFor = 0;
    if (i < argc && std::strcmp(argv[i], "--pid") == 0) {
        if (i + 1 >= argc || !ParsePid(argv[i + 1], waitFor)) return Usage();
        i += 2;
    }
    if (i >= argc) return Usage();
    const char* program = argv[i];
    struct stat st;
    if (program[0] != '/' || ::stat(program, &st) != 0 || !S_ISREG(st.st_mode) ||
        ::access(program, X_OK) != 0) {
        std::fprintf(stderr, "relaunch: %s is not an executable file given by its absolute path\n", program);
        return 2;
    }
    if (waitFor > 0 && !WaitForEnd(waitFor)) {
        std::fprintf(stderr, "relaunch: process %d has not ended; %s is not started again\n",
                     static_cast<int>(waitFor), program);
        return 3;
    }
    std::vector<char*> args(argv + i, argv + argc);
    args.push_back(nullptr);
    ::execv(program, args.data());
    std::fprintf(stderr, "relaunch: cannot start %s: %s\n", program, std::strerror(errno));
    return 4;
}
