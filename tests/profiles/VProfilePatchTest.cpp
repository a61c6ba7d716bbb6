/*
 * Builds profiles from hand-made records and checks the patch bytes they produce, the two ways of
 * comparing profiles, and a set of small lookups. Rec makes one record and WithRecords makes a
 * profile of them, with its derived data brought up to date. The message tests then read the bytes
 * back with BigWord or NativeWord, depending on the destination. The comparison tests build two
 * equal profiles and change one of them directly afterwards.
 */
#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"

#include "foundation/TRef.h"
#include "foundation/VMsg.h"
#include "foundation/VOBufferStream.h"
#include "showdata/VStatusData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Fields not set here are zero. The home value and second-function limit have two different bytes
// each, so a word written in the wrong order can't read back right. The channel is the ID less
// one: ID 1 sits at 0.
ParamInfo Rec(uint8_t id, uint16_t max = 255) {
    ParamInfo r{};
    r.mParamID = id;
    r.mDmxChannelOffset = static_cast<int8_t>(id - 1);
    r.mEncoderMaxVal = max;
    r.mHomeVal = 0x1234;
    r.mDynamicEncoderMaxVal = 0x0506;
    return r;
}

// Fills the header fields with recognisable numbers and marks each record's ID in the parameter
// bits. Tests that change the profile later do so without another update of the derived data.
TRef<VProfile*> WithRecords(std::vector<ParamInfo> records) {
    TRef<VProfile*> p(new VProfile());
    p->mDeviceInfo->setFixtureID("Maker/Lamp/Mode");
    p->mLumPInfo.mDeviceType = 0x42;
    p->mLumPInfo.mFocusType = kFocusTypeMovingHead;
    p->mLumPInfo.mPanTravel = 540;
    p->mLumPInfo.mNumDMXAddresses = 0x0102;
    p->mParams = std::move(records);
    // Goes over the profile's own list, because records has been moved from by now.
    for (const ParamInfo& r : p->mParams) p->mLumPInfo.mParamBits.SetParam(r.mParamID);
    // Comes last, since what it derives has to reflect the finished list and header.
    p->UpdateDerivedInfo();
    return p;
}

// Takes the high byte first, whatever the host's order: the bytes 01 02 give 0x0102.
uint16_t BigWord(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

// Copies the bytes because a word in a message need not be aligned for a direct read.
uint16_t NativeWord(const uint8_t* at) {
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

} // namespace

// Destination 8000 gets words in the host's order and 7001 gets them high byte first. One profile
// is written for both in turn, so the first writing must not leave swapped values behind in its
// records.
TEST(VProfilePatch, PatchMessagesCarryTheProfileInTheDestinationsOrder) {
    std::vector<ParamInfo> records;
    // Gives IDs 1 to 40 with limits 300 to 339. Limits above 255 use both bytes, so the byte order
    // matters in each of them.
    for (int i = 0; i < 40; ++i)
        records.push_back(Rec(static_cast<uint8_t>(i % 59 + 1), static_cast<uint16_t>(300 + i)));
    TRef<VProfile*> p = WithRecords(records);
    for (uint16_t destination : {uint16_t(8000), uint16_t(7001)}) {
        SCOPED_TRACE(destination);
        const bool native = destination == 8000;
        auto word = native ? NativeWord : BigWord;
        std::vector<TRef<VMsg*>> messages;
        // Passed by reference and moved on by one for each message: two messages take it from 17
        // to 19, ready for the next profile.
        uint16_t sequence = 17;
        p->WritePatchProfile(messages, destination, sequence);
        // 36 bytes before the records leave room for 35 of them in the first message.
        ASSERT_EQ(messages.size(), 2u);
        EXPECT_EQ(sequence, 19);
        const uint8_t* first = messages[0]->GetDataPtr();
        EXPECT_EQ(messages[0]->GetMsgID(), 9);
        EXPECT_EQ(messages[0]->GetMsgDest(), destination);
        // That makes 1016 bytes. The other five records go into the second message, whose header
        // is only 4 bytes: 4 + 140 = 144.
        EXPECT_EQ(messages[0]->GetMsgDataLength(), 36 + 35 * 28);
        EXPECT_EQ(messages[1]->GetMsgDataLength(), 4 + 5 * 28);
        EXPECT_EQ(word(first), 17);
        EXPECT_EQ(word(first + 2), 0);
        EXPECT_EQ(word(first + 4), 0x42);
        EXPECT_EQ(word(first + 6), kFocusTypeMovingHead);
        EXPECT_EQ(word(first + 12), 540);
        EXPECT_EQ(first[16], 255); // open shutter
        EXPECT_EQ(word(first + 18), 0x0102);
        EXPECT_EQ(word(messages[1]->GetDataPtr()), 18);
        // A record: its limits and second-function limits in the same order.
        const uint8_t* record = first + 36;
        EXPECT_EQ(record[0], 1);
        EXPECT_EQ(word(record + 4), 300);
        EXPECT_EQ(word(record + 6), 0x1234);
        EXPECT_EQ(word(record + 22), 0x0506);
        // Skips the 4-byte header and four records to reach the fifth, which is the fortieth of
        // the profile: ID 40, limit 300 + 39.
        const uint8_t* last = messages[1]->GetDataPtr() + 4 + 4 * 28;
        EXPECT_EQ(last[0], 40);
        EXPECT_EQ(word(last + 4), 339);
        // The high four bits are the message's place, counted from 1, and the low four the total:
        // 0x12 is the first of two, 0x22 the second of two.
        EXPECT_EQ(messages[0]->GetMsgSubID(), 0x12);
        EXPECT_EQ(messages[1]->GetMsgSubID(), 0x22);
    }
}

// The first message takes 35 of the 80 records and the other 45 need two more. All records share
// ID 1, so messages are filled by record and not by distinct ID.
TEST(VProfilePatch, EachMessageIsNumberedAmongAllOfTheProfile) {
    std::vector<ParamInfo> records(80, Rec(1));
    TRef<VProfile*> p = WithRecords(records);
    std::vector<TRef<VMsg*>> messages;
    // Starts at the largest 16-bit number, so the sequence has to wrap and the messages carry
    // 0xFFFF, 0 and 1.
    uint16_t sequence = 0xFFFF;
    p->WritePatchProfile(messages, 7001, sequence);
    ASSERT_EQ(messages.size(), 3u);
    const uint8_t subIDs[] = {0x13, 0x23, 0x33};
    const uint16_t numbers[] = {0xFFFF, 0, 1};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(messages[k]->GetMsgSubID(), subIDs[k]);
        EXPECT_EQ(BigWord(messages[k]->GetDataPtr()), numbers[k]);
        // Records are never split: what follows the header is whole records.
        EXPECT_EQ((messages[k]->GetMsgDataLength() - (k == 0 ? 36 : 4)) % 28, 0);
    }
}

// Here the profile goes to a stream in one piece, without message headers, sequence numbers or
// splitting.
TEST(VProfilePatch, StreamFormFollowsTheStreamsOrder) {
    TRef<VProfile*> p = WithRecords({Rec(1)});
    p->mStartSteps = {7, 8};
    VOBufferStream out(256);
    out.SetBigEndian(true);
    p->WritePatchProfile(out);
    // 64 bytes: the step count starts at 16, the two steps take 2 bytes each from 20, and the
    // record fills the last 28 from offset 36.
    ASSERT_EQ(out.GetPosition(), 16u + 4 + 4 + 4 + 4 + 4 + 28);
    const uint8_t* b = out.GetBuffer();
    EXPECT_EQ(BigWord(b), 0x42);
    EXPECT_EQ(BigWord(b + 16 + 2), 2); // low word of the start step count
    EXPECT_EQ(BigWord(b + 20), 7);
    // Records as held in memory.
    ParamInfo r;
    // Read with a plain copy although the stream is big-endian: the stream's order applies to the
    // words before the records, while the records go out unchanged.
    std::memcpy(&r, b + 16 + 8 + 8 + 4, sizeof r);
    EXPECT_EQ(r.mEncoderMaxVal, 255);
}

// Each kind of difference has its own bit, and several differences are joined. Preheat, reverse
// and swap options are ignored, while another configuration bit gives 0x10000. The result doesn't
// say which parameter differs: limits of 1 and 7 give the same bits as two limits of one
// parameter.
TEST(VProfilePatch, ComparisonBits) {
    const struct {
        const char* name;
        std::function<void(VProfile&)> change;
        uint32_t bits;
    } cases[] = {
        {"equal", [](VProfile&) {}, 0},
        {"preheat only", [](VProfile& p) { p.mLumPInfo.mConfigFlags ^= kConfigPreheat; }, 0},
        {"reverse and swap options",
         [](VProfile& p) {
             p.mLumPInfo.mConfigFlags ^= kConfigReversePan | kConfigReverseTilt | kConfigSwapFocus;
         },
         0},
        {"another configuration", [](VProfile& p) { p.mLumPInfo.mConfigFlags ^= 0x01; }, 0x10000},
        {"another parameter set", [](VProfile& p) { p.mLumPInfo.mParamBits.SetParam(9); }, 0x20000},
        {"other two-channel parameters", [](VProfile& p) { p.mLumPInfo.mTwoByteValueBits.SetParam(7); },
         0x40000},
        {"a high limit of parameter 7", [](VProfile& p) { p.GetInfoByParamID(7)->mEncoderMaxVal = 99; },
         0x100},
        {"a second-function limit", [](VProfile& p) { p.GetInfoByParamID(7)->mDynamicEncoderMinVal = 1; },
         0x200},
        {"a second-function flag", [](VProfile& p) { p.GetInfoByParamID(1)->mDynamicFlags ^= 0x04; },
         0x80000},
        {"limits of two parameters combine",
         [](VProfile& p) {
             p.GetInfoByParamID(1)->mEncoderMinVal = 3;
             p.GetInfoByParamID(7)->mDynamicEncoderMaxVal = 3;
         },
         0x300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair for each row, so changes do not add up and the row's change is the sole
        // difference.
        TRef<VProfile*> a = WithRecords({Rec(1), Rec(7)});
        TRef<VProfile*> b = WithRecords({Rec(1), Rec(7)});
        c.change(*b);
        EXPECT_EQ(VProfile::CompareProfiles(a, b), c.bits);
    }
    // A missing second profile is not an error: all upper 16 bits are set and the lower ones stay
    // clear.
    EXPECT_EQ(VProfile::CompareProfiles(WithRecords({}), TRef<VProfile*>()), 0xFFFF0000u);
}

TEST(VProfilePatch, DiagnosticComparisonCountsWhatItPrints) {
    TRef<VProfile*> a = WithRecords({Rec(1), Rec(7)});
    TRef<VProfile*> b = WithRecords({Rec(1), Rec(7)});
    // Capturing starts before the first comparison, so the text searched below holds the output of
    // both calls.
    testing::internal::CaptureStdout();
    EXPECT_EQ(a->CompareProfile(*b), 0);
    b->mParams[0].mHomeVal = 9;
    // Slot 6 belongs to parameter 7, which both profiles have.
    TypeLabelNames::SetField(b->mProfileLabels[6].encoderName, "Other");
    b->mStartSteps = {1};
    EXPECT_EQ(a->CompareProfile(*b), 2);
    const std::string out = testing::internal::GetCapturedStdout();
    // The slashes of the fixture ID Maker/Lamp/Mode are printed as hyphens.
    EXPECT_NE(out.find("-------------  comparing Maker-Lamp-Mode"), std::string::npos);
    EXPECT_NE(out.find("Compare Failed On mLumPInfo.mParams[ 0 ].mHomeVal"), std::string::npos);
    EXPECT_NE(out.find("Compare strcmp Failed On mProfileLabels[ theLParam.mParamID - 1 ].encoderName"),
              std::string::npos);
    EXPECT_NE(out.find("mStartSteps.size()"), std::string::npos);
}

// "Cyan" is the first text of parameter 5 and the second text of parameter 10, and the answer has
// to be 5 with dynamic false. "Strobe" exists only as a second text, so it is found with dynamic
// true. Case is ignored, and the ID is the slot plus one.
TEST(VProfilePatch, LabelMatchesFirstTextsBeforeSecondOnes) {
    TRef<VProfile*> p = WithRecords({Rec(1), Rec(5)});
    TypeLabelNames::SetField(p->mProfileLabels[4].encoderName, "Cyan");
    TypeLabelNames::SetField(p->mProfileLabels[0].dynamicName, "Strobe");
    TypeLabelNames::SetField(p->mProfileLabels[9].dynamicName, "Cyan");
    const struct {
        const char* text;
        bool found;
        uint8_t id;
        bool dynamic;
    } cases[] = {{"cYAN", true, 5, false}, {"STROBE", true, 1, true}, {"Magenta", false, 0, false}};
    for (const auto& c : cases) {
        uint8_t id = 0;
        bool dynamic = false;
        EXPECT_EQ(p->GetLabelParamMatch(c.text, id, dynamic), c.found) << c.text;
        // Without a match the test leaves the two output values open, so callers have to go by the
        // return value.
        if (c.found) {
            EXPECT_EQ(id, c.id) << c.text;
            EXPECT_EQ(dynamic, c.dynamic) << c.text;
        }
    }
}

TEST(VProfilePatch, SmallLookups) {
    ParamInfo gobo = Rec(14);
    ParamInfo timing = Rec(20);
    timing.mExtraCode = kExtraCodeFilterReference;
    // The reference is an index counted from 0, so 13 names parameter 14.
    timing.mExtraValue = 13; // follows the gobo wheel (index 13)
    TRef<VProfile*> p = WithRecords({Rec(1), gobo, timing});
    EXPECT_FALSE(p->IsInColorPalette());
    EXPECT_TRUE(p->IsInBeamPalette());
    TRef<VProfile*> dimmer = WithRecords({Rec(1)});
    EXPECT_FALSE(dimmer->IsInBeamPalette());
    // Set straight in the record and seen by the next call, so the answer follows the record's
    // flags with no update in between.
    dimmer->mParams[0].mParamFlags = kParamFlagInColorPalette;
    EXPECT_TRUE(dimmer->IsInColorPalette());

    VFuncFilter goboOnly;
    goboOnly.SetParam(14);
    // Parameter 20 joins the filter because it refers to 14, which the filter has. A filter with
    // only parameter 1 does not bring it in.
    VFuncFilter widened = p->GetExtendedFilterBits(goboOnly);
    EXPECT_TRUE(widened.HasParam(20));
    EXPECT_TRUE(widened.HasParam(14));
    EXPECT_FALSE(p->GetExtendedFilterBits(VFuncFilter().SetParam(1)).HasParam(20));

    // The layout of the status entry comes from the profile, so the profile has to be complete
    // before the status is made.
    VStatusData status(p->mStatusEntryInfo);
    // A reference into the entry, so the changes below are seen by each new iterator. Slot 13 is
    // parameter 14.
    StatusParam& g = status.GetEntry().params[13];
    g.value = 77;
    g.dynType = 2;
    g.dynRate = 40;
    EXPECT_EQ(p->GetRangeValue(status.GetIterator(), 14, false), 77);
    EXPECT_EQ(p->GetRangeValue(status.GetIterator(), 14, true), 40);
    // With type 0 no dynamic is running, so the answer is 0 although the rate of 40 is still
    // stored.
    g.dynType = 0;
    EXPECT_EQ(p->GetRangeValue(status.GetIterator(), 14, true), 0);
    // A negative ID is answered with 0 and is not used as an index.
    EXPECT_EQ(p->GetRangeValue(status.GetIterator(), -3, false), 0);

    auto image = std::make_shared<platform::Image>();
    // The key is the number in upper-case hex, a space, and the value with six decimals. Both
    // parts have to match: 0.39 does not fall back to the picture for 0.5.
    p->mImages["1A 0.500000"] = image;
    EXPECT_EQ(p->GetImage(0.5f, 0x1A), image);
    EXPECT_EQ(p->GetImage(0.39f, 0x1A), nullptr);
    EXPECT_EQ(p->GetImage(0.5f, 0x1B), nullptr);

    EXPECT_TRUE(p->GetDeviceModelPart(kV3DeviceHead).empty());
    EXPECT_FALSE(p->HasDeviceModelPart(kV3DeviceWhole));

    p->mLumPInfo.mDeviceType = 20;
    EXPECT_TRUE(p->HasMultiChannelDMXControl());
    EXPECT_FALSE(p->HasMultiChannelDMXIntensity());

    CPaletteItem red;
    red.mNumber = 3;
    red.mValues = {{5, 10, 0, 0}};
    p->mColorPalette = {red};
    // Copies the item under a new number: 3 becomes 9 and the values come along.
    const CPaletteItem renumbered(9, p->GetColorPalette().front());
    EXPECT_EQ(renumbered.mNumber, 9u);
    ASSERT_EQ(renumbered.mValues.size(), 1u);
    EXPECT_EQ(renumbered.mValues[0].mValue, 10);
}
