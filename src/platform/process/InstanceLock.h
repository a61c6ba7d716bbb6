#pragma once
// One running copy of the program per user: a lock file that the running copy
// holds locked (an open-file-description lock, which the kernel drops when
// the process ends, however it ends) and in which it writes its process ID.
//
// Another copy is only ever named from that lock: the lock must be held, the
// process ID in the file must belong to a process of this user, and that
// process must have the lock file itself open. Signals then go through a
// process handle (pidfd) taken after those checks and re-checked once taken,
// so a process ID that was freed and reused in between is never signalled.

#include <chrono>
#include <string>
#include <sys/types.h>

namespace platform {

// A handle on one process, not on its number: signals sent through it reach
// that process or nobody.
class ProcessHandle {
public:
    ProcessHandle() = default;
    ~ProcessHandle();
    ProcessHandle(ProcessHandle&& other) noexcept;
    ProcessHandle& operator=(ProcessHandle&& other) noexcept;
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    static ProcessHandle Open(pid_t pid);

    bool IsValid() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // False with errno set when the signal could not be sent (ESRCH: the
    // process has ended).
    bool Signal(int signal) const;
    // Waits in real time until the process has ended or the time has passed;
    // true when it has ended.
    bool WaitForExit(std::chrono::milliseconds limit) const;
    // Whether it still runs; *error gets the reason (0 when it has simply
    // ended) when that cannot be told.
    bool IsAlive(int* error = nullptr) const;

private:
    pid_t pid_ = 0;
    int fd_ = -1; // -1 where the kernel has no pidfd: the number is used, re-checked before each use
};

class InstanceLock {
public:
    enum class Result { kAcquired, kHeldByOther, kError };

    // $XDG_RUNTIME_DIR/Helmar.lock when that folder is this user's and
    // closed to others, else /tmp/Helmar-<uid>/Helmar.lock in a folder made
    // and checked the same way; empty with the reason when neither will do.
    static std::string DefaultPath(std::string* error = nullptr);

    explicit InstanceLock(std::string path);
    // Releases the lock (the file stays; its content is stale once unlocked).
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    const std::string& Path() const { return path_; }
    // Takes the lock and writes this process's ID into the file. A file that
    // is not a regular file of this user is refused.
    Result Acquire(std::string* error = nullptr);
    bool Held() const { return held_; }
    void Release();

    // The other process that holds the lock, once every check above has
    // passed; 0 when the lock is free, held by this object, or its holder
    // cannot be told for certain.
    pid_t VerifiedHolder() const;
    // A handle on the verified holder (checked again with the handle open);
    // invalid when there is none.
    ProcessHandle OpenVerifiedHolder() const;

private:
    std::string path_;
    int fd_ = -1;
    bool held_ = false;
};

} // namespace platform
