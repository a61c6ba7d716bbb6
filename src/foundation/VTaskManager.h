#pragma once

// The process supervisor: looks after the process as a whole rather than
// after any part of the show.
//
// - The process-wide debugging switches in the application's preferences
//   domain, their one-hour expiry, and the distributed notification
//   "kPexaHelmarUserDefaultsChanged" (heard only from processes of this
//   user) on which every running copy reads them again.
// - One running copy per user: a lock file that the running copy holds and
//   that names its process ID. A second copy asks "Open New Instance?"; on
//   Continue only the process verified to hold that lock is signalled.
// - Relaunching through the relaunch tool that lies beside the program.
// - Crashes: crash signals (on an alternate stack) and uncaught exceptions
//   leave a crash folder with the raw stack trace and a crash-check file;
//   the next start symbolises the trace, adds the settings, the journal's
//   lines about the program, the system's crash report and the model log,
//   zips the folder and offers to send or show it.
// - Tools run with a time-out, never through a shell.
// - The heartbeat watchdog.
//
// Every millisecond value here is a reading of the runtime's millisecond
// clock (VGlueMilliS), the clock the other parts stamp their heartbeats with.
//
// The crash folder never carries secrets: the copy of the settings in it
// leaves out, at every level of nesting, every key whose name contains
// "password", "passwd", "pwd", "secret", "token", "credential", "login" or
// "username" once lower-cased with blanks, "_", "-" and "." removed (so
// "User Name", "afp_password" and "ScreenSharingLogin" all go), and a
// settings file that cannot be read is not copied at all.

#include "platform/foundation/PlObject.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace platform {
class PlDistributedNotificationCenter;
class InstanceLock;
class RunLoopTimer;
class Thread;
} // namespace platform

// The main thread; set by main and, when still unset, by the supervisor.
extern pthread_t gMain_pthread;
// Clock reading when the supervisor was made (the communication layer reads it).
extern std::atomic<uint64_t> gUserResetTime;
// Heartbeat stamps, each written whole by its own thread and read by the watchdog.
extern std::atomic<uint64_t> gHeartbeat;        // communication timer
extern std::atomic<uint64_t> gThreadHeartbeat1; // application event fetch
extern std::atomic<uint64_t> gThreadHeartbeat2; // 60 Hz update
extern std::atomic<uint64_t> gThreadHeartbeat3; // play thread
extern std::atomic<uint64_t> gThreadModalHeartbeat;
extern std::atomic<uint64_t> gLastMachineSleepOrBreakpoint;
// gHeartbeatTimeoutOccurred and gExceptionOccurred: see VLog.h.
extern std::atomic<int32_t> gTopLevelExceptionCount;
extern std::atomic<int32_t> gOtherExceptionCount;
extern std::atomic<double> gOtherExceptionOccurred; // seconds since 2001
extern std::atomic<bool> gCrashLogAlreadyAttempted;
extern std::atomic<uint32_t> gMaxShellCommandTimeoutMillis; // 1000
// Debugging switches of the preferences domain.
extern std::atomic<int64_t> gLogZUBSbEthernet;
extern std::atomic<int32_t> gVUnitTesting;
extern std::atomic<double> gVUnitTestingTimeoutDate; // seconds since 2001; 0 none

// The application's quit-request word, its patch-change flag and the scene
// the scene engine recalled last. The application and the scene engine own
// them; they are defined here because this code reads them and comes first.
extern std::atomic<uint32_t> gWantsToQuit;
extern std::atomic<bool> gRelaunchRequiredForPatchChg;
extern std::atomic<int64_t> gRecoveryLastRecalledSceneKey; // 0 none
inline constexpr uint32_t kWantsToQuitRelaunch = 1;
inline constexpr uint32_t kWantsToQuitAtOnce = 8;

inline constexpr const char* kPexaHelmarUserDefaultsChanged = "kPexaHelmarUserDefaultsChanged";
// Settings of the preferences domain, empty by default: the login names
// (a string or an array of strings) under which caught exceptions are
// reported too, and the address crash reports are sent to.
inline constexpr const char* kDeveloperLoginNamesKey = "DeveloperLoginNames";
inline constexpr const char* kSupportEmailAddressKey = "SupportEmailAddress";

// Kinds of exceptions the handler is told about, as the exception-handling mask counts them.
enum : uint32_t {
    NSLogUncaughtExceptionMask = 1 << 0,
    NSHandleUncaughtExceptionMask = 1 << 1,
    NSLogUncaughtSystemExceptionMask = 1 << 2,
    NSHandleUncaughtSystemExceptionMask = 1 << 3,
    NSLogUncaughtRuntimeErrorMask = 1 << 4,
    NSHandleUncaughtRuntimeErrorMask = 1 << 5,
    NSLogTopLevelExceptionMask = 1 << 6,
    NSHandleTopLevelExceptionMask = 1 << 7,
    NSLogOtherExceptionMask = 1 << 8,
    NSHandleOtherExceptionMask = 1 << 9,
};

// Stores true under the key, or removes it for false, in the preferences
// domain; synchronises; tells every copy; answers whether the key is present.
bool VSetGlobalPreferenceBool(bool value, const std::string& key);
// Stores the number, or removes the key for 0; answers the number read back.
uint32_t VSetGlobalPreferenceUInt32(uint32_t value, const std::string& key);
// The home folder of this process's user in the user database.
std::string RealHomeDirectory();
// True when the home folder the process sees is not its user's own.
bool IsInSandbox();
// The crash-signal handler.
void catch_crash_signal(int signal);

// What the supervisor asks of the application; the application installs it
// at start-up. Missing entries: no controller yet, the process ends itself.
struct VTaskManagerApplication {
    std::function<void()> savePreferencesAndState;
    std::function<bool()> hasFinishedLaunching;
    // Normal termination, which ends with RelaunchCategory::performRelaunchIfWanted.
    std::function<void()> terminate;
    // Opens a location (a mailto: address, a folder) in the desktop's viewer;
    // false when it cannot. Default: xdg-open, started without waiting.
    std::function<bool(const std::string& location)> openLocation;
    // Ending the process; defaults std::exit and std::abort.
    std::function<void(int status)> exitProcess;
    std::function<void()> abortProcess;
    // A relaunch in place: ends what runs beside the main thread and
    // replaces the process image with the program and these arguments (the
    // same process and terminal). Returns only when that failed; without
    // it a relaunch starts the relaunch tool, which waits for this process
    // to end.
    std::function<void(const std::vector<std::string>& argv)> replaceProcess;
};

// The tools the supervisor starts; empty entries for tools that are missing.
struct VTaskManagerTools {
    std::string relaunch;    // beside the program
    std::string symbolizer;  // addr2line, else eu-addr2line
    std::string zip;         // zip
    std::string journal;     // journalctl
    std::string crashReport; // coredumpctl
    std::string opener;      // xdg-open
    static VTaskManagerTools Defaults();
};

// The four fields of a crash-check file.
struct VCrashCheck {
    int pid = 0;
    std::string folder;
    double time = 0; // seconds since 2001
    uint32_t sceneKey = 0; // a scene id, 32 bits unsigned
};

class VTaskManager {
public:
    struct Options {
        // The centre the change notification is heard on (default: the process's).
        platform::PlDistributedNotificationCenter* center = nullptr;
        // The single-instance lock file (default: the user's).
        std::string instanceLockPath;
    };

    // The process's supervisor, made on the first call (main thread).
    static VTaskManager* instance();

    VTaskManager();
    explicit VTaskManager(const Options& options);
    ~VTaskManager();
    VTaskManager(const VTaskManager&) = delete;
    VTaskManager& operator=(const VTaskManager&) = delete;

    // The path of the program (the file the relaunch tool starts again).
    platform::PlString mAppPath;
    // Nonzero when another copy was running when the supervisor was made.
    int32_t mWarnOtherApp = 0;
    void setMAppPath(const platform::PlString& path) { mAppPath = path; }
    void setMWarnOtherApp(int32_t value) { mWarnOtherApp = value; }
    // The other copy's process ID, when it could be verified; 0 otherwise.
    pid_t otherCopyPid() const;

    // Runs the tool with the argument text split at every double blank, and
    // answers its standard output ("" on a time-out, a failure to start, or
    // output that is neither UTF-8 nor Mac Roman).
    static std::string unixShellCommand(const std::string& toolPath, const std::string& argumentText);
    static std::vector<std::string> SplitShellArguments(const std::string& argumentText);

    int64_t getPrefValue(const platform::PlObject& value) const;
    void readGlobalPrefs();
    void handleUserDefaultsChange();
    platform::PlString libraryPath() const;
    platform::PlString rootLogsPath() const;
    platform::PlString checkCrashLogFilePath() const;

    // Makes the crash folder and the crash-check file; safe to call from a
    // crash signal's handler.
    void produceCrashLog(bool fromCrash);
    void printStackTrace(const std::exception* exception);

    void mainThreadModalHeartbeat();
    // The watchdog thread's body; returns only when stopped (tests).
    void checkHeartbeatThread();
    enum class HeartbeatVerdict { kContinue, kAbort };
    // One pass of the watchdog at the clock's now.
    HeartbeatVerdict heartbeatPass();
    bool wasRecentlyStuckOnBreakpoint() const;

    // Installs the crash handling, reports a crash of the previous run and
    // starts the watchdog; once per start, before the main loop.
    void checkCrashLog();
    void installCrashHandlers();
    void reportCrashOfPreviousRun();
    void startHeartbeatThread();
    // Stops and joins the watchdog (the destructor does too).
    void stopHeartbeatThread();
    uint64_t heartbeatPassCount() const { return mHeartbeatPasses.load(); }

    // The exception handler's delegate: `mask` tells the kind of exception.
    // Always false (nothing else logs it again).
    bool exceptionHandler(const std::string& name, const std::string& description, uint32_t mask);
    // The kinds handed to exceptionHandler: 243, or 1011 for a developer login.
    uint32_t exceptionHandlingMask() const;
    // For the application's event loop, which catches what its handlers throw.
    void reportTopLevelException(const std::exception& exception);
    // For code that catches and goes on; reported only under a developer login.
    void reportCaughtException(const std::exception& exception);

    bool checkForFatalException();
    // For the console state machine's window test: true, and the switch
    // cleared for every copy, when "gVUnitTesting" is 1.
    static bool TakeWindowTestSwitch();
    void warnOtherApp();
    // Lets go of the one-copy lock, so that the program that replaces this
    // process image can take it.
    void releaseInstanceLock();
    void lookAtHung_Thread_0_ForCrashReason();

    // The crash-check file's text: exactly four fields, a process ID above 0,
    // a time, and a scene key within 32 bits; nothing otherwise.
    static std::optional<VCrashCheck> ParseCrashCheck(const std::string& text);
    // The settings as copied into a crash folder (see the top of this file).
    static bool IsSecretSettingKey(std::string_view key);
    static platform::PlObject SettingsWithoutSecrets(const platform::PlObject& settings);

    static void InstallApplication(VTaskManagerApplication application);
    static VTaskManagerApplication Application();
    static void SetTools(const VTaskManagerTools& tools);
    static VTaskManagerTools Tools();

    static constexpr const char* kCrashFolderPrefix = "HelmarCrashLog_";

private:
    void produceCrashRecord(const char* header, bool signalSafe);
    void assembleCrashFolder(const std::string& folder, int pid, double crashTime,
                             const std::string& checkText);
    bool zipCrashFolder(const std::string& folder, const std::string& root);
    void offerCrashReport(const std::string& folder);
    void offerRecovery();
    bool isOwnCrashFolder(const std::string& folder, const std::string& root) const;

    platform::PlDistributedNotificationCenter* mCenter = nullptr;
    std::unique_ptr<platform::InstanceLock> mLock;
    pid_t mOtherPid = 0;
    std::shared_ptr<platform::RunLoopTimer> sMainThreadModalHeartbeatTimer;
    std::atomic<bool> mModalTimerInstalled{false};
    std::unique_ptr<platform::Thread> mWatchdog;
    std::atomic<bool> mStopWatchdog{false};
    std::atomic<uint64_t> mHeartbeatPasses{0};
    bool sFirstTime = true;

    // Watchdog state, shared by the watchdog thread and the main thread.
    static std::atomic<uint64_t> sPrevHeartbeatThreadTime;
    static std::atomic<int32_t> sCountDownToDestruction;
    static std::atomic<int32_t> sRecursionLevel;

    friend void catch_crash_signal(int signal);
    friend void VTaskManagerTerminate();
};

// The application class's relaunch operations.
class RelaunchCategory {
public:
    RelaunchCategory() = delete;
    // With kWantsToQuitAtOnce: relaunch when wanted and end at once (status
    // 0); otherwise the application's normal termination.
    static void relaunch(const void* sender);
    // Starts the relaunch tool when kWantsToQuitRelaunch is set: the program
    // path and this process's dash arguments; does not wait for it.
    static void performRelaunchIfWanted();
};
