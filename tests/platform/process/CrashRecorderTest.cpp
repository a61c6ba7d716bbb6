#include "platform/process/CrashRecorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace platform {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(CrashRecorder, FolderTimeIsLocalMonthDayAndTwelveHourClock) {
    struct Case {
        std::int64_t unix;
        long offset;
        const char* text;
    } cases[] = {
        {0, 0, "Jan01_12_00_00"},
        {1709608029, 0, "Mar05_03_07_09"},      // 2024-03-05 03:07:09 UTC
        {1709608029, 19800, "Mar05_08_37_09"},  // +05:30
        {1709608029, -14400, "Mar04_11_07_09"}, // -04:00 crosses midnight
        {1709650800, 0, "Mar05_03_00_00"},      // 15:00 is 3 o'clock
        {1709640000, 0, "Mar05_12_00_00"},      // noon
        {951782400, 0, "Feb29_12_00_00"},       // leap day 2000
        {1735689599, 0, "Dec31_11_59_59"},      // 2024-12-31 23:59:59
        {-1, 0, "Dec31_11_59_59"},              // 1969
    };
    for (const Case& c : cases) {
        char out[15];
        CrashRecorder::FormatFolderTime(c.unix, c.offset, out);
        EXPECT_STREQ(out, c.text) << c.unix << " " << c.offset;
    }
}

TEST(CrashRecorder, CheckTimeIsRightAlignedInSixtyFourCharacters) {
    struct Case {
        double seconds;
        const char* digits;
    } cases[] = {
        {0, "0"},
        {12.5, "12.5"},
        {789123456.789, "789123456.789"},
        {789123456.0001, "789123456"},
        {-1.25, "-1.25"},
        {100.999, "100.999"},
        {99.9996, "100"},
    };
    for (const Case& c : cases) {
        char out[65];
        CrashRecorder::FormatCheckTime(c.seconds, out);
        const std::string text(out);
        ASSERT_EQ(text.size(), 64u) << c.digits;
        EXPECT_EQ(text.substr(64 - std::strlen(c.digits)), c.digits);
        EXPECT_EQ(text.find_first_not_of(' '), 64 - std::strlen(c.digits));
        EXPECT_NEAR(std::strtod(out, nullptr), c.seconds, 0.0005);
    }
}

TEST(CrashRecorder, WritesTheCheckFileAndMakesItsFolder) {
    const std::string root = std::string(std::getenv("HOME")) + "/logs";
    const std::string check = root + "/Logs/tempCheckCrashLog";
    ASSERT_TRUE(CrashRecorder::Prepare(root, check));
    EXPECT_FALSE(IsFolder(root));
    EXPECT_TRUE(CrashRecorder::EnsureRootFolder());
    EXPECT_TRUE(IsFolder(root));
    EXPECT_FALSE(CrashRecorder::CheckFileExists());

    ASSERT_TRUE(CrashRecorder::WriteCheckFile(4242, "/some/folder", 12.5, -7));
    EXPECT_TRUE(CrashRecorder::CheckFileExists());
    EXPECT_EQ(ReadFile(check), "4242\n/some/folder\n" + std::string(60, ' ') + "12.5\n-7");
}

TEST(CrashRecorder, CrashFoldersOfTheSameSecondGetTheirOwnNames) {
    const std::string root = std::string(std::getenv("HOME")) + "/logs";
    ASSERT_TRUE(CrashRecorder::Prepare(root, root + "/Logs/check"));
    ASSERT_TRUE(CrashRecorder::EnsureRootFolder());
    char first[4200], second[4200];
    ASSERT_TRUE(CrashRecorder::MakeCrashFolder("HelmarCrashLog_", first, sizeof first));
    ASSERT_TRUE(CrashRecorder::MakeCrashFolder("HelmarCrashLog_", second, sizeof second));
    EXPECT_STRNE(first, second);
    for (const char* folder : {first, second}) {
        EXPECT_TRUE(IsFolder(folder));
        EXPECT_EQ(std::string(folder).rfind(root + "/HelmarCrashLog_", 0), 0u) << folder;
    }
}

} // namespace
} // namespace platform
