#include "platform/process/SystemReports.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace platform {
namespace {

// A stand-in for a system tool: a script that records its arguments and prints the text.
std::string FakeTool(const std::string& name, const std::string& output, int status = 0) {
    const std::string home = std::getenv("HOME");
    const std::string path = home + "/" + name;
    std::ofstream(home + "/" + name + ".out") << output;
    std::ofstream(path) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << path << ".args'\ncat '" << path
                        << ".out'\nexit " << status << "\n";
    ::chmod(path.c_str(), 0700);
    return path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(SystemReports, WholeNumbersAreNotPartsOfOtherNumbers) {
    struct Case {
        const char* text;
        long number;
        bool found;
    } cases[] = {
        {"PID: 4242 (helmar)", 4242, true},
        {"PID: 14242 (helmar)", 4242, false},
        {"PID: 42421", 4242, false},
        {"4242", 4242, true},
        {"x4242y", 4242, true},
        {"", 1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ContainsWholeNumber(c.text, c.number), c.found) << c.text;
}

TEST(SystemReports, JournalExtractKeepsTheLinesThatMentionTheProgram) {
    const std::string tool =
        FakeTool("journalctl", "a helmar[12]: started\nb kernel: nothing\nc PEXA link up\n");
    const std::optional<std::string> extract = JournalExtract(tool, {"Pexa", "Helmar"}, 500);
    ASSERT_TRUE(extract);
    EXPECT_EQ(*extract, "a helmar[12]: started\nc PEXA link up\n");
    EXPECT_EQ(ReadFile(tool + ".args"), "--user\n--no-pager\n--quiet\n--output=short-iso\n--lines=500\n");

    EXPECT_FALSE(JournalExtract(FakeTool("broken", "anything", 1), {"x"}));
    EXPECT_FALSE(JournalExtract("", {"x"}));
}

TEST(SystemReports, CrashReportMustNameTheCrashedProcessOnItsFirstLine) {
    struct Case {
        std::string output;
        int status;
        bool found;
    } cases[] = {
        {"           PID: 4242 (helmar)\n           UID: 1000\n", 0, true},
        {"           PID: 14242 (helmar)\n           UID: 1000\n", 0, false},
        {"           PID: 4242 (helmar)\n", 0, false}, // one line only
        {"           PID: 4242 (helmar)\n           UID: 1000\n", 1, false},
    };
    for (const Case& c : cases) {
        const std::string tool = FakeTool("coredumpctl", c.output, c.status);
        const std::optional<CrashReport> report = FindCrashReport(tool, 4242, 1'000'000.0, 100000);
        EXPECT_EQ(report.has_value(), c.found) << c.output;
        if (report) {
            EXPECT_EQ(report->name, "coredump-4242.txt");
            EXPECT_EQ(report->text, c.output);
        }
        EXPECT_EQ(ReadFile(tool + ".args"), "--no-pager\ninfo\n--since=@900000\n--until=@1100000\n4242\n");
    }
    EXPECT_FALSE(FindCrashReport("", 4242, 0));
}

} // namespace
} // namespace platform
