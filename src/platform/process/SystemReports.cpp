#include "platform/process/SystemReports.h"

#include "platform/process/Subprocess.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace platform {
namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

} // namespace

SystemReportTools SystemReportTools::Defaults() {
    SystemReportTools tools;
    tools.journal = FindSystemTool("journalctl");
    tools.crashReport = FindSystemTool("coredumpctl");
    return tools;
}

std::optional<std::string> JournalExtract(const std::string& journalTool,
                                          const std::vector<std::string>& words, int maxLines,
                                          std::chrono::milliseconds timeout) {
    if (journalTool.empty()) return std::nullopt;
    CommandOptions options;
    options.timeout = timeout;
    options.discardStandardError = true;
    const CommandResult r = RunCommand({journalTool, "--user", "--no-pager", "--quiet", "--output=short-iso",
                                        "--lines=" + std::to_string(maxLines)},
                                       options);
    if (!r.exited || r.exitStatus != 0) return std::nullopt;
    std::vector<std::string> lowered;
    for (const std::string& w : words) lowered.push_back(Lower(w));
    std::string extract;
    std::size_t pos = 0;
    while (pos < r.output.size()) {
        std::size_t end = r.output.find('\n', pos);
        if (end == std::string::npos) end = r.output.size();
        const std::string line = r.output.substr(pos, end - pos);
        pos = end + 1;
        const std::string low = Lower(line);
        for (const std::string& w : lowered)
            if (!w.empty() && low.find(w) != std::string::npos) {
                extract += line + "\n";
                break;
            }
    }
    return extract;
}

bool ContainsWholeNumber(const std::string& text, long number) {
    const std::string digits = std::to_string(number);
    for (std::size_t at = text.find(digits); at != std::string::npos; at = text.find(digits, at + 1)) {
        const bool before = at > 0 && std::isdigit(static_cast<unsigned char>(text[at - 1]));
        const std::size_t after = at + digits.size();
        const bool behind = after < text.size() && std::isdigit(static_cast<unsigned char>(text[after]));
        if (!before && !behind) return true;
    }
    return false;
}

std::optional<CrashReport> FindCrashReport(const std::string& crashReportTool, int pid, double unixTime,
                                           double windowSeconds, std::chrono::milliseconds timeout) {
    if (crashReportTool.empty() || pid <= 0) return std::nullopt;
    const auto since = static_cast<long long>(std::floor(unixTime - windowSeconds));
    const auto until = static_cast<long long>(std::ceil(unixTime + windowSeconds));
    CommandOptions options;
    options.timeout = timeout;
    options.discardStandardError = true;
    const CommandResult r =
        RunCommand({crashReportTool, "--no-pager", "info", "--since=@" + std::to_string(since),
                    "--until=@" + std::to_string(until), std::to_string(pid)},
                   options);
    if (!r.exited || r.exitStatus != 0) return std::nullopt;
    const std::size_t firstEnd = r.output.find('\n');
    if (firstEnd == std::string::npos || firstEnd + 1 >= r.output.size()) return std::nullopt;
    if (!ContainsWholeNumber(r.output.substr(0, firstEnd), pid)) return std::nullopt;
    return CrashReport{"coredump-" + std::to_string(pid) + ".txt", r.output};
}

} // namespace platform
