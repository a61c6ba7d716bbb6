#include "foundation/VTaskManager.h"

#include "foundation/OvLog.h"
#include "foundation/SbLog.h"
#include "foundation/VAlert.h"
#include "foundation/VLog.h"
#include "foundation/VNSStringPathCategory.h"
#include "foundation/VQueueGlue.h"
#include "platform/foundation/Foundation.h"
#include "platform/process/CrashRecorder.h"
#include "platform/process/InstanceLock.h"
#include "platform/process/ProcessInfo.h"
#include "platform/process/Subprocess.h"
#include "platform/process/Symbolizer.h"
#include "platform/process/SystemReports.h"
#include "platform/runloop/Clock.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/Thread.h"
#include "platform/text/MacRoman.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <chrono>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <execinfo.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

using namespace platform;

pthread_t gMain_pthread{};
std::atomic<uint64_t> gUserResetTime{0};
std::atomic<uint64_t> gHeartbeat{0};
std::atomic<uint64_t> gThreadHeartbeat1{0};
std::atomic<uint64_t> gThreadHeartbeat2{0};
std::atomic<uint64_t> gThreadHeartbeat3{0};
std::atomic<uint64_t> gThreadModalHeartbeat{0};
std::atomic<uint64_t> gLastMachineSleepOrBreakpoint{0};
std::atomic<int32_t> gTopLevelExceptionCount{0};
std::atomic<int32_t> gOtherExceptionCount{0};
std::atomic<double> gOtherExceptionOccurred{0};
std::atomic<bool> gCrashLogAlreadyAttempted{false};
std::atomic<uint32_t> gMaxShellCommandTimeoutMillis{1000};
std::atomic<int64_t> gLogZUBSbEthernet{0};
std::atomic<int32_t> gVUnitTesting{0};
std::atomic<double> gVUnitTestingTimeoutDate{0};
std::atomic<uint32_t> gWantsToQuit{0};
std::atomic<bool> gRelaunchRequiredForPatchChg{false};
std::atomic<int64_t> gRecoveryLastRecalledSceneKey{0};

static_assert(std::atomic<uint64_t>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the crash handler reads these from a signal");

std::atomic<uint64_t> VTaskManager::sPrevHeartbeatThreadTime{0};
std::atomic<int32_t> VTaskManager::sCountDownToDestruction{10};
std::atomic<int32_t> VTaskManager::sRecursionLevel{0};

void VTaskManagerTerminate();

namespace {

constexpr const char* kCrashLogName = "crash.log";
constexpr const char* kTraceName = "backtrace.txt";
constexpr const char* kCrashNoteName = "HelmarCrashLog.txt";
constexpr unsigned kPrivateFolderMode = 0700;
constexpr unsigned kPrivateFileMode = 0600;
constexpr std::size_t kMaxCheckFileBytes = 64 * 1024;
constexpr std::size_t kMaxTraceBytes = 8u << 20;
// The body of a mail link stays well below what one program argument may hold.
constexpr std::size_t kMaxMailBodyBytes = 60000;

std::mutex sHooksMutex;
VTaskManagerApplication sApplication;
VTaskManagerTools sTools;
bool sToolsSet = false;

// The supervisor whose crash handlers are installed; read by the signal
// handler, so it is set before the handlers and never cleared while they stand.
std::atomic<VTaskManager*> sCrashSupervisor{nullptr};

void Exit(int status) {
    VTaskManagerApplication app = VTaskManager::Application();
    if (app.exitProcess) {
        app.exitProcess(status);
        return;
    }
    std::exit(status);
}

void Abort() {
    VTaskManagerApplication app = VTaskManager::Application();
    if (app.abortProcess) {
        app.abortProcess();
        return;
    }
    std::abort();
}

bool OpenLocation(const std::string& location) {
    VTaskManagerApplication app = VTaskManager::Application();
    if (app.openLocation) return app.openLocation(location);
    const std::string opener = VTaskManager::Tools().opener;
    if (opener.empty()) return false;
    return StartDetached({opener, location});
}

PlRef<PlUserDefaults> Defaults() {
    return PlUserDefaults::standardUserDefaults();
}

double Now2001() {
    return CurrentAbsoluteTime();
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return fields;
}

// A whole decimal number, optionally signed, nothing else.
bool ParseInteger(const std::string& text, long long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && end && *end == '\0' && !std::isspace(static_cast<unsigned char>(text[0]));
}

bool ParseSeconds(const std::string& text, double& value) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) return false;
    char* end = nullptr;
    value = std::strtod(text.c_str() + i, &end);
    return end && *end == '\0';
}

std::string Demangle(const char* name) {
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string text = status == 0 && readable ? readable : name;
    std::free(readable);
    return text;
}

const char* ModeName(RunLoopMode mode) {
    switch (mode) {
    case kRunLoopDefaultMode:
        return "default";
    case kRunLoopEventTrackingMode:
        return "event tracking";
    case kRunLoopModalPanelMode:
        return "modal panel";
    default:
        return "other";
    }
}

std::string SupportAddress() {
    return Defaults()->stringForKey(kSupportEmailAddressKey).str();
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& p : parts) text += (text.empty() ? "" : " ") + p;
    return text;
}

} // namespace

// ---------------------------------------------------------------------------
// Free functions

bool VSetGlobalPreferenceBool(bool value, const std::string& key) {
    PlRef<PlUserDefaults> defaults = Defaults();
    if (value)
        defaults->setBool(true, key);
    else
        defaults->removeObjectForKey(key);
    defaults->synchronize();
    PlDistributedNotificationCenter::defaultCenter().postNotificationName(kPexaHelmarUserDefaultsChanged);
    const bool present = !defaults->objectForKey(key).isNil();
    if (present != value) VLog::LogError("Error setting %s user preference", defaults->domain().c_str());
    return present;
}

uint32_t VSetGlobalPreferenceUInt32(uint32_t value, const std::string& key) {
    PlRef<PlUserDefaults> defaults = Defaults();
    if (value)
        defaults->setObject(PlNumber::numberWithUnsignedInt(value), key);
    else
        defaults->removeObjectForKey(key);
    defaults->synchronize();
    PlDistributedNotificationCenter::defaultCenter().postNotificationName(kPexaHelmarUserDefaultsChanged);
    const PlObject stored = defaults->objectForKey(key);
    const uint32_t readBack = stored.isNumber() ? static_cast<uint32_t>(stored.unsignedIntegerValue()) : 0;
    if (readBack != value) VLog::LogError("Error setting %s user preference", defaults->domain().c_str());
    return readBack;
}

std::string RealHomeDirectory() {
    const std::string home = PlFolders::realHomeDirectory().str();
    if (home.empty()) AAAssertFailed("RealHomeDirectory", "the user database has an entry for this user");
    return home;
}

bool IsInSandbox() {
    static const bool inSandbox = [] {
        const std::string real = RealHomeDirectory();
        const std::string seen = PlFolders::homeDirectory().str();
        const bool differs = real != seen;
        if (differs) VLog::LogFmt(128, "running in sandbox %s vs. %s", real.c_str(), seen.c_str());
        return differs;
    }();
    return inSandbox;
}

void catch_crash_signal(int signal) {
    // Only async-signal-safe calls from here on: the process is in an unknown state.
    ResetCrashSignalsToDefault();
    SafeWrite(STDOUT_FILENO, "catch_crash_signal start\n");
    if (VTaskManager* tm = sCrashSupervisor.load()) {
        char header[64];
        std::memcpy(header, "catch_crash_signal ", 19);
        int n = 19, s = signal;
        char digits[12];
        int d = 0;
        do {
            digits[d++] = static_cast<char>('0' + s % 10);
            s /= 10;
        } while (s && d < 11);
        while (d) header[n++] = digits[--d];
        header[n] = 0;
        tm->produceCrashRecord(header, true);
    }
    SafeWrite(STDOUT_FILENO, "catch_crash_signal finish\n");
    SafeWrite(STDOUT_FILENO, signal == SIGABRT ? "catch_crash_signal abort() was called... re-raise signal\n"
                                               : "catch_crash_signal re-raise signal\n");
    // With the default action back in place the signal, raised again here and
    // delivered as the handler returns, ends the process on whatever thread
    // it came and however it was sent.
    ::raise(signal);
}

void VTaskManagerTerminate() {
    std::string name = "std::terminate", reason = "no active exception";
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            name = Demangle(typeid(e).name());
            reason = e.what();
        } catch (...) {
            name = "unknown exception";
            reason = "not derived from std::exception";
        }
    }
    if (VTaskManager* tm = sCrashSupervisor.load()) {
        tm->exceptionHandler(name, reason, NSLogUncaughtExceptionMask | NSHandleUncaughtExceptionMask);
        OvLog::log(kOvLogError, "!!!!!!!!!!!!!! uncaught exception: %s, reason: %s", name.c_str(),
                   reason.c_str());
        const std::string header = "uncaught exception: " + name + ", reason: " + reason;
        tm->produceCrashRecord(header.c_str(), false);
    }
    std::abort();
}

// ---------------------------------------------------------------------------
// Hooks and tools

VTaskManagerTools VTaskManagerTools::Defaults() {
    VTaskManagerTools tools;
    const std::string exe = CurrentExecutablePath();
    if (!exe.empty()) tools.relaunch = FolderOfPath(exe) + "/relaunch";
    tools.symbolizer = DefaultSymbolTool();
    tools.zip = FindSystemTool("zip");
    const SystemReportTools reports = SystemReportTools::Defaults();
    tools.journal = reports.journal;
    tools.crashReport = reports.crashReport;
    tools.opener = FindSystemTool("xdg-open");
    return tools;
}

void VTaskManager::InstallApplication(VTaskManagerApplication application) {
    std::lock_guard lock(sHooksMutex);
    sApplication = std::move(application);
}

VTaskManagerApplication VTaskManager::Application() {
    std::lock_guard lock(sHooksMutex);
    return sApplication;
}

void VTaskManager::SetTools(const VTaskManagerTools& tools) {
    std::lock_guard lock(sHooksMutex);
    sTools = tools;
    sToolsSet = true;
}

VTaskManagerTools VTaskManager::Tools() {
    std::lock_guard lock(sHooksMutex);
    if (!sToolsSet) {
        sTools = VTaskManagerTools::Defaults();
        sToolsSet = true;
    }
    return sTools;
}

// ---------------------------------------------------------------------------
// Creation

VTaskManager* VTaskManager::instance() {
    static VTaskManager* supervisor = new VTaskManager();
    return supervisor;
}

VTaskManager::VTaskManager() : VTaskManager(Options()) {}

VTaskManager::VTaskManager(const Options& options) {
    if (gMain_pthread == pthread_t{}) gMain_pthread = ::pthread_self();
    sPrevHeartbeatThreadTime = 0;
    sCountDownToDestruction = 10;
    readGlobalPrefs();
    mAppPath = PlString(CurrentExecutablePath());

    mCenter = options.center ? options.center : &PlDistributedNotificationCenter::defaultCenter();
    mCenter->addObserver(this, kPexaHelmarUserDefaultsChanged, PlString(),
                         [this](const PlNotification&) { handleUserDefaultsChange(); });
    gUserResetTime = VGlueMilliS();

    std::string error;
    std::string lockPath = options.instanceLockPath;
    if (lockPath.empty()) lockPath = InstanceLock::DefaultPath(&error);
    if (lockPath.empty()) {
        OvLog::log(kOvLogError, "single-instance check is off: %s", error.c_str());
        return;
    }
    mLock = std::make_unique<InstanceLock>(lockPath);
    switch (mLock->Acquire(&error)) {
    case InstanceLock::Result::kAcquired:
        break;
    case InstanceLock::Result::kHeldByOther:
        mOtherPid = mLock->VerifiedHolder();
        mWarnOtherApp = 1;
        OvLog::log(kOvLogWarning, "another copy is running (process %d)", static_cast<int>(mOtherPid));
        break;
    case InstanceLock::Result::kError:
        OvLog::log(kOvLogError, "single-instance check is off: %s", error.c_str());
        break;
    }
}

VTaskManager::~VTaskManager() {
    stopHeartbeatThread();
    if (sMainThreadModalHeartbeatTimer) sMainThreadModalHeartbeatTimer->Invalidate();
    if (mCenter) mCenter->removeObserver(this);
    PlNotificationCenter::defaultCenter().removeObserver(this);
    VTaskManager* self = this;
    sCrashSupervisor.compare_exchange_strong(self, nullptr);
}

pid_t VTaskManager::otherCopyPid() const {
    return mOtherPid;
}

// ---------------------------------------------------------------------------
// Shell commands

std::vector<std::string> VTaskManager::SplitShellArguments(const std::string& argumentText) {
    std::vector<std::string> arguments;
    if (argumentText.empty()) return arguments;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = argumentText.find("  ", start);
        arguments.push_back(
            argumentText.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return arguments;
}

std::string VTaskManager::unixShellCommand(const std::string& toolPath, const std::string& argumentText) {
    try {
        std::vector<std::string> argv{toolPath};
        for (std::string& a : SplitShellArguments(argumentText)) argv.push_back(std::move(a));
        CommandOptions options;
        options.timeout = std::chrono::milliseconds(gMaxShellCommandTimeoutMillis.load());
        options.signalPause = std::chrono::milliseconds(100);
        const CommandResult result = RunCommand(argv, options);
        if (!result.started) {
            OvLog::log(kOvLogError, "!!!!!!!! ERROR, shell command threw exception: %s %s", toolPath.c_str(),
                       argumentText.c_str());
            OvLog::log(kOvLogError, "%s", result.error.c_str());
            return std::string();
        }
        if (result.timedOut) {
            OvLog::log(kOvLogError, "ERROR, shell command timed out: %s %s", toolPath.c_str(),
                       argumentText.c_str());
            return std::string();
        }
        if (IsValidUTF8(result.output)) return result.output;
        return MacRomanToUTF8(result.output);
    } catch (const std::exception& e) {
        OvLog::log(kOvLogError, "!!!!!!!! ERROR, shell command threw exception: %s %s", toolPath.c_str(),
                   argumentText.c_str());
        return std::string();
    }
}

// ---------------------------------------------------------------------------
// Debugging switches

int64_t VTaskManager::getPrefValue(const PlObject& value) const {
    if (value.isNumber()) {
        const PlNumber n = value.asNumber();
        if (n.isBoolean()) return n.boolValue() ? 1 : 0;
        return n.integerValue();
    }
    if (value.isString()) return value.integerValue();
    return 0;
}

void VTaskManager::readGlobalPrefs() {
    if (VTaskManagerApplication app = Application(); app.savePreferencesAndState)
        app.savePreferencesAndState();
    PlRef<PlUserDefaults> defaults = Defaults();
    gVUnitTestingTimeoutDate =
        static_cast<double>(getPrefValue(defaults->objectForKey("gVUnitTestingTimeoutDate")));
    const double now = Now2001();
    if (gVUnitTestingTimeoutDate.load() == 0) {
        gVUnitTestingTimeoutDate = now + 3600;
        defaults->setDouble(gVUnitTestingTimeoutDate.load(), "gVUnitTestingTimeoutDate");
        defaults->synchronize();
    } else if (gVUnitTestingTimeoutDate.load() < now) {
        defaults->removeObjectForKey("gLogZUBSbEthernet");
        defaults->removeObjectForKey("gVUnitTesting");
        defaults->removeObjectForKey("gVUnitTestingTimeoutDate");
        defaults->synchronize();
        gVUnitTestingTimeoutDate = 0;
    }
    gLogZUBSbEthernet = getPrefValue(defaults->objectForKey("gLogZUBSbEthernet"));
    gVUnitTesting = static_cast<int32_t>(getPrefValue(defaults->objectForKey("gVUnitTesting")));
}

void VTaskManager::handleUserDefaultsChange() {
    readGlobalPrefs();
}

// ---------------------------------------------------------------------------
// Folders

PlString VTaskManager::libraryPath() const {
    PlArray libraries = PlFolders::searchPathForFolder(PlFolder::Library);
    if (libraries.count() == 0) return PlString();
    return libraries.objectAtIndex(0).asString();
}

PlString VTaskManager::rootLogsPath() const {
    const std::string folder = OvLog::logFolder();
    if (!folder.empty()) return PlString(folder);
    // A program installed in a system folder cannot write beside itself, so
    // without a log file the user's log folder stands in.
    return PlFolders::pathForFolder(PlFolder::Logs, true);
}

PlString VTaskManager::checkCrashLogFilePath() const {
    return rootLogsPath().stringByAppendingPathComponent("Logs/tempCheckCrashLog");
}

// ---------------------------------------------------------------------------
// Making the crash record

void VTaskManager::produceCrashLog(bool fromCrash) {
    produceCrashRecord(fromCrash ? "crash log requested after a crash" : "crash log requested for a hang",
                       false);
}

void VTaskManager::produceCrashRecord(const char* header, bool signalSafe) {
    auto say = [signalSafe](const char* text, const char* detail) {
        if (signalSafe) {
            SafeWrite(STDOUT_FILENO, text);
            if (detail) SafeWrite(STDOUT_FILENO, detail);
            SafeWrite(STDOUT_FILENO, "\n");
        } else {
            OvLog::log(kOvLogError, "%s%s", text, detail ? detail : "");
        }
    };
    if (!CrashRecorder::IsPrepared()) {
        if (signalSafe) return;
        CrashRecorder::Prepare(rootLogsPath().str(), checkCrashLogFilePath().str());
    }
    const bool rootExists = CrashRecorder::EnsureRootFolder();
    if (gCrashLogAlreadyAttempted.load()) {
        say("crash log already done/attempted", nullptr);
        return;
    }
    if (!rootExists || CrashRecorder::CheckFileExists()) return;
    if (gCrashLogAlreadyAttempted.exchange(true)) {
        say("crash log already done/attempted", nullptr);
        return;
    }
    char folder[4200];
    if (CrashRecorder::MakeCrashFolder(kCrashFolderPrefix, folder, sizeof folder))
        CrashRecorder::WriteTrace(folder, header);
    CrashRecorder::WriteCheckFile(static_cast<int>(::getpid()), folder, CrashRecorder::NowSince2001(),
                                  gRecoveryLastRecalledSceneKey.load());
    say("crash log path ", folder);
}

void VTaskManager::printStackTrace(const std::exception* exception) {
    if (exception) OvLog::log(kOvLogInfo, "No exception stack trace available... doing backtrace");
    void* frames[40];
    const int count = ::backtrace(frames, 40);
    ::backtrace_symbols_fd(frames, count, STDERR_FILENO);
    OvLog::log(kOvLogInfo, "end doBacktrace size %lu", static_cast<unsigned long>(count));
}

// ---------------------------------------------------------------------------
// Heartbeats

void VTaskManager::mainThreadModalHeartbeat() {
    if (RunLoop::Main().CurrentMode() != kRunLoopDefaultMode) gThreadModalHeartbeat = VGlueMilliS();
}

namespace {
// A stop request wakes the watchdog from its two-second wait (each watchdog
// looks at its own request).
std::mutex sWatchdogMutex;
std::condition_variable sWatchdogStop;
} // namespace

VTaskManager::HeartbeatVerdict VTaskManager::heartbeatPass() {
    const uint64_t now = VGlueMilliS();
    HeartbeatVerdict verdict = HeartbeatVerdict::kContinue;
    auto reset = [] {
        gHeartbeatTimeoutOccurred = false;
        sCountDownToDestruction = 10;
    };
    const uint64_t previous = sPrevHeartbeatThreadTime.load();
    if (previous == 0 || now - previous >= 2501) {
        // The first pass, or the process or the machine stood still.
        gLastMachineSleepOrBreakpoint = now;
        reset();
    } else {
        const char* reason = nullptr;
        const struct {
            std::atomic<uint64_t>* stamp;
            const char* text;
        } beats[] = {{&gHeartbeat, "lost comm heartbeat"},
                     {&gThreadHeartbeat2, "lost GUI update heartbeat"},
                     {&gThreadHeartbeat1, "lost application heartbeat"},
                     {&gThreadHeartbeat3, "lost playthread heartbeat"}};
        for (const auto& beat : beats) {
            const uint64_t stamp = beat.stamp->load();
            const uint64_t silent = now - stamp;
            if (stamp != 0 && silent >= 10001 && silent <= 999999999) reason = beat.text;
        }
        if (!mModalTimerInstalled.load() || now - gThreadModalHeartbeat.load() <= 4999) {
            // The main thread is alive in a modal or tracking loop.
            reset();
            reason = nullptr;
        }
        if (now - gLastMachineSleepOrBreakpoint.load() <= 4999) {
            reset();
        } else if (reason) {
            const int32_t c = sCountDownToDestruction.load();
            if (c <= 7) gHeartbeatTimeoutOccurred = true;
            if (c >= 1) {
                OvLog::log(kOvLogWarning, "heartbeat countdown %d %s mode %s", c, reason,
                           ModeName(RunLoop::Main().CurrentMode()));
                sCountDownToDestruction = c - 1;
            }
            if (c <= 1) {
                OvLog::log(kOvLogError, "%s", reason);
                if (gTopLevelExceptionCount.load() >= 1 && now - gThreadHeartbeat1.load() >= 10001) {
                    OvLog::log(kOvLogError, "!!!!! aborting: %s !!!!!", reason);
                    verdict = HeartbeatVerdict::kAbort;
                }
            }
        } else {
            reset();
        }
    }
    sPrevHeartbeatThreadTime = now;
    ++mHeartbeatPasses;
    return verdict;
}

void VTaskManager::checkHeartbeatThread() {
    gThreadHeartbeat1 = 0;
    gThreadHeartbeat2 = 0;
    gThreadHeartbeat3 = 0;
    while (!mStopWatchdog.load()) {
        if (heartbeatPass() == HeartbeatVerdict::kAbort) Abort();
        CrashRecorder::RefreshLocalTime();
        // Two seconds, or less when asked to stop. On the real clock the
        // stop request wakes the wait, so that an idle program's watchdog
        // wakes once a pass; a test's clock is looked at every 100 ms.
        if (CurrentClock().Style() == Clock::WaitStyle::kRealTime) {
            std::unique_lock lock(sWatchdogMutex);
            sWatchdogStop.wait_for(lock, std::chrono::seconds(2), [this] { return mStopWatchdog.load(); });
            continue;
        }
        const AbsoluteTime deadline = AddSaturating(UpTime(), 2'000'000'000ull);
        for (AbsoluteTime now = UpTime(); now < deadline && !mStopWatchdog.load(); now = UpTime())
            SleepUntil(std::min(deadline, AddSaturating(now, 100'000'000ull)));
    }
}

bool VTaskManager::wasRecentlyStuckOnBreakpoint() const {
    const uint64_t now = VGlueMilliS();
    const uint64_t previous = sPrevHeartbeatThreadTime.load();
    return now - gLastMachineSleepOrBreakpoint.load() < 5000 || previous == 0 || now - previous >= 2501;
}

void VTaskManager::startHeartbeatThread() {
    if (mWatchdog) return;
    mStopWatchdog = false;
    ThreadOptions options;
    options.name = "heartbeat";
    mWatchdog = std::make_unique<Thread>(Thread::Start(options, [this] { checkHeartbeatThread(); }));
    if (!mWatchdog->Joinable()) {
        OvLog::log(kOvLogError, "the heartbeat watchdog could not be started");
        mWatchdog.reset();
    }
}

void VTaskManager::stopHeartbeatThread() {
    if (!mWatchdog) return;
    {
        std::lock_guard lock(sWatchdogMutex);
        mStopWatchdog = true;
    }
    sWatchdogStop.notify_all();
    mWatchdog->Join();
    mWatchdog.reset();
}

bool VTaskManager::checkForFatalException() {
    if (!mModalTimerInstalled.load()) {
        VTaskManagerApplication app = Application();
        if (app.hasFinishedLaunching && app.hasFinishedLaunching()) {
            sMainThreadModalHeartbeatTimer = RunLoop::Main().AddTimerAfter(
                std::chrono::seconds(1), std::chrono::seconds(1),
                [this](RunLoopTimer&) { mainThreadModalHeartbeat(); }, kRunLoopCommonModes);
            mModalTimerInstalled = true;
        }
    }
    if (gExceptionOccurred.load()) {
        gExceptionOccurred = false;
        if (sFirstTime) {
            sFirstTime = false;
            return true;
        }
    }
    return false;
}

bool VTaskManager::TakeWindowTestSwitch() {
    if (gVUnitTesting.load() != 1) return false;
    gVUnitTesting = 0;
    VSetGlobalPreferenceUInt32(0, "gVUnitTesting");
    return true;
}

// ---------------------------------------------------------------------------
// Exceptions

uint32_t VTaskManager::exceptionHandlingMask() const {
    uint32_t mask = NSLogUncaughtExceptionMask | NSHandleUncaughtExceptionMask |
                    NSLogUncaughtRuntimeErrorMask | NSHandleUncaughtRuntimeErrorMask |
                    NSLogTopLevelExceptionMask | NSHandleTopLevelExceptionMask;
    const char* user = std::getenv("USER");
    if (!user || !*user) return mask;
    const PlObject names = Defaults()->objectForKey(kDeveloperLoginNamesKey);
    bool developer = names.isString() && names.asString().str() == user;
    if (names.isArray())
        for (const PlObject& n : names.asArray().objects())
            if (n.isString() && n.asString().str() == user) developer = true;
    if (developer) mask |= NSLogOtherExceptionMask | NSHandleOtherExceptionMask;
    return mask;
}

bool VTaskManager::exceptionHandler(const std::string& name, const std::string& description, uint32_t mask) {
    if (sRecursionLevel.fetch_add(1) != 0) {
        --sRecursionLevel;
        return false;
    }
    try {
        if (mask & (NSLogOtherExceptionMask | NSHandleOtherExceptionMask)) {
            const int32_t count = ++gOtherExceptionCount;
            const double now = Now2001();
            if (count < 10 || now - gOtherExceptionOccurred.load() > 300) {
                VLog::LogFmt(128, "Caught non-fatal exception '%s' %s", name.c_str(),
                             IsInitialThread() ? "in main thread" : "in other thread");
                VLog::LogFmt(128, " %s", description.c_str());
            }
            gOtherExceptionOccurred = now;
        } else {
            gExceptionOccurred = true;
        }
        const bool topLevel = (mask & (NSLogTopLevelExceptionMask | NSHandleTopLevelExceptionMask)) != 0;
        if (topLevel) ++gTopLevelExceptionCount;
        const bool fatal =
            name == "NSUncaughtRuntimeErrorException" || name == "NSUncaughtSystemExceptionException";
        if (fatal ||
            (topLevel && (gTopLevelExceptionCount.load() < 10 || gRelaunchRequiredForPatchChg.load())))
            OvLog::log(kOvLogError, "!!!!!!!!!!!!!! uncaught exception: %s, reason: %s", name.c_str(),
                       description.c_str());
        if (fatal) {
            const std::string header = "uncaught exception: " + name + ", reason: " + description;
            produceCrashRecord(header.c_str(), false);
            Abort();
        }
    } catch (...) {
    }
    --sRecursionLevel;
    return false;
}

void VTaskManager::reportTopLevelException(const std::exception& exception) {
    exceptionHandler(Demangle(typeid(exception).name()), exception.what(), NSHandleTopLevelExceptionMask);
}

void VTaskManager::reportCaughtException(const std::exception& exception) {
    if (!(exceptionHandlingMask() & NSHandleOtherExceptionMask)) return;
    exceptionHandler(Demangle(typeid(exception).name()), exception.what(), NSHandleOtherExceptionMask);
}

// ---------------------------------------------------------------------------
// The previous run's crash

void VTaskManager::checkCrashLog() {
    installCrashHandlers();
    reportCrashOfPreviousRun();
    startHeartbeatThread();
}

void VTaskManager::installCrashHandlers() {
    if (!CrashRecorder::Prepare(rootLogsPath().str(), checkCrashLogFilePath().str()))
        OvLog::log(kOvLogError, "crash records are off: the log folder's path is too long");
    sCrashSupervisor = this;
    std::set_terminate(VTaskManagerTerminate);
    if (!InstallCrashSignalHandlers(catch_crash_signal, 131072))
        OvLog::log(kOvLogError, "crash signal handlers could not be installed");
}

bool VTaskManager::isOwnCrashFolder(const std::string& folder, const std::string& root) const {
    // The crash-check file is data from disk: only a crash folder of ours,
    // directly in the log folder, is ever filled, zipped or shown.
    if (folder.size() <= root.size() + 1 || folder.compare(0, root.size(), root) != 0 ||
        folder[root.size()] != '/')
        return false;
    const std::string name = folder.substr(root.size() + 1);
    return name.rfind(kCrashFolderPrefix, 0) == 0 && name.find('/') == std::string::npos && name != "." &&
           name != "..";
}

void VTaskManager::reportCrashOfPreviousRun() {
    const std::string root = rootLogsPath().str();
    const std::string checkPath = checkCrashLogFilePath().str();
    try {
        while (IsFolder(root) && Exists(checkPath)) {
            std::string text, error;
            const bool read = PlReadFile(checkPath, kMaxCheckFileBytes, text, &error);
            ::unlink(checkPath.c_str());
            if (!read) {
                OvLog::log(kOvLogError, "crash check file unreadable: %s", error.c_str());
                break;
            }
            const std::optional<VCrashCheck> parsed = ParseCrashCheck(text);
            if (!parsed) break;
            gRecoveryLastRecalledSceneKey = parsed->sceneKey;
            const std::string& folder = parsed->folder;
            if (!isOwnCrashFolder(folder, root)) {
                OvLog::log(kOvLogError, "crash check file names a folder outside the log folder: %s",
                           folder.c_str());
                break;
            }
            if (!IsFolder(folder)) break;

            assembleCrashFolder(folder, parsed->pid, parsed->time, text);
            zipCrashFolder(folder, root);
            offerCrashReport(folder);
            offerRecovery();
        }
    } catch (...) {
        ::unlink(checkPath.c_str());
        Abort();
        return;
    }
    if (Exists(checkPath)) ::unlink(checkPath.c_str());
}

std::optional<VCrashCheck> VTaskManager::ParseCrashCheck(const std::string& text) {
    const std::vector<std::string> fields = SplitLines(text);
    if (fields.size() != 4) return std::nullopt;
    long long pid = 0, key = 0;
    VCrashCheck check;
    if (!ParseInteger(fields[0], pid) || pid <= 0 || pid > 0x3FFFFFFF) return std::nullopt;
    if (!ParseSeconds(fields[2], check.time) || !std::isfinite(check.time)) return std::nullopt;
    // A scene id is 32 bits unsigned; files of earlier runs wrote the same
    // bits signed.
    if (!ParseInteger(fields[3], key) || key < INT32_MIN || key > static_cast<long long>(UINT32_MAX)) return std::nullopt;
    if (key < 0) key += 1LL << 32;
    check.pid = static_cast<int>(pid);
    check.folder = fields[1];
    check.sceneKey = static_cast<uint32_t>(key);
    return check;
}

bool VTaskManager::IsSecretSettingKey(std::string_view key) {
    std::string folded;
    for (char c : key) {
        if (c == ' ' || c == '_' || c == '-' || c == '.') continue;
        folded += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    for (const char* word :
         {"password", "passwd", "pwd", "secret", "token", "credential", "login", "username"})
        if (folded.find(word) != std::string::npos) return true;
    return false;
}

PlObject VTaskManager::SettingsWithoutSecrets(const PlObject& settings) {
    if (settings.isDictionary()) {
        PlDictionary clean = PlDictionary::mutableDictionary();
        for (const auto& [key, value] : settings.asDictionary().entries())
            if (!IsSecretSettingKey(key.str())) clean.setObject(SettingsWithoutSecrets(value), key);
        return clean;
    }
    if (settings.isArray()) {
        PlArray clean = PlArray::mutableArray();
        for (const PlObject& value : settings.asArray().objects())
            clean.addObject(SettingsWithoutSecrets(value));
        return clean;
    }
    return settings;
}

void VTaskManager::assembleCrashFolder(const std::string& folder, int pid, double crashTime,
                                       const std::string& checkText) {
    const VTaskManagerTools tools = Tools();
    // The folder holds the settings, the trace and the memory map of the
    // process: for this user's eyes only, whatever made the folder.
    ::chmod(folder.c_str(), kPrivateFolderMode);

    // The settings, without a secret among them.
    const std::string prefsPath = VNSStringPathCategory::applicationPreferencesPath().str();
    if (Exists(prefsPath)) {
        std::string error;
        const PlObject settings =
            PlPropertyList::readFromFile(prefsPath, PlMutability::Immutable, nullptr, &error);
        const std::string copy = folder + "/" + PlBundle::mainBundle().bundleIdentifier().str();
        const PlData data = settings.isNil() ? PlData()
                                             : PlPropertyList::dataWithPropertyList(SettingsWithoutSecrets(settings),
                                                                                   PlPropertyListFormat::Binary, &error);
        if (data.isNil() ||
            !PlWriteFileAtomically(copy, data.bytes(), data.length(), &error, nullptr, kPrivateFileMode))
            OvLog::log(kOvLogError, "could not copy Helmar pref file %s", prefsPath.c_str());
    }

    // What the user's journal says about the program.
    std::string crashLog;
    if (std::optional<std::string> extract = JournalExtract(tools.journal, {"Pexa", "Helmar"})) {
        crashLog = *extract;
        OvLog::log(kOvLogInfo, "### up to 10000 lines of system.log copied ###");
    } else {
        OvLog::log(kOvLogWarning, "hmm... could not copy system.log file");
    }

    // The system's own crash report of the process.
    if (std::optional<CrashReport> report =
            FindCrashReport(tools.crashReport, pid, crashTime + kAbsoluteTimeIntervalSince1970)) {
        PlWriteFileAtomically(folder + "/" + report->name, report->text.data(), report->text.size(), nullptr,
                              nullptr, kPrivateFileMode);
        crashLog = checkText + "\nCrash Reporter .crash file, with the system.log appended at the end.\n" +
                   report->text +
                   "\n\n============= BEGIN APPENDED /var/log/system.log ====================\n\n" + crashLog;
    }

    // The stack trace, with names.
    std::string trace;
    if (PlReadFile(folder + "/" + kTraceName, kMaxTraceBytes, trace)) {
        const RawTrace raw = ParseRawTrace(trace);
        crashLog +=
            "\n====================================== stack trace ======================================\n";
        crashLog += raw.header + "\n" + SymbolizeTrace(raw, tools.symbolizer);
    }

    crashLog += "\n====================================== end system.log "
                "======================================\n\n====================================== begin VLog "
                "======================================\n";
    try {
        std::string modelLog;
        SbLog::ProduceCrashLog(modelLog);
        crashLog += modelLog;
    } catch (...) {
        OvLog::log(kOvLogError, "error read/write VLog file to crash log");
    }
    crashLog += "\n====================================== end VLog ======================================\n";
    std::string error;
    if (!PlWriteFileAtomically(folder + "/" + kCrashLogName, crashLog.data(), crashLog.size(), &error, nullptr,
                               kPrivateFileMode))
        OvLog::log(kOvLogError, "crash log not written: %s", error.c_str());
}

bool VTaskManager::zipCrashFolder(const std::string& folder, const std::string& root) {
    const std::string archive = folder + ".zip";
    const std::string zip = Tools().zip;
    // The archive is made in a folder only this user may enter and made
    // private there, so that it is never readable by others, not even while
    // the tool writes it.
    std::string staging = root + "/.crash-archive-XXXXXX";
    if (::mkdtemp(staging.data()) == nullptr) {
        OvLog::log(kOvLogError, "no private folder for the crash log zip in %s", root.c_str());
        return false;
    }
    const std::string made = staging + "/" + archive.substr(archive.rfind('/') + 1);
    const std::vector<std::string> argv = {
        zip.empty() ? std::string("zip") : zip, "-q", "-r", "-j", made, folder};
    ::unlink(archive.c_str());
    CommandResult result;
    if (!zip.empty()) {
        CommandOptions options;
        options.timeout = std::chrono::seconds(60);
        result = RunCommand(argv, options);
    }
    const bool zipped = result.exited && result.exitStatus == 0 && ::chmod(made.c_str(), kPrivateFileMode) == 0 &&
                        ::rename(made.c_str(), archive.c_str()) == 0;
    ::unlink(made.c_str());
    ::rmdir(staging.c_str());
    if (!zipped) {
        OvLog::log(kOvLogError, "system( create crash log zip ) failed: %s", Join(argv).c_str());
        return false;
    }
    const std::string address = SupportAddress();
    const std::string note = archive + "\nPlease e-mail the zip file " + archive + " to " +
                             (address.empty() ? std::string("the support team") : address) +
                             " so that the crash can be looked into.\n";
    const std::string notePath = root + "/" + kCrashNoteName;
    PlWriteFileAtomically(notePath, note.data(), note.size(), nullptr, nullptr, kPrivateFileMode);
    // A note that an earlier version left readable keeps its mode when replaced.
    ::chmod(notePath.c_str(), kPrivateFileMode);
    return true;
}

void VTaskManager::offerCrashReport(const std::string& folder) {
    const std::string address = SupportAddress();
    VCriticalAlert alert;
    alert.title = "Error";
    alert.text =
        "Pexa Helmar generated a crash report due to an error.\nFor more recovery options, hold down the "
        "Command key during startup.";
    alert.requestAttention = true;
    // Without an address there is nobody to send it to.
    if (!address.empty()) alert.buttons.push_back("Send details to " + address);
    alert.buttons.push_back("View details");
    alert.buttons.push_back("Continue");
    const int offset = address.empty() ? 1 : 0;
    const int answer = VAlert::RunCriticalAlert(alert);
    const int choice = answer < 0 ? 2 : answer + offset;
    if (choice == 0) {
        std::string text;
        if (!PlReadFile(folder + "/" + kCrashLogName, kMaxTraceBytes, text))
            OvLog::log(kOvLogError, "%s", "crash.log unreadable");
        std::string body =
            PlString(text).stringByAddingPercentEscapesUsingEncoding(PlStringEncoding::UTF8).str();
        if (body.size() > kMaxMailBodyBytes) {
            // The whole report is in the zip; the mail carries its beginning,
            // never cut inside an escape.
            std::size_t cut = kMaxMailBodyBytes;
            if (body[cut - 1] == '%')
                cut -= 1;
            else if (body[cut - 2] == '%')
                cut -= 2;
            body.resize(cut);
        }
        OvLog::log(kOvLogInfo, "opening mailto: URL");
        const std::string url =
            "mailto:" + address +
            "?subject=Pexa%20Helmar%20crash%20report&body=please%20drag/drop%20selected%20crash%"
            "20log%20folder%20here%20%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A" +
            body;
        if (!OpenLocation(url)) {
            OvLog::log(kOvLogError, "failed to send report to %s", address.c_str());
            VCriticalAlert failed;
            failed.title = "failed to send report";
            failed.text = "failed to send report to " + address + "\nPlease view log";
            failed.buttons = {"OK", "Cancel"};
            VAlert::RunCriticalAlert(failed);
        }
        OpenLocation(folder);
    } else if (choice == 1) {
        OpenLocation(folder);
    }
}

void VTaskManager::offerRecovery() {
    VCriticalAlert alert;
    alert.title = "Restarting";
    alert.text = "Continue?\nFor more recovery options, hold down \u2318 key during startup.";
    if (gRecoveryLastRecalledSceneKey.load() != 0) {
        alert.buttons = {"Recall previous scene", "Continue (will black out stage)", "Quit"};
        const int answer = VAlert::RunCriticalAlert(alert);
        if (answer == 1) gRecoveryLastRecalledSceneKey = 0;
        if (answer == 2) Exit(0);
    } else {
        alert.buttons = {"Continue (will black out stage)", "Quit"};
        if (VAlert::RunCriticalAlert(alert) == 1) Exit(0);
    }
}

// ---------------------------------------------------------------------------
// Another copy, hangs and relaunching

void VTaskManager::warnOtherApp() {
    VCriticalAlert alert;
    alert.title = "Open New Instance?";
    alert.text =
        "Only one instance of Helmar may be run at a time, choosing Continue will close the prior instance "
        "without saving.";
    alert.buttons = {"Cancel", "Continue"};
    if (VAlert::RunCriticalAlert(alert) != 1) return;
    ProcessHandle other = mLock ? mLock->OpenVerifiedHolder() : ProcessHandle();
    if (!other.IsValid()) {
        OvLog::log(kOvLogError, "the other copy could not be told for certain; nothing was ended");
        return;
    }
    const int pid = static_cast<int>(other.Pid());
    other.Signal(SIGINT);
    if (!other.WaitForExit(std::chrono::seconds(1))) {
        int error = 0;
        if (other.IsAlive(&error))
            OvLog::log(kOvLogWarning, "kill timed out for pid %d.  Were you debugging with gdb?", pid);
        if (error) OvLog::log(kOvLogError, "getpgid %s", std::strerror(error));
    }
    other.Signal(SIGKILL);
    // Its lock must be gone before the relaunched copy looks for it.
    other.WaitForExit(std::chrono::seconds(2));
    gWantsToQuit |= kWantsToQuitRelaunch | kWantsToQuitAtOnce;
    RelaunchCategory::relaunch(nullptr);
}

void VTaskManager::lookAtHung_Thread_0_ForCrashReason() {
    produceCrashLog(false);
    const VTaskManagerTools tools = Tools();
    std::string error;
    if (tools.relaunch.empty() ||
        !StartDetached({tools.relaunch, "--pid", std::to_string(::getpid()), mAppPath.str()}, &error))
        OvLog::log(kOvLogError, "relaunch tool not started: %s", error.c_str());
    Abort();
}

void VTaskManager::releaseInstanceLock() {
    mLock.reset();
}

void RelaunchCategory::relaunch(const void* sender) {
    (void)sender;
    if (gWantsToQuit.load() & kWantsToQuitAtOnce) {
        performRelaunchIfWanted();
        Exit(0);
        return;
    }
    VTaskManagerApplication app = VTaskManager::Application();
    if (app.terminate) {
        app.terminate();
        return;
    }
    performRelaunchIfWanted();
    Exit(0);
}

void RelaunchCategory::performRelaunchIfWanted() {
    if (!(gWantsToQuit.load() & kWantsToQuitRelaunch)) return;
    if (AmIBeingDebugged()) {
        VCriticalAlert alert;
        alert.title = "Relaunch";
        alert.text =
            "relaunch not executed due to active XCode debug session... I assume you want to launch a new "
            "XCode debug session";
        alert.buttons = {"EXIT NOW"};
        VAlert::RunCriticalAlert(alert);
        return;
    }
    const VTaskManagerTools tools = VTaskManager::Tools();
    const std::vector<std::string> arguments = CurrentProcessArguments();
    const std::vector<std::string> dash = DashArguments(arguments);
    if (arguments.size() >= 2) OvLog::log(kOvLogInfo, "relaunch args %s", Join(dash).c_str());
    // Nothing else needs this process: the program starts again in it.
    if (VTaskManagerApplication app = VTaskManager::Application(); app.replaceProcess) {
        std::vector<std::string> again = {CurrentExecutablePath()};
        again.insert(again.end(), dash.begin(), dash.end());
        if (VTaskManager* supervisor = VTaskManager::instance()) supervisor->releaseInstanceLock();
        app.replaceProcess(again);
        OvLog::log(kOvLogError, "relaunch in place failed: %s; starting the relaunch tool", std::strerror(errno));
    }
    std::vector<std::string> argv = {tools.relaunch, "--pid", std::to_string(::getpid()),
                                     CurrentExecutablePath()};
    argv.insert(argv.end(), dash.begin(), dash.end());
    std::string error;
    if (tools.relaunch.empty() || !StartDetached(argv, &error))
        OvLog::log(kOvLogError, "relaunch tool not started: %s", error.empty() ? "not found" : error.c_str());
}
