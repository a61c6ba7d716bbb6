#include "foundation/VLog.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

std::string Captured(std::function<void()> const& log) {
    testing::internal::CaptureStderr();
    log();
    return testing::internal::GetCapturedStderr();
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
    EXPECT_EQ(AfterTime(fmt).size(), 3 + 1023 + 1u);

    EXPECT_EQ(Captured([] { VLog::Log(0, ""); }), "");
    EXPECT_EQ(Captured([] { VLog::Log(0, static_cast<char const*>(nullptr)); }), "!!NULL log string!!\n");
}

} // namespace
