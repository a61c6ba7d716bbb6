#include "foundation/OvLog.h"

#include "foundation/VSystemLog.h"
#include "platform/foundation/PlFolders.h"
#include "platform/text/AbsoluteTime.h"
#include "platform/text/MacRoman.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

std::atomic<OvLogLevel> sLogLevel{kOvLogDebug};
std::atomic<bool> sPreferenceDisableFloodCheck{false};
std::atomic<bool> sShowDebugMenu{false};
std::atomic<double> gLogGLErrors{0};
std::atomic<bool> gPrefixWithTime{false};

namespace {

// One lock serialises the flood tables, the time caches and the writing of
// lines, so a window's repeat report always lands before the line that
// opened the next window.
std::recursive_mutex& Lock() {
    static std::recursive_mutex m;
    return m;
}

std::atomic<uint64_t (*)()> sClock{nullptr};

uint64_t NowMicros() {
    auto clock = sClock.load();
    return clock ? clock() : getMicroS();
}

// Local calendar time is worked out once an hour; within the hour the
// minute and second follow from the distance to the hour's start.
struct HourCache {
    bool valid = false;
    int64_t hourStart = 0;
    struct tm calendar {};
};

struct TimeOfDay {
    struct tm calendar {};
    int milliseconds = 0;
    int64_t seconds = 0;
};

TimeOfDay ReadTimeOfDay(HourCache& cache) {
    TimeOfDay t;
    uint64_t micros = NowMicros();
    t.seconds = static_cast<int64_t>(micros / 1000000);
    t.milliseconds = static_cast<int>((micros % 1000000) / 1000);
    int64_t diff = t.seconds - cache.hourStart;
    if (cache.valid && diff >= 0 && diff < 3600) {
        t.calendar = cache.calendar;
        t.calendar.tm_min = static_cast<int>(diff / 60);
        t.calendar.tm_sec = static_cast<int>(diff % 60);
    } else {
        time_t now = static_cast<time_t>(t.seconds);
        localtime_r(&now, &t.calendar);
        cache.calendar = t.calendar;
        cache.hourStart = t.seconds - t.calendar.tm_min * 60 - t.calendar.tm_sec;
        cache.valid = true;
    }
    return t;
}

HourCache sFloodHour, sPrintfHour, sPutsHour, sAAHour;

// Flood tables.
constexpr int kFloodEntries = 100;
constexpr int kFloodTextSize = 256; // 254 characters kept
constexpr int kFloodCompare = 49;
constexpr int kQuickCompare = 14;
constexpr int kQuickLimit = 50;
char sFloodStrings[kFloodEntries][kFloodTextSize];
int32_t sFloodCount[kFloodEntries];
char sQuickFloodCheck[kQuickCompare + 1];
int32_t sQuickFloodCount;
int64_t sFloodTimeout; // whole second since 1970 at which the window began; 0 none

bool EndsWithNewline(const char* text) {
    size_t n = std::strlen(text);
    return n > 0 && text[n - 1] == '\n';
}

// The dated log file while it is standard output; the caller holds the lock.
struct LogFileState {
    bool active = false;
    std::string path;
    uint64_t written = 0;
    uint64_t maxBytes = 10u * 1024 * 1024;
    int keep = 3;
};
LogFileState sLogFile;

// A flood that slips past every filter still cannot fill the disk: the
// file is handed on to numbered older files, the oldest going.
void RotateIfNeeded() {
    if (!sLogFile.active || sLogFile.written < sLogFile.maxBytes) return;
    std::fflush(stdout);
    const std::string& path = sLogFile.path;
    auto numbered = [&](int n) { return path + "." + std::to_string(n); };
    if (sLogFile.keep > 0) {
        unlink(numbered(sLogFile.keep).c_str());
        for (int n = sLogFile.keep - 1; n >= 1; --n) rename(numbered(n).c_str(), numbered(n + 1).c_str());
        rename(path.c_str(), numbered(1).c_str());
    } else {
        unlink(path.c_str());
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    sLogFile.written = 0;
}

void WriteStdout(const std::string& text) {
    const std::string line = OvLogCapLines(text);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    sLogFile.written += line.size();
    RotateIfNeeded();
}

std::string TimeText(const TimeOfDay& t) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d.%03d", t.calendar.tm_hour, t.calendar.tm_min,
                  t.calendar.tm_sec, t.milliseconds);
    return buffer;
}

void OvLogResetFlood(const TimeOfDay& t) {
    for (int i = 0; i < kFloodEntries; ++i) {
        if (sFloodCount[i] >= 3 && sFloodStrings[i][0]) {
            char count[16];
            std::snprintf(count, sizeof count, "%d", sFloodCount[i] - 2);
            std::string line =
                TimeText(t) + " ... Message repeated " + count + " times ... " + sFloodStrings[i];
            if (!EndsWithNewline(sFloodStrings[i])) line += '\n';
            WriteStdout(line);
        }
        sFloodStrings[i][0] = 0;
        sFloodCount[i] = 0;
    }
    sQuickFloodCheck[0] = 0;
    sQuickFloodCount = 0;
}

// True when the text is to be suppressed. Without a text only the window is
// checked. The caller holds the lock.
bool OvLogCheckFlood(const char* text, TimeOfDay& t) {
    t = ReadTimeOfDay(sFloodHour);
    if (sFloodTimeout == 0 || t.seconds - sFloodTimeout > 5 || t.seconds < sFloodTimeout) {
        sFloodTimeout = t.seconds;
        OvLogResetFlood(t);
    }
    if (!text || sPreferenceDisableFloodCheck.load()) return false;
    size_t length = std::strlen(text);
    size_t quickLength = std::strlen(sQuickFloodCheck);
    if (quickLength > 0 && quickLength <= length && std::strncmp(sQuickFloodCheck, text, quickLength) == 0) {
        if (++sQuickFloodCount >= kQuickLimit) return true;
    }
    std::snprintf(sQuickFloodCheck, sizeof sQuickFloodCheck, "%.*s", kQuickCompare, text);
    for (int i = 0; i < kFloodEntries; ++i) {
        if (sFloodCount[i] == 0) {
            std::snprintf(sFloodStrings[i], kFloodTextSize, "%.*s", kFloodTextSize - 2, text);
            sFloodCount[i] = 1;
            return false;
        }
        size_t entryLength = strnlen(sFloodStrings[i], kFloodCompare);
        if (entryLength <= length && std::strncmp(sFloodStrings[i], text, entryLength) == 0) {
            if (++sFloodCount[i] > 2) return true;
        }
    }
    return false;
}

std::string Format(size_t limit, const char* format, va_list args) {
    std::string text(limit + 1, '\0');
    int n = std::vsnprintf(text.data(), text.size(), format, args);
    if (n < 0) return std::string();
    text.resize(std::min<size_t>(static_cast<size_t>(n), limit));
    return text;
}

const char* kLetters[] = {"v", "d", "i", "w", "e"};

const char* LetterFor(OvLogLevel level) {
    return level >= 0 && level <= 4 ? kLetters[level] : "";
}

// Process arguments, read from the kernel unless start-up or a test set them.
std::mutex sArgsLock;
bool sArgsSet = false;
std::vector<std::string> sArgs;

std::vector<std::string> ProcessArguments() {
    std::lock_guard<std::mutex> lock(sArgsLock);
    if (sArgsSet) return sArgs;
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
}

bool HasDashX() {
    for (const auto& a : ProcessArguments())
        if (a == "-x") return true;
    return false;
}

std::mutex sHooksLock;
std::function<std::string(const std::string&)> sFallbackFolder;
OvLogDebugMenuInstaller sMenuInstaller;
OvLogViewerLauncher sViewerLauncher;
std::atomic<unsigned (*)()> sGLErrorQuery{nullptr};

std::string FallbackFolder(const std::string& lastComponent) {
    {
        std::lock_guard<std::mutex> lock(sHooksLock);
        if (sFallbackFolder) return sFallbackFolder(lastComponent);
    }
    // The application's own log folder of this system.
    return platform::PlFolders::pathForFolder(platform::PlFolder::Logs).str() + "/" + lastComponent;
}

void DefaultLaunchViewer(const std::string& path) {
    if (path.empty()) {
        VSystemLog("The log is written to the terminal; there is no log file to show");
        return;
    }
    const char* argv[] = {"xdg-open", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
        VSystemLog("Cannot start a viewer for %s", path.c_str());
        return;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

void LaunchViewer(const std::string& path) {
    OvLogViewerLauncher launcher;
    {
        std::lock_guard<std::mutex> lock(sHooksLock);
        launcher = sViewerLauncher;
    }
    if (launcher)
        launcher(path);
    else
        DefaultLaunchViewer(path);
}

std::mutex sPathLock;
std::string sLogPath;
std::string sLogFolder;

struct OpenResult {
    int savedStdout = -1;
    bool fileOpen = false;
    std::string path;
    std::string folder;
    bool usedFallback = false;
    std::string error;
};

// The common file rules of OvLog and PexaPrintfLog: create the folder (or
// the fallback), open the dated file and make it standard output.
OpenResult OpenDatedLog(const std::string& requested, bool fallbackOnlyWhenItExists) {
    OpenResult r;
    std::fflush(stdout);
    r.savedStdout = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string folder = requested;
    if (!fs::is_directory(folder, ec)) {
        fs::create_directories(folder, ec);
        if (ec) r.error = ec.message();
    }
    if (!fs::is_directory(folder, ec)) {
        std::string last = fs::path(requested).filename().string();
        if (last.empty()) last = fs::path(requested).parent_path().filename().string();
        std::string fallback = FallbackFolder(last);
        std::error_code fec;
        fs::create_directories(fallback, fec);
        if (!fallbackOnlyWhenItExists || fs::is_directory(fallback, fec)) {
            folder = fallback;
            r.usedFallback = true;
        }
    }
    time_t now = static_cast<time_t>(NowMicros() / 1000000);
    struct tm local {};
    localtime_r(&now, &local);
    char name[64];
    std::strftime(name, sizeof name, "%Y-%m-%d_%H.%M.%S", &local);
    r.path = folder + "/" + name + ".txt";
    r.folder = folder;
    // Appending rather than emptying: a run that starts within the same
    // second as the one before it (a relaunch) must not wipe that run's log.
    int fd = open(r.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        if (dup2(fd, STDOUT_FILENO) >= 0) r.fileOpen = true;
        if (r.error.empty() && !r.fileOpen) r.error = std::strerror(errno);
        close(fd);
    } else if (r.error.empty()) {
        r.error = std::strerror(errno);
    }
    if (r.fileOpen) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
        struct stat st {};
        std::lock_guard<std::recursive_mutex> lock(Lock());
        sLogFile.active = true;
        sLogFile.path = r.path;
        sLogFile.written = fstat(STDOUT_FILENO, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
    return r;
}

void RestoreStdout(int& saved) {
    if (saved < 0) return;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    saved = -1;
    sLogFile.active = false;
}

} // namespace

// ---------------------------------------------------------------------------

uint64_t getMicroS() {
    struct timeval tv {};
    if (gettimeofday(&tv, nullptr) != 0) return 0;
    return static_cast<uint64_t>(tv.tv_sec) * 1000000u + static_cast<uint64_t>(tv.tv_usec);
}

uint64_t getMilliS() {
    return getMicroS() / 1000;
}

bool AmIBeingDebugged() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    return false;
}

void OvLogInstallClock(uint64_t (*microsSince1970)()) {
    sClock = microsSince1970;
}

void OvLogSetProcessArguments(std::vector<std::string> arguments) {
    std::lock_guard<std::mutex> lock(sArgsLock);
    sArgs = std::move(arguments);
    sArgsSet = true;
}

void OvLogInstallFallbackFolder(std::function<std::string(const std::string&)> folder) {
    std::lock_guard<std::mutex> lock(sHooksLock);
    sFallbackFolder = std::move(folder);
}

void OvLogInstallDebugMenuInstaller(OvLogDebugMenuInstaller installer) {
    std::lock_guard<std::mutex> lock(sHooksLock);
    sMenuInstaller = std::move(installer);
}

void OvLogInstallViewerLauncher(OvLogViewerLauncher launcher) {
    std::lock_guard<std::mutex> lock(sHooksLock);
    sViewerLauncher = std::move(launcher);
}

void OvLogInstallGLErrorQuery(unsigned (*query)()) {
    sGLErrorQuery = query;
}

std::string OvLogCapLines(std::string_view text) {
    std::string out;
    out.reserve(std::min(text.size(), kOvLogMaxLineBytes * 4));
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find('\n', begin);
        const bool newline = end != std::string_view::npos;
        if (!newline) end = text.size();
        std::string_view line = text.substr(begin, end - begin);
        // The limit holds the line feed too.
        if (line.size() + 1 > kOvLogMaxLineBytes) {
            std::string mark = " ... [" + std::to_string(line.size()) + " bytes cut]";
            std::size_t keep = kOvLogMaxLineBytes - 1 - mark.size();
            // Never in the middle of a character.
            while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
            mark = " ... [" + std::to_string(line.size() - keep) + " bytes cut]";
            out.append(line.substr(0, keep));
            out.append(mark);
        } else {
            out.append(line);
        }
        if (newline) out.push_back('\n');
        begin = end + 1;
    }
    return out;
}

void OvLogSetFileLimits(std::uint64_t maxBytes, int keep) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    sLogFile.maxBytes = maxBytes;
    sLogFile.keep = std::max(0, keep);
}

void OvLogResetFloodState() {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    for (int i = 0; i < kFloodEntries; ++i) {
        sFloodStrings[i][0] = 0;
        sFloodCount[i] = 0;
    }
    sQuickFloodCheck[0] = 0;
    sQuickFloodCount = 0;
    sFloodTimeout = 0;
    sFloodHour.valid = sPrintfHour.valid = sPutsHour.valid = sAAHour.valid = false;
}

int32_t OvLogCore(const char* letter, const char* tag, bool checkFloods, OvLogLevel level, const char* text) {
    if (level < sLogLevel.load()) return 0;
    if (!text) {
        VSystemLog("!!NULL log string!!");
        return -2;
    }
    if (!*text) return -2;
    std::string converted;
    if (!platform::IsValidUTF8(text)) {
        converted = platform::MacRomanToUTF8(text);
        text = converted.c_str();
    }
    char prefix[100] = "";
    int used = 0;
    if (letter && *letter) used = std::snprintf(prefix, sizeof prefix, "-%s ", letter);
    if (tag && *tag && used >= 0 && used < static_cast<int>(sizeof prefix))
        std::snprintf(prefix + used, sizeof prefix - used, "[%s] ", tag);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    TimeOfDay t;
    if (checkFloods) {
        if (OvLogCheckFlood(text, t)) return -1;
    } else {
        OvLogCheckFlood(nullptr, t);
    }
    std::string line = TimeText(t) + " " + prefix + text;
    if (!EndsWithNewline(text)) line += '\n';
    WriteStdout(line);
    return 0;
}

namespace {
// A formatted line at a level, with the level's letter and no tag.
void LogAtLevel(OvLogLevel level, bool checkFlood, const char* format, va_list args) {
    if (level < sLogLevel.load()) return;
    std::string text = Format(4095, format, args);
    OvLogCore(LetterFor(level), nullptr, checkFlood, level, text.c_str());
}
} // namespace

void OvLogNoFlood(OvLogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogAtLevel(level, true, format, args);
    va_end(args);
}

void OvLogAllowFlood(OvLogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogAtLevel(level, false, format, args);
    va_end(args);
}

void OvLogGLErrors(const char* label) {
    double until = gLogGLErrors.load();
    if (until == 0) return;
    if (until <= platform::AbsoluteTimeGetCurrent()) {
        gLogGLErrors = 0;
        return;
    }
    auto query = sGLErrorQuery.load();
    if (!query) return;
    unsigned error = query();
    if (error != 0) OvLogAllowFlood(kOvLogDebug, "%s glGetError 0x%04x\n", label ? label : "", error);
}

// ---------------------------------------------------------------------------

int OvPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = Format(4999, format, args);
    va_end(args);
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (gPrefixWithTime.load())
        WriteStdout(TimeText(ReadTimeOfDay(sPrintfHour)) + " " + text);
    else
        WriteStdout(text);
    return 0;
}

int OvPuts(const char* text) {
    if (!text) return 0;
    std::lock_guard<std::recursive_mutex> lock(Lock());
    if (gPrefixWithTime.load())
        WriteStdout(TimeText(ReadTimeOfDay(sPutsHour)) + " " + text + "\n");
    else
        WriteStdout(std::string(text) + "\n");
    return 0;
}

namespace {
std::atomic<bool> sAALogEnabled{true};
std::atomic<bool> sAAAbortOnAssert{true};

void AALogWrite(const std::string& text) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::string line = TimeText(ReadTimeOfDay(sAAHour)) + "D " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}
} // namespace

void AALogPrint(const char*, const char*, int, const char* format, ...) {
    if (!sAALogEnabled.load()) return;
    va_list args;
    va_start(args, format);
    std::string text = Format(4095, format, args);
    va_end(args);
    AALogWrite(text);
}

void AALogPrintCString(const char*, const char*, int, const char* format, ...) {
    if (!sAALogEnabled.load()) return;
    va_list args;
    va_start(args, format);
    std::string text = Format(511, format, args);
    va_end(args);
    AALogWrite(text);
}

void AALogEnabled(bool enabled) {
    sAALogEnabled = enabled;
}

void AAShouldAbortOnAssertFailureEnabled(bool enabled) {
    sAAAbortOnAssert = enabled;
}

void AAAssertFailed(const char* label, const char* requirement, ...) {
    AALogPrint(label, nullptr, 0, "Failed, requires '%s'", requirement ? requirement : "");
    if (sAAAbortOnAssert.load()) std::_Exit(EXIT_FAILURE);
}

void AALogAbort() {}

void AALogCatch() {}

// ---------------------------------------------------------------------------

OvLog::OvLog() = default;

OvLog::~OvLog() {
    flush();
    if (mFileOpen) {
        RestoreStdout(mSavedStdout);
        std::lock_guard<std::mutex> lock(sPathLock);
        sLogFolder.clear();
    } else if (mSavedStdout >= 0) {
        close(mSavedStdout);
        mSavedStdout = -1;
    }
}

std::unique_ptr<OvLog> OvLog::initWithMessage(const char* format, ...) {
    auto log = std::make_unique<OvLog>();
    va_list args;
    va_start(args, format);
    log->logLevel("", format, args);
    va_end(args);
    return log;
}

std::unique_ptr<OvLog> OvLog::initWithPath(const std::string& folder, const char* format, ...) {
    auto log = std::make_unique<OvLog>();
    log->setLoggingPath(folder);
    va_list args;
    va_start(args, format);
    log->logLevel("", format, args);
    va_end(args);
    if (HasDashX()) {
        log->i("Logging to stdout because of '-x' command-line argument\n");
        sShowDebugMenu = true;
    } else if (!log->mFileOpen) {
        log->e("### Error: OvLog can't write to '%s'\n", folder.c_str());
    }
    if (sShowDebugMenu.load()) log->addDebugMenuIfNeeded();
    return log;
}

void OvLog::setLoggingPath(const std::string& folder) {
    if (HasDashX()) return;
    if (mFileOpen) RestoreStdout(mSavedStdout);
    OpenResult r = OpenDatedLog(folder, true);
    if (mSavedStdout >= 0) close(mSavedStdout);
    mSavedStdout = r.savedStdout;
    mFileOpen = r.fileOpen;
    {
        std::lock_guard<std::mutex> lock(sPathLock);
        sLogPath = r.path;
        sLogFolder = r.fileOpen ? r.folder : std::string();
    }
    if (!r.fileOpen) {
        VSystemLog("### Error: OvLog can't write to '%s' (ERROR: %s)\n", folder.c_str(),
                   r.error.empty() ? "unknown error" : r.error.c_str());
        VSystemLog("### Logging to stdout instead\n");
    }
    if (r.usedFallback) OvPrintf("Logging to alternate folder '%s'\n", r.folder.c_str());
}

#define OV_LOG_LEVEL_METHOD(name, threshold, letterText)                                                     \
    void OvLog::name(const char* format, ...) {                                                              \
        if (sLogLevel.load() > threshold) return;                                                            \
        va_list args;                                                                                        \
        va_start(args, format);                                                                              \
        logLevel(letterText, format, args);                                                                  \
        va_end(args);                                                                                        \
    }

OV_LOG_LEVEL_METHOD(v, kOvLogVerbose, "v")
OV_LOG_LEVEL_METHOD(d, kOvLogDebug, "d")
OV_LOG_LEVEL_METHOD(i, kOvLogInfo, "i")
OV_LOG_LEVEL_METHOD(w, kOvLogWarning, "w")
OV_LOG_LEVEL_METHOD(e, kOvLogError, "e")
OV_LOG_LEVEL_METHOD(errorDev, kOvLogError, "e")
#undef OV_LOG_LEVEL_METHOD

void OvLog::debugFlood(const char* format, ...) {
    if (sLogLevel.load() > kOvLogError) return;
    va_list args;
    va_start(args, format);
    std::string text = Format(4095, format, args);
    va_end(args);
    OvLogCore("d", mTag.c_str(), false, kOvLogPlain, text.c_str());
}

void OvLog::logLevel(const char* letter, const char* format, va_list args) {
    std::string text = Format(4095, format, args);
    OvLogCore(letter, mTag.c_str(), true, kOvLogPlain, text.c_str());
}

int32_t OvLog::level(OvLogLevel level, bool checkFlood, const char* text) {
    return OvLogCore(LetterFor(level), mTag.c_str(), checkFlood, level, text);
}

void OvLog::log(OvLogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogAtLevel(level, true, format, args);
    va_end(args);
}

void OvLog::logAllowingFlood(OvLogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    LogAtLevel(level, false, format, args);
    va_end(args);
}

void OvLog::flush() {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::fflush(stdout);
}

void OvLog::checkFlood() {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    TimeOfDay t;
    OvLogCheckFlood(nullptr, t);
}

void OvLog::showLogInConsole() {
    flush();
    LaunchViewer(mFileOpen ? logPath() : std::string());
}

std::string OvLog::logFolder() {
    std::lock_guard<std::mutex> lock(sPathLock);
    return sLogFolder;
}

std::string OvLog::logPath() {
    std::lock_guard<std::mutex> lock(sPathLock);
    return sLogPath;
}

void OvLog::setLogLevel(OvLogLevel level) {
    if (level >= kOvLogVerbose && level <= kOvLogError) sLogLevel = level;
}

void OvLog::addDebugMenuIfNeeded() {
    if (!sShowDebugMenu.load()) return;
    OvLogDebugMenuInstaller installer;
    {
        std::lock_guard<std::mutex> lock(sHooksLock);
        installer = sMenuInstaller;
    }
    if (!installer) return; // no interface yet, so no main menu to add to
    std::vector<OvLogDebugMenuItem> items(4);
    items[0].title = "Log Verbose";
    items[0].action = [this] { toggleVerbose(); };
    items[0].isTicked = [] { return sLogLevel.load() == kOvLogVerbose; };
    items[1].title = "Log Disable Flood Checking";
    items[1].keyEquivalent = "L";
    items[1].shift = items[1].control = items[1].command = true;
    items[1].action = [this] { toggleAllowFlood(); };
    items[1].isTicked = [] { return sPreferenceDisableFloodCheck.load(); };
    items[2].title = "Log GL Errors for 10 seconds";
    items[2].action = [this] { logGLErrorsFor10seconds(); };
    items[3].title = "Log GL Errors for 5 minutes";
    items[3].action = [this] { logGLErrorsFor5minutes(); };
    installer("Debug", items);
}

void OvLog::toggleVerbose() {
    sLogLevel = sLogLevel.load() != kOvLogVerbose ? kOvLogVerbose : kOvLogDebug;
}

void OvLog::toggleAllowFlood() {
    sPreferenceDisableFloodCheck = !sPreferenceDisableFloodCheck.load();
}

void OvLog::logGLErrorsFor10seconds() {
    gLogGLErrors = platform::AbsoluteTimeGetCurrent() + 10;
}

void OvLog::logGLErrorsFor5minutes() {
    gLogGLErrors = platform::AbsoluteTimeGetCurrent() + 300;
}

// ---------------------------------------------------------------------------

PexaPrintfLog::PexaPrintfLog(const std::string& folder) {
    if (HasDashX()) {
        OvPuts("Logging to stdout because of '-x' command-line argument");
        return;
    }
    OpenResult r = OpenDatedLog(folder, false);
    mSavedStdout = r.savedStdout;
    mFileOpen = r.fileOpen;
    mLogPath = r.path;
    if (!r.fileOpen) {
        VSystemLog("### Error: PexaPrintfLog can't write to '%s'\n", folder.c_str());
        VSystemLog("### Logging to stdout instead\n");
    }
    if (r.usedFallback) OvPrintf("Logging to alternate folder '%s'\n", r.folder.c_str());
}

PexaPrintfLog::~PexaPrintfLog() {
    flush();
    if (mFileOpen)
        RestoreStdout(mSavedStdout);
    else if (mSavedStdout >= 0)
        close(mSavedStdout);
}

void PexaPrintfLog::setPrefixWithTime(bool on) {
    gPrefixWithTime = on;
}

void PexaPrintfLog::flush() {
    std::fflush(stdout);
}

void PexaPrintfLog::showLogInConsole() {
    flush();
    LaunchViewer(mFileOpen ? mLogPath : std::string());
}
