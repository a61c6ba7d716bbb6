/*
 * Checks the process-wide logger by pointing standard output at a file and comparing the exact
 * bytes that arrive there. The fixture replaces the logger's clock with gNow, so time stamps, log
 * file names and flood windows follow that variable, and tests move time with Advance instead of
 * sleeping. Level, flags, flood counts and installed hooks are globals shared between tests, so
 * SetUp gives them known values and TearDown takes the hooks out. Tests that open a log file nest
 * a second redirection in the first: while such a logger lives, output goes to its file and not to
 * the capture. HOME must be set, as the capture and the log folders lie under it.
 */
#include "foundation/OvLog.h"
#include "foundation/VSystemLog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 2024-05-06 10:20:30.415 UTC.
constexpr uint64_t kStart = 1714990830ull * 1000000 + 415000;
// Current time in microseconds since 1970, read by the logger through TestClock and moved by the
// fixture. kStart ends in 415000, which gives the .415 of the expected stamps.
uint64_t gNow = kStart;
uint64_t TestClock() {
    return gNow;
}

// Splits at line feeds without adding an empty line for a final one: "a\nb\n" and "a\nb" both give
// two lines, while an empty line in the middle is kept. Empty text gives no lines, so size() can
// stand for the number of lines written.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        if (nl == std::string::npos) nl = text.size();
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    return lines;
}

class OvLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Stamps are compared as text, so the zone is pinned to UTC; otherwise 10:20:30 would
        // depend on the machine running the test.
        setenv("TZ", "UTC", 1);
        tzset();
        ResetState();
        VSystemLogInstallSink([this](const std::string& line) { systemLog.push_back(line); });
        capturePath = (fs::path(std::getenv("HOME")) / "stdout.txt").string();
        // Bytes still buffered by stdio belong to the old output. They must leave before
        // descriptor 1 changes, or they would turn up at the head of the capture.
        std::fflush(stdout);
        savedStdout = dup(STDOUT_FILENO);
        // O_APPEND matters to ClearCapture: after the file is truncated to 0, the next write lands
        // at the new end. Without it the old offset would remain and the file would begin with a
        // run of zero bytes.
        int fd = open(capturePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    // Separate from SetUp because the flood table also calls it for each row, so that one row's
    // counts, level and clock cannot affect the next. It leaves the capture file alone; that is
    // ClearCapture's part.
    void ResetState() {
        gNow = kStart;
        OvLogInstallClock(&TestClock);
        OvLogResetFloodState();
        // An argument list without -x, since that switch keeps initWithPath from opening a file.
        OvLogSetProcessArguments({"helmar"});
        sLogLevel = kOvLogDebug;
        sPreferenceDisableFloodCheck = false;
        sShowDebugMenu = false;
        gPrefixWithTime = false;
    }
    // Flushing first moves pending text into the file so that the truncation removes it too. In
    // the other order it would appear after the clear and be counted.
    void ClearCapture() {
        std::fflush(stdout);
        ASSERT_EQ(ftruncate(STDOUT_FILENO, 0), 0);
    }
    // Flushes while descriptor 1 still names the capture, so late text does not spill onto the
    // real output. The hooks have to go as well: the sink holds this, and several tests install
    // lambdas that refer to their own locals, which no longer exist at this point.
    void TearDown() override {
        std::fflush(stdout);
        dup2(savedStdout, STDOUT_FILENO);
        close(savedStdout);
        OvLogInstallClock(nullptr);
        OvLogInstallDebugMenuInstaller(nullptr);
        OvLogInstallViewerLauncher(nullptr);
        OvLogInstallFallbackFolder(nullptr);
        VSystemLogInstallSink(nullptr);
        // The capture is read by its path, so it is still available after descriptor 1 has been
        // given back. Going to stderr keeps the dump apart from the output under test.
        if (HasFailure()) std::fprintf(stderr, "standard output was:\n%s\n", Captured().c_str());
    }
    // Reads through a stream of its own after flushing stdio. Nothing is consumed, so a later call
    // returns the same text plus whatever was added since the last ClearCapture.
    std::string Captured() {
        std::fflush(stdout);
        std::ifstream in(capturePath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The product is taken before the conversion to an integer, so fractions of a second survive:
    // 0.05 adds 50000 and turns .415 into .465.
    void Advance(double seconds) { gNow += static_cast<uint64_t>(seconds * 1e6); }

    std::string capturePath;
    int savedStdout = -1;
    std::vector<std::string> systemLog;
};

} // namespace

// Pins the line layout: stamp, letter, tag in brackets if one is set, text. A missing line feed is
// added and an existing one is not doubled. With an empty letter, as in the OvLogCore call, the
// dash goes too and the text follows the stamp directly.
TEST_F(OvLogTest, LinesCarryTimeLetterTagAndText) {
    OvLog tagged;
    tagged.setLoggingTag("PATCH");
    tagged.e("bad blueprints %d", 3);
    OvLog plain;
    plain.e("no tag");
    plain.w("ends with a line feed\n");
    OvLogAllowFlood(kOvLogInfo, "level %s", "info");
    EXPECT_EQ(OvLogCore("", "", false, kOvLogPlain, "plain"), 0);
    EXPECT_EQ(Captured(), "10:20:30.415 -e [PATCH] bad blueprints 3\n"
                          "10:20:30.415 -e no tag\n"
                          "10:20:30.415 -w ends with a line feed\n"
                          "10:20:30.415 -i level info\n"
                          "10:20:30.415 plain\n");
}

// The answers are -2 for null or empty text, -1 for a copy dropped as a flood, and 0 otherwise. A
// text below the current level also gets 0, so 0 does not prove that a line was written: three
// calls answer 0 here but two lines come out.
TEST_F(OvLogTest, CoreAnswersWhatBecameOfTheText) {
    EXPECT_EQ(OvLogCore("e", nullptr, true, kOvLogError, nullptr), -2);
    EXPECT_EQ(OvLogCore("e", nullptr, true, kOvLogError, ""), -2);
    EXPECT_EQ(OvLogCore("v", nullptr, true, kOvLogVerbose, "below the level"), 0);
    EXPECT_EQ(OvLogCore("e", nullptr, true, kOvLogError, "same"), 0);
    EXPECT_EQ(OvLogCore("e", nullptr, true, kOvLogError, "same"), 0);
    EXPECT_EQ(OvLogCore("e", nullptr, true, kOvLogError, "same"), -1);
    ASSERT_EQ(systemLog.size(), 1u);
    EXPECT_EQ(systemLog[0], "!!NULL log string!!");
    EXPECT_EQ(Lines(Captured()).size(), 2u);
}

// Ten copies at 0.05 s steps put "other text" at .415 + .5 = .915. Two copies are written and
// eight counted. A different text inside the window does not bring out the report; the first call
// after it closes does, and the report goes ahead of that call's own line, with that call's time.
TEST_F(OvLogTest, FloodsAreWrittenTwiceAndReportedWhenTheWindowCloses) {
    OvLog log;
    for (int i = 0; i < 10; ++i) {
        log.e("disk full");
        Advance(0.05);
    }
    log.e("other text");
    Advance(6);
    log.i("later");
    auto lines = Lines(Captured());
    ASSERT_EQ(lines.size(), 5u) << Captured();
    EXPECT_EQ(lines[0], "10:20:30.415 -e disk full");
    EXPECT_EQ(lines[1], "10:20:30.465 -e disk full");
    EXPECT_EQ(lines[2], "10:20:30.915 -e other text");
    EXPECT_EQ(lines[3], "10:20:36.915 ... Message repeated 8 times ... disk full");
    EXPECT_EQ(lines[4], "10:20:36.915 -i later");
}

// Expected lines are the copies written, plus one report if something was dropped, plus the line
// that follows the window: 2 + 0 + 1, 2 + 1 + 1, and 10 + 0 + 1 with checking disabled.
TEST_F(OvLogTest, FloodCasesTable) {
    struct Case {
        const char* name;
        int copies;
        bool disable;
        size_t expectedLines; // after the window closes with one more line
    } cases[] = {
        {"exactly twice: no report", 2, false, 3},
        {"three times: one dropped and reported", 3, false, 4},
        {"flood checking disabled: all written", 10, true, 11},
    };
    for (const auto& c : cases) {
        ResetState();
        ClearCapture();
        // Has to follow ResetState, which sets this flag back to false.
        sPreferenceDisableFloodCheck = c.disable;
        for (int i = 0; i < c.copies; ++i) OvLogNoFlood(kOvLogError, "copy");
        Advance(6);
        OvLogNoFlood(kOvLogError, "next window");
        EXPECT_EQ(Lines(Captured()).size(), c.expectedLines) << c.name << "\n" << Captured();
    }
}

// The three texts differ in their 50th character, so they count as copies and the third is
// dropped. The last has its b in 49th place, inside the compared part, and is written: 2 + 1 = 3
// lines.
TEST_F(OvLogTest, TextsSharingTheirFirst49CharactersCountAsOne) {
    std::string base(49, 'a');
    OvLogNoFlood(kOvLogError, "%s1", base.c_str());
    OvLogNoFlood(kOvLogError, "%s2", base.c_str());
    OvLogNoFlood(kOvLogError, "%s3", base.c_str());
    std::string shorter(48, 'a');
    OvLogNoFlood(kOvLogError, "%sb", shorter.c_str());
    EXPECT_EQ(Lines(Captured()).size(), 3u) << Captured();
}

// A second limit beside the one on copies. The numbers make the texts distinct early on, yet 20 of
// the 70 lines are dropped. After the window one more call adds exactly one line, so this kind of
// drop leaves no "repeated" report.
TEST_F(OvLogTest, ABurstWithOneBeginningIsCutAfterFiftyLines) {
    // Different texts whose first 14 characters agree with their predecessor's.
    for (int i = 0; i < 70; ++i)
        OvLogNoFlood(kOvLogInfo, "burst of lines %d with distinct tails %d", i, i * 7);
    EXPECT_EQ(Lines(Captured()).size(), 50u);
    Advance(6);
    OvLogNoFlood(kOvLogInfo, "burst of lines again");
    EXPECT_EQ(Lines(Captured()).size(), 51u);
}

// ResetState starts at the debug level, which is why the first verbose line is missing. Toggling
// reaches verbose and, done again, leaves it. The clock stands still throughout, so the expected
// lines share one stamp.
TEST_F(OvLogTest, LevelsFilterAndVerboseIsOffUntilTicked) {
    OvLog log;
    log.v("verbose one");
    log.d("debug one");
    log.toggleVerbose();
    EXPECT_EQ(sLogLevel.load(), kOvLogVerbose);
    log.v("verbose two");
    log.toggleVerbose();
    log.v("verbose three");
    OvLog::setLogLevel(kOvLogError);
    log.w("warning dropped");
    log.e("error kept");
    OvLog::setLogLevel(9); // ignored
    EXPECT_EQ(sLogLevel.load(), kOvLogError);
    EXPECT_EQ(Captured(), "10:20:30.415 -d debug one\n"
                          "10:20:30.415 -v verbose two\n"
                          "10:20:30.415 -e error kept\n");
}

// OvPrintf adds no line feed and OvPuts adds one. The prefix belongs to the call and not to the
// line, hence "c2" is followed at once by a second stamp. A null text to OvPuts writes nothing,
// not even a stamp or line feed.
TEST_F(OvLogTest, PrintfAndPutsWithAndWithoutTheTimePrefix) {
    OvPrintf("a%d", 1);
    OvPuts("b");
    gPrefixWithTime = true;
    OvPrintf("c%s", "2");
    OvPuts("d");
    EXPECT_EQ(OvPrintf("x"), 0);
    EXPECT_EQ(OvPuts(nullptr), 0);
    EXPECT_EQ(Captured(), "a1b\n10:20:30.415 c210:20:30.415 d\n10:20:30.415 x");
}

// A lone 0x8E cannot begin a UTF-8 character, so the text is taken as Mac Roman, where that byte
// is e with an acute accent, and comes out as the two UTF-8 bytes C3 A9.
TEST_F(OvLogTest, TextThatIsNotUTF8IsReadAsMacRoman) {
    OvLogAllowFlood(kOvLogInfo, "caf\x8E");
    EXPECT_EQ(Captured(), "10:20:30.415 -i caf\xC3\xA9\n");
}

// The redirection lasts as long as the object in log. The inner block ends its life, after which
// standard output must be the capture again and the static folder name empty.
TEST_F(OvLogTest, TheDatedFileBecomesStandardOutputUntilTheLoggerGoes) {
    fs::path folder = fs::path(std::getenv("HOME")) / "Logs" / "App";
    {
        auto log = OvLog::initWithPath(folder.string(), "Starting up...\n");
        ASSERT_TRUE(log->hasLogFile());
        EXPECT_EQ(OvLog::logFolder(), folder.string());
        EXPECT_EQ(OvLog::logPath(), (folder / "2024-05-06_10.20.30.txt").string());
        OvPuts("into the file");
        // Read without a flush by the test, so the logger must have pushed its text out to the
        // file already.
        std::ifstream in(OvLog::logPath());
        std::string content((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(content, "10:20:30.415 Starting up...\ninto the file\n");
    }
    OvPuts("back on the old output");
    EXPECT_EQ(Captured(), "back on the old output\n");
    EXPECT_EQ(OvLog::logFolder(), "");
}

// Each returned logger is dropped at the end of its statement, which closes the first run before
// the second starts. As the clock does not move, both choose the same file name, and the second
// must append instead of truncating.
TEST_F(OvLogTest, ARunStartingInTheSameSecondKeepsThePreviousLog) {
    fs::path folder = fs::path(std::getenv("HOME")) / "Logs" / "Same";
    OvLog::initWithPath(folder.string(), "first run\n");
    OvLog::initWithPath(folder.string(), "second run\n");
    std::ifstream in(folder / "2024-05-06_10.20.30.txt");
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(content, "10:20:30.415 first run\n10:20:30.415 second run\n");
}

TEST_F(OvLogTest, AFolderThatCannotBeMadeFallsBackToTheUsersLogFolder) {
    fs::path home = std::getenv("HOME");
    // A regular file in the place of a parent folder makes creating anything below it fail,
    // whatever rights the user running the test has.
    std::ofstream(home / "blocker") << "a file, not a folder";
    fs::path fallback = home / "user-logs";
    // The hook is handed the last component of the folder that failed, "App" here, and returns the
    // full path to try next.
    OvLogInstallFallbackFolder([&](const std::string& last) { return (fallback / last).string(); });
    auto log = OvLog::initWithPath((home / "blocker" / "App").string(), "hello\n");
    ASSERT_TRUE(log->hasLogFile());
    EXPECT_EQ(OvLog::logFolder(), (fallback / "App").string());
    std::ifstream in(OvLog::logPath());
    std::string content((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(content.find("Logging to alternate folder '" + (fallback / "App").string() + "'"),
              std::string::npos);
    EXPECT_NE(content.find("hello"), std::string::npos);
}

// No fallback hook is installed, so the built-in choice applies: the last component of the
// requested folder goes under Helmar/Logs in XDG_STATE_HOME. That variable has to be set for the
// test, as getenv gives null otherwise.
TEST_F(OvLogTest, TheDefaultFallbackIsTheApplicationsLogFolder) {
    fs::path home = std::getenv("HOME");
    std::ofstream(home / "blocker") << "x";
    auto log = OvLog::initWithPath((home / "blocker" / "PexaHelmar").string(), "hello\n");
    ASSERT_TRUE(log->hasLogFile());
    EXPECT_EQ(OvLog::logFolder(),
              (fs::path(std::getenv("XDG_STATE_HOME")) / "Helmar" / "Logs" / "PexaHelmar").string());
}

// Both the requested folder and the fallback lie under the blocking file. The failure is then told
// twice, to the system log and as an error line on standard output, which stays where it was.
TEST_F(OvLogTest, NeitherFolderWorksSoLinesStayOnTheTerminal) {
    fs::path home = std::getenv("HOME");
    std::ofstream(home / "blocker") << "x";
    OvLogInstallFallbackFolder([&](const std::string&) { return (home / "blocker" / "also").string(); });
    auto log = OvLog::initWithPath((home / "blocker" / "App").string(), "hello\n");
    EXPECT_FALSE(log->hasLogFile());
    EXPECT_EQ(OvLog::logFolder(), "");
    ASSERT_EQ(systemLog.size(), 2u);
    // rfind with position 0 looks at the start of the string only, so a result of 0 means "begins
    // with".
    EXPECT_EQ(systemLog[0].rfind("### Error: OvLog can't write to '", 0), 0u);
    EXPECT_EQ(systemLog[1], "### Logging to stdout instead\n");
    EXPECT_NE(Captured().find("-e ### Error: OvLog can't write to '"), std::string::npos);
}

// With -x no folder is created and the greeting goes to the current output. The installer runs the
// first two items' actions itself, so the checks after initWithPath see their effect in the
// globals. Actions are found by position, which makes the order of the items part of what is
// tested.
TEST_F(OvLogTest, DashXKeepsTheTerminalAndAsksForTheDebugMenu) {
    OvLogSetProcessArguments({"helmar", "-x"});
    std::vector<std::string> titles;
    OvLogDebugMenuInstaller installer = [&](const std::string& title,
                                            const std::vector<OvLogDebugMenuItem>& items) {
        EXPECT_EQ(title, "Debug");
        for (const auto& item : items) titles.push_back(item.title);
        items[1].action();
        EXPECT_TRUE(items[1].isTicked());
        EXPECT_EQ(items[1].keyEquivalent, "L");
        EXPECT_TRUE(items[1].shift && items[1].control && items[1].command);
        items[0].action();
        EXPECT_TRUE(items[0].isTicked());
        return true;
    };
    OvLogInstallDebugMenuInstaller(installer);
    fs::path folder = fs::path(std::getenv("HOME")) / "Logs" / "X";
    auto log = OvLog::initWithPath(folder.string(), "Starting\n");
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(OvLog::logFolder(), "");
    EXPECT_TRUE(sShowDebugMenu.load());
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Log Verbose", "Log Disable Flood Checking",
                                        "Log GL Errors for 10 seconds", "Log GL Errors for 5 minutes"}));
    EXPECT_TRUE(sPreferenceDisableFloodCheck.load());
    EXPECT_EQ(sLogLevel.load(), kOvLogVerbose);
    EXPECT_EQ(Captured(), "10:20:30.415 Starting\n"
                          "10:20:30.415 -i Logging to stdout because of '-x' command-line argument\n");
}

// A logger without a file still calls the viewer, with an empty path; one with a file passes its
// full path.
TEST_F(OvLogTest, ShowingTheLogHandsTheFileToTheViewer) {
    std::vector<std::string> shown;
    OvLogInstallViewerLauncher([&](const std::string& path) { shown.push_back(path); });
    OvLog terminal;
    terminal.showLogInConsole();
    auto log = OvLog::initWithPath((fs::path(std::getenv("HOME")) / "L").string(), "x\n");
    log->showLogInConsole();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "");
    EXPECT_EQ(shown[1], OvLog::logPath());
}

// gLogGLErrors holds the time at which logging ends, with 0 for off. The first call comes before a
// window is opened and writes nothing. The "late" call finds the end time passed, writes nothing
// and puts the value back to 0. A null place prints as empty text, which leaves two spaces after
// -d.
TEST_F(OvLogTest, GLErrorsAreLoggedOnlyInsideTheirWindow) {
    // Static, so the lambda can use it without a capture.
    static unsigned error = 0x0502;
    OvLogInstallGLErrorQuery([] { return error; });
    OvLogGLErrors("draw");
    OvLog log;
    log.logGLErrorsFor10seconds();
    OvLogGLErrors("draw");
    OvLogGLErrors(nullptr);
    gLogGLErrors = 1.0; // long past
    OvLogGLErrors("late");
    EXPECT_EQ(gLogGLErrors.load(), 0.0);
    OvLogInstallGLErrorQuery(nullptr);
    EXPECT_EQ(Captured(), "10:20:30.415 -d draw glGetError 0x0502\n10:20:30.415 -d  glGetError 0x0502\n");
}

// A name of 64,900 characters from the network once became one line of
// 130 KB: every line of the log stays within the limit and says what went.
TEST_F(OvLogTest, AnOverlongLineIsCutAndSaysHowMuchWasCut) {
    const std::string huge(64900, 'n');
    EXPECT_EQ(OvLogCore("w", nullptr, false, kOvLogWarning, ("OSC name " + huge).c_str()), 0);
    const std::vector<std::string> lines = Lines(Captured());
    ASSERT_EQ(lines.size(), 1u);
    // Lines strips the line feed, but the limit counts it, hence the + 1.
    EXPECT_LE(lines[0].size() + 1, kOvLogMaxLineBytes);
    const std::string kept = "10:20:30.415 -w OSC name ";
    ASSERT_EQ(lines[0].rfind(kept, 0), 0u);
    const std::size_t mark = lines[0].find(" ... [");
    ASSERT_NE(mark, std::string::npos);
    // The mark " ... [" is 6 characters long, so the number starts at mark + 6; stoul stops at the
    // blank after it.
    const std::size_t cut = std::stoul(lines[0].substr(mark + 6));
    EXPECT_EQ(mark - kept.size() + cut, huge.size()) << "what was kept and what was cut make the text";
    EXPECT_EQ(lines[0].substr(lines[0].size() - 11), " bytes cut]");
}

// The limit applies to each line and not to the whole text, and it includes the line feed. The
// last row is worked out for a limit of 1024: 1023 x's and a y make 1024 bytes, 1002 are kept and
// 22 reported as cut, while "after" is untouched.
TEST_F(OvLogTest, CuttingKeepsShortLinesAndWholeCharacters) {
    struct Row {
        std::string text;
        std::string expected; // empty: unchanged
    };
    const std::string e = "\xC3\xA9"; // two bytes
    // 600 characters of two bytes make a single line of 1200 bytes, so a cut must fall somewhere
    // among them.
    std::string accents;
    for (int i = 0; i < 600; ++i) accents += e;
    const std::string longest(kOvLogMaxLineBytes - 1, 'x');
    const Row rows[] = {
        {"short\nlines\n", ""},
        {longest + "\n", ""},
        {longest + "y\n" + "after\n", longest.substr(0, 1023 - 21) + " ... [22 bytes cut]\nafter\n"},
    };
    for (const Row& r : rows) EXPECT_EQ(OvLogCapLines(r.text), r.expected.empty() ? r.text : r.expected);
    const std::string cut = OvLogCapLines(accents);
    EXPECT_LE(cut.size() + 1, kOvLogMaxLineBytes);
    const std::string kept = cut.substr(0, cut.find(" ... ["));
    EXPECT_EQ(kept.size() % 2, 0u) << "no character is split";
    // Looks for a byte that is neither C3 nor A9; together with the even length this shows that
    // whole characters were kept.
    EXPECT_EQ(kept.find_first_not_of(e), std::string::npos);
}

// A flood that gets past every filter still cannot fill the disk: the file
// is handed on to numbered older ones, the oldest going.
TEST_F(OvLogTest, TheLogFileIsHandedOnWhenItReachesItsSize) {
    // Arguments are the size in bytes at which a file is handed on and the number of older files
    // to keep. They are set before the logger opens its file.
    OvLogSetFileLimits(4096, 2);
    const fs::path folder = fs::path(std::getenv("HOME")) / "Logs" / "Rotating";
    {
        auto log = OvLog::initWithPath(folder.string(), "Starting up...\n");
        ASSERT_TRUE(log->hasLogFile());
        const std::string line(499, 'z');
        // Forty lines of 502 or 503 bytes come to about 20 KB, more than three files of roughly 4
        // KB can hold, so the oldest text has to be discarded.
        for (int i = 0; i < 40; ++i) OvPuts((std::to_string(i) + " " + line).c_str());
        const std::string path = OvLog::logPath();
        std::uintmax_t total = 0;
        for (const std::string& f : {path, path + ".1", path + ".2"}) {
            ASSERT_TRUE(fs::exists(f)) << f;
            // A file may pass the limit by up to one line, hence the extra allowance.
            EXPECT_LE(fs::file_size(f), 4096u + kOvLogMaxLineBytes) << f;
            total += fs::file_size(f);
        }
        EXPECT_FALSE(fs::exists(path + ".3")) << "only two older files are kept";
        EXPECT_LE(total, 3 * (4096u + kOvLogMaxLineBytes));
        std::ifstream in(path);
        const std::string newest((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(newest.find("39 zzz"), std::string::npos) << "the newest lines are in the file of the name";
    }
    // ResetState does not cover these limits, so they are set again here for the tests that
    // follow.
    OvLogSetFileLimits(10u * 1024 * 1024, 3);
}
