#include "ProfileBytesTestSupport.h"

#include "profiles/VProfile.h"
#include "profiles/VProfileDeviceInfo.h"

#include "foundation/TRef.h"
#include "foundation/VCDescStream.h"
#include "foundation/VIBufferStream.h"
#include "foundation/VOBufferStream.h"
#include "showdata/VBlob.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using profilebytes::BE;
using profilebytes::LoggedLines;

namespace {

struct Record {
    uint8_t id;
    int8_t dmx;
    uint16_t min, max, home;
    uint8_t flags = 0;
    uint8_t moreData = 0;
    int8_t dynDmx = 0;
    uint16_t dynMin = 0, dynMax = 0;
    uint8_t dynFlags = 0;
};

// A record of a version-4 section (28 bytes) or a version-3 one (24).
void PutRecord(BE& out, const Record& r, int version) {
    out.u8(r.id).u8(static_cast<uint8_t>(r.dmx)).u16(r.min).u16(r.max).u16(r.home);
    if (version == 4) out.u16(1111).u16(2222);
    out.u8(7).u8(r.flags).u8(0).u8(0).u8(0xFF).u8(0).u8(r.moreData).u8(static_cast<uint8_t>(r.dynDmx));
    out.u16(r.dynMin).u16(r.dynMax).u16(0x0102).u8(3).u8(r.dynFlags);
}

// A luminaire section; the parameter count can be given apart from the
// records, as a damaged file would.
BE Luminaire(int version, const std::vector<Record>& records, uint32_t flags = 0x200000,
             uint16_t panTravel = 540, int32_t countOverride = -1) {
    BE out;
    out.u16(static_cast<unsigned>(version)).u16(0x0133).s16(-1).u32(flags);
    out.u16(100).u16(200).u16(panTravel).u16(270).u8(250).u8(5).u16(16);
    out.pstr("Long Name").pstr("Short");
    out.s32(2).u16(10).u16(11); // start steps
    out.s32(0);                 // douse steps
    out.s32(-3);                // reset steps: none
    out.s32(countOverride >= 0 ? countOverride : static_cast<int32_t>(records.size()));
    for (const auto& r : records) PutRecord(out, r, version);
    return out;
}

TRef<VProfile*> NewProfile() {
    TRef<VProfile*> p(new VProfile());
    p->mDeviceInfo->setFixtureID("Maker/Lamp/Mode");
    return p;
}

template <class F>
void Read(const BE& section, F read) {
    VIBufferStream in(section.b.data(), static_cast<unsigned>(section.size()));
    read(in);
}

const Record kDimmer{1, 0, 0, 255, 0};
const Record kPan{2, 1, 0, 65535, 32768, 0x08};
const Record kTilt{3, 3, 0, 65535, 32768, 0x08};
const Record kColour{5, 5, 0, 255, 0, 0x40, 0x80, -3, 0, 100, 0x04};

} // namespace

TEST(VProfileLegacy, LuminaireSectionsOfBothVersionsDecodeToTheirRecords) {
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        TRef<VProfile*> p = NewProfile();
        Read(Luminaire(version, {kDimmer, kPan, kTilt, kColour}),
             [&](VIBufferStream& in) { p->ParseProfile(in); });
        const LumPInfo& l = p->mLumPInfo;
        EXPECT_EQ(l.mDeviceType, 0x33);
        EXPECT_EQ(l.mFocusType, -1);
        EXPECT_EQ(l.mConfigFlags, 0x200000u | 0x100u);
        EXPECT_EQ(l.mPanOrthoValue, 100);
        EXPECT_EQ(l.mTiltTravel, 270);
        EXPECT_EQ(l.mOpenShutterValue, 250);
        EXPECT_EQ(l.mClosedShutterValue, 5);
        EXPECT_EQ(l.mNumDMXAddresses, 16);
        EXPECT_STREQ(p->mLongName.ToCString(), "Long Name");
        EXPECT_STREQ(p->mShortName.ToCString(), "Short");
        EXPECT_EQ(p->mStartSteps, (std::vector<uint16_t>{10, 11}));
        EXPECT_TRUE(p->mDouseSteps.empty());
        EXPECT_TRUE(p->mResetSteps.empty());
        ASSERT_EQ(p->mParams.size(), 4u);
        const ParamInfo& pan = p->mParams[1];
        EXPECT_EQ(pan.mParamID, 2);
        EXPECT_EQ(pan.mEncoderMaxVal, 65535);
        EXPECT_EQ(pan.mHomeVal, 32768);
        EXPECT_EQ(pan.mEncoderSensitivity, 7);
        EXPECT_EQ(pan.mExtraDMXAddressOffset, -1);
        const ParamInfo& colour = p->mParams[3];
        EXPECT_EQ(colour.mParamFlags, 0x40);
        EXPECT_EQ(colour.mMoreDataFlags, 0x80);
        EXPECT_EQ(colour.mDynamicEncoderMaxVal, 100);
        EXPECT_EQ(colour.mDynamicHomeVal, 0x0102);
        EXPECT_EQ(colour.mDynamicEncoderSensitivity, 3);
        EXPECT_EQ(colour.mDynamicFlags, 0x04);
        if (version == 4) {
            EXPECT_EQ(colour.mDefaultOne, 1111);
            EXPECT_EQ(colour.mDefaultTwo, 2222);
            EXPECT_EQ(colour.mDynamicDmxChannelOffset, -3);
        } else {
            // The older record has no defaults: they come from the limits,
            // and its sign byte reads as "none" or 0.
            EXPECT_EQ(p->mParams[0].mDefaultOne, 255);
            EXPECT_EQ(p->mParams[0].mDefaultTwo, 0);
            EXPECT_EQ(colour.mDynamicDmxChannelOffset, -1);
            EXPECT_EQ(p->mParams[0].mDynamicDmxChannelOffset, 0);
        }
        // Pan and tilt without their 3D position gain it.
        EXPECT_EQ(l.mParamCount, 5);
        EXPECT_TRUE(l.mParamBits.HasParam(4));
        EXPECT_TRUE(l.mTwoByteValueBits.HasParam(2));
        EXPECT_TRUE(l.mTwoByteValueBits.HasParam(3));
        EXPECT_FALSE(l.mTwoByteValueBits.HasParam(1));
        EXPECT_EQ(l.mStatusParamFlagSize, 1);
        EXPECT_EQ(l.mPresetParamFlagSize, 1);
        EXPECT_EQ(l.mCueParamFlagSize, 1);
        EXPECT_EQ(p->mStatusEntryInfo.slotCount, 5);
        EXPECT_TRUE(p->mStatusEntryInfo.usedParams.HasParam(4));
    }
}

TEST(VProfileLegacy, FlagsGainTheirOlderTwins) {
    const struct {
        uint32_t stored, read;
    } cases[] = {{0x200000, 0x200100}, {0x100000, 0x100080}, {0x300000, 0x300180}, {0x1, 0x1}};
    for (const auto& c : cases) {
        TRef<VProfile*> p = NewProfile();
        Read(Luminaire(4, {kDimmer}, c.stored), [&](VIBufferStream& in) { p->ParseProfile(in); });
        EXPECT_EQ(p->mLumPInfo.mConfigFlags, c.read) << std::hex << c.stored;
    }
}

TEST(VProfileLegacy, MovingHeadOfThreeRecordsCountsItsAddedPosition) {
    TRef<VProfile*> p = NewProfile();
    Read(Luminaire(4, {kDimmer, kPan, kTilt}), [&](VIBufferStream& in) { p->ParseProfile(in); });
    EXPECT_EQ(p->mLumPInfo.mParamCount, 4);
    EXPECT_EQ(p->mLumPInfo.mStatusParamFlagSize, 1);
    EXPECT_EQ(p->mLumPInfo.mPresetParamFlagSize, 1);
}

TEST(VProfileLegacy, ZeroPanTravelIsReportedAndTheProfileKept) {
    LoggedLines log;
    TRef<VProfile*> p = NewProfile();
    Read(Luminaire(4, {kDimmer, kPan, kTilt}, 0, 0), [&](VIBufferStream& in) { p->ParseProfile(in); });
    EXPECT_TRUE(log.Contains("Invalid profile Maker-Lamp-Mode: Zero pan/tilt travel"));
    EXPECT_EQ(p->mParams.size(), 3u);
}

TEST(VProfileLegacy, UnknownLuminaireVersionThrowsAndStoresNothing) {
    for (int version : {2, 5}) {
        TRef<VProfile*> p = NewProfile();
        BE section = Luminaire(version, {kDimmer});
        VIBufferStream in(section.b.data(), static_cast<unsigned>(section.size()));
        try {
            p->ParseProfile(in);
            ADD_FAILURE() << "no throw for version " << version;
        } catch (int32_t e) {
            EXPECT_EQ(e, -5501);
        }
        EXPECT_TRUE(p->mParams.empty());
        EXPECT_EQ(p->mLumPInfo.mDeviceType, 0);
    }
}

TEST(VProfileLegacy, SectionsClaimingMoreThanTheyHoldAreRefusedAndLogged) {
    const struct {
        const char* name;
        std::function<BE()> make;
    } cases[] = {
        {"parameter count beyond the data", [] { return Luminaire(4, {kDimmer}, 0, 540, 1000000); }},
        {"negative count reads as none, the last record cut",
         [] {
             BE b = Luminaire(4, {kDimmer, kPan});
             b.b.resize(b.b.size() - 1);
             return b;
         }},
        {"step count beyond the data",
         [] {
             BE b;
             b.u16(4).u16(1).s16(0).u32(0).u16(0).u16(0).u16(0).u16(0).u8(0).u8(0).u16(1);
             b.pstr("A").pstr("B").s32(0x7FFFFFFF);
             return b;
         }},
        {"fixed fields cut short", [] { return BE().u16(4).u16(0x33).s16(1).u8(0); }},
        {"name longer than the data",
         [] {
             BE b;
             b.u16(3).u16(1).s16(0).u32(0).u16(0).u16(0).u16(0).u16(0).u8(0).u8(0).u16(1).u8(200).raw("xy");
             return b;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LoggedLines log;
        TRef<VProfile*> p = NewProfile();
        Read(c.make(), [&](VIBufferStream& in) { p->ParseProfile(in); });
        EXPECT_TRUE(p->mParams.empty());
        EXPECT_EQ(p->mLumPInfo.mDeviceType, 0);
        EXPECT_TRUE(log.Contains("legacy luminaire profile section refused"));
    }
}

namespace {

BE ThreeD(int version, uint32_t constraints = 2, bool withRest = true) {
    BE b;
    b.u16(static_cast<unsigned>(version)).f32(1.5f).f32(-2).f32(3).f32(10).f32(40).f32(25).f32(4.5f);
    if (version >= 3) b.u32(0x03);
    // Section A: one colour item, one three-byte item, one empty item.
    b.u32(3);
    if (version >= 3) b.u16(9);
    b.u16(2).u8(1).u32(2).u16(1).u16(2).u16(3).u16(4).u16(5).u16(6);
    if (version >= 3) b.u16(9);
    b.u16(1).u8(1).u8(2).u8(3);
    if (version >= 3) b.u16(9);
    b.u16(7);
    b.u32(1).u16(1).u16(2); // B
    b.u32(0);               // C
    if (version <= 2 || !withRest) return b;
    b.u32(1).u16(1).u16(2).u16(3);                     // D
    b.u32(0);                                          // E
    b.u32(1).u16(4).pstr("lens").u16(1).u16(2).u16(3); // F
    b.u32(1).u16(1).u16(2).u32(2).u16(8).u16(9);       // G
    b.u32(constraints);                                // H
    for (uint32_t i = 0; i < std::min<uint32_t>(constraints, 2); ++i) {
        b.u8(1);
        if (version != 2) b.u16(2);
        b.u32(1).u8(1);
        if (version != 2) b.u16(2);
        b.u16(3).u16(4);
        b.u32(1).u16(1).u16(2).u32(3).pstr("r").u32(1).u16(7);
    }
    return b;
}

} // namespace

TEST(VProfileLegacy, ThreeDSectionKeepsItsBeamInInches) {
    for (int version : {1, 2, 3, 4}) {
        SCOPED_TRACE(version);
        LoggedLines log;
        TRef<VProfile*> p = NewProfile();
        Read(ThreeD(version), [&](VIBufferStream& in) { p->Parse3DProfile(in); });
        const Lu3DProfileHeader& h = p->mLu3DInfo.mProfileHeader;
        EXPECT_EQ(h.version, version);
        EXPECT_FLOAT_EQ(h.beamOffset.x, 1.5f);
        EXPECT_FLOAT_EQ(h.beamOffset.y, -2);
        EXPECT_FLOAT_EQ(h.minBeamAngle, 10);
        EXPECT_FLOAT_EQ(h.maxBeamAngle, 40);
        EXPECT_FLOAT_EQ(h.maxBeamLength, 300);
        EXPECT_FLOAT_EQ(h.maxZoomRatio, 4.5f);
        EXPECT_EQ(h.flags, version >= 3 ? 3u : 0u);
        EXPECT_TRUE(log.lines.empty()) << log.lines.front();
    }
}

TEST(VProfileLegacy, ThreeDSectionErrors) {
    for (int version : {0, 5}) {
        TRef<VProfile*> p = NewProfile();
        BE b = ThreeD(version);
        VIBufferStream in(b.b.data(), static_cast<unsigned>(b.size()));
        EXPECT_THROW(
            {
                try {
                    p->Parse3DProfile(in);
                } catch (int16_t e) {
                    EXPECT_EQ(e, -5501);
                    throw;
                }
            },
            int16_t);
    }
    // Sixty constraint records are refused after the fields before them were kept.
    TRef<VProfile*> p = NewProfile();
    BE b = ThreeD(4, 60);
    VIBufferStream in(b.b.data(), static_cast<unsigned>(b.size()));
    try {
        p->Parse3DProfile(in);
        ADD_FAILURE() << "no throw";
    } catch (int16_t e) {
        EXPECT_EQ(e, -32009);
    }
    EXPECT_FLOAT_EQ(p->mLu3DInfo.mProfileHeader.maxBeamLength, 300);
    EXPECT_EQ(p->mLu3DInfo.mProfileHeader.flags, 3u);

    // A count past the end is logged, and what was read before stays.
    LoggedLines log;
    TRef<VProfile*> q = NewProfile();
    BE c = ThreeD(4, 2, false);
    c.u32(0x40000000);
    Read(c, [&](VIBufferStream& in2) { q->Parse3DProfile(in2); });
    EXPECT_TRUE(log.Contains("legacy 3D profile section refused"));
    EXPECT_FLOAT_EQ(q->mLu3DInfo.mProfileHeader.maxZoomRatio, 4.5f);
}

namespace {

// The label triples of the older form in their file order: parameter and half.
const std::pair<int, bool> kLabelOrder[] = {
    {1, false},  {2, false},  {3, false},  {57, false}, {5, false},  {6, false},  {7, false},  {8, false},
    {9, false},  {10, false}, {11, false}, {12, false}, {13, false}, {14, false}, {15, false}, {16, false},
    {17, false}, {18, false}, {18, true},  {15, true},  {14, true},  {8, true},   {20, false}, {20, true},
    {16, true},  {3, true},   {21, true},  {21, false}, {1, true},   {2, true},   {5, true},   {6, true},
    {7, true},   {9, true},   {10, true},  {11, true},  {12, true},  {13, true},  {17, true},
};

BE V1Labels(std::size_t triples) {
    BE b;
    for (std::size_t t = 0; t < triples; ++t) {
        const auto [param, second] = kLabelOrder[t];
        const int texts = param == 57 ? 9 : 3;
        for (int k = 0; k < texts; ++k)
            b.lstr((second ? "d" : "e") + std::to_string(param == 57 ? 57 + k / 3 : param) + "_" +
                   std::to_string(k % 3));
    }
    return b;
}

TRef<VProfile*> ProfileWith(const std::vector<Record>& records) {
    TRef<VProfile*> p = NewProfile();
    Read(Luminaire(4, records), [&](VIBufferStream& in) { p->ParseProfile(in); });
    return p;
}

} // namespace

TEST(VProfileLegacy, OlderLabelsFollowTheirFixedOrderAndTheProfilesRecords) {
    // Dimmer, pan, tilt and a colour with a second function; the 3D
    // coordinates' labels stay because pan and tilt brought parameter 4.
    TRef<VProfile*> p = ProfileWith({kDimmer, kPan, kTilt, kColour});
    Read(V1Labels(std::size(kLabelOrder)), [&](VIBufferStream& in) { p->ParseV1ProfileLabels(in); });
    const TypeLabelNames* l = p->mProfileLabels;
    EXPECT_STREQ(l[0].encoderName, "e1_0");
    EXPECT_STREQ(l[0].defaultTwo, "e1_2");
    EXPECT_STREQ(l[56].encoderName, "e57_0");
    EXPECT_STREQ(l[58].defaultTwo, "e59_2");
    EXPECT_STREQ(l[4].encoderName, "e5_0");
    EXPECT_STREQ(l[4].dynamicName, "d5_0");
    // Parameters the profile lacks, and second halves of records without a
    // second function, read as unused.
    EXPECT_STREQ(l[5].encoderName, "--");
    EXPECT_STREQ(l[5].defaultOne, "");
    EXPECT_STREQ(l[0].dynamicName, "--");
    EXPECT_STREQ(l[20].dynamicName, "--");
}

TEST(VProfileLegacy, ShortOrDamagedLabelSections) {
    TRef<VProfile*> p = ProfileWith({kDimmer, kPan, kTilt, kColour});
    // An older section that ends after the 27th triple.
    Read(V1Labels(27), [&](VIBufferStream& in) { p->ParseV1ProfileLabels(in); });
    EXPECT_STREQ(p->mProfileLabels[2].encoderName, "e3_0");
    EXPECT_STREQ(p->mProfileLabels[4].dynamicName, "--");

    // A long text is cut to its field, and the texts after it still line up.
    BE longText;
    longText.lstr("Intensity").lstr("Full").lstr("Out");
    const BE rest = V1Labels(27);
    longText.b.insert(longText.b.end(), rest.b.begin() + static_cast<std::ptrdiff_t>(V1Labels(1).size()),
                      rest.b.end());
    Read(longText, [&](VIBufferStream& in) { p->ParseV1ProfileLabels(in); });
    EXPECT_STREQ(p->mProfileLabels[0].encoderName, "Intensi");
    EXPECT_STREQ(p->mProfileLabels[1].encoderName, "e2_0");
    EXPECT_STREQ(p->mProfileLabels[2].defaultTwo, "e3_2");

    // A section that ends before its 27th triple is cut short.
    {
        LoggedLines log;
        BE cut = V1Labels(20);
        Read(cut, [&](VIBufferStream& in) { p->ParseV1ProfileLabels(in); });
        EXPECT_TRUE(log.Contains("legacy label section refused"));
        EXPECT_STREQ(p->mProfileLabels[0].encoderName, "--");
    }

    // A text that claims more bytes than are left refuses the section.
    LoggedLines log;
    BE damaged;
    damaged.lstr("Dim").u32(0x10000000).raw("xx");
    Read(damaged, [&](VIBufferStream& in) { p->ParseV1ProfileLabels(in); });
    EXPECT_TRUE(log.Contains("legacy label section refused"));
    EXPECT_STREQ(p->mProfileLabels[0].encoderName, "--");
}

TEST(VProfileLegacy, RawLabelRecordsAreResetForMissingParameters) {
    TRef<VProfile*> p = ProfileWith({kDimmer, kColour});
    std::vector<uint8_t> raw(sizeof(TypeLabelNames) * kNumProfileParams, 'x');
    TypeLabelNames names[kNumProfileParams];
    std::memcpy(names, raw.data(), raw.size());
    TypeLabelNames::SetField(names[0].encoderName, "Dim");
    TypeLabelNames::SetField(names[4].dynamicName, "Spin");
    std::memcpy(raw.data(), names, raw.size());
    BE b;
    b.bytes(raw);
    Read(b, [&](VIBufferStream& in) { p->ParseV2ProfileLabels(in); });
    EXPECT_STREQ(p->mProfileLabels[0].encoderName, "Dim");
    EXPECT_STREQ(p->mProfileLabels[0].dynamicName, "--");
    EXPECT_STREQ(p->mProfileLabels[4].dynamicName, "Spin");
    EXPECT_STREQ(p->mProfileLabels[1].encoderName, "--");
    // Unterminated fields from the file end inside themselves.
    EXPECT_EQ(std::strlen(p->mProfileLabels[0].defaultOne), 7u);

    LoggedLines log;
    BE shortSection;
    shortSection.bytes(std::vector<uint8_t>(100, 'y'));
    Read(shortSection, [&](VIBufferStream& in) { p->ParseV2ProfileLabels(in); });
    EXPECT_TRUE(log.Contains("legacy label section refused"));
    EXPECT_STREQ(p->mProfileLabels[0].encoderName, "Dim");
}

TEST(VProfileLegacy, PaletteValuesTakeFourOrSixBytes) {
    BE b;
    b.u16(1).s16(2);
    b.u16(7).s16(2).u8(0).u8(5).u16(300).u8(1).u8(6).u16(400).u16(401);
    b.u16(9).s16(1).u8(0).u8(7).u16(12);
    TRef<VProfile*> p = NewProfile();
    std::vector<CPaletteItem> items;
    Read(b, [&](VIBufferStream& in) { items = p->GetPalette(in); });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].mNumber, 7u);
    ASSERT_EQ(items[0].mValues.size(), 2u);
    EXPECT_EQ(items[0].mValues[0].mParamID, 5);
    EXPECT_EQ(items[0].mValues[0].mValue, 300);
    EXPECT_EQ(items[0].mValues[0].mHasShiftValue, 0);
    EXPECT_EQ(items[0].mValues[1].mShiftValue, 401);
    EXPECT_EQ(items[1].mNumber, 9u);
    EXPECT_EQ(items[1].mValues[0].mValue, 12);

    const struct {
        const char* name;
        BE section;
        bool logged;
    } empty[] = {
        {"another version", BE().u16(2).s16(1).u16(7).s16(0), false},
        {"a count past the end", BE().u16(1).s16(30000).u16(7).s16(0), true},
        {"a value count past the end", BE().u16(1).s16(1).u16(7).s16(500), true},
        {"the last value cut short", BE().u16(1).s16(1).u16(7).s16(1).u8(1).u8(5).u16(3).u8(0), true},
    };
    for (const auto& c : empty) {
        SCOPED_TRACE(c.name);
        LoggedLines log;
        Read(c.section, [&](VIBufferStream& in) { items = p->GetPalette(in); });
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(log.Contains("legacy palette section refused"), c.logged);
    }
}

TEST(VProfileLegacy, ColourSystemKeepsTheFirstEntryOfANumber) {
    BE b;
    b.u16(1).s16(3);
    b.u16(4).u8(1).s16(2).u8(5).u16(100).u8(6).u16(200);
    b.u16(8).u8(0).s16(0);
    b.u16(4).u8(0).s16(1).u8(7).u16(999);
    TRef<VProfile*> p = NewProfile();
    Read(b, [&](VIBufferStream& in) { p->ParseZKCSColors(in, p->mZKCSColors); });
    ASSERT_EQ(p->mZKCSColors.size(), 2u);
    const CZKCSDeviceColorItem& four = p->mZKCSColors.at(4);
    EXPECT_EQ(four.mFlag, 1);
    ASSERT_EQ(four.mValues.size(), 2u);
    EXPECT_EQ(four.mValues[1].mParamID, 6);
    EXPECT_EQ(four.mValues[1].mValue, 200);
    EXPECT_TRUE(p->mZKCSColors.at(8).mValues.empty());

    TRef<VProfile*> q = NewProfile();
    Read(BE().u16(2).s16(1).u16(4).u8(1).s16(0),
         [&](VIBufferStream& in) { q->ParseZKCSColors(in, q->mZKCSColors); });
    EXPECT_TRUE(q->mZKCSColors.empty());
}

namespace {

// A profile record of the older kind: its identity and compressed sections.
TRef<VBlob*> LegacyBlob(const std::vector<std::pair<uint16_t, BE>>& sections) {
    VOBufferStream out(1024);
    out.WriteBlobHeader(189, 0, 1, 0);
    VCDescStream desc(&out, false);
    desc.OpenList(1);
    desc.WriteCFString(27, platform::PlString("Maker"));
    desc.WriteCFString(28, platform::PlString("Lamp"));
    desc.WriteCFString(29, platform::PlString("Mode"));
    desc.CloseList();
    for (const auto& [key, section] : sections)
        desc.WriteCompressedData(key, section.b.data(), static_cast<uint32_t>(section.size()));
    const uint8_t end[2] = {0, 0};
    out.Write(end, 2);
    const uint32_t total = out.GetPosition();
    out.WriteAtPosition(total, static_cast<unsigned int>(offsetof(BlobHeader, length)));
    return TRef<VBlob*>(new VBlob(reinterpret_cast<BlobHeader*>(out.DetachBuffer()), 0, false));
}

} // namespace

TEST(VProfileLegacy, OlderRecordsReadThroughTheBlobReader) {
    BE palette;
    palette.u16(1).s16(1).u16(3).s16(1).u8(0).u8(5).u16(77);
    TRef<VProfile*> p(new VProfile(LegacyBlob({{5, Luminaire(3, {kDimmer, kPan, kTilt, kColour})},
                                               {6, ThreeD(2)},
                                               {7, V1Labels(std::size(kLabelOrder))},
                                               {8, palette}})));
    EXPECT_EQ(p->GetID(), "Maker/Lamp/Mode");
    EXPECT_TRUE(p->IsPlaceholder()); // no XML model: matched by DMX channel
    EXPECT_EQ(p->mParams.size(), 4u);
    EXPECT_EQ(p->GetDeviceType(), 0x33);
    EXPECT_FLOAT_EQ(p->mLu3DInfo.mProfileHeader.maxBeamLength, 300);
    EXPECT_STREQ(p->mProfileLabels[4].dynamicName, "d5_0");
    ASSERT_EQ(p->mColorPalette.size(), 1u);
    EXPECT_EQ(p->mColorPalette[0].mValues[0].mValue, 77);

    // The version error leaves the constructor.
    EXPECT_THROW(TRef<VProfile*>(new VProfile(LegacyBlob({{5, Luminaire(7, {kDimmer})}}))), int32_t);
}
