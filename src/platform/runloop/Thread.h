#pragma once

// Named threads with the scheduling settings the program's threads need (the
// play thread asks for a tiny timer slack so that its absolute-deadline sleeps
// end on time), current-thread and main-thread identity.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

struct ThreadOptions {
    // Shown by the debugger and in /proc; the kernel keeps the first 15 bytes.
    std::string name;
    // Nanoseconds the kernel may delay this thread's timer wake-ups to group
    // them (PR_SET_TIMERSLACK); 0 keeps the inherited slack (50 µs normally).
    std::uint64_t timerSlackNanos = 0;
    // Added to the thread's nice value; positive lowers its priority. Raising
    // the priority needs a privilege the program normally lacks, and then the
    // thread simply runs at normal priority.
    int niceIncrement = 0;
    // 0: the system's default stack size.
    std::size_t stackSize = 0;
};

// What the new thread could apply of its options.
struct ThreadSettingsApplied {
    bool name = false;
    bool timerSlack = false;
    bool nice = false;
};

class Thread {
public:
    Thread() = default;
    // Joins a thread still joinable, so a Thread never outlives its owner's data.
    ~Thread();
    Thread(Thread&& other) noexcept;
    Thread& operator=(Thread&& other) noexcept;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts `body` on a new thread once the options are applied; an empty
    // (non-joinable) Thread when the system refuses a thread.
    static Thread Start(ThreadOptions options, std::function<void()> body);
    // Starts a thread nobody joins; false when the system refuses one.
    static bool DetachNew(ThreadOptions options, std::function<void()> body);

    bool Joinable() const { return started_; }
    void Join();
    void Detach();
    std::thread::id Id() const { return id_; }
    const ThreadSettingsApplied& Applied() const { return applied_; }

    static std::thread::id CurrentId() { return std::this_thread::get_id(); }
    // The process's initial thread, the one that runs main() and the event loop.
    static bool IsMain();
    static std::thread::id MainId();

    static std::string CurrentName();
    static bool SetCurrentName(std::string_view name);
    static bool SetCurrentTimerSlack(std::uint64_t nanos);
    static std::uint64_t CurrentTimerSlack();
    static bool AdjustCurrentNice(int increment);
    static ThreadSettingsApplied ApplyToCurrent(const ThreadOptions& options);

private:
    bool started_ = false;
    unsigned long handle_ = 0; // pthread_t
    std::thread::id id_;
    ThreadSettingsApplied applied_;
};

} // namespace platform
