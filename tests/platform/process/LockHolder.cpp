// A second process for the single-instance tests: takes the lock given on its
// command line, says "ready <pid>" and holds the lock until its standard
// input closes (or a signal ends it).

#include "platform/process/InstanceLock.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    platform::InstanceLock lock(argv[1]);
    std::string error;
    if (lock.Acquire(&error) != platform::InstanceLock::Result::kAcquired) {
        std::printf("failed %s\n", error.c_str());
        return 1;
    }
    std::printf("ready %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    char c;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}
