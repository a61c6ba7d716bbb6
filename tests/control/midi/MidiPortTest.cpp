#include "control/midi/MidiPort.h"

#include "foundation/CapturedLog.h"
#include "platform/runloop/Clock.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct Delivered {
    int status;
    std::uint64_t data2;
    std::uint64_t data3;
    bool operator==(const Delivered&) const = default;
};

class MidiPortTest : public ::testing::Test {
protected:
    void SetUp() override { gMidiChannelMask.store(0xFFFF); }
    void TearDown() override { gMidiChannelMask.store(0xFFFF); }

    void Feed(std::initializer_list<int> bytes, std::uint64_t stamp = 77) {
        for (int b : bytes) port.BuildMessage(static_cast<std::uint8_t>(b), 0, stamp);
    }
    void Feed(const std::vector<std::uint8_t>& bytes, std::uint64_t stamp = 77) {
        for (std::uint8_t b : bytes) port.BuildMessage(b, 0, stamp);
    }

    std::vector<Delivered> out;
    zub::MidiPort port{[this](int s, std::uint64_t d2, std::uint64_t d3) { out.push_back({s, d2, d3}); }};
};

std::uint64_t Word(std::initializer_list<int> bytes) {
    std::uint64_t w = 0;
    int shift = 0;
    for (int b : bytes) {
        w |= static_cast<std::uint64_t>(b) << shift;
        shift += 8;
    }
    return w;
}

// An MSC message to the lighting format with the command and data bytes.
std::vector<std::uint8_t> Msc(int command, std::initializer_list<int> data, int deviceId = 0x10) {
    std::vector<std::uint8_t> m = {0xF0, 0x7F, static_cast<std::uint8_t>(deviceId), 0x02, 0x01,
                                   static_cast<std::uint8_t>(command)};
    for (int b : data) m.push_back(static_cast<std::uint8_t>(b));
    m.push_back(0xF7);
    return m;
}

} // namespace

TEST_F(MidiPortTest, ChannelMessagesWithRunningStatusInterleavedRealTimeAndRestarts) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<Delivered> expected;
    } cases[] = {
        {"running status note on",
         {0x90, 0x3C, 0x64, 0x3E, 0x64},
         {{0x90, Word({0x90, 0x3C, 0x64}), 77}, {0x90, Word({0x90, 0x3E, 0x64}), 77}}},
        {"running status program change", {0xC5, 0x01, 0x02}, {{0xC0, Word({0xC5, 0x01}), 77}, {0xC0, Word({0xC5, 0x02}), 77}}},
        {"clock inside a control change", {0xB3, 0x07, 0xF8, 0x40}, {{0xB0, Word({0xB3, 0x07, 0x40}), 77}}},
        {"new status mid-message", {0xB0, 0x07, 0x92, 0x10, 0x20}, {{0x90, Word({0x92, 0x10, 0x20}), 77}}},
        {"reset drops the open message", {0xB0, 0x07, 0xFF, 0x40, 0x41}, {{0xB0, Word({0xB0, 0x40, 0x41}), 77}}},
        {"data without status", {0x10, 0x20}, {}},
        {"quarter frame", {0xF1, 0x35}, {{0xF1, Word({0xF1, 0x35}), 77}}},
        {"system common clears running status", {0x90, 0x3C, 0x64, 0xF3, 0x01, 0x3C, 0x64}, {{0x90, Word({0x90, 0x3C, 0x64}), 77}}},
        {"tune request keeps running status", {0x90, 0x3C, 0x64, 0xF6, 0x3E, 0x65}, {{0x90, Word({0x90, 0x3C, 0x64}), 77}, {0x90, Word({0x90, 0x3E, 0x65}), 77}}},
        {"undefined status opens nothing", {0xF4, 0x10, 0x20}, {}},
        {"pitch bend", {0xE1, 0x00, 0x40}, {{0xE0, Word({0xE1, 0x00, 0x40}), 77}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out.clear();
        zub::MidiPort fresh([this](int s, std::uint64_t d2, std::uint64_t d3) { out.push_back({s, d2, d3}); });
        for (std::uint8_t b : c.bytes) fresh.BuildMessage(b, 0, 77);
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(MidiPortTest, ChannelMaskDropsAfterAssemblyAndRunningStatusStillApplies) {
    gMidiChannelMask.store(0x0001); // channel 1 only
    Feed({0x91, 0x3C, 0x64, 0x3D, 0x64, 0x90, 0x3E, 0x64, 0xF1, 0x12});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (Delivered{0x90, Word({0x90, 0x3E, 0x64}), 77}));
    EXPECT_EQ(out[1].status, 0xF1); // quarter frames pass whatever the mask
}

TEST_F(MidiPortTest, ExclusiveLengthsAndEnds) {
    // 126 bytes in all (0xF0 … 0xF7) is the longest that is decoded; an MSC
    // GO padded that far still arrives.
    std::vector<std::uint8_t> longGo = {0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, '5'};
    while (longGo.size() < 125) longGo.push_back('0');
    longGo.push_back(0xF7);
    ASSERT_EQ(longGo.size(), 126u);
    Feed(longGo);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].status, 0xF0);

    out.clear();
    std::vector<std::uint8_t> tooLong = longGo;
    tooLong.insert(tooLong.begin() + 7, '0');
    const std::string printed = CapturedStdout([&] { Feed(tooLong); });
    EXPECT_TRUE(out.empty());
    EXPECT_NE(printed.find("MIDI invalid msg size count 127"), std::string::npos) << printed;

    // Far longer: dropped silently, and the port is usable afterwards.
    out.clear();
    std::vector<std::uint8_t> huge(400, 0x11);
    huge[0] = 0xF0;
    huge.push_back(0xF7);
    EXPECT_EQ(CapturedStdout([&] { Feed(huge); }).find("invalid msg size"), std::string::npos);
    Feed({0xB0, 0x01, 0x02});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].status, 0xB0);

    // A status byte other than 0xF7 ends the exclusive and starts nothing.
    out.clear();
    Feed({0xF0, 0x7F, 0x01, 0x02, 0x01, 0x01, 0x90, 0x3C, 0x64});
    EXPECT_TRUE(out.empty());
    // A stray 0xF7 ends nothing.
    Feed({0xF7, 0x90, 0x01, 0x02});
    ASSERT_EQ(out.size(), 1u);
}

TEST_F(MidiPortTest, ShowControlCommandsAndTheirValues) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int command; // -1: nothing posted
        std::uint32_t value;
        const char* logged;
    } cases[] = {
        {"GO 12.5", Msc(0x01, {'1', '2', '.', '5'}), 0x01, 1250, "midi go raw count 1 QNum 1250"},
        {"GO 12.05", Msc(0x01, {'1', '2', '.', '0', '5'}), 0x01, 1205, nullptr},
        {"GO 12.345", Msc(0x01, {'1', '2', '.', '3', '4', '5'}), 0x01, 1234, nullptr},
        {"GO 12", Msc(0x01, {'1', '2'}), 0x01, 1200, nullptr},
        {"GO 3.12.5", Msc(0x01, {'3', '.', '1', '2', '.', '5'}), 0x01, (3u << 20) | 1250, nullptr},
        {"GO with four parts", Msc(0x01, {'1', '.', '2', '.', '3', '.', '4'}), 0x01, 0, nullptr},
        {"GO list only", Msc(0x01, {0x00, '4'}), 0x01, 0, nullptr},
        {"GO bare", Msc(0x01, {}), 0x01, 0, "midi go"},
        {"GO all-types format, any device", [] {
             auto m = Msc(0x01, {'7'}, 0x7F);
             m[4] = 0x7F;
             return m;
         }(), 0x01, 700, nullptr},
        {"GO other format", [] {
             auto m = Msc(0x01, {'7'});
             m[4] = 0x10;
             return m;
         }(), -1, 0, nullptr},
        {"GO bad byte", Msc(0x01, {'A'}), -1, 0, "MIDISC - Bad byte in MSC data stream."},
        {"STOP cue only", Msc(0x02, {'1'}), -1, 0, "MIDISC - Bad data received or no data."},
        {"STOP cue and list 4", Msc(0x02, {'1', 0x00, '4'}), 0x02, 4, "midi stop 4"},
        {"STOP bare", Msc(0x02, {}), 0x02, 0, "midi stop"},
        {"RESUME list 2", Msc(0x03, {0x00, '2'}), 0x03, 2, "midi resume 2"},
        {"RESUME bare", Msc(0x03, {}), -1, 0, "MIDISC - Bad data received or no data."},
        {"LOAD 5 list 1", Msc(0x05, {'5', 0x00, '1'}), 0x05, 500, "midi Load 500"},
        {"LOAD without list", Msc(0x05, {'5'}), -1, 0, "MIDISC - Bad data received or no data."},
        {"SET 1 = 300", Msc(0x06, {0x01, 0x00, 300 & 0x7F, 300 >> 7}), 0x06, 65791, "midi set CNum 1 CValue 300"},
        {"SET with time", Msc(0x06, {0x02, 0x00, 0x05, 0x00, 1, 2, 3, 4, 5}), 0x06, 2 * 65536 + 5, nullptr},
        {"SET short", Msc(0x06, {0x02, 0x00}), -1, 0, "MIDISC - Bad data received or no data."},
        {"FIRE 9", Msc(0x07, {9}), 0x07, 9, "midi fire 9"},
        {"FIRE 0", Msc(0x07, {0}), -1, 0, "MIDISC - Bad macro number received or no data."},
        {"ALL_OFF", Msc(0x08, {}), 0x08, 0, "midi blackout"},
        {"RESTORE", Msc(0x09, {}), 0x09, 0, "midi restore (blackout)"},
        {"RESET with junk", Msc(0x0A, {1}), -1, 0, "MIDISC - Bad data received or no data."},
        {"GO_OFF list 1", Msc(0x0B, {'3', 0x00, '1'}), 0x0B, 0, "midi kMSCcmd_GoOff"},
        {"GO_OFF path with extra separator", Msc(0x0B, {'3', 0x00, '1', 0x00, 0x00}), -1, 0, nullptr},
        {"GO with path", Msc(0x01, {'3', 0x00, '1', 0x00, '2'}), 0x01, 300, "midi go raw count 3"},
        {"OPEN_CUE_LIST 2", Msc(0x1B, {'2'}), 0x1B, 200, "midi kMSCcmd_OpenCueList"},
        {"CLOSE_CUE_LIST 3", Msc(0x1C, {'3'}), 0x1C, 300, "midi kMSCcmd_CloseCueList"},
        {"timed GO ignored", Msc(0x10, {'1'}), -1, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        out.clear();
        const CapturedOutput log = Capture([&] { Feed(c.bytes); });
        if (c.command < 0) {
            EXPECT_TRUE(out.empty());
        } else {
            ASSERT_EQ(out.size(), 1u);
            EXPECT_EQ(out[0], (Delivered{0xF0, static_cast<std::uint64_t>(c.command), c.value}));
        }
        if (c.logged) {
            EXPECT_NE(log.all.find(c.logged), std::string::npos) << log.all;
        }
    }
}

TEST_F(MidiPortTest, KindTexts) {
    EXPECT_STREQ(zub::midiTypeStr(0xB5), "CC");
    EXPECT_STREQ(zub::midiTypeStr(0xC0), "PC");
    EXPECT_STREQ(zub::midiTypeStr(0x9F), "kMidiNoteOn");
    EXPECT_STREQ(zub::midiTypeStr(0xF1), "Sys");
    EXPECT_STREQ(zub::midiTypeStr(0x12), "kMidiUnknownType");
}

// Refused show-control messages from a device that sends nothing else: a
// few a second are said, and how many were not goes out with the next.
TEST_F(MidiPortTest, AFloodOfRefusedShowControlIsSaidAFewTimesASecondWithItsCount) {
    platform::ManualClock clock(1'000'000'000, platform::ManualClock::kDefaultWallNanos, false);
    platform::ScopedClock scoped(clock);
    // Whatever earlier tests left said ends with this window.
    Feed(Msc(0x01, {'A'}));
    clock.Advance(std::chrono::seconds(2));
    const CapturedOutput flood = Capture([&] {
        for (int i = 0; i < 100; ++i) Feed(Msc(0x01, {'A'}));
    });
    EXPECT_EQ(CountContaining(flood.log, "MIDISC - Bad byte in MSC data stream."), 10) << flood.all;
    clock.Advance(std::chrono::seconds(2));
    const CapturedOutput next = Capture([&] { Feed(Msc(0x02, {'1'})); });
    EXPECT_EQ(CountContaining(next.log, "MIDISC - 90 more refused messages were not said."), 1) << next.all;
    EXPECT_EQ(CountContaining(next.log, "MIDISC - Bad data received or no data."), 1) << next.all;
    EXPECT_TRUE(out.empty()) << "nothing refused went on";
}
