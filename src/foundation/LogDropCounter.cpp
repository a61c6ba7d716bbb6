#include "foundation/LogDropCounter.h"

#include "foundation/OvLog.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

std::uint64_t SteadyMillis() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// A source or kind from the wire is shown, never trusted: bounded and
// printable.
std::string Shown(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 64)) out.push_back(static_cast<unsigned char>(c) < 32 || c == 127 ? '?' : c);
    if (text.size() > 64) out += "...";
    return out;
}

} // namespace

LogDropCounter::LogDropCounter(std::string what, Clock clock, Sink sink)
    : what_(std::move(what)), clock_(std::move(clock)), sink_(std::move(sink)) {
    if (!clock_) clock_ = SteadyMillis;
    if (!sink_) sink_ = [](const std::string& line) { OvLogAllowFlood(kOvLogWarning, "%s", line.c_str()); };
}

bool LogDropCounter::drop(std::string_view source, std::string_view kind) {
    const std::uint64_t now = clock_();
    std::string line;
    {
        std::lock_guard guard(lock_);
        ++total_;
        std::pair<std::string, std::string> key{Shown(source), Shown(kind)};
        auto it = entries_.find(key);
        if (it == entries_.end() && entries_.size() >= kMaxSources) {
            // Full: further sources share one entry per kind, and past a
            // few kinds one entry for all.
            key.first = "other sources";
            it = entries_.find(key);
            if (it == entries_.end() && entries_.size() >= kMaxSources + kMaxOtherKinds) {
                key.second = "other kinds";
                it = entries_.find(key);
            }
        }
        if (it == entries_.end()) {
            Entry e;
            e.all = 1;
            e.lastReport = now;
            it = entries_.emplace(key, e).first;
            line = what_ + ": " + key.second + " from " + key.first + " dropped";
        } else {
            Entry& e = it->second;
            ++e.all;
            ++e.unreported;
            if (now - e.lastReport < kIntervalMillis) return false;
            line = summary(key, e, now);
        }
    }
    sink_(line);
    return true;
}

void LogDropCounter::flush() {
    const std::uint64_t now = clock_();
    std::vector<std::string> lines;
    {
        std::lock_guard guard(lock_);
        for (auto& [key, e] : entries_) {
            if (e.unreported == 0 || now - e.lastReport < kIntervalMillis) continue;
            lines.push_back(summary(key, e, now));
        }
    }
    for (const std::string& line : lines) sink_(line);
}

std::uint64_t LogDropCounter::total() const {
    std::lock_guard guard(lock_);
    return total_;
}

std::string LogDropCounter::summary(const std::pair<std::string, std::string>& key, Entry& e, std::uint64_t now) {
    char text[160];
    std::snprintf(text, sizeof text, ": %llu more in the last %.1f s, %llu in all",
                  static_cast<unsigned long long>(e.unreported), static_cast<double>(now - e.lastReport) / 1000.0,
                  static_cast<unsigned long long>(e.all));
    e.unreported = 0;
    e.lastReport = now;
    return what_ + ": " + key.second + " from " + key.first + " dropped" + text;
}
