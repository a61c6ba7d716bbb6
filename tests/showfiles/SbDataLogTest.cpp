#include "showfiles/SbDataLog.h"

#include "ShowFilesFixture.h"

#include "foundation/VEventMsg.h"
#include "runtime/SbModelServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;

namespace {

const std::string kBullets = "\xA5\xA5\xA5\xA5\xA5\xA5";

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

class SbDataLogTest : public ShowFilesFixture {
protected:
    void SetUp() override {
        ShowFilesFixture::SetUp();
        base = root + "/logs";
    }
    // The files the log wrote, with their contents.
    std::map<std::string, std::string> Files() {
        std::map<std::string, std::string> out;
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(base, ec)) {
            if (!e.is_regular_file()) continue;
            std::ifstream in(e.path(), std::ios::binary);
            out[fs::relative(e.path(), base).string()] = std::string(std::istreambuf_iterator<char>(in), {});
        }
        return out;
    }
    TRef<VBlob*> Blob() { return BlobOf(MakeRecord(124, 0, 5, 10, 1)); }

    std::string base;
};

TEST_F(SbDataLogTest, ADisabledLogCollectsAndWritesNothing) {
    SbDataLog log{VFSSpec(base)};
    EXPECT_FALSE(log.IsEnabled());
    EXPECT_FALSE(fs::exists(base));
    log.LogShowData(Blob());
    TRef<VMsg*> event = new VEventMsg(4);
    log.LogEvent(event);
    EXPECT_EQ(log.GetPendingText(), nullptr);
    EXPECT_EQ(log.Idle(), SbDataLog::kQuietDelayMs);
    EXPECT_TRUE(Files().empty());
}

TEST_F(SbDataLogTest, TheTextGoesToAFileOfTheDayWithItsHeaderFirst) {
    SbDataLog log{VFSSpec(base)};
    log.Enable();
    ASSERT_TRUE(log.IsEnabled());
    const std::string day = log.GetDayFolder().itemPath();
    EXPECT_TRUE(fs::is_directory(day));
    EXPECT_TRUE(std::regex_match(fs::path(day).filename().string(),
                                 std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4}")))
        << day;

    log.LogShowData(Blob());
    TRef<VMsg*> event = new VEventMsg(4);
    log.LogEvent(event);
    ASSERT_NE(log.GetPendingText(), nullptr);
    const std::string text = *log.GetPendingText();
    const auto lines = Lines(text);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], kBullets);
    EXPECT_EQ(lines[1].rfind(kBullets + " Event and Show Data Log - ", 0), 0u);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 6), kBullets);
    EXPECT_EQ(lines[2], kBullets);
    EXPECT_EQ(lines[3].rfind("\xA5"
                             "BH  c: ",
                             0),
              0u)
        << lines[3];

    EXPECT_EQ(log.Idle(), SbDataLog::kWrittenDelayMs);
    EXPECT_EQ(log.GetPendingText(), nullptr);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = fs::path(files.begin()->first).filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("DL [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                                                  "[0-9]{2}_[0-9]{2}_[0-9]{2} [0-9]{4}\\.txt")))
        << name;
    EXPECT_EQ(files.begin()->second, text);
    EXPECT_EQ(fs::path(files.begin()->first).parent_path(), fs::path(day).filename());

    // The next item starts a new text with its own header.
    log.LogShowData(Blob());
    EXPECT_EQ(Lines(*log.GetPendingText()).size(), 4u);
}

TEST_F(SbDataLogTest, ASmallTextWaitsAMinuteAndALargeOneASecond) {
    SbDataLog log{VFSSpec(base)};
    log.Enable();
    log.LogShowData(Blob());
    EXPECT_GT(log.GetMyDelay(), 59000u);
    EXPECT_LE(log.GetMyDelay(), 60000u);
    while (log.GetPendingText()->size() < SbDataLog::kLargeBuffer) log.LogShowData(Blob());
    EXPECT_LE(log.GetMyDelay(), 1000u);
    EXPECT_GT(log.GetMyDelay(), 0u);
}

TEST_F(SbDataLogTest, DisablingWritesWhatIsPendingFirst) {
    SbDataLog log{VFSSpec(base)};
    log.Enable();
    log.LogShowData(Blob());
    log.Disable();
    EXPECT_FALSE(log.IsEnabled());
    EXPECT_EQ(log.GetPendingText(), nullptr);
    EXPECT_EQ(Files().size(), 1u);
    log.LogShowData(Blob());
    EXPECT_EQ(log.GetPendingText(), nullptr);
}

TEST_F(SbDataLogTest, ADayFolderThatExistsIsUsedAndABaseThatCannotBeMadeDisablesTheLog) {
    {
        SbDataLog probe{VFSSpec(base)};
        probe.Enable();
        std::ofstream(probe.GetDayFolder().itemPath() + "/kept") << "k";
    }
    SbDataLog log{VFSSpec(base)};
    log.Enable();
    EXPECT_TRUE(log.IsEnabled());
    EXPECT_EQ(Files().count(fs::path(log.GetDayFolder().itemPath()).filename().string() + "/kept"), 1u);

    std::ofstream(root + "/a file") << "x";
    SbDataLog blocked{VFSSpec(root + "/a file/logs")};
    blocked.Enable();
    EXPECT_FALSE(blocked.IsEnabled());
}

TEST_F(SbDataLogTest, TheModelsEventsAndTheManagersBlobsReachTheLog) {
    StartToReady();
    ASSERT_EQ(SbDataLog::sVDataLog, nullptr);
    SbDataLog log{VFSSpec(base)};
    ASSERT_NE(SbModelServices::DataLog(), nullptr);
    log.Enable();
    TRef<VMsg*> event = new VEventMsg(4);
    SbModelServices::DataLog()->LogEvent(event);
    ASSERT_NE(log.GetPendingText(), nullptr);
    EXPECT_EQ(Lines(*log.GetPendingText()).size(), 4u);

    SbShowFileMgr::SaveFileBlob(Blob(), false);
    mgr->HandleSaveBlob(true);
    const auto lines = Lines(*log.GetPendingText());
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4].rfind("\xA5"
                             "BH  c: ",
                             0),
              0u)
        << lines[4];
}

} // namespace
