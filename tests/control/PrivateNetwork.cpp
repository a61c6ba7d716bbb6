#include "PrivateNetwork.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tctest {

namespace {

std::string LoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    ifreq ifr{};
    std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    std::string why;
    if (::ioctl(fd, SIOCGIFFLAGS, &ifr) != 0) {
        why = std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
    } else {
        ifr.ifr_flags = static_cast<short>(ifr.ifr_flags | IFF_UP);
        if (::ioctl(fd, SIOCSIFFLAGS, &ifr) != 0) why = std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
    }
    ::close(fd);
    return why;
}

std::vector<char*> Argv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}

} // namespace

std::string RunInPrivateNetwork(const std::function<void()>& body) {
    std::string why;
    std::thread thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) {
            why = std::string("no network namespace of its own here: ") + std::strerror(errno);
            return;
        }
        why = LoopbackUp();
        if (why.empty()) body();
    });
    thread.join();
    return why;
}

int RunTool(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args = Argv(argv);
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SyncCapture::~SyncCapture() {
    Stop();
}

std::string SyncCapture::Start(const std::string& interface) {
    const char* tshark = "/usr/bin/tshark";
    if (::access(tshark, X_OK) != 0) return "tshark is not installed";
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return "pipe failed";
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return "pipe failed";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::vector<std::string> argv = {tshark,   "-i", interface,     "-f", "udp port 6438", "-l",
                                           "-n",     "-T", "fields",      "-E", "separator=/t",  "-e",
                                           "ip.dst", "-e", "udp.dstport", "-e", "udp.payload"};
    std::vector<char*> args = Argv(argv);
    const int rc = ::posix_spawn(&pid_, tshark, &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
    if (rc != 0) {
        pid_ = -1;
        return std::string("tshark did not start: ") + std::strerror(rc);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (errText_.find("Capturing on") == std::string::npos) {
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        if (left <= 0 || !ReadSome(err_, errText_, left)) {
            const std::string said = errText_;
            Stop();
            return "tshark cannot capture on " + interface + " here: " + said;
        }
    }
    return {};
}

bool SyncCapture::ReadSome(int fd, std::string& into, int millis) {
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, millis);
    if (ready <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
}

bool SyncCapture::WaitForLine(int millis) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(millis);
    for (;;) {
        const std::size_t end = outText_.find('\n');
        if (end != std::string::npos) {
            lines_.push_back(outText_.substr(0, end));
            outText_.erase(0, end + 1);
            return true;
        }
        const int left = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
        if (left <= 0 || out_ < 0 || !ReadSome(out_, outText_, left)) return false;
    }
}

void SyncCapture::Stop() {
    if (pid_ > 0) {
        // tshark stops its capture child and removes its temporary file.
        ::kill(pid_, SIGINT);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
    }
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
    out_ = err_ = -1;
}

} // namespace tctest
