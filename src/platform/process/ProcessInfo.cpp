#include "platform/process/ProcessInfo.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <algorithm>
#include <iterator>
#include <malloc.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

std::string CurrentExecutablePath() {
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string FolderOfPath(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::vector<std::string> CurrentProcessArguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return args;
}

std::vector<std::string> DashArguments(const std::vector<std::string>& arguments) {
    std::vector<std::string> dash;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        if (!arguments[i].empty() && arguments[i][0] == '-') dash.push_back(arguments[i]);
    return dash;
}

bool ProcessExists(pid_t pid, int* error) {
    if (error) *error = 0;
    if (pid <= 0) return false;
    if (::kill(pid, 0) == 0) return true;
    if (errno == EPERM) return true; // it exists, it is only not ours to signal
    if (errno != ESRCH && error) *error = errno;
    return false;
}

long ProcessOwner(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Uid:", 0) == 0) {
            std::istringstream fields(line.substr(4));
            long uid = -1;
            if (fields >> uid) return uid;
            return -1;
        }
    }
    return -1;
}

std::string ProcessCommand(pid_t pid) {
    if (pid <= 0) return std::string();
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/comm", static_cast<long>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::string();
    char name[64];
    const ssize_t n = ::read(fd, name, sizeof name);
    ::close(fd);
    if (n <= 0) return std::string();
    std::size_t length = static_cast<std::size_t>(n);
    if (name[length - 1] == '\n') --length;
    return std::string(name, std::min(length, kProcessCommandWidth));
}

bool IsInitialThread() {
    return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid();
}

int ReadProcessTable(std::vector<ProcessTableEntry>& table) {
    table.clear();
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return errno != 0 ? errno : EIO;
    // Names are opened from the folder itself: a table is read every few
    // seconds, and walking "/proc" again for each of hundreds of processes
    // was most of the time an idle program spent.
    const int folder = ::dirfd(proc);
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != 0 || pid <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof path, "%ld/comm", pid);
        const int fd = ::openat(folder, path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char name[64];
        const ssize_t n = ::read(fd, name, sizeof name);
        ::close(fd);
        if (n <= 0) continue;
        std::size_t length = static_cast<std::size_t>(n);
        if (name[length - 1] == '\n') --length;
        table.push_back({static_cast<pid_t>(pid), std::string(name, std::min(length, kProcessCommandWidth))});
    }
    ::closedir(proc);
    return 0;
}

void ReleaseFreeHeapMemory() {
    // glibc sets its arenas up at the first call that needs them, and its
    // own allocations make that call before any second thread runs. With a
    // sanitizer's allocator the first call was this one: two threads trimming
    // at once (a show's settings written in the background as the start
    // ends) set the arenas up together, and one of them crashed. Those
    // arenas hold nothing there to hand back.
    if constexpr (kHeapIsGlibcMalloc) malloc_trim(0);
}

} // namespace platform
