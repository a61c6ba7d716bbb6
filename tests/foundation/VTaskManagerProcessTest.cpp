// The supervisor across processes: another copy of the program (the probe)
// crashes, holds the single-instance lock or relaunches itself, and this
// process plays the next start or the second copy.

#include "SupervisorTestSupport.h"

#include "platform/process/ProcessInfo.h"
#include "platform/process/Subprocess.h"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <sys/stat.h>
#include <sstream>

using namespace platform;

namespace {

std::vector<std::string> CrashFolders() {
    std::vector<std::string> folders;
    const std::string root = RootLogs();
    if (DIR* dir = ::opendir(root.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.rfind("HelmarCrashLog_", 0) == 0 && name.find(".zip") == std::string::npos)
                folders.push_back(root + "/" + name);
        }
        ::closedir(dir);
    }
    return folders;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Settings as an operator would have them, secrets among them.
void StoreSettingsWithSecrets() {
    PlRef<PlUserDefaults> defaults = PlUserDefaults::standardUserDefaults();
    defaults->setDouble(0.7, "Contrast");
    defaults->setObject(PlArray::arrayWithObjects(
                            {PlDictionary::dictionaryWith({{"address", PlString("10.0.0.5")},
                                                           {"fileSharingUserName", PlString("bob")},
                                                           {"fileSharingPassword", PlString("s3cret-afp")},
                                                           {"screenSharingPwd", PlString("s3cret-vnc")}})}),
                        "Servers");
    defaults->setObject(PlString("s3cret-token"), "UpdateCheckToken");
    ASSERT_TRUE(defaults->synchronize());
}

int RunProbe(const std::vector<std::string>& args,
             const std::vector<std::pair<std::string, std::string>>& env = {}) {
    for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
    std::vector<std::string> argv{PX_SUPERVISOR_PROBE};
    argv.insert(argv.end(), args.begin(), args.end());
    TestChild probe(argv);
    const int status = probe.Wait();
    for (const auto& [k, v] : env) ::unsetenv(k.c_str());
    return status;
}

struct CrashCase {
    const char* how;
    int signal;
    const char* function; // named in the symbolised trace
    const char* header;
};

void PrintTo(const CrashCase& c, std::ostream* os) {
    *os << c.how;
}

class CrashOfTheLastRun : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashOfTheLastRun, IsReportedAtTheNextStartWithoutSecrets) {
    const CrashCase& c = GetParam();
    FreshLogFolder();
    StoreSettingsWithSecrets();
    const int status = RunProbe({std::string("-crash=") + c.how}, {{"PX_PROBE_SCENE", "77"}});
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);

    // What the crashed run itself left: the crash-check file and the raw trace.
    VTaskManager::SetTools(TestTools());
    RecordedApplication app;
    ScriptedDisplay display({0, 0}); // "View details", then "Recall previous scene"
    gRecoveryLastRecalledSceneKey = 0;
    VTaskManager::Options options;
    options.instanceLockPath = Home() + "/next-start.lock";
    VTaskManager tm(options);
    const std::string check = tm.checkCrashLogFilePath().str();
    const std::vector<std::string> fields = Lines(ReadText(check));
    ASSERT_EQ(fields.size(), 4u) << ReadText(check);
    const std::vector<std::string> folders = CrashFolders();
    ASSERT_EQ(folders.size(), 1u);
    const std::string folder = folders[0];
    EXPECT_EQ(fields[1], folder);
    EXPECT_EQ(fields[3], "77");
    EXPECT_EQ(ReadText(folder + "/backtrace.txt").rfind(c.header, 0), 0u)
        << ReadText(folder + "/backtrace.txt");

    tm.reportCrashOfPreviousRun();

    EXPECT_FALSE(PathExists(check));
    EXPECT_EQ(gRecoveryLastRecalledSceneKey.load(), 77);
    const std::string crashLog = ReadText(folder + "/crash.log");
    // It begins with the crash-check text.
    EXPECT_EQ(crashLog.rfind(fields[0] + "\n" + fields[1] + "\n", 0), 0u) << crashLog.substr(0, 200);
    EXPECT_NE(crashLog.find(
                  "Crash Reporter .crash file, with the system.log appended at the end.\n           PID: " +
                  fields[0] + " (probe)"),
              std::string::npos)
        << crashLog;
    EXPECT_NE(crashLog.find("x helmar[7]: started"), std::string::npos);
    EXPECT_EQ(crashLog.find("kernel: unrelated"), std::string::npos);
    EXPECT_NE(crashLog.find(c.header), std::string::npos);
    if (!VTaskManagerTools::Defaults().symbolizer.empty()) {
        EXPECT_NE(crashLog.find(c.function), std::string::npos) << crashLog;
    }
    EXPECT_NE(crashLog.find("begin VLog"), std::string::npos);
    EXPECT_TRUE(PathExists(folder + "/coredump-" + fields[0] + ".txt"));

    // The settings came along, their secrets did not.
    const PlObject settings =
        PlPropertyList::readFromFile(folder + "/com.pexa.Helmar", PlMutability::Immutable);
    ASSERT_TRUE(settings.isDictionary());
    EXPECT_DOUBLE_EQ(settings.asDictionary().objectForKey("Contrast").doubleValue(), 0.7);
    const PlObject server = settings.asDictionary().objectForKey("Servers").asArray().objectAtIndex(0);
    EXPECT_TRUE(
        server.asDictionary().isEqual(PlDictionary::dictionaryWith({{"address", PlString("10.0.0.5")}})));
    EXPECT_TRUE(settings.asDictionary().objectForKey("UpdateCheckToken").isNil());

    // The archive holds the whole folder, with no secret anywhere in it.
    const std::string archive = folder + ".zip";
    const std::string unzip = FindSystemTool("unzip");
    ASSERT_FALSE(unzip.empty());
    const CommandResult listing = RunCommand({unzip, "-Z1", archive});
    ASSERT_TRUE(listing.exited && listing.exitStatus == 0) << listing.output;
    for (const std::string name : {"backtrace.txt", "crash.log", "com.pexa.Helmar"})
        EXPECT_NE(listing.output.find(name + "\n"), std::string::npos) << listing.output;
    const CommandResult contents = RunCommand({unzip, "-p", archive});
    EXPECT_EQ(contents.output.find("s3cret"), std::string::npos);
    EXPECT_EQ(contents.output.find("bob"), std::string::npos);
    EXPECT_EQ(Lines(ReadText(RootLogs() + "/HelmarCrashLog.txt"))[0], archive);

    // None of it is readable by other users of the machine.
    auto mode = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(folder), 0700u);
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(mode(entry.path().string()), 0600u) << entry.path();
    EXPECT_EQ(mode(archive), 0600u);
    EXPECT_EQ(mode(RootLogs() + "/HelmarCrashLog.txt"), 0600u);
    for (const auto& entry : std::filesystem::directory_iterator(RootLogs()))
        EXPECT_EQ(entry.path().filename().string().rfind(".crash-archive-", 0), std::string::npos)
            << "no staging folder is left";

    // The operator was told and asked, and shown the folder.
    ASSERT_EQ(display.asked.size(), 2u);
    EXPECT_EQ(display.asked[0].title, "Error");
    EXPECT_EQ(display.asked[0].buttons, (std::vector<std::string>{"View details", "Continue"}));
    EXPECT_TRUE(display.asked[0].requestAttention);
    EXPECT_EQ(display.asked[1].title, "Restarting");
    EXPECT_EQ(display.asked[1].buttons,
              (std::vector<std::string>{"Recall previous scene", "Continue (will black out stage)", "Quit"}));
    EXPECT_EQ(app.opened, std::vector<std::string>{folder});
    EXPECT_TRUE(app.exits.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Supervisor, CrashOfTheLastRun,
    ::testing::Values(CrashCase{"fault", SIGSEGV, "CrashHereOnPurpose", "catch_crash_signal 11\nthread: "},
                      CrashCase{"thread", SIGSEGV, "CrashHereOnPurpose", "catch_crash_signal 11\nthread: "},
                      CrashCase{"overflow", SIGSEGV, "OverflowTheStack", "catch_crash_signal 11\nthread: "},
                      CrashCase{
                          "exception", SIGABRT, "ThrowOnPurpose",
                          "uncaught exception: std::runtime_error, reason: probe failure on purpose\n"}),
    [](const ::testing::TestParamInfo<CrashCase>& info) { return std::string(info.param.how); });

// A crash-check file as a crashed run writes it, beside a crash folder of its own.
std::string PlantCrashCheck(VTaskManager& tm, const std::string& fields) {
    const std::string check = tm.checkCrashLogFilePath().str();
    PlCreateDirectories(RootLogs() + "/Logs");
    WriteText(check, fields);
    return check;
}

std::string PlantCrashFolder() {
    const std::string folder = RootLogs() + "/HelmarCrashLog_Mar05_03_07_09";
    PlCreateDirectories(folder);
    return folder;
}

TEST(VTaskManager, CrashCheckFilesThatCannotBeTrustedAreDroppedUnasked) {
    FreshLogFolder();
    const std::string folder = PlantCrashFolder();
    const std::string outside = Home() + "/Documents";
    PlCreateDirectories(outside);
    const std::string time = std::string(50, ' ') + "789123456.5";
    struct Case {
        const char* what;
        std::string fields;
    } cases[] = {
        {"three fields", "4242\n" + folder + "\n" + time},
        {"five fields", "4242\n" + folder + "\n" + time + "\n0\n"},
        {"process 0", "0\n" + folder + "\n" + time + "\n0"},
        {"no number", "x\n" + folder + "\n" + time + "\n0"},
        {"missing folder", "4242\n" + RootLogs() + "/HelmarCrashLog_gone\n" + time + "\n0"},
        {"folder outside the log folder", "4242\n" + outside + "\n" + time + "\n0"},
        {"a way out of the log folder",
         "4242\n" + RootLogs() + "/HelmarCrashLog_x/../../Documents\n" + time + "\n0"},
        {"bad time", "4242\n" + folder + "\nsoon\n0"},
        {"empty", ""},
    };
    VTaskManager::SetTools(TestTools());
    RecordedApplication app;
    ScriptedDisplay display;
    VTaskManager tm;
    for (const Case& c : cases) {
        const std::string check = PlantCrashCheck(tm, c.fields);
        tm.reportCrashOfPreviousRun();
        EXPECT_FALSE(PathExists(check)) << c.what;
        EXPECT_TRUE(display.asked.empty()) << c.what;
        EXPECT_FALSE(PathExists(folder + ".zip")) << c.what;
        EXPECT_FALSE(PathExists(outside + "/crash.log")) << c.what;
        EXPECT_FALSE(PathExists(outside + ".zip")) << c.what;
    }
    EXPECT_TRUE(app.opened.empty());
}

TEST(VTaskManager, RecoveryOffersFollowTheRecordedScene) {
    const std::string time = std::string(50, ' ') + "789123456.5";
    struct Case {
        const char* key;
        std::deque<int> answers;
        std::vector<std::string> buttons;
        int64_t keyAfter;
        std::vector<int> exits;
    } cases[] = {
        {"0", {1, 0}, {"Continue (will black out stage)", "Quit"}, 0, {}},
        {"0", {1, 1}, {"Continue (will black out stage)", "Quit"}, 0, {0}},
        {"77", {1, 0}, {"Recall previous scene", "Continue (will black out stage)", "Quit"}, 77, {}},
        {"77", {1, 1}, {"Recall previous scene", "Continue (will black out stage)", "Quit"}, 0, {}},
        {"77", {1, 2}, {"Recall previous scene", "Continue (will black out stage)", "Quit"}, 77, {0}},
        // Nobody to ask: the default buttons.
        {"77", {}, {"Recall previous scene", "Continue (will black out stage)", "Quit"}, 77, {}},
        // Scene ids are 32 bits unsigned; a file that wrote one signed reads
        // back as the same id.
        {"4000000000", {1, 0}, {"Recall previous scene", "Continue (will black out stage)", "Quit"}, 4000000000, {}},
        {"-2147483643",
         {1, 0},
         {"Recall previous scene", "Continue (will black out stage)", "Quit"},
         2147483653,
         {}},
    };
    FreshLogFolder();
    VTaskManager::SetTools(TestTools());
    for (const Case& c : cases) {
        RecordedApplication app;
        ScriptedDisplay display(c.answers);
        VTaskManager tm;
        PlantCrashFolder();
        PlantCrashCheck(tm, "4242\n" + PlantCrashFolder() + "\n" + time + "\n" + c.key);
        tm.reportCrashOfPreviousRun();
        ASSERT_EQ(display.asked.size(), 2u) << c.key;
        EXPECT_EQ(display.asked[1].title, "Restarting");
        EXPECT_EQ(display.asked[1].text,
                  "Continue?\nFor more recovery options, hold down \u2318 key during startup.");
        EXPECT_EQ(display.asked[1].buttons, c.buttons) << c.key;
        EXPECT_EQ(gRecoveryLastRecalledSceneKey.load(), c.keyAfter) << c.key;
        EXPECT_EQ(app.exits, c.exits) << c.key;
    }
}

TEST(VTaskManager, CrashReportIsMailedToTheSupportAddressWhenOneIsSet) {
    FreshLogFolder();
    PlUserDefaults::standardUserDefaults()->setObject(PlString("help@example.org"), kSupportEmailAddressKey);
    const std::string time = std::string(50, ' ') + "789123456.5";
    VTaskManager::SetTools(TestTools());
    for (bool opens : {true, false}) {
        RecordedApplication app;
        app.openSucceeds = opens;
        ScriptedDisplay display({0, 0, 0});
        VTaskManager tm;
        const std::string folder = PlantCrashFolder();
        WriteText(folder + "/backtrace.txt",
                  "catch_crash_signal 11\nthread: 1 (main)\nbacktrace:\naddresses:\n");
        PlantCrashCheck(tm, "4242\n" + folder + "\n" + time + "\n0");
        tm.reportCrashOfPreviousRun();
        ASSERT_GE(display.asked.size(), 2u);
        EXPECT_EQ(display.asked[0].buttons,
                  (std::vector<std::string>{"Send details to help@example.org", "View details", "Continue"}));
        ASSERT_EQ(app.opened.size(), 2u);
        const std::string mail = app.opened[0];
        EXPECT_EQ(
            mail.rfind("mailto:help@example.org?subject=Pexa%20Helmar%20crash%20report&body=please%20drag/"
                       "drop%20selected%20crash%20log%20folder%20here%20%0D%0A%0D%0A%0D%0A%0D%0A%0D%0A",
                       0),
            0u)
            << mail;
        EXPECT_NE(mail.find("catch_crash_signal%2011"), std::string::npos);
        EXPECT_EQ(app.opened[1], folder);
        if (opens) {
            EXPECT_EQ(display.asked.size(), 2u);
        } else {
            ASSERT_EQ(display.asked.size(), 3u);
            EXPECT_EQ(display.asked[1].title, "failed to send report");
            EXPECT_EQ(display.asked[1].text, "failed to send report to help@example.org\nPlease view log");
        }
        EXPECT_EQ(Lines(ReadText(RootLogs() + "/HelmarCrashLog.txt"))[0], folder + ".zip");
        EXPECT_NE(ReadText(RootLogs() + "/HelmarCrashLog.txt").find("help@example.org"), std::string::npos);
    }
    PlUserDefaults::standardUserDefaults()->removeObjectForKey(kSupportEmailAddressKey);
}

TEST(VTaskManager, ASecondCrashInOneRunKeepsTheFirstRecord) {
    FreshLogFolder();
    VTaskManager tm;
    const std::string check = tm.checkCrashLogFilePath().str();
    // Nothing else makes the crash-check file's folder.
    ASSERT_FALSE(PathExists(RootLogs() + "/Logs"));
    tm.produceCrashLog(true);
    const std::string first = ReadText(check);
    ASSERT_EQ(Lines(first).size(), 4u);
    testing::internal::CaptureStdout();
    tm.produceCrashLog(true);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("crash log already done/attempted"), std::string::npos);
    EXPECT_EQ(ReadText(check), first);
    EXPECT_EQ(CrashFolders().size(), 1u);
}

// ---------------------------------------------------------------------------
// One copy at a time

TEST(VTaskManager, ASecondCopyIsFoundThroughTheLock) {
    TestChild first({PX_SUPERVISOR_PROBE, "-hold"});
    const std::string ready = first.ReadLineStartingWith("ready ");
    ASSERT_EQ(ready, "ready " + std::to_string(first.Pid()) + " 0");
    VTaskManager second;
    EXPECT_EQ(second.mWarnOtherApp, 1);
    EXPECT_EQ(second.otherCopyPid(), first.Pid());
    first.CloseInput();
    EXPECT_EQ(first.Wait(), 0);
    VTaskManager third;
    EXPECT_EQ(third.mWarnOtherApp, 0);
}

TEST(VTaskManager, ContinuingEndsTheOtherCopyAndRelaunchesAlone) {
    struct Case {
        const char* answer;
        bool ended;
        std::vector<std::string> said;
    } cases[] = {
        {"0", false, {"warned", "asked Open New Instance?", "ended without relaunching"}},
        {"-1", false, {"warned", "asked Open New Instance?", "ended without relaunching"}},
        {"1", true, {"warned", "asked Open New Instance?", "alone -second"}},
    };
    for (const Case& c : cases) {
        const std::string out = Home() + "/second-" + c.answer;
        TestChild first({PX_SUPERVISOR_PROBE, "-hold"});
        ASSERT_FALSE(first.ReadLineStartingWith("ready ").empty());
        const int status = RunProbe({"-second"}, {{"PX_PROBE_ANSWER", c.answer}, {"PX_PROBE_OUT", out}});
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        // The relaunched copy writes its line once the second copy has ended.
        ASSERT_TRUE(WaitFor([&] { return Lines(ReadText(out)).size() >= c.said.size(); })) << ReadText(out);
        const std::vector<std::string> said = Lines(ReadText(out));
        ASSERT_EQ(said.size(), c.said.size()) << ReadText(out);
        EXPECT_EQ(said[0], "warned " + std::to_string(first.Pid()));
        for (std::size_t i = 1; i < said.size(); ++i) EXPECT_EQ(said[i], c.said[i]) << c.answer;
        if (c.ended) {
            const int firstStatus = first.Wait();
            EXPECT_TRUE(WIFSIGNALED(firstStatus) && WTERMSIG(firstStatus) == SIGINT) << firstStatus;
        } else {
            EXPECT_EQ(::kill(first.Pid(), 0), 0);
            first.CloseInput();
            EXPECT_EQ(first.Wait(), 0);
        }
    }
}

// A stand-in for the relaunch tool that only notes how it was started.
std::string FakeRelaunchTool() {
    VTaskManagerTools tools = TestTools();
    tools.relaunch = FakeTool("relaunch", "");
    VTaskManager::SetTools(tools);
    return tools.relaunch;
}

TEST(VTaskManager, TheQuitRequestWordDecidesHowTheProcessEnds) {
    struct Case {
        uint32_t word;
        bool withTerminate;
        bool toolStarted;
        std::vector<int> exits;
        int terminations;
    } cases[] = {
        {kWantsToQuitRelaunch | kWantsToQuitAtOnce, false, true, {0}, 0},
        {kWantsToQuitAtOnce, false, false, {0}, 0},
        {kWantsToQuitRelaunch, true, false, {}, 1}, // the normal termination relaunches at its end
        {kWantsToQuitRelaunch, false, true, {0}, 0},
        {0, false, false, {0}, 0},
    };
    const std::string tool = FakeRelaunchTool();
    for (const Case& c : cases) {
        ::unlink((tool + ".args").c_str());
        RecordedApplication app;
        int terminations = 0;
        if (c.withTerminate) {
            VTaskManagerApplication hooks = VTaskManager::Application();
            hooks.terminate = [&] { ++terminations; };
            VTaskManager::InstallApplication(hooks);
        }
        gWantsToQuit = c.word;
        RelaunchCategory::relaunch(nullptr);
        EXPECT_EQ(app.exits, c.exits) << c.word;
        EXPECT_EQ(terminations, c.terminations) << c.word;
        if (c.toolStarted) {
            ASSERT_TRUE(WaitFor([&] { return PathExists(tool + ".args"); })) << c.word;
            std::vector<std::string> expected{"--pid", std::to_string(::getpid()), CurrentExecutablePath()};
            for (const std::string& a : DashArguments(CurrentProcessArguments())) expected.push_back(a);
            EXPECT_EQ(Lines(ReadText(tool + ".args")), expected);
        } else {
            EXPECT_FALSE(PathExists(tool + ".args")) << c.word;
        }
    }
    gWantsToQuit = 0;
}

TEST(VTaskManager, AHangLeavesACrashRecordAndRestartsTheProgram) {
    FreshLogFolder();
    const std::string tool = FakeRelaunchTool();
    RecordedApplication app;
    VTaskManager tm;
    tm.lookAtHung_Thread_0_ForCrashReason();
    EXPECT_EQ(app.aborts, 1);
    EXPECT_EQ(Lines(ReadText(tm.checkCrashLogFilePath().str())).size(), 4u);
    ASSERT_TRUE(WaitFor([&] { return PathExists(tool + ".args"); }));
    EXPECT_EQ(Lines(ReadText(tool + ".args")),
              (std::vector<std::string>{"--pid", std::to_string(::getpid()), CurrentExecutablePath()}));
}

TEST(VTaskManager, TheWindowTestSwitchIsTakenOnce) {
    VTaskManager tm;
    for (uint32_t value : {0u, 2u}) {
        VSetGlobalPreferenceUInt32(value, "gVUnitTesting");
        tm.readGlobalPrefs();
        EXPECT_FALSE(VTaskManager::TakeWindowTestSwitch()) << value;
    }
    VSetGlobalPreferenceUInt32(1, "gVUnitTesting");
    tm.readGlobalPrefs();
    EXPECT_TRUE(VTaskManager::TakeWindowTestSwitch());
    EXPECT_FALSE(VTaskManager::TakeWindowTestSwitch());
    tm.readGlobalPrefs();
    EXPECT_EQ(gVUnitTesting.load(), 0);
}

TEST(VTaskManager, ARelaunchKeepsTheDashArguments) {
    const std::string out = Home() + "/relaunched-copies";
    const int status =
        RunProbe({"-relaunch", "-x", "plain", "-noprompt", "--name=a b", "-"}, {{"PX_PROBE_OUT", out}});
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_TRUE(WaitFor([&] { return Lines(ReadText(out)).size() >= 2; })) << ReadText(out);
    const std::vector<std::string> said = Lines(ReadText(out));
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[0].rfind("first ", 0), 0u);
    EXPECT_EQ(said[1], "second after-first -relaunch|-x|-noprompt|--name=a b|-");
}

} // namespace
