#include "foundation/VLog.h"
#include "foundation/VSystemLog.h"

#include "FakeQueueGlue.h"
#include "foundation/VChannelBits.h"
#include "platform/foundation/PlUserDefaults.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the application log (standard output) received.
std::string Captured(std::function<void()> const& log) {
    testing::internal::CaptureStdout();
    log();
    return testing::internal::GetCapturedStdout();
}

// Each line is "hh:mm:ss.mmm -<letter> <text>"; this gives what follows the time.
std::string AfterTime(std::string const& line) {
    return line.size() > 13 ? line.substr(13) : line;
}

TEST(VLog, TextAndNumberForms) {
    struct Case {
        const char* name;
        std::function<void()> log;
        std::string expected;
    } cases[] = {
        {"hex form", [] { VLog::Log(4, "xMask", 255); }, "-i Mask 000000FF\n"},
        {"decimal form", [] { VLog::Log(4, "count", 255); }, "-i count 255\n"},
        {"number as format", [] { VLog::Log(4, "%d items", 3); }, "-i 3 items\n"},
        {"hex format", [] { VLog::Log(4, "at %x", 255); }, "-i at ff\n"},
        {"no argument behind other conversions", [] { VLog::Log(4, "%s %d %n", 7); }, "-i %s 7 %n\n"},
        {"two texts", [] { VLog::Log(0, "alpha", "beta"); }, "-d alpha beta\n"},
        {"two numbers", [] { VLog::Log(2, "a", 1, "b", -2); }, "-e a 1 b -2\n"},
        {"formatted", [] { VLog::LogFmt(66, "BITSERROR: %s %d", "x", 5); }, "-e BITSERROR: x 5\n"},
        {"error", [] { VLog::LogError("bad %d", 9); }, "-e bad 9\n"},
        {"error with the 0x20 flag is plain", [] { VLog::Log(0x22, "note"); }, "-i note\n"},
        {"fatal", [] { VLog::Log(6, "gone"); }, "-e gone\n"},
        {"debug", [] { VLog::Log(8, "dbg"); }, "-d dbg\n"},
        {"warning by text", [] { VLog::Log(0, "Warning: low"); }, "-w Warning: low\n"},
    };
    for (auto const& c : cases) EXPECT_EQ(AfterTime(Captured(c.log)), c.expected) << c.name;
}

TEST(VLog, CutsLongTextsAndSkipsEmptyOnes) {
    const std::string long200(200, 'a');
    const std::string line = Captured([&] { VLog::Log(0, long200.c_str(), "tail"); });
    EXPECT_EQ(AfterTime(line), "-d " + std::string(99, 'a') + "\n");

    const std::string fmt =
        Captured([&] { VLog::LogFmt(0, "%s%s", long200.c_str(), std::string(2000, 'b').c_str()); });
    // The text is held to 1023 characters; the line with its time then
    // passes the log's limit of 1 KB a line, which cuts it and says so.
    EXPECT_LE(fmt.size(), 1024u);
    EXPECT_EQ(fmt.substr(fmt.size() - 11), "bytes cut]\n") << fmt;
    EXPECT_EQ(AfterTime(fmt).substr(0, 3 + 900), "-d " + std::string(200, 'a') + std::string(700, 'b'));

    EXPECT_EQ(Captured([] { VLog::Log(0, ""); }), "");
    std::vector<std::string> system;
    VSystemLogInstallSink([&](const std::string& line) { system.push_back(line); });
    EXPECT_EQ(Captured([] { VLog::Log(0, static_cast<char const*>(nullptr)); }), "");
    VSystemLogInstallSink(nullptr);
    EXPECT_EQ(system, std::vector<std::string>{"!!NULL log string!!"});
}

} // namespace

namespace {

// A clean logger with a driven clock, a recorded system log and status line.
class VLogRoutes : public ::testing::Test {
protected:
    void SetUp() override {
        VLog::ResetFlood();
        VLog::ResetRunState();
        VSystemLogInstallSink([this](const std::string& line) { system.push_back(line); });
        VLog::InstallStatusLine([this](const std::string& text) { status.push_back(text); });
        gHeartbeatTimeoutOccurred = false;
        gExceptionOccurred = false;
    }
    void TearDown() override {
        VSystemLogInstallSink(nullptr);
        VLog::InstallStatusLine(nullptr);
        VLog::InstallSuppressSetting(nullptr);
        VLog::ResetRunState();
        gHeartbeatTimeoutOccurred = false;
    }
    std::vector<std::string> Lines(std::function<void()> const& log) {
        std::vector<std::string> lines;
        std::string out = Captured(log);
        size_t start = 0;
        while (start < out.size()) {
            size_t nl = out.find('\n', start);
            lines.push_back(AfterTime(out.substr(start, nl - start)));
            start = nl + 1;
        }
        return lines;
    }
    FakeQueueGlue glue;
    std::vector<std::string> system, status;
};

} // namespace

TEST_F(VLogRoutes, EachLevelReachesItsPlaces) {
    struct Case {
        unsigned char level;
        const char* text;
        const char* appLine;
        const char* systemLine; // empty: none
        const char* statusLine; // empty: none
    } cases[] = {
        {0, "detail", "-d detail", "Log: detail", ""},
        {8, "debug", "-d debug", "Log: debug", ""},
        {4, "note", "-i note", "Log: note", ""},
        {7, "more detail", "-i more detail", "Log: more detail", ""},
        {2, "disk gone", "-e disk gone", "ERROR: disk gone", "ERROR: disk gone"},
        {0x82, "flooded error", "-e flooded error", "ERROR: flooded error", "ERROR: flooded error"},
        {0x22, "plain note", "-i plain note", "Log: plain note", ""},
        {3, "connected", "-i connected", "", ""},
        {4, "Warning: hot", "-w Warning: hot", "Warning: hot", "Warning: hot"},
    };
    for (const auto& c : cases) {
        system.clear();
        status.clear();
        auto lines = Lines([&] { VLog::Log(c.level, c.text); });
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0], c.appLine);
        EXPECT_EQ(system, *c.systemLine ? std::vector<std::string>{c.systemLine} : std::vector<std::string>{})
            << c.text;
        EXPECT_EQ(status, *c.statusLine ? std::vector<std::string>{c.statusLine} : std::vector<std::string>{})
            << c.text;
    }
}

TEST_F(VLogRoutes, ConnectionEventsReachTheSystemLogAfterATimeout) {
    VLog::Log(3, "before");
    gHeartbeatTimeoutOccurred = true;
    Lines([] { VLog::Log(3, "after"); });
    EXPECT_EQ(system, std::vector<std::string>{"Log: after"});
}

TEST_F(VLogRoutes, OnlyTheFirstFatalErrorIsShown) {
    auto lines = Lines([] {
        VLog::Log(6, "first fatal");
        VLog::Log(6, "second fatal");
    });
    EXPECT_EQ(lines, (std::vector<std::string>{"-e first fatal", "-e second fatal"}));
    EXPECT_EQ(status, std::vector<std::string>{"FATAL ERROR: first fatal"});
    EXPECT_EQ(system, std::vector<std::string>{"FATAL ERROR: first fatal"});
}

TEST_F(VLogRoutes, TheSuppressSettingKeepsErrorsOffTheStatusLine) {
    int reads = 0;
    VLog::InstallSuppressSetting([&] {
        ++reads;
        return true;
    });
    Lines([] {
        VLog::Log(2, "quiet error");
        VLog::Log(0, "Warning: quiet");
        VLog::Log(6, "fatal still shows");
    });
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(status, std::vector<std::string>{"FATAL ERROR: fatal still shows"});
}

TEST_F(VLogRoutes, TheSuppressSettingIsAUserDefault) {
    auto defaults = platform::PlUserDefaults::standardUserDefaults();
    defaults->setBool(true, "sSuppressVLog");
    Lines([] { VLog::Log(2, "not on the status line"); });
    EXPECT_TRUE(status.empty());
    defaults->removeObjectForKey("sSuppressVLog");
    VLog::ResetRunState();
    Lines([] { VLog::Log(2, "on the status line"); });
    EXPECT_EQ(status, std::vector<std::string>{"ERROR: on the status line"});
}

TEST_F(VLogRoutes, FloodCheckedTextsAreWrittenOncePerWindow) {
    auto lines = Lines([&] {
        for (int i = 0; i < 10; ++i) {
            VLog::Log(0x84, "link down");
            glue.nowMs += 200;
        }
        VLog::Log(0x84, "link down, and then some more text"); // same first 29 characters? no: 9
        glue.nowMs = 1000 + 6000;
        VLog::Log(0x84, "link down");
        VLog::Log(4, "link down"); // not flood-checked
        VLog::Log(4, "link down");
    });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"-i link down", "-i link down", "-i link down", "-i link down"}));
}

TEST_F(VLogRoutes, FloodCasesTable) {
    const std::string prefix29(29, 'p');
    struct Case {
        const char* name;
        std::vector<std::pair<unsigned char, std::string>> texts;
        size_t written;
    } cases[] = {
        {"differ after the 29th character", {{0x80, prefix29 + "A"}, {0x80, prefix29 + "B"}}, 1},
        {"differ within the first 29", {{0x80, "alpha one"}, {0x80, "alpha two"}}, 2},
        {"long texts need the same length", {{0, "\\Fsame"}, {0, "\\Fsame"}, {0, "\\Fsame!"}}, 2},
        {"long texts over 254 characters always pass",
         {{0, "\\F" + std::string(300, 'x')}, {0, "\\F" + std::string(300, 'x')}},
         2},
        {"texts without the flag pass", {{4, "again"}, {4, "again"}}, 2},
    };
    for (const auto& c : cases) {
        VLog::ResetFlood();
        glue.nowMs += 10000; // a fresh window
        auto lines = Lines([&] {
            for (const auto& [level, text] : c.texts) VLog::Log(level, text.c_str());
        });
        EXPECT_EQ(lines.size(), c.written) << c.name;
    }
}

TEST_F(VLogRoutes, ABurstSharingItsBeginningIsCutAfterFifty) {
    auto lines = Lines([] {
        for (int i = 0; i < 70; ++i) {
            std::string text = "same beginning " + std::to_string(i) + " but a different text each time";
            VLog::Log(0x80, text.c_str());
        }
    });
    // The first line sets the quick text; 49 more agree with it before the cut.
    EXPECT_EQ(lines.size(), 50u);
}

TEST_F(VLogRoutes, TextsWithoutAMacRomanFormArriveAsNull) {
    auto lines = Lines([] {
        VLog::LogUTF8(4, "caf\xC3\xA9 %d", 1);
        VLog::LogUTF8(4, "snowman \xE2\x98\x83");
    });
    EXPECT_EQ(lines, std::vector<std::string>{"-i caf\xC3\xA9 1"});
    EXPECT_EQ(system.back(), "!!NULL log string!!");
}

TEST_F(VLogRoutes, ChannelSetsAsRanges) {
    VChannelBits bits;
    for (int c : {0, 1, 2, 4, 9, 10}) bits.Set(c, true);
    EXPECT_EQ(Lines([&] { VLog::LogChannelBits("Ch: ", bits, 4); }),
              std::vector<std::string>{"-i Ch: 1-3, 5, 10-11"});
    EXPECT_TRUE(Lines([] { VLog::LogChannelBits("Ch: ", VChannelBits(), 4); }).empty());
    VChannelBits scattered;
    for (int c = 0; c < 1000; c += 5) scattered.Set(c, true);
    auto lines = Lines([&] { VLog::LogChannelBits("Ch: ", scattered, 4); });
    ASSERT_GT(lines.size(), 3u);
    EXPECT_EQ(lines[0].rfind("-i Ch: 1, 6, 11", 0), 0u);
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind("-i    ", 0), 0u) << lines[i];
        EXPECT_LE(lines[i].size(), 3u + 95 + 6);
    }
    EXPECT_NE(lines.back().find("996"), std::string::npos);
}

TEST(VLog, CompactStringTable) {
    struct Case {
        const char* text;
        int maximum;
        const char* result;
    } cases[] = {
        {"master level 2", 8, "mstrLvl2"},
        {"master level 2", 1, "m"},
        {"123", 2, ""},
        {"anything", 0, ""},
        {"short", 10, "short"},
        {"master level 2", 12, "masterLevel2"},
        {"Red+Green", 8, "RedGreen"},
        {"a.b-c d_e f", 7, "a.b-DEF"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.text);
        VLog::CompactString(buffer, c.maximum);
        EXPECT_STREQ(buffer, c.result) << c.text << " / " << c.maximum;
    }
    VLog::CompactString(nullptr, 3);
}

TEST(VLog, LinesFromManyThreadsStayWhole) {
    VLog::ResetFlood();
    VSystemLogInstallSink([](const std::string&) {});
    std::string out = Captured([] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([t] {
                for (int i = 0; i < 200; ++i) {
                    std::string text = "thread " + std::to_string(t) + " line " + std::to_string(i);
                    VLog::Log(4, text.c_str());
                    VLog::Log(0x84, "shared flood-checked text");
                }
            });
        for (auto& th : threads) th.join();
    });
    VSystemLogInstallSink(nullptr);
    size_t lines = 0, flooded = 0;
    for (size_t start = 0; start < out.size();) {
        size_t nl = out.find('\n', start);
        std::string line = AfterTime(out.substr(start, nl - start));
        EXPECT_EQ(line.rfind("-i ", 0), 0u) << line;
        if (line == "-i shared flood-checked text") ++flooded;
        ++lines;
        start = nl + 1;
    }
    EXPECT_EQ(lines - flooded, 800u);
    EXPECT_GE(flooded, 1u);
}
