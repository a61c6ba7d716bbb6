#pragma once
// What the system itself recorded about a crashed run of the program: the
// lines of the user's systemd journal that mention it, and the crash report
// systemd-coredump keeps of the process. Either tool may be missing; then
// there is simply nothing to add. Both are started with argument vectors.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct SystemReportTools {
    std::string journal;     // journalctl
    std::string crashReport; // coredumpctl
    // Found in the system's program folders; empty entries for missing tools.
    static SystemReportTools Defaults();
};

// Lines among the last `maxLines` of the user's journal that contain one of
// the words (case-insensitively), each ending in "\n"; nothing when the
// journal cannot be read.
std::optional<std::string>
JournalExtract(const std::string& journalTool, const std::vector<std::string>& words, int maxLines = 10000,
               std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

struct CrashReport {
    std::string name; // a file name for its copy
    std::string text;
};

// The report of the process `pid` that crashed near `unixTime`: it must have
// at least two lines and name the process ID (as a whole number) on its first.
std::optional<CrashReport>
FindCrashReport(const std::string& crashReportTool, int pid, double unixTime, double windowSeconds = 100000,
                std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

// Whether `text` holds `number` as a whole decimal number (no digit on either side).
bool ContainsWholeNumber(const std::string& text, long number);

} // namespace platform
