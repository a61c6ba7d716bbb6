#include "PatchTestSupport.h"

#include "foundation/VCDescStream.h"
#include "foundation/VOBufferStream.h"
#include "patch/FileBasicPatchInfo.h"
#include "patch/VPatchItemInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes WithMagic(Bytes stream) {
    Bytes out = {'Z', 'K', 'D', 'S'};
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

// A record with every field that has a descriptor key set to something
// other than zero.
VPatchItemInfo FullRecord() {
    VPatchItemInfo r;
    r.mDeviceType = 140;
    r.mChannel = 1999;
    r.mPreheat = 200;
    r.mConflictBits = 0xF301C7; // every storable bit but 0x200, 0x400, 0x20000
    r.mLocation2D[0] = 12.5f;
    r.mLocation2D[1] = -3.25f;
    r.mLocation3D[0] = 1;
    r.mLocation3D[1] = 2;
    r.mLocation3D[2] = 240;
    r.mCableVector[0] = 0.5f;
    r.mCableVector[2] = -1;
    r.mDownVector[1] = 0.25f;
    r.mDownVector[2] = -1;
    r.mPlacementValue1 = -7;
    r.mPlacementValue2 = 300;
    r.mIntensityAddress = 500;
    r.mControlAddress = 1;
    r.mAuxSlot = 512;
    r.mSwapPanTilt = true;
    r.mPanReversed = true;
    r.mTiltReversed = true;
    r.mIntensityBus = 702;
    r.mControlBus = 27;
    r.mDimmerCurve = VStr255("Square Law");
    r.mEditOrigin = 33;
    r.mIntensityFootprint.Set(499, 511, true);
    r.mControlFootprint.Set(0, 15, true);
    r.mControlFootprint.Set(20, true);
    return r;
}

TEST(VPatchItemInfoTest, EmptyRecordWritesOnlyTheConflictList) {
    TRef<VBlob*> blob = VPatchItemInfo().GetBlob(0, 17);
    EXPECT_EQ(blob->GetClassID(), kPatchItemClass);
    EXPECT_EQ(blob->GetSubClassID(), 0);
    EXPECT_EQ(blob->GetIndex(), 17u);
    EXPECT_EQ(blob->GetVersion(), 1);
    EXPECT_NE(blob->GetTimeStamp().seconds, 0u) << "stamped";
    EXPECT_EQ(Payload(blob), WithMagic({0x58, 0x81, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(VPatchItemInfoTest, BlobBytesOfADimmer) {
    VPatchItemInfo r = DimmerInfo(5, 12, 1, 10, 3);
    r.mDimmerCurve = VStr255("Lin");
    r.mConflictBits = 0xC00040; // keywords 7, 23 and 24
    Bytes expected = WithMagic({
        0xD0, 0x84, 42, 0, 3,    0, 'L',  'i', 'n',  0,          // 42 dimmer curve, padded
        0x31, 5,                                                 // 1 device type
        0x32, 12,                                                // 2 channel
        0xB0, 10,   16, 0,                                       // 16 intensity address
        0xD0, 0x81, 24, 0, 6,    0, 0x31, 10,  0x32, 3, 0,    0, // 24 footprint: start 10, count 3
        0xB0, 1,    27, 0,                                       // 27 intensity bus
        0x58, 0x81, 12, 0, 0x17, 0, 0x90, 0,   24,   0, 0x90, 0, 23, 0, 0, 0, // 8 conflicts 7, 24, 23
        0,    0,
    });
    EXPECT_EQ(Payload(r.GetBlob(1, 3)), expected);
}

TEST(VPatchItemInfoTest, EveryKeyedFieldSurvivesTheBlob) {
    VPatchItemInfo written = FullRecord();
    written.mConflictBits |= 0x8; // not storable
    written.mLegacyA = 4;
    written.mLegacyTriple[1] = 9;
    written.mWheelConfig[2] = 3;
    written.mIsDMX = 1;
    VPatchItemInfo read(written.GetBlob(0, 1));

    VPatchItemInfo expected = FullRecord();
    EXPECT_EQ(read.GetInfoDifferences(expected) & ~uint64_t{kPatchFieldConflicts}, 0u);
    EXPECT_EQ(read.mConflictBits, 0xF301C7u);
    EXPECT_EQ(read.mEditOrigin, 33);
    EXPECT_EQ(read.mLegacyA, 0);
    EXPECT_EQ(read.mLegacyTriple[1], 0);
    EXPECT_EQ(read.mWheelConfig[2], 0);
    EXPECT_EQ(read.mIsDMX, 0);
    EXPECT_EQ(std::string(read.mDimmerCurve.cstr()), "Square Law");
}

TEST(VPatchItemInfoTest, ReaderTakesKeysInAnyOrderAndSkipsUnknownOnes) {
    Bytes payload = WithMagic({
        0xB0,
        3,
        28,
        0, // 28 control bus
        0x3F,
        9, // 15: unknown
        0x32,
        44, // 2 channel
        0xB0,
        1,
        99,
        0, // 99: unknown
        0x35,
        0xFF, // 5 preheat (one byte)
        0x31,
        7, // 1 device type
        0,
        0,
    });
    VPatchItemInfo r;
    uint64_t read =
        r.GetInfoFromDesc(VCDesc::CreateVCDesc(payload.data(), static_cast<uint32_t>(payload.size())));
    EXPECT_EQ(read, uint64_t{kPatchFieldControlBus | kPatchFieldChannel | kPatchFieldPreheat |
                             kPatchFieldDeviceType});
    EXPECT_EQ(r.mControlBus, 3);
    EXPECT_EQ(r.mChannel, 44);
    EXPECT_EQ(r.mPreheat, 255);
    EXPECT_EQ(r.mDeviceType, 7);
}

TEST(VPatchItemInfoTest, PlacementListsReportTheirParts) {
    VPatchItemInfo w;
    w.mLocation2D[1] = 4;
    w.mLocation3D[2] = 9;
    w.mDownVector[0] = 1;
    w.mPlacementValue2 = 5;
    VOBufferStream out(256);
    {
        VCDescStream s(&out);
        w.StreamInfo(s, kPatchField2DLocation | kPatchField3DPlacement, kPatchDetailAll);
    }
    uint16_t end = 0;
    out.Write(&end, 2);
    VPatchItemInfo r;
    r.mCableVector[0] = 77; // no cable list: left alone
    uint64_t read = r.GetInfoFromDesc(VCDesc::CreateVCDesc(out.GetBuffer(), out.GetPosition()));
    uint64_t detail = uint64_t{kPatchDetail2DY | kPatchDetail3DZ | kPatchDetailDownX | kPatchDetailValue2}
                      << 32;
    EXPECT_EQ(read, detail | kPatchField2DLocation | kPatchField3DPlacement);
    EXPECT_EQ(r.mCableVector[0], 77);
    EXPECT_EQ(r.mLocation3D[2], 9);
    EXPECT_EQ(r.mDownVector[0], 1);

    // Only the selected parts are written.
    VOBufferStream part(256);
    {
        VCDescStream s(&part);
        w.StreamInfo(s, kPatchField3DPlacement, kPatchDetailValue2);
    }
    EXPECT_EQ(Bytes(part.GetBuffer(), part.GetBuffer() + part.GetPosition()),
              (Bytes{0x5A, 0x81, 4, 0, 0x35, 5, 0, 0}));
}

TEST(VPatchItemInfoTest, UnreadablePayloadsGiveAZeroRecord) {
    VPatchItemInfo full = FullRecord();
    Bytes good = Payload(full.GetBlob(0, 1));
    Bytes wrongMagic = good;
    wrongMagic[0] = 'X';
    Bytes truncated(good.begin(), good.end() - 9);
    Bytes lengthTooLong = WithMagic({0xD0, 0x84, 42, 0, 0xFF, 0x7F, 'a', 'b', 0, 0});
    for (Bytes const& payload : {Bytes{'Z', 'K', 'D'}, wrongMagic, truncated, lengthTooLong, Bytes{}}) {
        EXPECT_FALSE(
            VPatchItemInfo::IsReadablePayload(payload.data(), static_cast<uint32_t>(payload.size())));
        VPatchItemInfo r(MakeBlob(kPatchItemClass, 0, 1, payload));
        EXPECT_EQ(r.GetInfoDifferences(VPatchItemInfo()), 0u);
    }
    EXPECT_TRUE(VPatchItemInfo::IsReadablePayload(good.data(), static_cast<uint32_t>(good.size())));
}

TEST(VPatchItemInfoTest, DifferencesByField) {
    struct Case {
        const char* what;
        void (*change)(VPatchItemInfo&);
        uint64_t diff;
    } cases[] = {
        {"type", [](VPatchItemInfo& r) { r.mDeviceType = 9; }, 0x10},
        {"channel", [](VPatchItemInfo& r) { r.mChannel = 9; }, 0x40},
        {"preheat", [](VPatchItemInfo& r) { r.mPreheat = 9; }, 0x200},
        {"triple", [](VPatchItemInfo& r) { r.mLegacyTriple[2] = 9; }, 0x1000},
        {"wheel", [](VPatchItemInfo& r) { r.mWheelConfig[3] = 9; }, 0x800},
        {"conflicts", [](VPatchItemInfo& r) { r.mConflictBits = 0x40; }, 0x20},
        {"2D x", [](VPatchItemInfo& r) { r.mLocation2D[0] = 9; }, 0x2 | (0x10000ull << 32)},
        {"2D y", [](VPatchItemInfo& r) { r.mLocation2D[1] = 9; }, 0x2 | (0x20000ull << 32)},
        {"3D z", [](VPatchItemInfo& r) { r.mLocation3D[2] = 9; }, 0x4 | (0x4ull << 32)},
        {"cable y", [](VPatchItemInfo& r) { r.mCableVector[1] = 9; }, 0x4 | (0x200ull << 32)},
        {"down x", [](VPatchItemInfo& r) { r.mDownVector[0] = 9; }, 0x4 | (0x10ull << 32)},
        {"value 1", [](VPatchItemInfo& r) { r.mPlacementValue1 = 9; }, 0x4 | (0x1000ull << 32)},
        {"value 2", [](VPatchItemInfo& r) { r.mPlacementValue2 = 9; }, 0x4 | (0x2000ull << 32)},
        {"aux", [](VPatchItemInfo& r) { r.mAuxSlot = 9; }, 0x10000},
        {"swap", [](VPatchItemInfo& r) { r.mSwapPanTilt = true; }, 0x20000},
        {"pan", [](VPatchItemInfo& r) { r.mPanReversed = true; }, 0x40000},
        {"tilt", [](VPatchItemInfo& r) { r.mTiltReversed = true; }, 0x80000},
        {"intensity bus", [](VPatchItemInfo& r) { r.mIntensityBus = 9; }, 0x80},
        {"control bus", [](VPatchItemInfo& r) { r.mControlBus = 9; }, 0x100},
        {"intensity address", [](VPatchItemInfo& r) { r.mIntensityAddress = 9; }, 0x100000},
        {"intensity footprint", [](VPatchItemInfo& r) { r.mIntensityFootprint.Set(8, true); }, 0x100000},
        {"control address", [](VPatchItemInfo& r) { r.mControlAddress = 9; }, 0x200000},
        {"control footprint", [](VPatchItemInfo& r) { r.mControlFootprint.Set(8, true); }, 0x200000},
        {"dimmer curve", [](VPatchItemInfo& r) { r.mDimmerCurve = VStr255("other"); }, 0x400},
        {"curve case only", [](VPatchItemInfo& r) { r.mDimmerCurve = VStr255("LINEAR"); }, 0},
        {"NaN location", [](VPatchItemInfo& r) { r.mLocation2D[0] = std::nanf(""); },
         0x2 | (0x10000ull << 32)},
        {"edit origin", [](VPatchItemInfo& r) { r.mEditOrigin = 9; }, 0},
        {"legacy word", [](VPatchItemInfo& r) { r.mLegacyD = 9; }, 0},
    };
    for (auto const& c : cases) {
        VPatchItemInfo a, b;
        a.mDimmerCurve = b.mDimmerCurve = VStr255("linear");
        c.change(b);
        EXPECT_EQ(a.GetInfoDifferences(b), c.diff) << c.what;
        EXPECT_EQ(b.GetInfoDifferences(a), c.diff) << c.what;
    }
    VPatchItemInfo nan;
    nan.mLocation3D[0] = std::nanf("");
    EXPECT_NE(nan.GetInfoDifferences(nan), 0u) << "a NaN never equals itself";
}

TEST(VPatchItemInfoTest, SelectiveCopyUnderMasks) {
    VPatchItemInfo from = FullRecord();
    struct Case {
        const char* what;
        unsigned int field, detail;
        uint64_t changed;
    } cases[] = {
        {"nothing", 0, 0, 0},
        {"type only", 0x10, 0, 0x10},
        {"channel", 0x40, 0, 0x40},
        {"2D x absolute", 0x2, 0x10000, 0x2 | (0x10000ull << 32)},
        {"placement value 1", 0x4, 0x1000, 0x4 | (0x1000ull << 32)},
        {"intensity part", 0x100080, 0, 0x100080},
    };
    for (auto const& c : cases) {
        VPatchItemInfo to;
        uint64_t changed = to.SetInfo(from, c.field, c.detail);
        EXPECT_EQ(changed, c.changed) << c.what;
        EXPECT_EQ(to.mConflictBits, 0u) << c.what;
        EXPECT_EQ(to.mEditOrigin, 0) << c.what;
    }
    VPatchItemInfo kept;
    kept.SetInfo(from, 0xFFFFFFFF, kPatchDetailAll);
    EXPECT_EQ(kept.mConflictBits, 0u) << "conflict bits are never copied";
    EXPECT_EQ(kept.mEditOrigin, 0) << "nor the edit origin";
    EXPECT_EQ(kept.mLocation2D[0], 12.5f);
    EXPECT_EQ(kept.mLocation2D[1], -3.25f);

    VPatchItemInfo to;
    to.SetInfo(from, 0x10, 0);
    EXPECT_EQ(to.mDeviceType, 140);
    EXPECT_EQ(to.mIsDMX, 1) << "the DMX-type flag follows the type";
    VPatchItemInfo none;
    none.SetInfo(from, kAllPatchBits & ~0x10u, kPatchDetailAll);
    EXPECT_EQ(none.mDeviceType, 0) << "a mask without the type bit keeps a fresh item empty";
    EXPECT_EQ(none.mChannel, 1999);

    uint64_t all = to.SetInfo(from, 0xFFFFFFFF, kPatchDetailAll);
    EXPECT_EQ(to.GetInfoDifferences(from), uint64_t{kPatchFieldConflicts});
    EXPECT_NE(all & (0x1000ull << 32), 0u) << "a difference in one placement value alone is taken";
}

TEST(VPatchItemInfoTest, TwoDimensionalOffsets) {
    struct Case {
        unsigned int detail;
        float from, to, result;
    } cases[] = {
        {0x110000, 10, 5, 15}, {0x10000, 10, 5, 10},
        {0x100000, 10, 5, 5},  {0x110000, 5, 5, 10}, // an offset equal to the position is still added
        {0x110000, 0, 5, 5},
    };
    for (auto const& c : cases) {
        VPatchItemInfo from, to;
        from.mLocation2D[0] = c.from;
        to.mLocation2D[0] = c.to;
        to.SetInfo(from, 0x2, c.detail);
        EXPECT_EQ(to.mLocation2D[0], c.result) << std::hex << c.detail << " " << c.from;
    }
    VPatchItemInfo from, to;
    from.mLocation3D[1] = 4;
    to.mLocation3D[1] = 6;
    to.SetInfo(from, 0x4, 0x200002);
    EXPECT_EQ(to.mLocation3D[1], 10);
}

TEST(VPatchItemInfoTest, BusAndAddressTexts) {
    VPatchItemInfo r;
    r.mControlBus = 2;
    r.mControlAddress = 17;
    struct Case {
        unsigned short keyword;
        const char* text;
    } cases[] = {{318, "B"}, {143, "17"}, {142, "1"}, {0, "1.17"}, {10, "1.17"}};
    for (auto const& c : cases) EXPECT_EQ(r.ControlDMXString(c.keyword).str(), c.text) << c.keyword;
    r.mControlBus = 52;
    EXPECT_EQ(r.ControlDMXString(318).str(), "AZ");
    EXPECT_EQ(r.IntensityDMXString(0).str(), "");
    r.mIntensityAddress = 4;
    EXPECT_EQ(r.IntensityDMXString(0).str(), "inv");
    r.mIntensityBus = 3;
    r.mIntensityAddress = 0;
    EXPECT_EQ(r.IntensityDMXString(143).str(), "inv");
}

TEST(VPatchItemInfoTest, OtherTexts) {
    VPatchItemInfo r;
    EXPECT_EQ(r.PreheatString().str(), "0");
    r.mPreheat = 35;
    EXPECT_EQ(r.PreheatString().str(), "35");
    r.mLocation2D[0] = 66;
    r.mLocation3D[2] = 24;
    EXPECT_EQ(r.Location2DString(10).str(), "5' 6\"");
    EXPECT_EQ(r.Location2DString(12).str(), r.Location2DString(0).str()) << "no z in the plan";
    EXPECT_EQ(r.Location3DString(12).str(), "2'");
    unsigned char roman[] = {3, 'L', 0x8E, 'x'}; // 0x8E is e-acute in Mac Roman
    r.mDimmerCurve = VStr255(roman);
    EXPECT_EQ(r.DimmerCurveString().str(), "L\xC3\xA9x");
}

TEST(VPatchItemInfoTest, DescriptionNamesTheFixture) {
    RecordingHub hub;
    auto* profiles = new FakeProfiles();
    profiles->Add(5, kDimmerBits, 1, "Acme/Dim/Std");
    hub.profiles = profiles;
    VPatchItemInfo r = DimmerInfo(5, 12, 1, 10, 3);
    r.mPanReversed = true;
    r.mConflictBits = 0x100040;
    EXPECT_EQ(r.description().str(),
              "chan: 12 type: Acme/Dim/Std Bus: -. Bus: 0.10-12 rev pan conflict bits: 100040 etc.. TBD ");
}

TEST(FileBasicPatchInfoTest, FootprintBitmapsAreBigEndianWords) {
    VPatchItemInfo r;
    r.mIntensityFootprint.Set(0, true); // slot 1
    r.mControlFootprint.Set(31, true);  // slot 32
    r.mControlFootprint.Set(511, true); // slot 512
    FileBasicPatchInfo record;
    r.GetFileBasicInfo(&record);
    auto const* b = reinterpret_cast<uint8_t const*>(&record);
    EXPECT_EQ(b[127], 0x01);
    EXPECT_EQ(b[124] | b[125] | b[126], 0);
    EXPECT_EQ(b[188], 0x80);
    EXPECT_EQ(b[188 + 60], 0x80) << "slot 512: bit 31 of word 15";
    EXPECT_EQ(b[108], 0);
}

TEST(FileBasicPatchInfoTest, RecordRoundTripCarriesTheLegacyFields) {
    VPatchItemInfo r = FullRecord();
    r.mLegacyA = -1;
    r.mLegacyB = 2;
    r.mLegacyC = 3;
    r.mLegacyD = 4;
    r.mLegacyE = 5;
    r.mLegacyBytes[0] = 6;
    r.mLegacyBytes[1] = 7;
    r.mLegacyTriple[0] = 8;
    r.mWheelConfig[0] = 9;
    r.mIsDMX = 1;
    FileBasicPatchInfo record;
    r.GetFileBasicInfo(&record);
    auto const* b = reinterpret_cast<uint8_t const*>(&record);
    EXPECT_EQ(std::memcmp(b + 28, b + 68, 40), 0) << "both placement blocks";
    VPatchItemInfo back;
    back.SetBasicInfo(&record);
    EXPECT_EQ(back.GetInfoDifferences(r), uint64_t{kPatchFieldDimmerCurve})
        << "the record carries no dimmer curve";
    EXPECT_EQ(back.mLegacyA, -1);
    EXPECT_EQ(back.mLegacyE, 5);
    EXPECT_EQ(back.mLegacyBytes[1], 7);
    EXPECT_EQ(back.mIsDMX, 1);
}

TEST(FileBasicPatchInfoTest, SwapReversesWordsAndLeavesBytesAndBitmaps) {
    Bytes raw(sizeof(FileBasicPatchInfo));
    for (size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<uint8_t>(i * 7 + 1);
    FileBasicPatchInfo record;
    std::memcpy(&record, raw.data(), raw.size());
    SWAP_FileBasicPatchInfo(&record);
    Bytes swapped(raw.size());
    std::memcpy(swapped.data(), &record, raw.size());
    auto reversed = [&](size_t at, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (swapped[at + i] != raw[at + n - 1 - i]) return false;
        return true;
    };
    for (size_t at = 0; at < 12; at += 2) EXPECT_TRUE(reversed(at, 2)) << at;
    for (size_t at : {16, 20, 24}) EXPECT_TRUE(reversed(at, 4)) << at;
    for (size_t block : {28, 68}) {
        for (size_t i = 0; i < 9; ++i) EXPECT_TRUE(reversed(block + 4 * i, 4)) << block;
        EXPECT_TRUE(reversed(block + 36, 2));
        EXPECT_TRUE(reversed(block + 38, 2));
    }
    for (size_t at : {112, 114, 116, 118, 252, 254, 256, 258, 260}) EXPECT_TRUE(reversed(at, 2)) << at;
    for (size_t at : {12, 13, 14, 15, 108, 109, 110, 111, 120, 121, 122, 123})
        EXPECT_EQ(swapped[at], raw[at]) << at;
    EXPECT_EQ(std::memcmp(swapped.data() + 124, raw.data() + 124, 128), 0);
    SWAP_FileBasicPatchInfo(&record);
    EXPECT_EQ(std::memcmp(&record, raw.data(), raw.size()), 0);
}

} // namespace
