#include "PatchTestSupport.h"

#include "foundation/CapturedLog.h"
#include "patch/FileBasicPatchInfo.h"
#include "patch/VShowPatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kDimmer = 5;
constexpr int kFull = 130;

TRef<VPatchProfileSource*> Profiles() {
    auto* p = new FakeProfiles();
    p->Add(kDimmer, kDimmerBits).Add(kFull, kAllPatchBits, 8);
    return TRef<VPatchProfileSource*>(p);
}

// Builds a legacy payload record by record, in native or big-endian order.
struct LegacyWriter {
    bool bigEndian = false;
    Bytes out;

    void U16(uint16_t v) {
        if (bigEndian) v = __builtin_bswap16(v);
        out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
    }
    void U32(uint32_t v) {
        if (bigEndian) v = __builtin_bswap32(v);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void Raw(void const* p, size_t n) {
        auto const* b = static_cast<uint8_t const*>(p);
        out.insert(out.end(), b, b + n);
    }
    void Item(int16_t key, VPatchItemInfo const& info, uint16_t length = 262) {
        FileBasicPatchInfo record;
        info.GetFileBasicInfo(&record);
        if (bigEndian) SWAP_FileBasicPatchInfo(&record);
        U16(static_cast<uint16_t>(key));
        U16(length);
        Raw(&record, length);
    }
    void Curve(char const* name) {
        U16(static_cast<uint16_t>(-2));
        U16(static_cast<uint16_t>(std::strlen(name) + 1));
        Raw(name, std::strlen(name) + 1);
    }
    void Origin(uint16_t origin) {
        U16(static_cast<uint16_t>(-3));
        U16(2);
        U16(origin);
    }
    void BusTable(uint16_t count, std::vector<DMXBusEntry> const& entries, uint16_t length = 2812) {
        U16(static_cast<uint16_t>(-1));
        U16(length);
        size_t start = out.size();
        U16(count);
        U16(0);
        for (DMXBusEntry e : entries) {
            out.push_back(e.flags);
            out.push_back(e.port);
            U16(e.deviceID);
        }
        out.resize(start + length, 0);
    }
    void End() { U16(0); }
};

TRef<VShowPatch*> Read(Bytes const& payload, uint16_t version = 5, bool swap = false) {
    return TRef<VShowPatch*>(
        new VShowPatch(MakeBlob(kPatchMapClass, 0, 1, payload, version), Profiles(), swap));
}

VPatchItemInfo Full(uint16_t channel) {
    VPatchItemInfo r;
    r.mDeviceType = kFull;
    r.mChannel = channel;
    r.mPreheat = 12;
    r.mLocation2D[0] = 3.5f;
    r.mLocation2D[1] = -1;
    r.mLocation3D[2] = 200;
    r.mCableVector[0] = 1;
    r.mDownVector[2] = -1;
    r.mPlacementValue1 = 4;
    r.mPlacementValue2 = -5;
    r.mIntensityBus = 2;
    r.mIntensityAddress = 100;
    r.mIntensityFootprint.Set(99, 101, true);
    r.mControlBus = 300;
    r.mControlAddress = 505;
    r.mControlFootprint.Set(504, 511, true);
    r.mAuxSlot = 7;
    r.mSwapPanTilt = true;
    r.mTiltReversed = true;
    r.mWheelConfig[1] = 2;
    r.mLegacyTriple[2] = 6;
    r.mDimmerCurve = VStr255("Curve B");
    return r;
}

TEST(VPatchLegacyTest, AnEmptyBlobGivesAnEmptyPatchWithoutBuses) {
    LegacyWriter w;
    w.U32(0);
    w.End();
    TRef<VShowPatch*> patch = Read(w.out);
    EXPECT_EQ(patch->GetPatchCount(), 0);
    EXPECT_EQ(patch->GetBusThumb(1), 0) << "not the six default buses";
    EXPECT_EQ(patch->GetDMXBusMap().busCount, 0);
    TRef<VShowPatch*> none(new VShowPatch(TRef<VBlob*>(), Profiles(), false));
    EXPECT_EQ(none->GetBusThumb(1), 0);
}

TEST(VPatchLegacyTest, WhereTheBusesOfAnItemAreRead) {
    struct Case {
        uint16_t version;
        uint16_t intensityBus, controlBus;
    } cases[] = {{4, 3, 4}, {3, 3, 4}, {5, 10, 11}};
    for (auto const& c : cases) {
        VPatchItemInfo info = Full(1);
        info.mLegacyBytes[0] = 3;
        info.mLegacyBytes[1] = 4;
        info.mIntensityBus = 10;
        info.mControlBus = 11;
        LegacyWriter w;
        w.U32(0);
        w.Item(1, info);
        w.End();
        TRef<VShowPatch*> patch = Read(w.out, c.version);
        ASSERT_TRUE(patch->GetPatchItem(1)) << c.version;
        EXPECT_EQ(patch->GetPatchItem(1)->GetInfo().mIntensityBus, c.intensityBus) << c.version;
        EXPECT_EQ(patch->GetPatchItem(1)->GetInfo().mControlBus, c.controlBus) << c.version;
    }
}

TEST(VPatchLegacyTest, BusTableRecords) {
    struct Case {
        uint16_t version, count;
        uint16_t deviceOfBus1, deviceOfBus702;
    } cases[] = {{5, 2, 7005, 0}, {3, 2, 0, 0}, {5, 1000, 7005, 7702}};
    for (auto const& c : cases) {
        std::vector<DMXBusEntry> entries(702, DMXBusEntry{0, 0, 0});
        entries[0] = DMXBusEntry{kDMXBusDefined, 1, 7005};
        entries[701] = DMXBusEntry{kDMXBusDefined, 2, 7702};
        LegacyWriter w;
        w.U32(0);
        w.BusTable(c.count, entries);
        w.End();
        TRef<VShowPatch*> patch = Read(w.out, c.version);
        EXPECT_EQ(patch->GetBusThumb(1), c.deviceOfBus1) << c.version << " " << c.count;
        EXPECT_EQ(patch->GetBusThumb(702), c.deviceOfBus702) << c.version << " " << c.count;
    }
}

TEST(VPatchLegacyTest, ItemsWithoutAProfileAddNothingAndTakeNoNames) {
    VPatchItemInfo known = DimmerInfo(kDimmer, 1, 1, 1, 1);
    VPatchItemInfo unknown = DimmerInfo(99, 2, 1, 2, 1);
    LegacyWriter w;
    w.U32(0);
    w.Item(1, known);
    w.Curve("First");
    w.Item(2, unknown);
    w.Curve("Orphan");
    w.End();
    TRef<VShowPatch*> patch;
    CapturedLogLines([&] { patch = Read(w.out); });
    EXPECT_EQ(patch->GetPatchCount(), 1);
    EXPECT_EQ(std::string(patch->GetPatchItem(1)->GetInfo().mDimmerCurve.cstr()), "First");
}

TEST(VPatchLegacyTest, EditOriginsApplyOnlyWhileEditing) {
    LegacyWriter w;
    w.U32(0);
    w.Item(1, DimmerInfo(kDimmer, 1, 1, 1, 1));
    w.Origin(44);
    w.End();
    TRef<VShowPatch*> plain = Read(w.out);
    EXPECT_EQ(plain->GetPatchItem(1)->GetInfo().mEditOrigin, kPatchNewItemOrigin);

    TRef<VShowPatch*> editing(new VShowPatch(Profiles()));
    editing->EditingPrep();
    editing->Init(MakeBlob(kPatchMapClass, 0, 1, w.out, 5), false);
    EXPECT_EQ(editing->GetPatchItem(1)->GetInfo().mEditOrigin, 44);
    EXPECT_FALSE(editing->IsEditing()) << "reading ends editing";
}

TEST(VPatchLegacyTest, WrittenBlobLayout) {
    TRef<VShowPatch*> patch(new VShowPatch(Profiles()));
    VPatchItemInfo info = DimmerInfo(kDimmer, 12, 1, 1, 1);
    info.mDimmerCurve = VStr255("Lin");
    patch->NewPatchItem(info, 3);
    patch->GetPatchItem(3)->GetInfo().mEditOrigin = 12;
    BlobHeader* h = patch->GetPatchBlobPtr(1);
    ASSERT_NE(h, nullptr);
    uint32_t expectedLength = 24 + 4 + (4 + 262) + (4 + 4) + (4 + 2) + (4 + 2812) + 2;
    EXPECT_EQ(h->length, expectedLength);
    EXPECT_EQ(h->classID, kPatchMapClass);
    EXPECT_EQ(h->subClassID, 0);
    EXPECT_EQ(h->version, 5);
    EXPECT_EQ(h->index, 1u);
    EXPECT_NE(h->stampSeconds, 0u);
    EXPECT_EQ(h->checkSum, VBlob::ComputeCheckSum(h));
    auto const* p = reinterpret_cast<uint8_t const*>(h + 1);
    Bytes head(p, p + 8);
    EXPECT_EQ(head, (Bytes{0, 0, 0, 0, 3, 0, 6, 1})) << "count 0, key 3, length 262";
    uint8_t const* record = p + 8;
    EXPECT_EQ(record[0], kDimmer);
    EXPECT_EQ(record[2], 12);
    EXPECT_EQ(record[127], 0x01) << "slot 1";
    EXPECT_EQ(record[112], 1) << "intensity address";
    EXPECT_EQ(record[258], 1) << "intensity bus";
    Bytes curve(record + 262, record + 262 + 8);
    EXPECT_EQ(curve, (Bytes{0xFE, 0xFF, 4, 0, 'L', 'i', 'n', 0}));
    Bytes origin(record + 270, record + 276);
    EXPECT_EQ(origin, (Bytes{0xFD, 0xFF, 2, 0, 12, 0}));
    uint8_t const* table = record + 276;
    EXPECT_EQ(Bytes(table, table + 12),
              (Bytes{0xFF, 0xFF, 0xFC, 0x0A, 6, 0, 0, 0, kDMXBusDefined, 1, 0x59, 0x1B}));
    EXPECT_EQ(Bytes(table + 4 + 2812, table + 4 + 2812 + 2), (Bytes{0, 0}));
    std::free(h);
}

TEST(VPatchLegacyTest, RoundTrip) {
    TRef<VShowPatch*> patch(new VShowPatch(Profiles()));
    unsigned short indexes[] = {5, 9, 2000};
    for (int i = 0; i < 3; ++i) {
        VPatchItemInfo info = Full(static_cast<uint16_t>(100 + i));
        patch->NewPatchItem(info, indexes[i]);
    }
    DMXBusMap map = patch->GetDMXBusMap();
    map.entries[299] = DMXBusEntry{kDMXBusDefined | 0x2, 3, 7300};
    patch->SetDMXBusMap(map);
    BlobHeader* h = patch->GetPatchBlobPtr(1);
    ASSERT_NE(h, nullptr);
    TRef<VBlob*> blob(new VBlob(h, 0, false));
    TRef<VShowPatch*> back(new VShowPatch(blob, Profiles(), false));
    ASSERT_EQ(back->GetPatchCount(), 3);
    for (unsigned short i = 1; i <= 3; ++i) {
        VPatchItemInfo const& a = patch->GetPatchItem(indexes[i - 1])->GetInfo();
        VPatchItemInfo const& b = back->GetPatchItem(i)->GetInfo();
        EXPECT_EQ(a.GetInfoDifferences(b) & ~uint64_t{kPatchFieldConflicts}, 0u) << i;
        EXPECT_EQ(std::string(b.mDimmerCurve.cstr()), "Curve B");
    }
    DMXBusMap const& a = patch->GetDMXBusMap();
    DMXBusMap const& b = back->GetDMXBusMap();
    EXPECT_EQ(b.busCount, 300);
    for (int i = 0; i < kDMXMaxBuses; ++i) {
        EXPECT_EQ(a.entries[i].deviceID, b.entries[i].deviceID) << i;
        EXPECT_EQ(a.entries[i].port, b.entries[i].port) << i;
        EXPECT_EQ(a.entries[i].flags, b.entries[i].flags) << i;
    }
}

TEST(VPatchLegacyTest, BigEndianBlobsAreSwapped) {
    std::vector<DMXBusEntry> entries = {DMXBusEntry{kDMXBusDefined, 1, 7001},
                                        DMXBusEntry{kDMXBusDefined, 2, 7002}};
    for (bool big : {false, true}) {
        LegacyWriter w;
        w.bigEndian = big;
        w.U32(0);
        w.Item(1, Full(7));
        w.Curve("CURVE b"); // names compare without case
        w.BusTable(2, entries);
        w.End();
        TRef<VShowPatch*> patch = Read(w.out, 5, big);
        ASSERT_TRUE(patch->GetPatchItem(1)) << big;
        VPatchItemInfo const& r = patch->GetPatchItem(1)->GetInfo();
        EXPECT_EQ(r.GetInfoDifferences(Full(7)), 0u) << big;
        EXPECT_EQ(patch->GetBusThumb(2), 7002) << big;
    }
}

TEST(VPatchLegacyTest, DamagedRecordsAreRefused) {
    LegacyWriter good;
    good.U32(0);
    good.Item(1, DimmerInfo(kDimmer, 1, 1, 1, 1));
    size_t afterFirst = good.out.size();
    good.Item(2, DimmerInfo(kDimmer, 2, 1, 2, 1));
    good.End();

    struct Case {
        const char* what;
        Bytes payload;
        int items;
    };
    Bytes cutInRecord(good.out.begin(), good.out.begin() + static_cast<long>(afterFirst + 100));
    Bytes keyOnly(good.out.begin(), good.out.begin() + static_cast<long>(afterFirst + 2));
    Bytes noCount = {1, 0};
    LegacyWriter bus;
    bus.U32(0);
    bus.Item(1, DimmerInfo(kDimmer, 1, 1, 1, 1));
    bus.BusTable(702, {DMXBusEntry{kDMXBusDefined, 1, 7001}}, 100); // 702 entries claimed in 100 bytes
    bus.End();
    LegacyWriter longItem;
    longItem.U32(0);
    longItem.U16(1);
    longItem.U16(300); // longer than a record: skipped
    longItem.out.resize(longItem.out.size() + 300, 0);
    longItem.Item(2, DimmerInfo(kDimmer, 2, 1, 2, 1));
    longItem.End();
    Case cases[] = {
        {"a record cut short", cutInRecord, 1},
        {"a key without its length", keyOnly, 1},
        {"no count", noCount, 0},
        {"a bus table longer than its record", bus.out, 1},
        {"an item record longer than 262 bytes", longItem.out, 1},
    };
    for (auto const& c : cases) {
        uint32_t damaged = VPatch::sDamagedRecords.load();
        TRef<VShowPatch*> patch;
        std::vector<std::string> lines = CapturedLogLines([&] { patch = Read(c.payload); });
        EXPECT_EQ(patch->GetPatchCount(), c.items) << c.what;
        bool refused = VPatch::sDamagedRecords.load() > damaged;
        EXPECT_EQ(refused, std::string(c.what).find("262") == std::string::npos) << c.what;
        if (refused) {
            EXPECT_EQ(CountContaining(lines, "Patch: damaged"), 1) << c.what;
        }
    }
}

TEST(VPatchLegacyTest, DimmerCurveNamesStopAt255Characters) {
    LegacyWriter w;
    w.U32(0);
    w.Item(1, DimmerInfo(kDimmer, 1, 1, 1, 1));
    w.U16(static_cast<uint16_t>(-2));
    w.U16(400);
    w.out.insert(w.out.end(), 400, 'x');
    w.End();
    TRef<VShowPatch*> patch = Read(w.out);
    EXPECT_EQ(patch->GetPatchItem(1)->GetInfo().mDimmerCurve.Length(), 255);
    LegacyWriter shortRecord;
    shortRecord.U32(0);
    shortRecord.Item(1, DimmerInfo(kDimmer, 1, 1, 1, 1), 4); // device type and channel only
    shortRecord.End();
    TRef<VShowPatch*> partial = Read(shortRecord.out);
    ASSERT_TRUE(partial->GetPatchItem(1));
    EXPECT_EQ(partial->GetPatchItem(1)->GetChannel(), 1);
    EXPECT_EQ(partial->GetPatchItem(1)->GetInfo().mIntensityBus, 0);
}

} // namespace
