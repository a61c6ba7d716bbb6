#include "platform/process/Subprocess.h"

#include "platform/runloop/Clock.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

class SpawnSetup {
public:
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attr_);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

bool CheckProgram(const std::vector<std::string>& argv, std::string* error) {
    if (argv.empty() || argv[0].empty()) {
        if (error) *error = "no program given";
        return false;
    }
    if (argv[0][0] != '/') {
        if (error) *error = "program path is not absolute: " + argv[0];
        return false;
    }
    return true;
}

// Resets what a child must not inherit from this process: ignored or caught
// signals, a blocked mask. `flags` adds the caller's own attributes.
bool Spawn(const std::vector<std::string>& argv, SpawnSetup& setup, short flags, pid_t& pid,
           std::string* error) {
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&setup.attr_, &all);
    posix_spawnattr_setsigmask(&setup.attr_, &none);
    posix_spawnattr_setflags(&setup.attr_,
                             static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const int rc = posix_spawn(&pid, argv[0].c_str(), &setup.actions_, &setup.attr_, args.data(), environ);
    if (rc != 0) {
        if (error) *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return false;
    }
    return true;
}

void Drain(int fd, CommandResult& result, std::size_t maxBytes, bool& eof) {
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            const std::size_t room = maxBytes > result.output.size() ? maxBytes - result.output.size() : 0;
            const std::size_t take = static_cast<std::size_t>(n) < room ? static_cast<std::size_t>(n) : room;
            result.output.append(buffer, take);
            if (take < static_cast<std::size_t>(n)) result.truncated = true;
            continue;
        }
        if (n == 0) eof = true;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
}

void Settle(int status, CommandResult& result) {
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.termSignal = WTERMSIG(status);
    }
}

} // namespace

CommandResult RunCommand(const std::vector<std::string>& argv, const CommandOptions& options) {
    CommandResult result;
    if (!CheckProgram(argv, &result.error)) return result;

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);

    pid_t pid = 0;
    {
        SpawnSetup setup;
        posix_spawn_file_actions_adddup2(&setup.actions_, fds[1], STDOUT_FILENO);
        if (options.discardStandardError)
            posix_spawn_file_actions_addopen(&setup.actions_, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_setpgroup(&setup.attr_, 0);
        const bool ok = Spawn(argv, setup, POSIX_SPAWN_SETPGROUP, pid, &result.error);
        ::close(fds[1]);
        if (!ok) {
            ::close(fds[0]);
            return result;
        }
    }
    result.started = true;

    const AbsoluteTime start = UpTime();
    const auto timeoutNs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(options.timeout).count());
    bool eof = false, reaped = false;
    int status = 0;
    for (;;) {
        Drain(fds[0], result, options.maxOutputBytes, eof);
        if (!reaped) {
            const pid_t r = ::waitpid(pid, &status, WNOHANG);
            if (r == pid) reaped = true;
        }
        // The tool has ended once it has exited and nobody it left behind
        // still holds its output open.
        if (reaped && eof) break;
        if (UpTime() - start > timeoutNs) {
            result.timedOut = true;
            break;
        }
        SleepFor(std::chrono::milliseconds(1));
    }

    if (result.timedOut) {
        // The group keeps its ID while any member lives, even after its
        // leader has been reaped.
        ::kill(-pid, SIGINT);
        SleepFor(options.signalPause);
        ::kill(-pid, SIGTERM);
        SleepFor(options.signalPause);
        ::kill(-pid, SIGKILL);
        if (!reaped) {
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            reaped = true;
        }
    }
    ::close(fds[0]);
    Settle(status, result);
    return result;
}

bool StartDetached(const std::vector<std::string>& argv, std::string* error, pid_t* pidOut) {
    if (!CheckProgram(argv, error)) return false;
    pid_t pid = 0;
    {
        SpawnSetup setup;
        if (!Spawn(argv, setup, POSIX_SPAWN_SETSID, pid, error)) return false;
    }
    if (pidOut) *pidOut = pid;
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::string FindSystemTool(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return std::string();
    for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
        const std::string path = std::string(folder) + "/" + name;
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::string();
}

} // namespace platform
