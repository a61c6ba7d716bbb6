#pragma once

// The replacements of one file as the kernel reports them (inotify): a file
// written atomically, as the settings and the show files are, is replaced by
// a rename onto its name, once per write. The events queue in the kernel as
// the renames happen, so a count taken after a write is complete without any
// waiting.

#include <string>

#include <sys/inotify.h>
#include <unistd.h>

namespace pxtest {

class FileReplacements {
public:
    // The folder must exist.
    FileReplacements(const std::string& folder, std::string name) : name_(std::move(name)) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        watching_ = fd_ >= 0 && ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO) >= 0;
    }
    ~FileReplacements() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;
    bool watching() const { return watching_; }
    // The replacements since the last call.
    int take() {
        int count = 0;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0) return count;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len && name_ == e->name) ++count;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

private:
    std::string name_;
    int fd_ = -1;
    bool watching_ = false;
};

} // namespace pxtest
