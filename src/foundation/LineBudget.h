#pragma once
// A few log lines a second for a kind of event that outside input can repeat
// without end (a malformed message, an address out of range): a burst of a
// few is said whole, a flood is held to the budget, and how many went unsaid
// is handed to the next line let out, so that the log still counts them.
// Allocation-free (the play thread uses it) and safe from any thread; the
// caller gives the time, from whatever clock it reads, in nanoseconds.

#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

class LineBudget {
public:
    static constexpr std::uint64_t kWindowNanos = 1'000'000'000;

    explicit LineBudget(std::uint32_t linesPerSecond) : perWindow_(linesPerSecond) {}
    LineBudget(const LineBudget&) = delete;
    LineBudget& operator=(const LineBudget&) = delete;

    // Whether a line may be said at `now`; when it may, `unsaid` is how many
    // were held back since the last one said (else it is left alone). A time
    // before the window's start (another clock) starts a new window.
    bool Take(std::uint64_t now, std::uint32_t& unsaid) {
        std::lock_guard guard(lock_);
        if (said_ == 0 || now < windowStart_ || now - windowStart_ >= kWindowNanos) {
            windowStart_ = now;
            said_ = 0;
        }
        if (said_ >= perWindow_) {
            if (held_ != UINT32_MAX) ++held_;
            return false;
        }
        ++said_;
        unsaid = held_;
        held_ = 0;
        return true;
    }

private:
    std::mutex lock_;
    const std::uint32_t perWindow_;
    std::uint64_t windowStart_ = 0;
    std::uint32_t said_ = 0;
    std::uint32_t held_ = 0;
};

// A line about one of many named things (a server's move, its new state)
// that a sender could repeat with every message: the first for a name is
// said, then one a second at most. One thread's own; the caller gives the
// time in seconds and forgets a name it no longer keeps.
class LinesByName {
public:
    bool Say(const std::string& name, double now) {
        auto [at, first] = saidAt_.try_emplace(name, now);
        if (first) return true;
        if (now >= at->second && now - at->second < 1.0) return false;
        at->second = now;
        return true;
    }
    void Forget(const std::string& name) { saidAt_.erase(name); }

private:
    std::unordered_map<std::string, double> saidAt_;
};
