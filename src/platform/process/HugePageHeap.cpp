#include "platform/process/HugePageHeap.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kTunable = "glibc.malloc.hugetlb";
// Far beyond any real list of tunables: a longer value is passed on as it is.
constexpr std::size_t kLongestTunables = 4096;

// The value of the last of the colon-separated settings that names the
// tunable (the one that counts); nothing when none does.
std::optional<std::string_view> TunableValue(std::string_view tunables) {
    std::optional<std::string_view> value;
    while (!tunables.empty()) {
        const std::size_t end = tunables.find(':');
        const std::string_view setting = tunables.substr(0, end);
        const std::size_t equals = setting.find('=');
        if (equals != std::string_view::npos && setting.substr(0, equals) == kTunable)
            value = setting.substr(equals + 1);
        if (end == std::string_view::npos) break;
        tunables.remove_prefix(end + 1);
    }
    return value;
}

// The kernel's transparent huge page modes, empty when they cannot be read;
// the file is closed again before anything is started.
std::string ThpModes() {
    std::ifstream file("/sys/kernel/mm/transparent_hugepage/enabled");
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// The file name this process was started by, where it still names this
// program's file. The kernel names a process (and every thread it starts)
// after the file name it was executed by: run again as /proc/self/exe, the
// program would be "exe" to ps, top and pgrep, and the log's thread names.
// Nothing when the name has gone or is now another file: the program then
// runs on as it started.
const char* StartedAs() {
    const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    struct stat named {}, running {};
    if (name == nullptr || stat(name, &named) != 0 || stat("/proc/self/exe", &running) != 0) return nullptr;
    return named.st_dev == running.st_dev && named.st_ino == running.st_ino ? name : nullptr;
}

} // namespace

bool HasTransparentHugePages(std::string_view thpModes) {
    // The kernel marks its mode in brackets: "always [madvise] never".
    return thpModes.find('[') != std::string_view::npos && thpModes.find("[never]") == std::string_view::npos;
}

std::optional<std::string> HugePageHeapTunables(const char* current, std::string_view thpModes, bool secure) {
    if (secure || !HasTransparentHugePages(thpModes)) return std::nullopt;
    const std::string_view now = current ? std::string_view(current) : std::string_view();
    if (now.size() > kLongestTunables || TunableValue(now)) return std::nullopt;
    std::string tunables(now);
    if (!tunables.empty() && tunables.back() != ':') tunables += ':';
    tunables += kTunable;
    tunables += "=1";
    return tunables;
}

bool TunablesPutHeapOnHugePages(const char* tunables) {
    if (tunables == nullptr) return false;
    // 1: transparent huge pages; 2: the system's reserved huge pages.
    const std::optional<std::string_view> value = TunableValue(tunables);
    return value && (*value == "1" || *value == "2");
}

std::string TunablesMark(const char* before) {
    return before == nullptr ? std::string("-") : "=" + std::string(before);
}

void RestoreTunables() {
    const char* const found = std::getenv(kTunablesBefore);
    if (found == nullptr) return;
    const std::string mark(found);
    unsetenv(kTunablesBefore);
    if (mark == "-")
        unsetenv("GLIBC_TUNABLES");
    else if (!mark.empty() && mark.front() == '=')
        setenv("GLIBC_TUNABLES", mark.c_str() + 1, 1);
}

namespace {

// What RunOnHugePageHeap found: unknown until it runs.
std::optional<bool> gHeapOnHugePages;

} // namespace

bool HeapOnHugePages() {
    if (gHeapOnHugePages) return *gHeapOnHugePages;
    return TunablesPutHeapOnHugePages(std::getenv("GLIBC_TUNABLES")) && HasTransparentHugePages(ThpModes());
}

void RunOnHugePageHeap(char** argv) {
    if (argv == nullptr || argv[0] == nullptr) return;
    const std::string modes = ThpModes();
    const char* before = std::getenv("GLIBC_TUNABLES");
    // What the loader read, before anything below changes it.
    gHeapOnHugePages = TunablesPutHeapOnHugePages(before) && HasTransparentHugePages(modes);
    const bool secure = getauxval(AT_SECURE) != 0;
    // The second run: the tunables go back to what the operator gave, for
    // whatever the program starts. Never in a secure start, whose loader
    // cleans the tunables it hands on: a mark would bring back what it took.
    if (std::getenv(kTunablesBefore) != nullptr) {
        if (secure)
            unsetenv(kTunablesBefore);
        else
            RestoreTunables();
        return;
    }
    const std::optional<std::string> tunables = HugePageHeapTunables(before, modes, secure);
    if (!tunables) return;
    const char* const path = StartedAs();
    if (path == nullptr) return;
    const std::string mark = TunablesMark(before);
    if (setenv(kTunablesBefore, mark.c_str(), 1) != 0) return;
    if (setenv("GLIBC_TUNABLES", tunables->c_str(), 1) != 0) {
        unsetenv(kTunablesBefore);
        return;
    }
    execv(path, argv);
    // Still here: the program goes on as it started.
    RestoreTunables();
}

} // namespace platform
