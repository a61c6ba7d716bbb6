#pragma once

// The application log: the dated text file of one run, which becomes the
// process's standard output, with lines of the form
//   14:02:07.415 -e [PATCH] bad blueprints ...
// (time of day, level letter, optional tag, text) and a flood filter that
// writes a text at most twice per five-second window and reports the dropped
// copies when the window closes.

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// 0 verbose, 1 debug, 2 info, 3 warning, 4 error, 5 plain (no letter).
using OvLogLevel = int32_t;
enum : OvLogLevel {
    kOvLogVerbose = 0,
    kOvLogDebug = 1,
    kOvLogInfo = 2,
    kOvLogWarning = 3,
    kOvLogError = 4,
    kOvLogPlain = 5,
};

// Process-wide switches of the log (the Debug menu flips them).
extern std::atomic<OvLogLevel> sLogLevel;              // lowest level written; 1 at start
extern std::atomic<bool> sPreferenceDisableFloodCheck; // nothing is suppressed while set
extern std::atomic<bool> sShowDebugMenu;               // set by "-x"
extern std::atomic<double> gLogGLErrors;  // seconds since 2001 until which GL errors are logged; 0 off
extern std::atomic<bool> gPrefixWithTime; // time prefix of OvPrintf and OvPuts

// Writes one line. Results: 0 written or below the level, -1 suppressed as a
// flood, -2 null or empty text.
int32_t OvLogCore(const char* letter, const char* tag, bool checkFloods, OvLogLevel level, const char* text);
// printf-style; with and without flood suppression.
void OvLogNoFlood(OvLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void OvLogAllowFlood(OvLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// While gLogGLErrors lies ahead, writes the current OpenGL error (if any)
// under the label; the drawing code installs the query.
void OvLogGLErrors(const char* label);
void OvLogInstallGLErrorQuery(unsigned (*query)());

// Wall-clock microseconds and milliseconds since 1970; 0 when the clock
// cannot be read.
uint64_t getMicroS();
uint64_t getMilliS();
// True when a debugger traces the process.
bool AmIBeingDebugged();

// The program's own printf and puts: what they write goes to standard output
// (the log file once it is open), with the time of day in front while
// gPrefixWithTime is set. Both answer 0.
int OvPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int OvPuts(const char* text);

// Diagnostic lines on standard error.
void AALogPrint(const char* label, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void AALogPrintCString(const char* label, const char* file, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void AALogEnabled(bool enabled);
void AAShouldAbortOnAssertFailureEnabled(bool enabled);
void AAAssertFailed(const char* label, const char* requirement, ...);
void AALogAbort();
void AALogCatch();

// The Debug menu, as the interface toolkit builds it from this description.
struct OvLogDebugMenuItem {
    std::string title;
    std::string keyEquivalent; // empty for none
    bool shift = false, control = false, command = false;
    std::function<void()> action;
    std::function<bool()> isTicked; // null for an item without a tick
};
// Adds a "Debug" menu with the items to the main menu; answers false when
// there is no main menu yet or it already has a "Debug" item.
using OvLogDebugMenuInstaller =
    std::function<bool(const std::string& title, const std::vector<OvLogDebugMenuItem>& items)>;
void OvLogInstallDebugMenuInstaller(OvLogDebugMenuInstaller installer);

// Opens a log file (or, with an empty path, the log viewer alone) in the
// desktop's viewer without waiting. The default starts "xdg-open".
using OvLogViewerLauncher = std::function<void(const std::string& path)>;
void OvLogInstallViewerLauncher(OvLogViewerLauncher launcher);

// Hooks for tests and start-up: the wall clock behind every time stamp
// (microseconds since 1970; null restores the system clock), and the process
// arguments that "-x" is looked for in (read from the kernel by default).
void OvLogInstallClock(uint64_t (*microsSince1970)());
void OvLogSetProcessArguments(std::vector<std::string> arguments);
// Where the log goes when its own folder cannot be made: the user's log
// folder with the folder's last component. Installed by the platform layer.
void OvLogInstallFallbackFolder(std::function<std::string(const std::string& lastComponent)> folder);
// Empties the flood tables and the window (tests start from a clean state).
void OvLogResetFloodState();

// No line of the log is longer than this (its line feed included): a longer
// one is cut and says how many bytes were cut.
inline constexpr std::size_t kOvLogMaxLineBytes = 1024;
// A line as the log writes it: every line of the text within the limit.
std::string OvLogCapLines(std::string_view text);
// The log file (not the terminal) is kept below maxBytes: once it grows past
// them it is renamed "<name>.1" (an older "<name>.1" becoming "<name>.2" and
// so on, the oldest of `keep` going) and a new file of the same name takes
// the lines. The default is 10 MB, keeping 3.
void OvLogSetFileLimits(std::uint64_t maxBytes, int keep);

class OvLog {
public:
    // A logger without file and tag.
    OvLog();
    // A logger that writes the message first (no letter).
    static std::unique_ptr<OvLog> initWithMessage(const char* format, ...)
        __attribute__((format(printf, 1, 2)));
    // Opens the dated log file in the folder, makes it standard output and
    // writes the message; with "-x" the output stays on the terminal and the
    // Debug menu is asked for.
    static std::unique_ptr<OvLog> initWithPath(const std::string& folder, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    // Flushes the file and puts the previous standard output back.
    ~OvLog();
    OvLog(const OvLog&) = delete;
    OvLog& operator=(const OvLog&) = delete;

    const std::string& loggingTag() const { return mTag; }
    void setLoggingTag(std::string tag) { mTag = std::move(tag); }

    void v(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void d(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void i(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void w(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void e(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void errorDev(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Debug letter and tag, without flood suppression.
    void debugFlood(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void logLevel(const char* letter, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
    int32_t level(OvLogLevel level, bool checkFlood, const char* text);

    static void log(OvLogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void logAllowingFlood(OvLogLevel level, const char* format, ...)
        __attribute__((format(printf, 2, 3)));

    void setLoggingPath(const std::string& folder);
    void flush();
    // Runs the window check alone (it may write the repeat lines).
    void checkFlood();
    void showLogInConsole();
    // The folder of the current log file; empty while writing to the terminal.
    static std::string logFolder();
    static std::string logPath();
    // 0 to 4; other values are ignored.
    static void setLogLevel(OvLogLevel level);

    void addDebugMenuIfNeeded();
    void toggleVerbose();
    void toggleAllowFlood();
    void logGLErrorsFor10seconds();
    void logGLErrorsFor5minutes();

    bool hasLogFile() const { return mSavedStdout >= 0 && mFileOpen; }

private:
    std::string mTag;
    int mSavedStdout = -1; // descriptor of the standard output the file replaced
    bool mFileOpen = false;
};

// A writer with the log file rules of OvLog and no line format of its own.
class PexaPrintfLog {
public:
    explicit PexaPrintfLog(const std::string& folder);
    ~PexaPrintfLog();
    PexaPrintfLog(const PexaPrintfLog&) = delete;
    PexaPrintfLog& operator=(const PexaPrintfLog&) = delete;

    static void setPrefixWithTime(bool on);
    void flush();
    void showLogInConsole();
    const std::string& logPath() const { return mLogPath; }

private:
    int mSavedStdout = -1;
    bool mFileOpen = false;
    std::string mLogPath;
};
