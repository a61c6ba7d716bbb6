#include "platform/process/InstanceLock.h"

#include "platform/process/ProcessInfo.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace platform {
namespace {

bool IsPrivateFolder(const std::string& folder, std::string* error) {
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0) {
        if (error) *error = folder + " cannot be checked: " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        if (error) *error = folder + " is not a folder of this user closed to others";
        return false;
    }
    return true;
}

// Opens the lock file without following a link and accepts only a regular
// file of this user.
int OpenLockFile(const std::string& path, int flags, std::string* error, struct stat* st) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_uid != ::geteuid()) {
        if (error) *error = path + " is not a regular file of this user";
        ::close(fd);
        return -1;
    }
    return fd;
}

struct flock WholeFile(short type) {
    struct flock fl;
    std::memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 0;
    return fl;
}

bool HasFileOpen(pid_t pid, const struct stat& file) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat st;
        if (::stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && st.st_dev == file.st_dev &&
            st.st_ino == file.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

ProcessHandle::~ProcessHandle() {
    if (fd_ >= 0) ::close(fd_);
}

ProcessHandle::ProcessHandle(ProcessHandle&& other) noexcept : pid_(other.pid_), fd_(other.fd_) {
    other.pid_ = 0;
    other.fd_ = -1;
}

ProcessHandle& ProcessHandle::operator=(ProcessHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        pid_ = other.pid_;
        fd_ = other.fd_;
        other.pid_ = 0;
        other.fd_ = -1;
    }
    return *this;
}

ProcessHandle ProcessHandle::Open(pid_t pid) {
    ProcessHandle h;
    if (pid <= 0) return h;
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        h.pid_ = pid;
        h.fd_ = static_cast<int>(fd);
        ::fcntl(h.fd_, F_SETFD, FD_CLOEXEC);
    } else if (errno == ENOSYS && ProcessExists(pid)) {
        h.pid_ = pid;
    }
    return h;
}

bool ProcessHandle::Signal(int signal) const {
    if (pid_ <= 0) {
        errno = ESRCH;
        return false;
    }
    if (fd_ >= 0) return ::syscall(SYS_pidfd_send_signal, fd_, signal, nullptr, 0) == 0;
    return ::kill(pid_, signal) == 0;
}

bool ProcessHandle::WaitForExit(std::chrono::milliseconds limit) const {
    if (pid_ <= 0) return true;
    if (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        int rc;
        do {
            rc = ::poll(&p, 1, static_cast<int>(limit.count()));
        } while (rc < 0 && errno == EINTR);
        return rc > 0;
    }
    const auto end = std::chrono::steady_clock::now() + limit;
    while (ProcessExists(pid_)) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool ProcessHandle::IsAlive(int* error) const {
    if (error) *error = 0;
    if (pid_ <= 0) return false;
    if (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        const int rc = ::poll(&p, 1, 0);
        if (rc < 0) {
            if (error) *error = errno;
            return false;
        }
        return rc == 0;
    }
    return ProcessExists(pid_, error);
}

std::string InstanceLock::DefaultPath(std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && IsPrivateFolder(runtime, nullptr))
        return std::string(runtime) + "/Helmar.lock";
    const std::string folder = "/tmp/Helmar-" + std::to_string(::geteuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "cannot create " + folder + ": " + std::strerror(errno);
        return std::string();
    }
    if (!IsPrivateFolder(folder, error)) return std::string();
    return folder + "/Helmar.lock";
}

InstanceLock::InstanceLock(std::string path) : path_(std::move(path)) {}

InstanceLock::~InstanceLock() {
    Release();
}

InstanceLock::Result InstanceLock::Acquire(std::string* error) {
    if (held_) return Result::kAcquired;
    struct stat st;
    const int fd = OpenLockFile(path_, O_RDWR | O_CREAT, error, &st);
    if (fd < 0) return Result::kError;
    struct flock fl = WholeFile(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        const int e = errno;
        ::close(fd);
        if (e == EAGAIN || e == EACCES) return Result::kHeldByOther;
        if (error) *error = "cannot lock " + path_ + ": " + std::strerror(e);
        return Result::kError;
    }
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) != 0 ||
        ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
        if (error) *error = "cannot write " + path_ + ": " + std::strerror(errno);
        ::close(fd);
        return Result::kError;
    }
    fd_ = fd;
    held_ = true;
    return Result::kAcquired;
}

void InstanceLock::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    held_ = false;
}

pid_t InstanceLock::VerifiedHolder() const {
    if (held_) return 0;
    struct stat st;
    const int fd = OpenLockFile(path_, O_RDONLY, nullptr, &st);
    if (fd < 0) return 0;
    struct flock fl = WholeFile(F_WRLCK);
    char text[32] = {};
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    const ssize_t n = locked ? ::pread(fd, text, sizeof text - 1, 0) : 0;
    ::close(fd);
    if (n <= 0) return 0;

    long pid = 0;
    ssize_t i = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i) {
        pid = pid * 10 + (text[i] - '0');
        if (pid > 0x3FFFFFFF) return 0;
    }
    if (i == 0 || (i < n && text[i] != '\n')) return 0;
    if (pid <= 0 || pid == ::getpid()) return 0;
    if (ProcessOwner(static_cast<pid_t>(pid)) != static_cast<long>(::getuid())) return 0;
    if (!HasFileOpen(static_cast<pid_t>(pid), st)) return 0;
    return static_cast<pid_t>(pid);
}

ProcessHandle InstanceLock::OpenVerifiedHolder() const {
    const pid_t pid = VerifiedHolder();
    if (pid == 0) return ProcessHandle();
    ProcessHandle handle = ProcessHandle::Open(pid);
    if (!handle.IsValid() || VerifiedHolder() != pid) return ProcessHandle();
    return handle;
}

} // namespace platform
