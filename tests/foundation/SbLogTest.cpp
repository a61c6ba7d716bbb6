/*
 * Drives the show log through its message and notify entry points and checks the three places its
 * entries end up: the ring file on disk, the console-state lines and the posts to other queues. A
 * fake queue glue supplies the time and records the posts, so flood windows and expiry are tested
 * by adding to nowMs. The ring is cached for the process apart from any SbLog object, so the
 * fixture deletes the data folder and forgets the cache before a test makes its own log.
 */
#include "foundation/SbLog.h"

#include "FakeQueueGlue.h"
#include "foundation/OvLog.h"
#include "foundation/VFSSpec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The data folder has to exist before an SbLog is constructed, since a log made without it is
// disabled. Tests therefore build their own SbLog in the body, after SetUp has run.
class SbLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = fs::path(std::getenv("HOME")) / "K415 Data";
        fs::remove_all(data);
        fs::create_directories(data / "Show Files");
        gShowFileRootURL.Set(data / "Show Files");
        // Without this, a ring cached by an earlier test would stand in for the file just deleted.
        SbLogFile::ForgetCache();
        // Bits 2, 3 and 4: a filter bit is 1 shifted by the level, so level 4 passes and levels 7
        // and 8 do not.
        SbLog::sFilter = 0x1C;
    }
    void TearDown() override {
        gShowFileRootURL = VFSSpec();
        SbLog::InstallShowDataLookup(nullptr);
    }
    fs::path LogPath() const { return data / "K415 Log"; }
    std::string FileBytes() const {
        std::ifstream in(LogPath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Sends the text by pointer and length, with no terminating zero. In the level byte the low
    // five bits are the level; the upper ones are flags, and 0x40 marks a console-state line.
    static void Log(SbLog& log, uint8_t level, const std::string& text, uint16_t source = 10007) {
        log.HandleMsg(SbLog::kMsgLog, level, source, text.data(), static_cast<uint16_t>(text.size()));
    }
    // The text field is a Pascal string: its first byte is the length, which is why nothing past
    // 255 characters can be stored.
    static std::string Text(const SLogEntry& e) {
        return std::string(reinterpret_cast<const char*>(e.text + 1), e.text[0]);
    }
    // The texts of the stored entries, oldest first, from the crash-log text.
    static std::vector<std::string> StoredTexts() {
        std::string text;
        SbLog::ProduceCrashLog(text);
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size()) {
            size_t nl = text.find('\n', start);
            std::string line = text.substr(start, nl - start);
            // A line of the crash text has a prefix ending in ": ", and only the first such pair
            // is cut off, so a colon within the text itself survives.
            size_t colon = line.find(": ");
            out.push_back(colon == std::string::npos ? line : line.substr(colon + 2));
            start = nl + 1;
        }
        return out;
    }
    // Picks out the data posts to one queue that carry a given value and are exactly one entry
    // long. The default 9 is the value of entries posted as they are logged; resending uses 6 and
    // 7.
    std::vector<std::string> PostedTexts(uint8_t queue, uint32_t value = 9) const {
        std::vector<std::string> out;
        for (const auto& p : glue.posts)
            if (p.isData && p.queue == queue && p.value == value && p.bytes.size() == sizeof(SLogEntry)) {
                // Copied into a real entry because the posted bytes carry no promise of alignment.
                SLogEntry e;
                std::memcpy(&e, p.bytes.data(), sizeof e);
                out.push_back(Text(e));
            }
        return out;
    }

    // A member of the fixture, so it outlives the SbLog objects that tests create on the stack.
    FakeQueueGlue glue;
    fs::path data;
};

class FakeShowData : public SbLogShowDataLookup {
public:
    // The number packs two parts: 2 above bit 20 and 1550 below it, shown as "2-15.50". For an
    // index other than 7 the answer 0 means not found, and the text falls back to "Cue Index 8".
    uint32_t CueNumberAtIndex(uint16_t index) override { return index == 7 ? (2u << 20 | 1550) : 0; }
    // Covers three outcomes: type 3 has a name, type 4 is known but its name is empty and prints
    // as "Profile 4", and the rest return false and print as "Profile *Unknown*".
    bool ProfileName(uint8_t type, VStr255& name) override {
        if (type == 3) name = VStr255("Acme-Spot-16ch");
        if (type == 4) name = VStr255();
        return type == 3 || type == 4;
    }
};

} // namespace

// Fixes the file format byte by byte. The 14-byte header is a 16-bit version and three 32-bit
// counters, low byte first. A record takes 264 bytes: in-use byte, flags, 2 of source, 4 of time,
// and 256 of length and text. The file grows with its entries, so two of them give 14 + 528 bytes.
TEST_F(SbLogTest, AFreshRingHasTheDocumentedBytes) {
    SbLog log;
    ASSERT_FALSE(log.IsDisabled());
    Log(log, 4, "hello");
    Log(log, 0x82, "bad");
    std::string bytes = FileBytes();
    ASSERT_EQ(bytes.size(), 14u + 2 * 264);
    // version 3, count 2, start 0, next 2
    const unsigned char header[14] = {3, 0, 2, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), header, 14), 0);
    const unsigned char* r0 = reinterpret_cast<const unsigned char*>(bytes.data()) + 14;
    EXPECT_EQ(r0[0], 1);                  // in use
    EXPECT_EQ(r0[1], 4);                  // flags
    EXPECT_EQ(r0[2] | r0[3] << 8, 10007); // source
    EXPECT_EQ(r0[8], 5);                  // text length
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r0 + 9), 5), "hello");
    const unsigned char* r1 = r0 + 264;
    EXPECT_EQ(r1[1], 2); // flags lose bits 5 to 7 once accepted
    int32_t time;
    // memcpy avoids reading a 32-bit value through a pointer that may not be aligned.
    std::memcpy(&time, r0 + 4, 4);
    EXPECT_GT(time, 700000000); // seconds since 2001: well after 2023
}

// One record is always left out of the listing, so 25,001 records show 25,000 entries. The new
// entry goes into record 0 over "entry 1", next moves to 1 and start to 2. Record 1, holding
// "entry 2", becomes the gap, and the listing runs from "entry 3" in record 2 round to record 0.
TEST_F(SbLogTest, The25002ndEntryOverwritesTheOldest) {
    {
        // The file as 25,001 entries leave it: every record used, the oldest at 1.
        std::ofstream out(LogPath(), std::ios::binary);
        SLogFileHeader header{3, 25001, 1, 0};
        out.write(reinterpret_cast<char*>(&header), sizeof header);
        for (uint32_t i = 0; i < SbLogFile::kRecords; ++i) {
            SFileLogEntry r{};
            r.inUse = 1;
            r.entry.flags = 4;
            std::string text = "entry " + std::to_string(i + 1);
            r.entry.text[0] = static_cast<unsigned char>(text.size());
            std::memcpy(r.entry.text + 1, text.data(), text.size());
            out.write(reinterpret_cast<char*>(&r), sizeof r);
        }
    }
    SbLog log;
    Log(log, 4, "entry 25002");
    const SLogFileHeader h = log.GetLogFile()->GetHeader();
    // A 14-byte header leaves its 32-bit counters unaligned, and EXPECT_EQ binds references to its
    // arguments, so the values are copied out first.
    uint32_t count = h.count, next = h.next, start = h.start;
    EXPECT_EQ(count, 25001u);
    EXPECT_EQ(next, 1u);
    EXPECT_EQ(start, 2u);
    auto texts = StoredTexts();
    ASSERT_EQ(texts.size(), 25000u);
    EXPECT_EQ(texts.front(), "entry 3");
    EXPECT_EQ(texts[24997], "entry 25000");
    EXPECT_EQ(texts[24998], "entry 25001");
    EXPECT_EQ(texts.back(), "entry 25002");
    // The size is that of the prepared file: a full ring overwrites and does not grow.
    EXPECT_EQ(FileBytes().size(), 14u + 25001u * 264);
}

// Expansion needs a number in range: \I0 and \I10001 stay as written, and so does \P with no
// digits. The \F mark is removed only at the very start of a text. Line feeds and carriage returns
// vanish without leaving a blank.
TEST_F(SbLogTest, TextsAreCutAndCleaned) {
    SbLog log;
    FakeShowData showData;
    SbLog::InstallShowDataLookup(&showData);
    struct Case {
        std::string in, stored;
    } cases[] = {
        {std::string(300, 'a'), std::string(255, 'a')},
        {"dot \xE2\x80\xA2 here", "dot \xA5 here"},
        {"line\n\rbreak\n\rs", "linebreaks"},
        {"\\Fflood \\Fkept", "flood \\Fkept"},
        {"go \\I7 now", "go Cue 2-15.50 now"},
        {"go \\I8", "go Cue Index 8"},
        {"go \\I0 and \\I10001", "go \\I0 and \\I10001"},
        {"load \\P3, \\P4, \\P5, \\P999",
         "load Profile Acme-Spot-16ch, Profile 4, Profile *Unknown*, Profile *Unknown*"},
        {"no marker \\Px", "no marker \\Px"},
    };
    for (const auto& c : cases) {
        // Puts each text in a flood window of its own.
        glue.nowMs += 1000;
        Log(log, 4, c.in);
    }
    auto texts = StoredTexts();
    ASSERT_EQ(texts.size(), std::size(cases));
    for (size_t i = 0; i < texts.size(); ++i) {
        // Mac Roman bytes come back as UTF-8 in the crash text.
        std::string expected = cases[i].stored == "dot \xA5 here" ? "dot \xE2\x80\xA2 here" : cases[i].stored;
        EXPECT_EQ(texts[i], expected) << cases[i].in;
    }
}

// An error message carries two 16-bit numbers instead of text; the second appears in brackets. The
// two blanks before "address" surround the empty device name.
TEST_F(SbLogTest, ErrorMessagesBecomeText) {
    SbLog log;
    int16_t numbers[2] = {5, 7};
    log.HandleMsg(SbLog::kMsgError, 0x23, 10002, numbers, sizeof numbers);
    auto texts = StoredTexts();
    ASSERT_EQ(texts.size(), 1u);
    // The device-type names of this application are empty.
    EXPECT_EQ(texts[0], "Error 5 (7) from  address 10002");
    std::string text;
    SbLog::ProduceCrashLog(text);
    EXPECT_EQ(text.rfind("E ", 0), 0u) << text; // level 2 with bit 5 from the sub-ID
}

// Fifty copies of the 60 are stored. Moving on by 101 ms leaves the 100 ms window, so the next
// copy is accepted even though it counts as the same text.
TEST_F(SbLogTest, BurstsOfOneTextAreCutAtFifty) {
    SbLog log;
    for (int i = 0; i < 60; ++i) Log(log, 4, "same line"); // all within one 100 ms window
    EXPECT_EQ(StoredTexts().size(), 50u);
    glue.nowMs += 101;
    Log(log, 4, "SAME LINE"); // a new window; texts compare without case
    EXPECT_EQ(StoredTexts().size(), 51u);
}

// The first four characters, "XETH", are the key and the rest is the state. Slot 0 holds the
// heading and keys begin at slot 1. The repeat at 10 s restarts the expiry: 14 s later, 24 s after
// the first message, the slot still stands, and at 16 s it has run out.
TEST_F(SbLogTest, ConsoleStateLinesKeepOneTextPerKey) {
    SbLog log;
    Log(log, 0xE2, "XETHlink up");
    SLogEntry line;
    ASSERT_TRUE(log.GetLogFile()->GetStateLine(0, line));
    EXPECT_EQ(Text(line), "LHDR================== Console State Entries ===================");
    ASSERT_TRUE(log.GetLogFile()->GetStateLine(1, line));
    EXPECT_EQ(Text(line), "XETHlink up");
    // Written once, as the rest of the text; the heading never is.
    EXPECT_EQ(StoredTexts(), std::vector<std::string>{"link up"});
    EXPECT_EQ(PostedTexts(3),
              (std::vector<std::string>{"LHDR================== Console State Entries ===================",
                                        "XETHlink up", "link up"}));

    glue.nowMs += 10000;
    Log(log, 0xE2, "XETHlink up"); // unchanged: dropped, but its expiry is renewed
    EXPECT_EQ(StoredTexts().size(), 1u);
    glue.nowMs += 14000;
    testing::internal::CaptureStdout();
    log.GetLogFile()->Idle();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    glue.nowMs += 2000; // 16 s after it was last logged
    testing::internal::CaptureStdout();
    EXPECT_EQ(log.GetLogFile()->Idle(), 2000u);
    // The key alone goes out through the shared logger and, when it comes
    // back as a log message, removes the slot.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("-i XETH\n"), std::string::npos);
    Log(log, 0x44, "XETH");
    EXPECT_FALSE(log.GetLogFile()->GetStateLine(1, line));
    EXPECT_EQ(StoredTexts().size(), 1u);
}

// A state already among the key's recent records updates the live line but adds nothing to the
// ring, so a console that flips between two states does not fill the file.
TEST_F(SbLogTest, ConsoleStatesFlipBackWithoutRewriting) {
    SbLog log;
    Log(log, 0x44, "STATready");
    Log(log, 0x44, "STATbusy");
    Log(log, 0x44, "STATready"); // one of the key's last ten records: not written again
    EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"ready", "busy"}));
    SLogEntry line;
    ASSERT_TRUE(log.GetLogFile()->GetStateLine(1, line));
    EXPECT_EQ(Text(line), "STATready");
    Log(log, 0x44, "ST"); // too short for a key: dropped
    EXPECT_EQ(StoredTexts().size(), 2u);
}

// The clock stands still, yet the numbered lines are all stored: flood checking does not take them
// for copies. The expected count is always between + 2, since the second "ready" and the last
// "busy" add no record. A sixteenth of 25,001 records is about 1562, which 1600 exceeds.
TEST_F(SbLogTest, ConsoleStatesFlipBackWithoutRewritingHoweverManyLinesCameBetween) {
    // However many records the run wrote between (its log read or not), a
    // state it wrote earlier is still known.
    // 1600 is past the sixteenth of the ring kept apart before the log is read.
    for (const int between : {0, 40, 1600}) {
        // Forgets the ring and deletes the file, so that each round begins with an empty log.
        SbLogFile::ForgetCache();
        fs::remove(LogPath());
        SbLog log;
        Log(log, 0x44, "STATready");
        Log(log, 0x44, "STATbusy");
        for (int i = 0; i < between; ++i) Log(log, 4, "line " + std::to_string(i));
        Log(log, 0x44, "STATready");
        const auto texts = StoredTexts();
        ASSERT_EQ(texts.size(), static_cast<std::size_t>(between) + 2) << between;
        EXPECT_EQ(texts[0], "ready") << between;
        EXPECT_EQ(texts[1], "busy") << between;
        EXPECT_EQ(texts.back(), between ? "line " + std::to_string(between - 1) : "busy") << between;
        // Once the log has been read, the ring it mirrors still knows them.
        Log(log, 0x44, "STATbusy");
        EXPECT_EQ(StoredTexts().size(), static_cast<std::size_t>(between) + 2) << between;
    }
}

// Queue 3 receives entries of any level; queue 16 gets those the filter passes. Level 0 reaches
// beyond its own bit: setting it lets level 8 through and clearing it stops level 8 again.
TEST_F(SbLogTest, WhatReachesTheConsoleSystemDependsOnTheFilter) {
    SbLog log;
    Log(log, 4, "note");
    Log(log, 7, "detail");
    Log(log, 8, "debug");
    EXPECT_EQ(PostedTexts(3), (std::vector<std::string>{"note", "detail", "debug"}));
    EXPECT_EQ(PostedTexts(16), std::vector<std::string>{"note"});
    log.SetFilter(0);
    log.SetFilter(4 | 0x80); // the level is taken from the low five bits
    EXPECT_TRUE(SbLog::IsAllowable(8));
    log.ClearFilter(0);
    EXPECT_FALSE(SbLog::IsAllowable(8));
    // Notification 10 takes a mask of levels, here bit 7 alone. 0x40 is still allowed afterwards,
    // so console-state lines do not depend on the mask.
    log.HandleNotify(SbLog::kTag, 10, 1u << 7);
    EXPECT_TRUE(SbLog::IsAllowable(7));
    EXPECT_FALSE(SbLog::IsAllowable(4));
    EXPECT_TRUE(SbLog::IsAllowable(0x40));
}

// The first entry travels with value 6, the following ones with 7, and a post without data and
// with value 8 ends the series. Ring entries come before the state lines, whose heading is sent as
// an entry too.
TEST_F(SbLogTest, ResendingPostsEveryEntryThenTheEnd) {
    SbLog log;
    Log(log, 4, "one");
    Log(log, 4, "two");
    Log(log, 0x44, "KEY1state");
    // Drops the posts made while logging, so that what remains comes from the resend.
    glue.posts.clear();
    log.HandleNotify(SbLog::kTag, 3, 0);
    EXPECT_EQ(PostedTexts(3, 6), std::vector<std::string>{"one"});
    EXPECT_EQ(PostedTexts(3, 7),
              (std::vector<std::string>{
                  "two", "state",
                  "LHDR================== Console State Entries ===================", "KEY1state"}));
    ASSERT_FALSE(glue.posts.empty());
    EXPECT_FALSE(glue.posts.back().isData);
    EXPECT_EQ(glue.posts.back().value, 8u);
}

TEST_F(SbLogTest, ClearingAndDeletingEmptyTheRing) {
    SbLog log;
    Log(log, 4, "one");
    log.HandleNotify(SbLog::kTag, 1, 0);
    EXPECT_TRUE(StoredTexts().empty());
    // The length is given explicitly because the zero bytes would otherwise end the string after
    // the version.
    EXPECT_EQ(FileBytes().substr(0, 14), std::string("\x03\0\0\0\0\0\0\0\0\0\0\0\0\0", 14));
    ASSERT_FALSE(glue.posts.empty());
    EXPECT_FALSE(glue.posts.back().isData);
    EXPECT_EQ(glue.posts.back().value, 1u);
    Log(log, 4, "two");
    log.HandleNotify(SbLog::kTag, 2, 0);
    // After notification 2 the file is down to its header, with no records behind it.
    EXPECT_EQ(FileBytes().size(), 14u);
    EXPECT_TRUE(StoredTexts().empty());
    log.HandleMsg(0, 1, 0, nullptr, 0); // message 0/1 clears too
    EXPECT_FALSE(log.IsDisabled());
}

TEST_F(SbLogTest, TheRingSurvivesARestartAndOtherVersionsAreReplaced) {
    {
        SbLog first;
        Log(first, 4, "before the crash");
    }
    // Stands in for a restart: the second log has to read the ring back from disk.
    SbLogFile::ForgetCache();
    {
        SbLog second;
        Log(second, 4, "after the restart");
        EXPECT_EQ(StoredTexts(), (std::vector<std::string>{"before the crash", "after the restart"}));
    }
    // A version-2 file is deleted and a new, empty ring made.
    std::string bytes = FileBytes();
    // Byte 0 is the low byte of the version. The temporary stream below closes at the end of its
    // statement, so the altered file is on disk before the third log opens it.
    bytes[0] = 2;
    std::ofstream(LogPath(), std::ios::binary) << bytes;
    SbLogFile::ForgetCache();
    SbLog third;
    EXPECT_EQ(FileBytes().size(), 14u);
    EXPECT_TRUE(StoredTexts().empty());
}

// The log file goes beside the show folder, and here that parent does not exist. A disabled log
// drops messages without posting them and leaves the crash text as it was given. Once the root is
// valid again, DisableRecovery brings the same object back into use.
TEST_F(SbLogTest, WithoutTheDataFolderTheLogIsDisabled) {
    gShowFileRootURL.Set(data / "missing" / "Show Files");
    SbLog log;
    EXPECT_TRUE(log.IsDisabled());
    Log(log, 4, "ignored");
    EXPECT_TRUE(glue.posts.empty());
    std::string text = "untouched";
    SbLog::ProduceCrashLog(text);
    EXPECT_EQ(text, "untouched");
    gShowFileRootURL.Set(data / "Show Files");
    log.DisableRecovery();
    EXPECT_FALSE(log.IsDisabled());
}
