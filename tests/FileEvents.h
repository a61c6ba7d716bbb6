#pragma once

// Events of one file as the kernel reports them (inotify): its replacements
// (a file written atomically, as the settings and the show files are, is
// replaced by a rename onto its name, once per write) or its openings (each
// read of it). The events queue in the kernel as they happen, so a count
// taken after the work is complete without any waiting.

#include <cstdint>
#include <string>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace pxtest {

class FileEvents {
public:
    enum Kind : std::uint32_t { kReplaced = IN_MOVED_TO, kOpened = IN_OPEN };
    // The folder must exist.
    FileEvents(const std::string& folder, std::string name, Kind kind = kReplaced)
        : name_(std::move(name)), kind_(kind) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // The kernel merges an event into the same one still unread before
        // it: the closes between the openings keep each opening apart.
        const std::uint32_t mask = kind == kOpened ? std::uint32_t{IN_OPEN | IN_CLOSE} : std::uint32_t{kind};
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), mask) >= 0;
    }
    ~FileEvents() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;
    bool watching() const { return watching_; }
    // The events since the last call.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return count;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len && (e->mask & kind_) && name_ == e->name) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

    // The same, once at least one has come: for a write the program makes
    // beside what the caller waits for. 0 when none came within `seconds`.
    int takeOnceOneCame(int seconds) {
        for (;;) {
            if (const int count = take(); count > 0) return count;
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, seconds * 1000) <= 0) return 0;
        }
    }

private:
    std::string name_;
    Kind kind_;
    int fd_ = -1;
    bool watching_ = false;
};

} // namespace pxtest
