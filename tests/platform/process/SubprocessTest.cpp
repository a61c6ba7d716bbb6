#include "ProcessTestSupport.h"

#include "platform/process/Subprocess.h"
#include "platform/runloop/Clock.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace platform {
namespace {

std::string Sh() {
    return FindSystemTool("sh");
}

std::string TempPath(const char* name) {
    return std::string(std::getenv("HOME")) + "/" + name;
}

// Gone, or a zombie waiting for whoever inherited it.
bool Ended(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(RunCommand, GivesWhatTheToolWroteAndHowItEnded) {
    struct Case {
        const char* script;
        std::string output;
        bool exited;
        int status;
    } cases[] = {
        {"printf 'two words\\n'", "two words\n", true, 0},
        {"printf partial; exit 3", "partial", true, 3},
        // Standard input is /dev/null: a tool that reads it ends at once.
        {"cat", "", true, 0},
    };
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ignore, &previous);
    for (const Case& c : cases) {
        const CommandResult r = RunCommand({Sh(), "-c", c.script});
        EXPECT_TRUE(r.started) << c.script;
        EXPECT_FALSE(r.timedOut) << c.script;
        EXPECT_EQ(r.exited, c.exited) << c.script;
        EXPECT_EQ(r.exitStatus, c.status) << c.script;
        EXPECT_EQ(r.output, c.output) << c.script;
    }
    // Nothing this process ignores or blocks among the standard signals reaches the tool.
    const CommandResult r =
        RunCommand({Sh(), "-c", "sed -n 's/^Sig\\(Blk\\|Ign\\):\t//p' /proc/self/status"});
    std::istringstream masks(r.output);
    std::string blocked, ignored;
    masks >> blocked >> ignored;
    ASSERT_FALSE(ignored.empty()) << r.output;
    EXPECT_EQ(std::stoull(blocked, nullptr, 16) & 0x7FFFFFFFu, 0u) << r.output;
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & 0x7FFFFFFFu, 0u) << r.output;
    ::sigaction(SIGINT, &previous, nullptr);
}

TEST(RunCommand, ReadsOutputLargerThanAPipeHoldsWhileTheToolRuns) {
    const CommandResult r = RunCommand({Sh(), "-c", "head -c 300000 /dev/zero | tr '\\0' x"});
    ASSERT_TRUE(r.exited);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.output, std::string(300000, 'x'));
}

TEST(RunCommand, CapsTheOutputItKeeps) {
    CommandOptions options;
    options.maxOutputBytes = 1000;
    const CommandResult r = RunCommand({Sh(), "-c", "head -c 5000 /dev/zero | tr '\\0' y"}, options);
    EXPECT_TRUE(r.exited);
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.output, std::string(1000, 'y'));
}

TEST(RunCommand, RefusesProgramsNotGivenByAnAbsolutePath) {
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{}, {"sh", "-c", "true"}, {"./sh"}, {"/no/such/tool"}}) {
        const CommandResult r = RunCommand(argv);
        EXPECT_FALSE(r.started);
        EXPECT_FALSE(r.error.empty());
    }
}

// A tool that ignores the interrupt and the termination request, and leaves
// a child of its own behind, is ended with its whole group at the time-out.
TEST(RunCommand, EndsTheToolsWholeGroupAtTheTimeOut) {
    const std::string ready = TempPath("ready");
    const std::string script = "trap '' INT TERM; sleep 30 & echo $! > '" + ready +
                               ".child'; printf early; echo $$ > '" + ready + "'; wait";
    ManualClock clock(1'000'000'000, ManualClock::kDefaultWallNanos, false);
    ScopedClock scoped(clock);
    CommandResult result;
    std::thread runner([&] { result = RunCommand({Sh(), "-c", script}); });
    // Time stands still until the tool has set its traps.
    ASSERT_TRUE(WaitFor([&] { return !ReadAll(ready).empty(); }));
    clock.SetAutoAdvance(true);
    runner.join();

    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.termSignal, SIGKILL);
    EXPECT_EQ(result.output, "early");
    const pid_t group = std::atoi(ReadAll(ready).c_str());
    const pid_t child = std::atoi(ReadAll(ready + ".child").c_str());
    ASSERT_GT(group, 0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(Ended(group));
    EXPECT_TRUE(WaitFor([&] { return Ended(child); }));
}

TEST(StartDetached, StartsTheToolInASessionOfItsOwnAndReapsIt) {
    const std::string out = TempPath("session");
    pid_t pid = 0;
    std::string error;
    ASSERT_TRUE(StartDetached(
        {Sh(), "-c", "echo $$ $(cut -d' ' -f6 /proc/$$/stat) > \"$0.tmp\"; mv \"$0.tmp\" \"$0\"", out},
        &error, &pid))
        << error;
    ASSERT_TRUE(WaitFor([&] { return !ReadAll(out).empty(); }));
    std::istringstream fields(ReadAll(out));
    long self = 0, session = 0;
    fields >> self >> session;
    EXPECT_EQ(self, pid);
    EXPECT_EQ(session, pid);
    // No zombie is left behind.
    EXPECT_TRUE(WaitFor([&] { return ::kill(pid, 0) != 0 && errno == ESRCH; }));
    EXPECT_FALSE(StartDetached({"relative/tool"}, &error));
}

TEST(FindSystemTool, LooksOnlyInTheSystemsProgramFolders) {
    const std::string sh = FindSystemTool("sh");
    EXPECT_TRUE(sh == "/usr/bin/sh" || sh == "/bin/sh") << sh;
    EXPECT_EQ(FindSystemTool("no-such-tool-here"), "");
    EXPECT_EQ(FindSystemTool("../bin/sh"), "");
    EXPECT_EQ(FindSystemTool(""), "");
}

} // namespace
} // namespace platform
