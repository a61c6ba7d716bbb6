#include "profiles/ParamInfo.h"

#include <gtest/gtest.h>

#include <cstring>

// The record is shared in memory with the stored cue data and the engine, so
// its native layout is fixed byte for byte.
TEST(ParamInfo, NativeLayoutMatchesTheStoredRecord) {
    ParamInfo p{};
    p.mParamID = 5;
    p.mDmxChannelOffset = -1;
    p.mEncoderMinVal = 0x0102;
    p.mEncoderMaxVal = 0x0304;
    p.mHomeVal = 0x0506;
    p.mDefaultOne = 0x0708;
    p.mDefaultTwo = 0x090A;
    p.mEncoderSensitivity = 60;
    p.mParamFlags = kParamFlagTwoChannels | kParamFlagSnap;
    p.mExtraCode = kExtraCodeTimingChannel;
    p.mExtraValue = 3;
    p.mExtraDMXAddressOffset = 7;
    p.mReserved = 0;
    p.mMoreDataFlags = kMoreDataDynamic;
    p.mDynamicDmxChannelOffset = 9;
    p.mDynamicEncoderMinVal = 0x0B0C;
    p.mDynamicEncoderMaxVal = 0x0D0E;
    p.mDynamicHomeVal = 0x0F10;
    p.mDynamicEncoderSensitivity = 2;
    p.mDynamicFlags = 0x11;
    const unsigned char expected[28] = {5,    0xFF, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07,
                                        0x0A, 0x09, 60,   0x0C, 1,    3,    7,    0,    0x80, 9,
                                        0x0C, 0x0B, 0x0E, 0x0D, 0x10, 0x0F, 2,    0x11};
    unsigned char bytes[28];
    std::memcpy(bytes, &p, sizeof bytes);
    EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
}

TEST(TypeLabelNames, FieldsHoldSevenCharactersAndUnusedReadsDashes) {
    TypeLabelNames l;
    std::memset(&l, 'x', sizeof l);
    l.SetUnused();
    EXPECT_STREQ(l.encoderName, "--");
    EXPECT_STREQ(l.defaultOne, "");
    EXPECT_STREQ(l.defaultTwo, "");
    EXPECT_STREQ(l.dynamicName, "--");
    EXPECT_STREQ(l.dynamicDefaultOne, "");
    EXPECT_STREQ(l.dynamicDefaultTwo, "");
    TypeLabelNames::SetField(l.defaultOne, "Gobo Wheel");
    EXPECT_STREQ(l.defaultOne, "Gobo Wh");
    EXPECT_EQ(l.defaultTwo[0], 0); // nothing spilled into the next field
    TypeLabelNames::SetField(l.defaultTwo, nullptr);
    EXPECT_STREQ(l.defaultTwo, "");
}
