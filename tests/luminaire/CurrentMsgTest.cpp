#include "EngineTestSupport.h"

#include <array>
#include <cstring>

namespace vlum::test {
namespace {

class CurrentMsgTest : public EngineTest {
protected:
    // A message header with its words in host order, as the message layer
    // hands them to the engine.
    struct Header {
        std::array<std::uint8_t, 40> bytes{};
        Header(std::uint8_t id, std::uint8_t subId, std::uint16_t consoleId) {
            bytes[0] = id;
            bytes[1] = subId;
            Word(2, consoleId);
            Word(6, static_cast<std::uint16_t>(bytes.size() - 8));
        }
        Header& Word(std::size_t offset, std::uint16_t v) {
            std::memcpy(&bytes[offset], &v, sizeof v);
            return *this;
        }
        const ZKHeader* get() const { return reinterpret_cast<const ZKHeader*>(bytes.data()); }
    };
};

TEST(PackTimeTest, EngineCodecPacksEachClass) {
    struct Case {
        int hundredths;
        std::uint8_t flag;
        std::uint16_t packed;
    };
    const Case cases[] = {
        {0, 0, 0x4000},     {-5, 0, 0x4000},    {1, 0, 0x4001},     {100, 0, 0x8001},    {500, 0, 0x8005},
        {16383, 0, 0x7FFF}, {16384, 0, 0x80A3}, {16400, 0, 0x80A4}, {819100, 0, 0x9FFF}, {819101, 0, 0x9FFF},
        {150, 1, 0xA096},   {8191, 1, 0xBFFF},  {9000, 1, 0x805A},  {0, 1, 0x4000},      {250, 0, 0x40FA},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CurrentMsg::PackTime(c.hundredths, c.flag), c.packed)
            << c.hundredths << " flag " << int(c.flag);
}

TEST(PackTimeTest, EngineCodecUnpacksEachClass) {
    struct Case {
        std::uint16_t packed;
        std::uint32_t hundredths;
        std::uint8_t flag;
    };
    const Case cases[] = {
        {0x4000, 0, 0},      {0x4001, 1, 0},    {0x7FFF, 16383, 0}, {0xA096, 150, 1}, {0x8005, 500, 0},
        {0x9FFF, 819100, 0}, {0xBFFF, 8191, 1}, {0xC123, 0, 0},     {0x1234, 0, 0},
    };
    for (const Case& c : cases) {
        std::uint8_t flag = 7;
        EXPECT_EQ(CurrentMsg::UnpackTime(c.packed, &flag), c.hundredths) << std::hex << c.packed;
        EXPECT_EQ(flag, c.flag) << std::hex << c.packed;
        EXPECT_EQ(CurrentMsg::UnpackTime(c.packed), c.hundredths);
    }
}

TEST(PackTimeTest, RoundTripOfRepresentableTimes) {
    for (int h : {1, 99, 101, 1234, 16383, 16400, 500000}) {
        const std::uint16_t packed = CurrentMsg::PackTime(h);
        const std::uint32_t back = CurrentMsg::UnpackTime(packed);
        EXPECT_EQ(back, h <= 16383 || h % 100 == 0 ? static_cast<std::uint32_t>(h) : h / 100 * 100u) << h;
    }
}

TEST_F(CurrentMsgTest, StartsInTheManualContext) {
    EXPECT_EQ(CurrentMsg::mTimingState, 0);
    EXPECT_EQ(CurrentMsg::mSubmasterInfo, SubInfo{});
    EXPECT_EQ(CurrentMsg::mSubmasterRateRatio, 1024);
    EXPECT_EQ(CurrentMsg::mSubmasterRate, 100);
    EXPECT_EQ(CurrentMsg::mCueOutTime, kNoTime);
}

TEST_F(CurrentMsgTest, BadSubmasterNumberLeavesTheContext) {
    CurrentMsg::mSubmasterInfo = {4, 0};
    for (std::uint16_t n : {0, 33, 0xFFFF}) {
        Header h(kMsgSubmasterCueRecall, 0, 9003);
        h.Word(8, n);
        EXPECT_EQ(CurrentMsg::PreProcess(h.get()), -1) << n;
        EXPECT_EQ(CurrentMsg::mSubmasterInfo, (SubInfo{4, 0})) << n;
    }
    for (std::uint8_t id : {kCmdSubmasterDeselect, kCmdEffectTriggerStep}) {
        Header h(id, 0, 9003);
        h.Word(8, 40);
        EXPECT_EQ(CurrentMsg::PreProcess(h.get()), -1);
    }
}

TEST_F(CurrentMsgTest, SubmasterCueInstallsItsSubmasterAndRate) {
    struct Case {
        std::uint8_t subId;
        std::uint16_t rate;
        std::uint16_t ratio;
        std::uint8_t timing;
        std::uint8_t useDynamic;
    };
    const Case cases[] = {
        {0, 100, 1024, 0, 1}, // at its own speed
        {0, 200, 2048, 2, 1}, // twice as fast: times scaled
        {1, 200, 2048, 1, 1}, // sub-ID bit 0: immediate
        {2, 100, 1024, 0, 0}, // sub-ID bit 1: no dynamics
        {0, 0, 1024, 3, 1},   // no rate: the stored one, held
    };
    for (const Case& c : cases) {
        ResetEngineStatics();
        Header h(kMsgSubmasterCueRecall, c.subId, 9005);
        h.Word(8, 7).Word(10, 321).Word(12, 0x11).Word(14, 0x4000 + 30).Word(16, c.rate);
        ASSERT_EQ(CurrentMsg::PreProcess(h.get()), 0);
        EXPECT_EQ(CurrentMsg::mSource, 5);
        EXPECT_EQ(CurrentMsg::mMsgType, 1);
        EXPECT_EQ(CurrentMsg::mSubmasterInfo.mSubmaster, 7);
        EXPECT_EQ(CurrentMsg::mSubmasterRateRatio, c.ratio) << int(c.subId) << " " << c.rate;
        EXPECT_EQ(CurrentMsg::mTimingState, c.timing) << int(c.subId) << " " << c.rate;
        EXPECT_EQ(CurrentMsg::mUseDynamic, c.useDynamic);
        EXPECT_EQ(CurrentMsg::mCueOutTime, 0x4000 + 30);
        EXPECT_EQ(CurrentMsg::mCueMsg, h.get());
        const Submaster& sub = gSubmaster[7];
        EXPECT_EQ(sub.mHeldCue, 321);
        EXPECT_EQ(sub.mHoldsCue, 1);
        EXPECT_EQ(sub.mCueFlags, 0x11);
        EXPECT_EQ(sub.mOwner, 5);
        EXPECT_EQ(sub.mHeld, c.rate == 0 ? 1 : 0);
    }
}

TEST_F(CurrentMsgTest, WordsPastTheDeclaredLengthReadAsZero) {
    gSubmaster[7].mRatePercent = 50;
    Header h(kMsgSubmasterCueRecall, 0, 9005);
    h.Word(8, 7).Word(10, 321).Word(16, 200);
    h.Word(6, 4); // the submaster and the cue, nothing after them
    ASSERT_EQ(CurrentMsg::PreProcess(h.get()), 0);
    EXPECT_EQ(gSubmaster[7].mHeldCue, 321);
    EXPECT_EQ(gSubmaster[7].mRatePercent, 50) << "the rate lies outside the message";
    EXPECT_EQ(CurrentMsg::mTimingState, 3);

    h.Word(6, 0);
    EXPECT_EQ(CurrentMsg::PreProcess(h.get()), -1) << "no submaster number at all";
}

TEST_F(CurrentMsgTest, SenderOutsideTheConsoleRangeIsNoSource) {
    gError = 1;
    Header h(kCmdCue, 3, 12);
    EXPECT_EQ(CurrentMsg::PreProcess(h.get()), 0);
    EXPECT_EQ(CurrentMsg::mSource, 0);
    EXPECT_STREQ(Advisory::mBuffer[0], "Message received from invalid Console ID -8988");
    EXPECT_EQ(CurrentMsg::mMsgType, 1);
    EXPECT_EQ(CurrentMsg::mMsgNum, 1);
    EXPECT_EQ(CurrentMsg::mCurrentMsgPtr, h.get());
}

TEST_F(CurrentMsgTest, OrdinaryMessagesTakeTheManualTimeOfTheirConsole) {
    Console::mManTimeEnabled[2] = 1;
    Header withTime(kCmdPreset, 5, 9002);
    CurrentMsg::PreProcess(withTime.get());
    EXPECT_EQ(CurrentMsg::mTimingState, 0);
    EXPECT_EQ(CurrentMsg::mMsgType, 0);
    Header storing(kCmdPreset, 2, 9002);
    CurrentMsg::PreProcess(storing.get());
    EXPECT_EQ(CurrentMsg::mMsgType, 2);

    Header without(77, 0, 9004);
    CurrentMsg::PreProcess(without.get());
    EXPECT_EQ(CurrentMsg::mTimingState, 1) << "manual time off: times are ignored";
    EXPECT_EQ(CurrentMsg::mSubmasterRateRatio, 1024);
    EXPECT_EQ(CurrentMsg::SetToDefaultState(), 4);
    Console::mManTimeEnabled[2] = 0;
}

TEST_F(CurrentMsgTest, EffectStepRecordsItsOwnerAndRate) {
    gSubmaster[9].mRatePercent = 50;
    Header h(kCmdEffectTriggerStep, 0, 9006);
    h.Word(8, 9);
    EXPECT_EQ(CurrentMsg::PreProcess(h.get()), 0);
    EXPECT_EQ(gSubmaster[9].mOwner, 6);
    EXPECT_EQ(CurrentMsg::mSubmasterInfo.mSubmaster, 9);
    EXPECT_EQ(CurrentMsg::mSubmasterRateRatio, 512);
    EXPECT_EQ(CurrentMsg::mTimingState, 2);
    EXPECT_EQ(CurrentMsg::mEffectMsg, h.get());
}

TEST_F(CurrentMsgTest, TemporarySubmasterContext) {
    gSubmaster[3].mRatePercent = 300;
    std::uint16_t savedRate = 0;
    std::uint8_t savedTiming = 9;
    CurrentMsg::TempChangeToSub(3, savedRate, savedTiming);
    EXPECT_EQ(savedRate, 100);
    EXPECT_EQ(savedTiming, 0);
    EXPECT_EQ(CurrentMsg::mSubmasterRate, 300 & 0xFF);
    EXPECT_EQ(CurrentMsg::mTimingState, 2);
    gSubmaster[3].mHeld = 1;
    CurrentMsg::TempChangeToSub(3, savedRate, savedTiming);
    EXPECT_EQ(CurrentMsg::mTimingState, 3);
    // A number beyond the table changes nothing.
    CurrentMsg::mTimingState = 0;
    CurrentMsg::TempChangeToSub(99, savedRate, savedTiming);
    EXPECT_EQ(CurrentMsg::mTimingState, 0);
}

TEST_F(CurrentMsgTest, InvalidSubmasterForStandardInfoRestoresTheDefault) {
    gError = 1;
    CurrentMsg::mSubmasterInfo = {5, 0};
    CurrentMsg::SetupStandardSubmasterInfo(40);
    EXPECT_EQ(CurrentMsg::mSubmasterInfo, SubInfo{});
    EXPECT_STREQ(Advisory::mBuffer[0], "msg ID 0, invalid submaster id 40");
    CurrentMsg::SetupEffectDecay(200);
    EXPECT_EQ(CurrentMsg::mSubmasterInfo, SubInfo{});
}

} // namespace
} // namespace vlum::test
