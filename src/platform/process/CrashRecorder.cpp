#include "platform/process/CrashRecorder.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace platform {

const int kCrashSignals[kCrashSignalCount] = {SIGBUS, SIGSEGV, SIGABRT, SIGFPE, SIGILL};

namespace {

constexpr std::size_t kPathMax = 4096;
char sRoot[kPathMax];
char sCheckFile[kPathMax];
char sCheckFolder[kPathMax];
std::atomic<bool> sPrepared{false};
std::atomic<long> sUtcOffset{0};
static_assert(std::atomic<long>::is_always_lock_free, "read from signal handlers");

// Bounded string building without the heap.
class Text {
public:
    Text(char* buffer, std::size_t size) : b_(buffer), size_(size) { b_[0] = 0; }
    Text& Add(const char* s) {
        while (*s && len_ + 1 < size_) b_[len_++] = *s++;
        if (*s) overflow_ = true;
        b_[len_] = 0;
        return *this;
    }
    Text& Add(char c) {
        const char s[2] = {c, 0};
        return Add(s);
    }
    Text& AddDecimal(std::int64_t v) {
        char digits[24];
        int n = 0;
        const bool negative = v < 0;
        std::uint64_t u = negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u);
        if (negative) Add('-');
        while (n) Add(digits[--n]);
        return *this;
    }
    Text& AddHex(std::uintptr_t v) {
        char digits[20];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v);
        Add("0x");
        while (n) Add(digits[--n]);
        return *this;
    }
    std::size_t Length() const { return len_; }
    bool Overflow() const { return overflow_; }

private:
    char* b_;
    std::size_t size_;
    std::size_t len_ = 0;
    bool overflow_ = false;
};

bool Keep(char* target, const std::string& value) {
    if (value.size() >= kPathMax) return false;
    std::memcpy(target, value.c_str(), value.size() + 1);
    return true;
}

void Two(Text& t, int v) {
    t.Add(static_cast<char>('0' + v / 10 % 10)).Add(static_cast<char>('0' + v % 10));
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

void CopyFileInto(const char* path, int out) {
    const int in = ::open(path, O_RDONLY | O_CLOEXEC);
    if (in < 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        SafeWrite(out, buffer, static_cast<std::size_t>(n));
    }
    ::close(in);
}

} // namespace

void SafeWrite(int fd, const char* text, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<std::size_t>(n);
    }
}

void SafeWrite(int fd, const char* text) {
    SafeWrite(fd, text, std::strlen(text));
}

bool InstallCrashSignalHandlers(void (*handler)(int), std::size_t altStackBytes) {
    // Taken once and kept for the whole run: a handler may be running on it.
    static void* altStack = nullptr;
    static std::size_t altStackSize = 0;
    if (!altStack) {
        altStack = std::malloc(altStackBytes);
        altStackSize = altStackBytes;
    }
    stack_t stack;
    std::memset(&stack, 0, sizeof stack);
    stack.ss_sp = altStack;
    stack.ss_size = altStackSize;
    if (!stack.ss_sp || ::sigaltstack(&stack, nullptr) != 0) return false;
    bool ok = true;
    for (int sig : kCrashSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_ONSTACK | SA_RESETHAND;
        if (::sigaction(sig, &action, nullptr) != 0) ok = false;
    }
    return ok;
}

void ResetCrashSignalsToDefault() {
    for (int sig : kCrashSignals) {
        struct sigaction action;
        std::memset(&action, 0, sizeof action);
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(sig, &action, nullptr);
    }
}

bool CrashRecorder::Prepare(const std::string& rootFolder, const std::string& checkFile) {
    const std::size_t slash = checkFile.find_last_of('/');
    if (!Keep(sRoot, rootFolder) || !Keep(sCheckFile, checkFile) ||
        !Keep(sCheckFolder, slash == std::string::npos ? std::string() : checkFile.substr(0, slash)))
        return false;
    // The first backtrace() loads the unwinder; that must not happen inside a handler.
    void* frames[4];
    (void)::backtrace(frames, 4);
    RefreshLocalTime();
    sPrepared = true;
    return true;
}

void CrashRecorder::RefreshLocalTime() {
    const time_t now = ::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local)) sUtcOffset = local.tm_gmtoff;
}

bool CrashRecorder::IsPrepared() {
    return sPrepared.load();
}

bool CrashRecorder::EnsureRootFolder() {
    if (!sPrepared || !sRoot[0]) return false;
    struct stat st;
    if (::stat(sRoot, &st) == 0) return S_ISDIR(st.st_mode);
    return ::mkdir(sRoot, 0700) == 0 || errno == EEXIST;
}

bool CrashRecorder::CheckFileExists() {
    struct stat st;
    return sPrepared && ::lstat(sCheckFile, &st) == 0;
}

void CrashRecorder::FormatFolderTime(std::int64_t unixSeconds, long utcOffsetSeconds, char out[15]) {
    static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const std::int64_t local = unixSeconds + utcOffsetSeconds;
    std::int64_t days = local / 86400;
    std::int64_t secs = local % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    int year, month, day;
    CivilFromDays(days, year, month, day);
    const int hour24 = static_cast<int>(secs / 3600);
    const int hour12 = hour24 % 12 == 0 ? 12 : hour24 % 12;
    Text t(out, 15);
    for (int i = 0; i < 3; ++i) t.Add(kMonths[(month - 1) * 3 + i]);
    Two(t, day);
    t.Add('_');
    Two(t, hour12);
    t.Add('_');
    Two(t, static_cast<int>(secs / 60 % 60));
    t.Add('_');
    Two(t, static_cast<int>(secs % 60));
}

void CrashRecorder::FormatCheckTime(double seconds, char out[65]) {
    char digits[48];
    Text t(digits, sizeof digits);
    const bool negative = seconds < 0;
    double magnitude = negative ? -seconds : seconds;
    if (magnitude > 9.0e15) magnitude = 9.0e15;
    const auto millis = static_cast<std::int64_t>(magnitude * 1000.0 + 0.5);
    if (negative && millis != 0) t.Add('-');
    t.AddDecimal(millis / 1000);
    int fraction = static_cast<int>(millis % 1000);
    if (fraction) {
        int places = 3;
        while (fraction % 10 == 0) {
            fraction /= 10;
            --places;
        }
        t.Add('.');
        char f[4] = {0, 0, 0, 0};
        for (int i = places - 1; i >= 0; --i) {
            f[i] = static_cast<char>('0' + fraction % 10);
            fraction /= 10;
        }
        t.Add(f);
    }
    const std::size_t len = t.Length();
    std::memset(out, ' ', 64 - len);
    std::memcpy(out + 64 - len, digits, len);
    out[64] = 0;
}

double CrashRecorder::NowSince2001() {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) - 978307200.0 + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool CrashRecorder::MakeCrashFolder(const char* prefix, char* out, std::size_t outSize) {
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    char stamp[15];
    FormatFolderTime(ts.tv_sec, sUtcOffset.load(), stamp);
    for (int attempt = 1; attempt <= 9; ++attempt) {
        Text t(out, outSize);
        t.Add(sRoot).Add('/').Add(prefix).Add(stamp);
        if (attempt > 1) t.Add('_').AddDecimal(attempt);
        if (t.Overflow()) return false;
        if (::mkdir(out, 0700) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

void CrashRecorder::WriteTrace(const char* folder, const char* header) {
    char path[kPathMax];
    Text p(path, sizeof path);
    p.Add(folder).Add("/backtrace.txt");
    if (p.Overflow()) return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    char line[256];
    SafeWrite(fd, header ? header : "crash");
    Text t(line, sizeof line);
    t.Add("\nthread: ").AddDecimal(static_cast<std::int64_t>(::syscall(SYS_gettid)));
    t.Add(::syscall(SYS_gettid) == ::getpid() ? " (main)\n" : "\n");
    SafeWrite(fd, line);

    void* frames[64];
    const int count = ::backtrace(frames, 64);
    SafeWrite(fd, "backtrace:\n");
    ::backtrace_symbols_fd(frames, count, fd);
    SafeWrite(fd, "addresses:\n");
    for (int i = 0; i < count; ++i) {
        Text a(line, sizeof line);
        a.AddHex(reinterpret_cast<std::uintptr_t>(frames[i])).Add('\n');
        SafeWrite(fd, line);
    }
    SafeWrite(fd, "maps:\n");
    CopyFileInto("/proc/self/maps", fd);
    ::fsync(fd);
    ::close(fd);

    // The same trace for whoever watches standard error.
    SafeWrite(STDERR_FILENO, header ? header : "crash");
    SafeWrite(STDERR_FILENO, "\n");
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

bool CrashRecorder::WriteCheckFile(int pid, const char* folder, double secondsSince2001, std::int64_t sceneKey) {
    if (!sPrepared) return false;
    // Nothing else makes the crash-check file's folder, and without it no
    // crash would ever be reported at the next start.
    if (sCheckFolder[0]) ::mkdir(sCheckFolder, 0700);
    const int fd = ::open(sCheckFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    char buffer[kPathMax + 128];
    char time[65];
    FormatCheckTime(secondsSince2001, time);
    Text t(buffer, sizeof buffer);
    t.AddDecimal(pid).Add('\n').Add(folder).Add('\n').Add(time).Add('\n').AddDecimal(sceneKey);
    SafeWrite(fd, buffer, t.Length());
    ::fsync(fd);
    ::close(fd);
    return !t.Overflow();
}

} // namespace platform
