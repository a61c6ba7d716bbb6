#include "SupervisorTestSupport.h"

#include "CapturedLog.h"
#include "foundation/OvLog.h"
#include "platform/process/Subprocess.h"

#include "platform/process/CrashRecorder.h"

#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <pwd.h>
#include <sstream>
#include <thread>

using namespace platform;

namespace {

// What the code logged; both loggers start without flood history, so that a
// line an earlier step wrote is not held back.
std::vector<std::string> Logged(const std::function<void()>& code) {
    OvLogResetFloodState();
    return CapturedLogLines(code);
}

std::string Sh() {
    return FindSystemTool("sh");
}

// A supervisor of its own for each test, with no lock to fight over.
VTaskManager::Options QuietOptions(PlDistributedNotificationCenter* center = nullptr) {
    VTaskManager::Options options;
    options.center = center;
    static int serial = 0;
    options.instanceLockPath = Home() + "/test-" + std::to_string(++serial) + ".lock";
    return options;
}

// No switch and no expiry date stored, as on a first start.
void ForgetSwitches() {
    PlRef<PlUserDefaults> defaults = PlUserDefaults::standardUserDefaults();
    for (const char* key : {"gVUnitTesting", "gLogZUBSbEthernet", "gVUnitTestingTimeoutDate"})
        defaults->removeObjectForKey(key);
    defaults->synchronize();
    gVUnitTesting = 0;
    gLogZUBSbEthernet = 0;
    gVUnitTestingTimeoutDate = 0;
}

TEST(VTaskManager, ArgumentTextSplitsAtDoubleBlanksOnly) {
    struct Case {
        std::string text;
        std::vector<std::string> arguments;
    } cases[] = {
        {"", {}},
        {"-c", {"-c"}},
        {"-c  ps -ax -o pid", {"-c", "ps -ax -o pid"}},
        {"a  b  c", {"a", "b", "c"}},
        {"a b", {"a b"}},
        {"a   b", {"a", " b"}},
        {"a    b", {"a", "", "b"}},
    };
    for (const Case& c : cases) EXPECT_EQ(VTaskManager::SplitShellArguments(c.text), c.arguments) << c.text;
}

TEST(VTaskManager, ShellCommandAnswersTheToolsOutputAsText) {
    struct Case {
        std::string tool, arguments, output;
    } cases[] = {
        {Sh(), "-c  printf 'one two'", "one two"},
        {Sh(), "-c  printf 'caf\\303\\251'", "caf\xc3\xa9"},         // UTF-8 as it is
        {Sh(), "-c  printf '\\245 \\312'", "\xe2\x80\xa2 \xc2\xa0"}, // else Mac Roman
        // A shell never sees the text: a semicolon is part of the argument.
        {FindSystemTool("echo"), "hello; touch " + Home() + "/injected",
         "hello; touch " + Home() + "/injected\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VTaskManager::unixShellCommand(c.tool, c.arguments), c.output) << c.arguments;
    EXPECT_FALSE(PathExists(Home() + "/injected"));

    const std::vector<std::string> log =
        Logged([] { EXPECT_EQ(VTaskManager::unixShellCommand("/no/such/tool", "-x"), ""); });
    EXPECT_EQ(CountContaining(log, "!!!!!!!! ERROR, shell command threw exception: /no/such/tool -x"), 1);
}

TEST(VTaskManager, ShellCommandPastItsTimeOutIsEnded) {
    const std::string ready = Home() + "/ready";
    const std::string arguments =
        "-c  trap '' INT TERM; printf partial; echo $$ > " + ready + "; exec sleep 30";
    ManualClock clock(1'000'000'000, ManualClock::kDefaultWallNanos, false);
    ScopedClock scoped(clock);
    std::string result = "unset";
    const std::vector<std::string> log = Logged([&] {
        std::thread caller([&] { result = VTaskManager::unixShellCommand(Sh(), arguments); });
        ASSERT_TRUE(WaitFor([&] { return !ReadText(ready).empty(); }));
        clock.SetAutoAdvance(true);
        caller.join();
    });
    EXPECT_EQ(result, "");
    EXPECT_EQ(CountContaining(log, "ERROR, shell command timed out: " + Sh() + " " + arguments), 1);
    const pid_t tool = std::atoi(ReadText(ready).c_str());
    ASSERT_GT(tool, 0);
    EXPECT_TRUE(::kill(tool, 0) != 0 && errno == ESRCH);
}

TEST(VTaskManager, PreferenceValuesReadAsWholeNumbers) {
    VTaskManager tm(QuietOptions());
    struct Case {
        PlObject value;
        int64_t number;
    } cases[] = {
        {PlNumber::numberWithInteger(-5000000000), -5000000000},
        {PlNumber::numberWithDouble(3600.9), 3600},
        {PlNumber::numberWithBool(true), 1},
        {PlNumber::numberWithBool(false), 0},
        {PlString("42"), 42},
        {PlString("  7 apples"), 7},
        {PlString("none"), 0},
        {PlArray::arrayWithObjects({PlNumber::numberWithInt(3)}), 0},
        {PlObject(), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(tm.getPrefValue(c.value), c.number) << c.value.description().str();
}

TEST(VTaskManager, DebuggingSwitchesExpireAnHourAfterTheirDateWasStored) {
    ManualClock clock;
    ScopedClock scoped(clock);
    ForgetSwitches();
    PlRef<PlUserDefaults> defaults = PlUserDefaults::standardUserDefaults();
    defaults->setInteger(2, "gVUnitTesting");
    defaults->setInteger(2, "gLogZUBSbEthernet");
    VTaskManager tm(QuietOptions());
    const double stored = defaults->doubleForKey("gVUnitTestingTimeoutDate");
    EXPECT_NEAR(stored, CurrentAbsoluteTime() + 3600, 0.001);
    EXPECT_EQ(gVUnitTesting.load(), 2);
    EXPECT_EQ(gLogZUBSbEthernet.load(), 2);

    clock.Advance(std::chrono::seconds(3599));
    tm.readGlobalPrefs();
    EXPECT_EQ(gVUnitTesting.load(), 2);

    clock.Advance(std::chrono::seconds(2));
    tm.readGlobalPrefs();
    EXPECT_EQ(gVUnitTesting.load(), 0);
    EXPECT_EQ(gLogZUBSbEthernet.load(), 0);
    EXPECT_EQ(gVUnitTestingTimeoutDate.load(), 0);
    for (const char* key : {"gVUnitTesting", "gLogZUBSbEthernet", "gVUnitTestingTimeoutDate"})
        EXPECT_TRUE(defaults->objectForKey(key).isNil()) << key;

    tm.readGlobalPrefs();
    EXPECT_NEAR(defaults->doubleForKey("gVUnitTestingTimeoutDate"), CurrentAbsoluteTime() + 3600, 0.001);
}

TEST(VTaskManager, SettingASwitchAnswersWhatWasStored) {
    PlRef<PlUserDefaults> defaults = PlUserDefaults::standardUserDefaults();
    EXPECT_TRUE(VSetGlobalPreferenceBool(true, "switch"));
    EXPECT_TRUE(defaults->boolForKey("switch"));
    EXPECT_FALSE(VSetGlobalPreferenceBool(false, "switch"));
    EXPECT_TRUE(defaults->objectForKey("switch").isNil());
    EXPECT_EQ(VSetGlobalPreferenceUInt32(4000000000u, "number"), 4000000000u);
    EXPECT_EQ(defaults->integerForKey("number"), 4000000000);
    EXPECT_EQ(VSetGlobalPreferenceUInt32(0, "number"), 0u);
    EXPECT_TRUE(defaults->objectForKey("number").isNil());
}

// Deliveries of the distributed centre, run by the test as the main thread would.
class Deliveries {
public:
    std::function<void(std::function<void()>)> dispatcher() {
        return [this](std::function<void()> fn) {
            std::lock_guard lock(m_);
            waiting_.push_back(std::move(fn));
            cv_.notify_all();
        };
    }
    bool runUntil(const std::function<bool()>& done) {
        while (!done()) {
            std::function<void()> fn;
            {
                std::unique_lock lock(m_);
                if (!cv_.wait_for(lock, std::chrono::seconds(20), [&] { return !waiting_.empty(); }))
                    return false;
                fn = std::move(waiting_.front());
                waiting_.pop_front();
            }
            fn();
        }
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> waiting_;
};

TEST(VTaskManager, ASwitchSetByAnotherCopyIsReadAgain) {
    ForgetSwitches();
    RecordedApplication app;
    Deliveries deliveries;
    PlDistributedNotificationOptions options;
    options.dispatcher = deliveries.dispatcher();
    PlDistributedNotificationCenter center(options);
    ASSERT_TRUE(center.isAvailable());
    VTaskManager tm(QuietOptions(&center));
    const int savesBefore = app.saves;
    EXPECT_EQ(gVUnitTesting.load(), 0);

    TestChild other({PX_SUPERVISOR_PROBE, "set", "gVUnitTesting", "4"});
    const int status = other.Wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(deliveries.runUntil([] { return gVUnitTesting.load() == 4; }));
    // Reading the switches again makes the main controller save first.
    EXPECT_GT(app.saves, savesBefore);
}

TEST(VTaskManager, AHomeOtherThanTheUsersOwnCountsAsASandbox) {
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(RealHomeDirectory(), entry->pw_dir);
    // Every test runs with a home of its own.
    ASSERT_NE(Home(), entry->pw_dir);
    const std::vector<std::string> log = Logged([] { EXPECT_TRUE(IsInSandbox()); });
    EXPECT_EQ(CountContaining(log, std::string("running in sandbox ") + entry->pw_dir + " vs. " + Home()), 1);
    EXPECT_TRUE(IsInSandbox());
}

TEST(VTaskManager, SecretKeysAreKnownByTheWordsInTheirNames) {
    struct Case {
        const char* key;
        bool secret;
    } cases[] = {
        {"afpPassword", true}, {"VNC_PASSWD", true},      {"smbPwd", true},    {"ClientSecret", true},
        {"authToken", true},   {"Credentials", true},     {"LoginName", true}, {"User Name", true},
        {"user_name", true},   {"userName", true},        {"Contrast", false}, {"ServerAddress", false},
        {"User", false},       {"TextBrightness", false},
    };
    for (const Case& c : cases) EXPECT_EQ(VTaskManager::IsSecretSettingKey(c.key), c.secret) << c.key;

    const PlObject settings = PlDictionary::dictionaryWith(
        {{"Contrast", PlNumber::numberWithDouble(0.5)},
         {"Servers",
          PlArray::arrayWithObjects({PlDictionary::dictionaryWith({{"address", PlString("10.0.0.5")},
                                                                   {"afpUserName", PlString("bob")},
                                                                   {"afpPassword", PlString("s3cret")}})})},
         {"ScreenSharingLogin", PlDictionary::dictionaryWith({{"host", PlString("x")}})}});
    const PlObject expected = PlDictionary::dictionaryWith(
        {{"Contrast", PlNumber::numberWithDouble(0.5)},
         {"Servers",
          PlArray::arrayWithObjects({PlDictionary::dictionaryWith({{"address", PlString("10.0.0.5")}})})}});
    EXPECT_TRUE(VTaskManager::SettingsWithoutSecrets(settings).isEqual(expected))
        << VTaskManager::SettingsWithoutSecrets(settings).description().str();
}

// ---------------------------------------------------------------------------
// The watchdog

struct WatchdogFixture : ::testing::Test {
    void SetUp() override {
        for (std::atomic<uint64_t>* beat :
             {&gHeartbeat, &gThreadHeartbeat1, &gThreadHeartbeat2, &gThreadHeartbeat3, &gThreadModalHeartbeat,
              &gLastMachineSleepOrBreakpoint})
            *beat = 0;
        gTopLevelExceptionCount = 0;
        gHeartbeatTimeoutOccurred = false;
        glue.nowMs = 100000;
        app.launched = true;
        tm.checkForFatalException(); // the modal heartbeat timer exists once launching has finished
    }
    // One pass at `ms`, with what it logged.
    VTaskManager::HeartbeatVerdict PassAt(uint64_t ms, std::vector<std::string>* log = nullptr) {
        glue.nowMs = ms;
        VTaskManager::HeartbeatVerdict verdict{};
        const std::vector<std::string> lines = Logged([&] { verdict = tm.heartbeatPass(); });
        if (log) *log = lines;
        return verdict;
    }
    FakeQueueGlue glue;
    RecordedApplication app;
    VTaskManager tm{QuietOptions()};
};

TEST_F(WatchdogFixture, ALostHeartbeatIsCountedDownOverTenPasses) {
    PassAt(100000); // the first pass only notes the time
    gThreadHeartbeat2 = 100000;
    uint64_t t = 100000;
    // Silent for up to 10 s, or within 5 s of the first pass: nothing.
    for (int i = 0; i < 5; ++i) {
        std::vector<std::string> log;
        PassAt(t += 2000, &log);
        EXPECT_TRUE(log.empty()) << t;
    }
    EXPECT_FALSE(gHeartbeatTimeoutOccurred.load());
    for (int countdown = 10; countdown >= 1; --countdown) {
        std::vector<std::string> log;
        EXPECT_EQ(PassAt(t += 2000, &log), VTaskManager::HeartbeatVerdict::kContinue);
        EXPECT_EQ(CountContaining(log, "heartbeat countdown " + std::to_string(countdown) +
                                           " lost GUI update heartbeat mode default"),
                  1)
            << countdown;
        // The time-out counts from the fourth pass that found the heartbeat lost.
        EXPECT_EQ(gHeartbeatTimeoutOccurred.load(), countdown <= 7) << countdown;
    }
    std::vector<std::string> log;
    PassAt(t += 2000, &log);
    EXPECT_EQ(CountContaining(log, "heartbeat countdown"), 0);
    EXPECT_EQ(CountContaining(log, "lost GUI update heartbeat"), 1);

    gThreadHeartbeat2 = t; // it came back
    PassAt(t += 2000, &log);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(gHeartbeatTimeoutOccurred.load());
    gThreadHeartbeat2 = 1;
    PassAt(t += 2000, &log);
    EXPECT_EQ(CountContaining(log, "heartbeat countdown 10 "), 1);
}

TEST_F(WatchdogFixture, AbortsOnlyAfterATopLevelExceptionWithTheEventLoopSilent) {
    struct Case {
        int topLevelExceptions;
        bool eventLoopAlive;
        bool aborts;
    } cases[] = {{0, false, false}, {1, true, false}, {1, false, true}};
    for (const Case& c : cases) {
        gTopLevelExceptionCount = c.topLevelExceptions;
        uint64_t t = 1'000'000 * (1 + static_cast<uint64_t>(&c - cases));
        PassAt(t);
        PassAt(t += 2000); // a second pass, so the next ones are not the first
        gThreadHeartbeat3 = t - 20000;
        PassAt(t += 2000);
        int aborts = 0;
        for (int pass = 0; pass < 12; ++pass) {
            if (c.eventLoopAlive) gThreadHeartbeat1 = t;
            std::vector<std::string> log;
            if (PassAt(t += 2000, &log) == VTaskManager::HeartbeatVerdict::kAbort) {
                ++aborts;
                EXPECT_EQ(CountContaining(log, "!!!!! aborting: lost playthread heartbeat !!!!!"), 1);
            }
        }
        // Passes 10, 11 and 12 come after the countdown has run out.
        EXPECT_EQ(aborts, c.aborts ? 3 : 0) << c.topLevelExceptions << c.eventLoopAlive;
        gThreadHeartbeat1 = 0;
        gThreadHeartbeat3 = 0;
        PassAt(t += 2000);
    }
}

TEST_F(WatchdogFixture, WhatKeepsALostHeartbeatFromCounting) {
    struct Case {
        const char* what;
        std::function<void(uint64_t now)> arrange;
    } cases[] = {
        {"a modal loop beats", [](uint64_t now) { gThreadModalHeartbeat = now - 4999; }},
        {"the machine slept", [](uint64_t now) { gLastMachineSleepOrBreakpoint = now - 4999; }},
        {"a stamp from the future", [](uint64_t now) { gThreadHeartbeat2 = now + 5; }},
        {"silent for over eleven days", [](uint64_t now) { gThreadHeartbeat2 = now - 1'000'000'000; }},
        {"never stamped", [](uint64_t) { gThreadHeartbeat2 = 0; }},
    };
    uint64_t t = 500000;
    for (const Case& c : cases) {
        PassAt(t += 2000);
        gThreadHeartbeat2 = t - 30000;
        gThreadModalHeartbeat = 0;
        gLastMachineSleepOrBreakpoint = 0;
        c.arrange(t + 2000);
        std::vector<std::string> log;
        PassAt(t += 2000, &log);
        EXPECT_EQ(CountContaining(log, "heartbeat countdown"), 0) << c.what;
        EXPECT_FALSE(gHeartbeatTimeoutOccurred.load()) << c.what;
    }
    // A pass 2.5 s or more after the one before means the process stood still.
    PassAt(t += 2000);
    gThreadHeartbeat2 = t - 30000;
    std::vector<std::string> log;
    PassAt(t += 2501, &log);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(gLastMachineSleepOrBreakpoint.load(), t);
}

TEST_F(WatchdogFixture, WithoutTheModalHeartbeatTimerNothingCounts) {
    RecordedApplication notLaunched;
    VTaskManager fresh(QuietOptions());
    glue.nowMs = 100000;
    fresh.heartbeatPass();
    gThreadHeartbeat2 = 1;
    for (uint64_t t = 102000; t < 140000; t += 2000) {
        glue.nowMs = t;
        const std::vector<std::string> log = Logged([&] { fresh.heartbeatPass(); });
        EXPECT_TRUE(log.empty()) << t;
    }
}

TEST_F(WatchdogFixture, TheLastLostHeartbeatInTheListNamesTheReason) {
    struct Case {
        std::vector<std::atomic<uint64_t>*> lost;
        const char* reason;
    } cases[] = {
        {{&gHeartbeat}, "lost comm heartbeat"},
        {{&gHeartbeat, &gThreadHeartbeat2}, "lost GUI update heartbeat"},
        {{&gThreadHeartbeat2, &gThreadHeartbeat1}, "lost application heartbeat"},
        {{&gHeartbeat, &gThreadHeartbeat3, &gThreadHeartbeat1}, "lost playthread heartbeat"},
    };
    uint64_t t = 700000;
    for (const Case& c : cases) {
        for (std::atomic<uint64_t>* beat :
             {&gHeartbeat, &gThreadHeartbeat1, &gThreadHeartbeat2, &gThreadHeartbeat3})
            *beat = 0;
        for (int warmUp = 0; warmUp < 3; ++warmUp) PassAt(t += 2000);
        for (std::atomic<uint64_t>* beat : c.lost) *beat = t - 20000;
        std::vector<std::string> log;
        PassAt(t += 2000, &log);
        ASSERT_EQ(log.size(), 1u) << c.reason;
        EXPECT_NE(log[0].find(std::string(" ") + c.reason + " mode"), std::string::npos) << log[0];
        for (std::atomic<uint64_t>* beat : c.lost) *beat = 0;
        PassAt(t += 2000);
    }
}

TEST_F(WatchdogFixture, StuckOnABreakpointUntilTheWatchdogRunsSteadily) {
    glue.nowMs = 100000;
    EXPECT_TRUE(tm.wasRecentlyStuckOnBreakpoint()); // before the first pass
    PassAt(100000);
    PassAt(102000);
    glue.nowMs = 104000;
    EXPECT_TRUE(tm.wasRecentlyStuckOnBreakpoint()); // within 5 s of the noted stop
    PassAt(104000);
    glue.nowMs = 106000;
    EXPECT_FALSE(tm.wasRecentlyStuckOnBreakpoint());
    glue.nowMs = 106501;
    EXPECT_TRUE(tm.wasRecentlyStuckOnBreakpoint()); // the watchdog itself stood still
}

TEST(VTaskManager, TheWatchdogThreadCountsDownOnTheInjectedClock) {
    ManualClock clock(1'000'000'000'000, ManualClock::kDefaultWallNanos, false);
    ScopedClock scoped(clock);
    ClockGlue glue;
    RecordedApplication app;
    app.launched = true;
    gHeartbeatTimeoutOccurred = false;
    gTopLevelExceptionCount = 0;
    VTaskManager tm(QuietOptions());
    tm.checkForFatalException();
    gHeartbeat = glue.GetMilliS(); // the comm heartbeat, which the watchdog keeps
    tm.startHeartbeatThread();
    auto passes = [&](uint64_t n) {
        return WaitFor([&] { return tm.heartbeatPassCount() >= n && clock.Sleepers() == 1; });
    };
    ASSERT_TRUE(passes(1));
    // A pass every 2 s: the heartbeat counts as lost from the seventh pass
    // (12 s silent), the time-out from the fourth pass that found it lost.
    for (uint64_t pass = 2; pass <= 10; ++pass) {
        EXPECT_FALSE(gHeartbeatTimeoutOccurred.load()) << pass;
        clock.Advance(std::chrono::seconds(2));
        ASSERT_TRUE(passes(pass));
    }
    EXPECT_TRUE(gHeartbeatTimeoutOccurred.load());
    std::thread stopper([&] { tm.stopHeartbeatThread(); });
    clock.SetAutoAdvance(true);
    stopper.join();
    EXPECT_EQ(app.aborts, 0);
}

// The voluntary context switches of this process's thread of that name so far
// (each is the thread going to sleep once); -1 when there is none.
long VoluntarySwitches(const std::string& name) {
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm != name) continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::atol(line.c_str() + 24);
    }
    return -1;
}

TEST(VTaskManager, OnTheRealClockTheWatchdogSleepsThroughAPassAndStopsWhenAsked) {
    RecordedApplication app;
    VTaskManager tm(QuietOptions());
    tm.startHeartbeatThread();
    ASSERT_TRUE(WaitFor([&] { return tm.heartbeatPassCount() >= 1; }));
    const long before = VoluntarySwitches("heartbeat");
    ASSERT_GE(before, 0);
    ASSERT_TRUE(WaitFor([&] { return tm.heartbeatPassCount() >= 2; }));
    // One sleep a pass (and the odd lock or log write), not one every
    // 100 ms: an idle program's watchdog keeps its core asleep.
    EXPECT_LE(VoluntarySwitches("heartbeat") - before, 4);
    // The stop request ends the two-second wait: no pass comes after it.
    const uint64_t passes = tm.heartbeatPassCount();
    tm.stopHeartbeatThread();
    EXPECT_EQ(tm.heartbeatPassCount(), passes);
    EXPECT_EQ(app.aborts, 0);
}

// ---------------------------------------------------------------------------
// Exceptions

TEST(VTaskManager, TopLevelExceptionsAreCountedAndOfferedOnce) {
    RecordedApplication app;
    VTaskManager tm(QuietOptions());
    gTopLevelExceptionCount = 0;
    gExceptionOccurred = false;
    const std::vector<std::string> log =
        Logged([&] { tm.reportTopLevelException(std::runtime_error("bad cue")); });
    EXPECT_EQ(CountContaining(log, "!!!!!!!!!!!!!! uncaught exception: std::runtime_error, reason: bad cue"),
              1);
    EXPECT_EQ(gTopLevelExceptionCount.load(), 1);
    EXPECT_TRUE(tm.checkForFatalException());
    EXPECT_FALSE(gExceptionOccurred.load());
    EXPECT_FALSE(tm.checkForFatalException());
    tm.reportTopLevelException(std::logic_error("again"));
    EXPECT_FALSE(tm.checkForFatalException()); // offered the first time in the run only
    EXPECT_EQ(app.aborts, 0);

    // Past nine, top-level exceptions are logged only while a patch change waits.
    for (int i = 0; i < 8; ++i) tm.reportTopLevelException(std::runtime_error("more"));
    EXPECT_EQ(CountContaining(Logged([&] { tm.reportTopLevelException(std::runtime_error("x")); }),
                              "uncaught exception"),
              0);
    gRelaunchRequiredForPatchChg = true;
    EXPECT_EQ(CountContaining(Logged([&] { tm.reportTopLevelException(std::runtime_error("x")); }),
                              "uncaught exception"),
              1);
    gRelaunchRequiredForPatchChg = false;
}

TEST(VTaskManager, CaughtExceptionsAreLoggedNineTimesThenOncePerFiveMinutes) {
    ManualClock clock;
    ScopedClock scoped(clock);
    VTaskManager tm(QuietOptions());
    gOtherExceptionCount = 0;
    gExceptionOccurred = false;
    auto report = [&] {
        return tm.exceptionHandler("NSRangeException", "index 5 beyond 3", NSHandleOtherExceptionMask);
    };
    int logged = 0;
    for (int i = 0; i < 12; ++i)
        logged += CountContaining(Logged([&] { EXPECT_FALSE(report()); }),
                                  "Caught non-fatal exception 'NSRangeException' in main thread");
    EXPECT_EQ(logged, 9);
    clock.Advance(std::chrono::seconds(299));
    EXPECT_EQ(CountContaining(Logged(report), "Caught non-fatal"), 0);
    clock.Advance(std::chrono::seconds(301));
    const std::vector<std::string> later = Logged(report);
    EXPECT_EQ(CountContaining(later, "Caught non-fatal"), 1);
    EXPECT_EQ(CountContaining(later, " index 5 beyond 3"), 1);
    EXPECT_FALSE(gExceptionOccurred.load());
}

TEST(VTaskManager, CaughtExceptionsAreReportedOnlyUnderADeveloperLogin) {
    VTaskManager tm(QuietOptions());
    ::setenv("USER", "tester", 1);
    PlRef<PlUserDefaults> defaults = PlUserDefaults::standardUserDefaults();
    struct Case {
        PlObject names;
        uint32_t mask;
    } cases[] = {
        {PlObject(), 243},
        {PlString(""), 243},
        {PlString("someone"), 243},
        {PlString("tester"), 1011},
        {PlArray::arrayWithObjects({PlString("a"), PlString("tester")}), 1011},
    };
    for (const Case& c : cases) {
        defaults->setObject(c.names, kDeveloperLoginNamesKey);
        EXPECT_EQ(tm.exceptionHandlingMask(), c.mask) << c.names.description().str();
    }
    gOtherExceptionCount = 0;
    tm.reportCaughtException(std::runtime_error("counted"));
    EXPECT_EQ(gOtherExceptionCount.load(), 1);
    defaults->removeObjectForKey(kDeveloperLoginNamesKey);
    tm.reportCaughtException(std::runtime_error("ignored"));
    EXPECT_EQ(gOtherExceptionCount.load(), 1);
}

TEST(VTaskManager, AFatalExceptionLeavesACrashRecordAndAborts) {
    RecordedApplication app;
    FreshLogFolder();
    VTaskManager tm(QuietOptions());
    tm.installCrashHandlers();
    tm.exceptionHandler("NSUncaughtRuntimeErrorException", "boom", NSHandleUncaughtRuntimeErrorMask);
    EXPECT_EQ(app.aborts, 1);
    const std::vector<std::string> fields = [&] {
        std::vector<std::string> f;
        std::istringstream in(ReadText(tm.checkCrashLogFilePath().str()));
        for (std::string line; std::getline(in, line);) f.push_back(line);
        return f;
    }();
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[0], std::to_string(::getpid()));
    EXPECT_EQ(ReadText(fields[1] + "/backtrace.txt")
                  .rfind("uncaught exception: NSUncaughtRuntimeErrorException, "
                         "reason: boom\n",
                         0),
              0u);
    ResetCrashSignalsToDefault();
}

} // namespace
