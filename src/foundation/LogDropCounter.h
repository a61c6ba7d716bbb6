#pragma once
// Counts what a reader of outside data drops (malformed, refused, unknown)
// and says so in the log without letting a stream of junk flood it: the
// first drop of a source and kind is logged at once, later ones as a
// summary at most once a second per source and kind ("12 more in the last
// 1.0 s, 14 in all"). The number of sources kept is bounded; drops from
// further sources are counted under "other sources". Any thread may count.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

class LogDropCounter {
public:
    // Milliseconds of a steady clock; the default is the process's own.
    using Clock = std::function<std::uint64_t()>;
    // Where a summary line goes; the default logs a warning.
    using Sink = std::function<void(const std::string& line)>;

    static constexpr std::uint64_t kIntervalMillis = 1000;
    static constexpr std::size_t kMaxSources = 64;
    static constexpr std::size_t kMaxOtherKinds = 8;

    // what: the reader ("OSC input", "status protocol").
    explicit LogDropCounter(std::string what, Clock clock = {}, Sink sink = {});

    // One datagram or message of `kind` ("malformed packet") from `source`
    // (an address) was dropped. True when this drop was said in the log (the
    // first of its source and kind, or a summary): a reader with a line of
    // its own for the drop writes it then, and so no more often.
    bool drop(std::string_view source, std::string_view kind);
    // Logs the drops not yet reported whose second has passed (a periodic
    // caller's way to have the last ones of a burst said).
    void flush();

    std::uint64_t total() const;

private:
    struct Entry {
        std::uint64_t all = 0;
        std::uint64_t unreported = 0;
        std::uint64_t lastReport = 0;
    };
    // The summary line of an entry's unreported drops; the caller holds the lock.
    std::string summary(const std::pair<std::string, std::string>& key, Entry& e, std::uint64_t now);

    std::string what_;
    Clock clock_;
    Sink sink_;
    mutable std::mutex lock_;
    std::map<std::pair<std::string, std::string>, Entry> entries_;
    std::uint64_t total_ = 0;
};
