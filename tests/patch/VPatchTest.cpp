#include "PatchTestSupport.h"

#include "foundation/CapturedLog.h"
#include "patch/VShowPatch.h"
#include "runtime/SbConsoleState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kDimmer = 5;  // intensity only
constexpr int kMover = 120; // control part, auxiliary slot, options
constexpr int kBoth = 130;  // every field
constexpr int kNoDMX = 7;   // a device without DMX parts

class VPatchTest : public testing::Test {
protected:
    void SetUp() override {
        profiles = new FakeProfiles();
        profiles->Add(kDimmer, kDimmerBits).Add(kMover, kMoverBits, 16).Add(kBoth, kAllPatchBits, 4);
        profiles->Add(kNoDMX, 0x10 | 0x40);
        patch = new VShowPatch(TRef<VPatchProfileSource*>(profiles));
    }

    unsigned short Add(VPatchItemInfo info, unsigned short index = 0) {
        unsigned short at = patch->NewPatchItem(info, index);
        EXPECT_NE(at, 0) << "item refused";
        return at;
    }
    unsigned short AddDimmer(uint16_t channel, uint16_t bus, uint16_t first, uint16_t count,
                             unsigned short index = 0) {
        return Add(DimmerInfo(kDimmer, channel, bus, first, count), index);
    }
    // Adding and deleting leave the derived tables alone; callers mark them
    // when their changes are done.
    void Settle() { patch->ComputeItemConflicts(false); }
    uint32_t Conflicts(unsigned short index) {
        Settle();
        patch->GetAllConflicts();
        return patch->GetPatchItem(index)->GetInfo().mConflictBits;
    }
    void Route(int bus, uint16_t device, uint8_t port, uint8_t flags = kDMXBusDefined) {
        DMXBusMap map = patch->GetDMXBusMap();
        map.entries[bus - 1] = DMXBusEntry{flags, port, device};
        patch->SetDMXBusMap(map);
    }

    FakeProfiles* profiles = nullptr;
    TRef<VShowPatch*> patch;
};

VDMXBits Slots(int first, int last) {
    VDMXBits bits;
    bits.Set(first - 1, last - 1, true);
    return bits;
}

TEST_F(VPatchTest, NewBusTableRoutesSixBusesToTheFirstDevice) {
    EXPECT_EQ(patch->GetBusThumb(1), 7001);
    EXPECT_EQ(patch->GetBusThumb(6), 7001);
    EXPECT_EQ(patch->GetBusThumb(7), 0);
    EXPECT_EQ(patch->GetBusThumb(0), 0);
    EXPECT_EQ(patch->GetBusThumb(703), 0);
    DMXBusMap const& map = patch->GetDMXBusMap();
    EXPECT_EQ(map.busCount, 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(map.entries[i].flags, kDMXBusDefined);
        EXPECT_EQ(map.entries[i].port, i + 1);
    }
    // The count is right from the start, so a fresh table answers for its buses.
    EXPECT_EQ(patch->GetBusNumber(7001, EDeviceBusIndex(3)), 3);
    EXPECT_EQ(patch->GetBusNumber(7001, EDeviceBusIndex(7)), 0);
}

TEST_F(VPatchTest, NewItemsTakeFreeIndexesAndNeedAProfile) {
    EXPECT_EQ(AddDimmer(1, 1, 1, 1), 1);
    EXPECT_EQ(AddDimmer(2, 1, 2, 1, 2000), 2000);
    EXPECT_EQ(AddDimmer(3, 1, 3, 1), 2) << "from the hint on";

    VPatchItemInfo none;
    none.mChannel = 9;
    VPatchItemInfo unknown = DimmerInfo(99, 9, 1, 9, 1);
    std::vector<std::string> lines = CapturedLogLines([&] {
        EXPECT_EQ(patch->NewPatchItem(none, 0), 0);
        EXPECT_EQ(patch->NewPatchItem(unknown, 0), 0);
        EXPECT_EQ(patch->NewPatchItem(unknown, 2001), 0);
    });
    EXPECT_EQ(CountContaining(lines, "Attempted Creation of Patch Item with no device type"), 1);
    ASSERT_EQ(CountContaining(lines, "VPatch - Attempted Creation of Patch Item with no profile  "), 1);
    EXPECT_EQ(CountContaining(lines, " 99"), 1);
    EXPECT_EQ(patch->GetPatchCount(), 3);

    // The item keeps only the fields its profile allows; a new item's edit origin marks it.
    VPatchItemInfo info = DimmerInfo(kDimmer, 40, 2, 5, 1);
    info.mControlBus = 3;
    info.mSwapPanTilt = true;
    unsigned short at = Add(info);
    VPatchItemInfo const& kept = patch->GetPatchItem(at)->GetInfo();
    EXPECT_EQ(kept.mIntensityBus, 2);
    EXPECT_EQ(kept.mControlBus, 0);
    EXPECT_FALSE(kept.mSwapPanTilt);
    EXPECT_EQ(kept.mEditOrigin, kPatchNewItemOrigin);
    EXPECT_EQ(patch->GetPatchItem(at)->GetIndex(), at);
}

TEST_F(VPatchTest, FreeIndexSearchWrapsAndEnds) {
    for (int i = 1; i <= kPatchMaxItems; ++i)
        AddDimmer(static_cast<uint16_t>(i), 1, 1, 1, static_cast<unsigned short>(i));
    EXPECT_EQ(patch->FindFreeIndex(), -1);
    VPatchItemInfo info = DimmerInfo(kDimmer, 1, 1, 1, 1);
    EXPECT_EQ(patch->NewPatchItem(info, 0), 0);
    patch->DeletePatchItem(10);
    patch->DeletePatchItem(1500);
    EXPECT_EQ(patch->NewPatchItem(info, 0), 10);
    EXPECT_EQ(patch->NewPatchItem(info, 0), 1500);
    patch->DeletePatchItem(3);
    EXPECT_EQ(patch->FindFreeIndex(), 3) << "wraps round past 2000";
    EXPECT_EQ(patch->NextItemIndex(0), 1);
    EXPECT_EQ(patch->NextItemIndex(3), 4);
    EXPECT_EQ(patch->NextItem(patch->GetPatchItem(2))->GetIndex(), 4u);
    EXPECT_FALSE(patch->NextItem(patch->GetPatchItem(2000)));
}

TEST_F(VPatchTest, ChannelConflicts) {
    unsigned short a = AddDimmer(12, 1, 1, 1);
    unsigned short b = AddDimmer(12, 1, 2, 1);
    unsigned short c = AddDimmer(13, 1, 3, 1);
    patch->ComputeItemConflicts(true);
    EXPECT_EQ(Conflicts(a), 0x40u);
    EXPECT_EQ(Conflicts(b), 0x40u);
    EXPECT_EQ(Conflicts(c), 0u);
    EXPECT_FALSE(patch->GetPatchItemByChannel(12, false));
    EXPECT_EQ(patch->GetPatchItemByChannel(12, true)->GetIndex(), b);
    EXPECT_EQ(patch->ChannelDeviceType(12), 0);
    EXPECT_EQ(patch->ChannelDeviceType(13), kDimmer);
    EXPECT_EQ(patch->GetAllConflicts(), 0x40u);

    // Moving one away clears both once the tables are recomputed.
    VPatchItemInfo moved = patch->GetPatchItem(b)->GetInfo();
    moved.mChannel = 14;
    patch->SetItemInfo(b, moved, true);
    EXPECT_EQ(Conflicts(a), 0u);
    EXPECT_EQ(Conflicts(b), 0u);
    EXPECT_EQ(patch->GetAllConflicts(), 0u);
}

TEST_F(VPatchTest, ItemConflictCases) {
    struct Case {
        const char* what;
        VPatchItemInfo info;
        uint32_t conflicts;
    };
    auto mover = [](uint16_t ch, uint16_t bus, uint16_t first, uint16_t count, uint16_t aux) {
        VPatchItemInfo r;
        r.mDeviceType = kMover;
        r.mChannel = ch;
        r.mControlBus = bus;
        r.mControlAddress = first;
        if (count) r.mControlFootprint.Set(first - 1, first + count - 2, true);
        r.mAuxSlot = aux;
        return r;
    };
    VPatchItemInfo bigBus = DimmerInfo(kDimmer, 20, 703, 1, 1);
    VPatchItemInfo noFootprint = DimmerInfo(kDimmer, 21, 2, 1, 0);
    VPatchItemInfo channel2001 = DimmerInfo(kDimmer, 2001, 3, 1, 1);
    VPatchItemInfo noDMX = DimmerInfo(kNoDMX, 22, 700, 1, 0);
    Case cases[] = {
        {"bus above 702", bigBus, 0x100000},
        {"bus with an empty footprint", noFootprint, 0x100000},
        {"channel outside 1 to 2000", channel2001, 0x40},
        {"no DMX part in the profile", noDMX, 0},
        {"aux slot on a used slot", mover(30, 5, 1, 4, 3), 0x10000},
        {"aux slot free", mover(31, 6, 1, 4, 9), 0},
        {"aux slot without a control bus", mover(32, 0, 0, 0, 9), 0x10000},
        {"aux slot past 512", mover(33, 7, 1, 4, 600), 0x10000},
        {"control address past 512", mover(34, 8, 600, 0, 9), 0x210000},
    };
    for (auto const& c : cases) {
        TRef<VShowPatch*> p(new VShowPatch(TRef<VPatchProfileSource*>(profiles)));
        VPatchItemInfo info = c.info;
        unsigned short at = p->NewPatchItem(info, 0);
        ASSERT_NE(at, 0) << c.what;
        p->ComputeItemConflicts(false);
        p->GetAllConflicts();
        EXPECT_EQ(p->GetPatchItem(at)->GetInfo().mConflictBits, c.conflicts) << c.what;
    }
}

TEST_F(VPatchTest, OverlappingFootprintsMarkBothItems) {
    unsigned short a = AddDimmer(1, 1, 8, 5);  // 8-12
    unsigned short b = AddDimmer(2, 1, 10, 6); // 10-15
    unsigned short c = AddDimmer(3, 1, 20, 2);
    unsigned short d = AddDimmer(4, 2, 10, 3); // other bus
    EXPECT_EQ(Conflicts(a), 0x100000u);
    EXPECT_EQ(Conflicts(b), 0x100000u);
    EXPECT_EQ(Conflicts(c), 0u);
    EXPECT_EQ(Conflicts(d), 0u);
    EXPECT_EQ(patch->GetDMXBusConflictBits(1), Slots(10, 12));
    EXPECT_EQ(patch->GetDMXBusUsedBits(1), Slots(8, 15) | Slots(20, 21));
    EXPECT_TRUE(patch->GetDMXBusConflictBits(2).IsClear());
}

TEST_F(VPatchTest, ConflictsChangedOffTheMainThreadCommitWhileEditing) {
    RecordingHub hub;
    unsigned short a = AddDimmer(1, 1, 1, 1);
    AddDimmer(1, 1, 2, 1);
    patch->EditingPrep();
    // On the main thread nothing is committed.
    patch->ComputeItemConflicts(true);
    EXPECT_TRUE(hub.Saved().empty());
    patch->GetPatchItem(a)->GetInfo().mConflictBits = 0;
    std::thread([&] { patch->ComputeItemConflicts(true); }).join();
    ASSERT_EQ(hub.Saved().size(), 1u);
    EXPECT_EQ(hub.Saved()[0]->GetClassID(), kPatchItemClass);
    EXPECT_EQ(hub.Saved()[0]->GetSubClassID(), 1);
    EXPECT_EQ(hub.Saved()[0]->GetIndex(), a);
}

TEST_F(VPatchTest, TheFiveHundredAndThirteenthItemOnABusConflicts) {
    for (int i = 1; i <= 513; ++i) {
        VPatchItemInfo info;
        info.mDeviceType = kBoth;
        info.mChannel = static_cast<uint16_t>(i);
        int slot = (i - 1) % 512 + 1;
        // Intensity and control parts on one bus count the item once: were
        // both counted, the 257th item would already pass 512.
        info.mIntensityBus = info.mControlBus = 9;
        info.mIntensityAddress = static_cast<uint16_t>(slot);
        info.mIntensityFootprint.Set(slot - 1, true);
        Add(info, static_cast<unsigned short>(i));
    }
    Settle();
    patch->GetAllConflicts();
    EXPECT_EQ(patch->GetPatchItem(512)->GetInfo().mConflictBits & 0x100000, 0u);
    EXPECT_EQ(patch->GetPatchItem(513)->GetInfo().mConflictBits & 0x100000, 0x100000u);
}

TEST_F(VPatchTest, OutputDevicesOfAChannel) {
    Route(1, 7001, 1);
    Route(2, 7002, 1);
    Route(3, 7003, 1);
    struct Case {
        const char* what;
        uint16_t controlBus, intensityBus;
        PatchItemAddrs expected;
    } cases[] = {
        {"control and intensity apart", 1, 2, {50, 7001, 7002}},
        {"both on one device", 1, 1, {50, 7001, 0}},
        {"intensity only", 0, 3, {50, 7003, 0}},
        {"an unrouted bus", 0, 9, {50, 0, 0}},
    };
    for (auto const& c : cases) {
        TRef<VPatchItem*> old = patch->GetPatchItemByChannel(50, true);
        if (old) patch->DeletePatchItem(static_cast<unsigned short>(old->GetIndex()));
        VPatchItemInfo info;
        info.mDeviceType = kBoth;
        info.mChannel = 50;
        info.mControlBus = c.controlBus;
        info.mControlAddress = c.controlBus ? 1 : 0;
        if (c.controlBus) info.mControlFootprint.Set(0, true);
        info.mIntensityBus = c.intensityBus;
        info.mIntensityAddress = 5;
        info.mIntensityFootprint.Set(4, true);
        Add(info);
        patch->ComputeItemConflicts(false);
        PatchItemAddrs a = patch->GetItemAddresses(50, false);
        EXPECT_EQ(a.first, c.expected.first) << c.what;
        EXPECT_EQ(a.second, c.expected.second) << c.what;
        EXPECT_EQ(a.third, c.expected.third) << c.what;
    }
    gOfflineConsole = true;
    PatchItemAddrs offline = patch->GetItemAddresses(50, false);
    gOfflineConsole = false;
    EXPECT_EQ(offline.second, 8000);
    EXPECT_EQ(offline.third, 0);

    PatchItemAddrs none = patch->GetItemAddresses(51, false);
    EXPECT_EQ(none.first + none.second + none.third, 0);
}

TEST_F(VPatchTest, ConflictingChannelsGetNoAddresses) {
    AddDimmer(60, 1, 1, 1);
    AddDimmer(60, 1, 2, 1);
    Settle();
    std::vector<std::string> lines;
    PatchItemAddrs a{};
    lines = CapturedLogLines([&] { a = patch->GetItemAddresses(60, true); });
    EXPECT_EQ(a.first + a.second + a.third, 0);
    EXPECT_EQ(CountContaining(lines, "Channel 60 ignored because of patch conflicts (except device type)"),
              1);
}

TEST_F(VPatchTest, ChannelQueries) {
    AddDimmer(1, 1, 1, 1);
    AddDimmer(2, 1, 2, 1);
    AddDimmer(4, 1, 3, 1);
    VPatchItemInfo mover;
    mover.mDeviceType = kMover;
    mover.mChannel = 2000;
    mover.mDimmerCurve = VStr255("Fast");
    Add(mover);
    Settle();
    VChannelBits patched = patch->GetPatchedChannels();
    EXPECT_EQ(patched.CountBits(), 3);
    EXPECT_FALSE(patched.Get(1999)) << "channel 2000 never counts as patched";
    VChannelBits wanted;
    wanted.Set(0, 9, true);
    wanted.Set(1999, true);
    EXPECT_EQ(patch->FilterForPatchedChannels(&wanted)->CountBits(), 3);

    EXPECT_EQ(patch->NextChannel(0), 3);
    EXPECT_EQ(patch->NextChannel(4), 5);
    EXPECT_EQ(patch->NextChannels(0, 2), 5);
    EXPECT_EQ(patch->NextChannels(2, 1), 3);
    EXPECT_EQ(patch->NextChannels(1999, 2), 5) << "wraps round";
    EXPECT_EQ(patch->NextChannels(7, 0), 8);
    EXPECT_EQ(patch->NextChannels(1, 5000), 0);

    VChannelBits some;
    some.Set(1999, true);
    EXPECT_EQ(patch->GetSelectedDeviceTypes(some), (std::set<unsigned char>{kMover}));
    EXPECT_EQ(patch->GetUsedDevices(), (std::set<unsigned char>{kDimmer, kMover}));
    std::set<VStr255> curves = patch->GetUsedDimmerCurves();
    EXPECT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves.count(VStr255("FAST")), 1u);
    auto types = patch->GetChannelTypes();
    EXPECT_EQ(types.size(), 4u);
    EXPECT_EQ(types[2000], kMover);
}

TEST_F(VPatchTest, SlotQueries) {
    AddDimmer(1, 3, 1, 10); // 1-10
    AddDimmer(2, 3, 20, 5); // 20-24
    Settle();
    EXPECT_TRUE(patch->IsDMXAddressUsed(3, 10, 1));
    EXPECT_FALSE(patch->IsDMXAddressUsed(3, 11, 9));
    EXPECT_TRUE(patch->IsDMXAddressUsed(3, 11, 10));
    EXPECT_FALSE(patch->IsDMXAddressUsed(703, 1, 1));
    EXPECT_FALSE(patch->IsDMXAddressUsed(3, 0, 1));
    EXPECT_EQ(patch->GetBits(510, 5), Slots(510, 512));
    EXPECT_TRUE(patch->GetBits(0, 5).IsClear());
    EXPECT_TRUE(patch->IsRangeAvailable(3, 11, 9));
    EXPECT_FALSE(patch->IsRangeAvailable(3, 11, 10));

    EXPECT_EQ(patch->NextDMXAddress(3, 1, 1), 11);
    EXPECT_EQ(patch->NextDMXAddress(3, 0, 1), 11);
    EXPECT_EQ(patch->NextDMXAddress(3, 21, 1), 25);
    EXPECT_EQ(patch->NextDMXAddress(0, 1, 1), 0);

    unsigned short slot = 5;
    EXPECT_TRUE(patch->GetNextChannel(3, slot, 9));
    EXPECT_EQ(slot, 11);
    slot = 0;
    EXPECT_TRUE(patch->GetNextChannel(3, slot, 10));
    EXPECT_EQ(slot, 25);
    slot = 505;
    EXPECT_TRUE(patch->GetNextChannel(3, slot, 9)) << "from the start again, before the given slot";
    EXPECT_EQ(slot, 11);
    slot = 500;
    EXPECT_TRUE(patch->GetNextChannel(3, slot, 13)) << "a run may end on slot 512";
    EXPECT_EQ(slot, 500);
    slot = 505;
    EXPECT_FALSE(patch->GetNextChannel(3, slot, 500));
    slot = 1;
    EXPECT_FALSE(patch->GetNextChannel(3, slot, 0));

    unsigned short bus = 3, from = 1;
    EXPECT_EQ(patch->NextDMXSpec(bus, from, 10), 25);
    EXPECT_EQ(bus, 3);
    bus = 705, from = 9;
    EXPECT_EQ(patch->NextDMXSpec(bus, from, 1), 9);
    EXPECT_EQ(bus, 705);
    EXPECT_EQ(patch->NextEmtpyUniverse(2), 4);
    EXPECT_EQ(patch->NextEmtpyUniverse(702), 0);
    EXPECT_EQ(patch->GetNumItemsOnBus(3), 2);
}

TEST_F(VPatchTest, AddressListsWrapOntoTheNextBus) {
    std::vector<VDMXAddress> list;
    EXPECT_TRUE(patch->GetDMXAddresses(list, 3, VDMXAddress(1, 500, 6u), 6));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(std::string(list[1].GetText().cstr()), "A506");
    EXPECT_EQ(std::string(list[2].GetText().cstr()), "B1");
    list.clear();
    EXPECT_FALSE(patch->GetDMXAddresses(list, 2, VDMXAddress(), 1));
    EXPECT_TRUE(list.empty());
}

TEST_F(VPatchTest, BusTableConflicts) {
    Route(10, 7002, 1);
    Route(12, 7002, 1);
    Route(11, 7002, 2);
    DMXBusMap const& map = patch->GetDMXBusMap();
    EXPECT_EQ(map.busCount, 12);
    EXPECT_EQ(map.entries[9].flags & kDMXBusConflict, kDMXBusConflict);
    EXPECT_EQ(map.entries[11].flags & kDMXBusConflict, kDMXBusConflict);
    EXPECT_EQ(map.entries[10].flags & kDMXBusConflict, 0);
    EXPECT_EQ(patch->GetBusNumber(7002, EDeviceBusIndex(1)), 10);
    EXPECT_EQ(patch->GetBusNumber(7002, EDeviceBusIndex(2)), 11);
}

TEST_F(VPatchTest, UniverseMapBlobBytes) {
    DMXBusMap map{};
    map.entries[0] = DMXBusEntry{kDMXBusDefined | 0x3, 2, 7001};
    map.entries[299] = DMXBusEntry{kDMXBusDefined, 0, 300};
    map.entries[5] = DMXBusEntry{0, 1, 7005}; // has a device but is not defined
    patch->SetDMXBusMap(map);
    TRef<VBlob*> blob = patch->GetDMXUniverseBlob(false);
    EXPECT_EQ(blob->GetClassID(), kPatchMapClass);
    EXPECT_EQ(blob->GetIndex(), kPatchMapIndex);
    EXPECT_EQ(blob->GetVersion(), 1);
    EXPECT_EQ(patch->GetDMXUniverseBlob(true)->GetIndex(), kPatchEditMapIndex);
    // clang-format off
    Bytes expected = {'Z', 'K', 'D', 'S',
        0x50, 0x81, 12, 0,  0x31, 1,  0x52, 0x92, 0x59, 0x1B,  0x33, 2,  0x34, 3,  0, 0, // bus 1: 7001 port 2 mode 3
        0xD0, 0x81, 43, 1, 12, 0,  0x31, 1,  0x52, 0x92, 0x2C, 1,  0x33, 0,  0x34, 0,  0, 0, // bus 300: device 300
        0, 0};
    // clang-format on
    EXPECT_EQ(Payload(blob), expected);
}

TEST_F(VPatchTest, UniverseMapRoundTrip) {
    Route(1, 7004, 3, kDMXBusDefined | 0x5);
    Route(2, 0, 0, 0);
    Route(700, 7010, 4);
    Route(8, 7011, 1, 0); // not defined: not written
    TRef<VBlob*> blob = patch->GetDMXUniverseBlob(false);

    TRef<VShowPatch*> other(new VShowPatch());
    other->LoadDMXUniverseBlob(blob);
    DMXBusMap const& a = patch->GetDMXBusMap();
    DMXBusMap const& b = other->GetDMXBusMap();
    for (int i = 0; i < kDMXMaxBuses; ++i) {
        bool written = a.entries[i].deviceID != 0 && (a.entries[i].flags & kDMXBusDefined);
        EXPECT_EQ(b.entries[i].deviceID, written ? a.entries[i].deviceID : 0) << i;
        EXPECT_EQ(b.entries[i].port, written ? a.entries[i].port : 0) << i;
        EXPECT_EQ(b.entries[i].flags, written ? a.entries[i].flags : 0) << i;
    }
    EXPECT_EQ(b.busCount, 700);
}

TEST_F(VPatchTest, DamagedUniverseMapsLeaveTheTableAlone) {
    Route(4, 7009, 2);
    DMXBusMap before = patch->GetDMXBusMap();
    uint32_t damaged = VPatch::sDamagedRecords.load();
    Bytes good = Payload(patch->GetDMXUniverseBlob(false));
    Bytes cut(good.begin(), good.end() - 3);
    Bytes wrong = good;
    wrong[3] = 'X';
    for (Bytes const& payload : {Bytes{'Z', 'K', 'D'}, cut, wrong}) {
        CapturedLogLines([&] { patch->LoadDMXUniverseBlob(MakeBlob(kPatchMapClass, 0, 8, payload)); });
        EXPECT_EQ(std::memcmp(&patch->GetDMXBusMap(), &before, sizeof before), 0);
    }
    EXPECT_EQ(VPatch::sDamagedRecords.load(), damaged + 3);
    // Lists whose first item is not 1 or whose key is past the last bus are skipped.
    // clang-format off
    Bytes odd = {'Z', 'K', 'D', 'S',
        0x50, 0x81, 6, 0,  0x31, 2,  0x32, 9,  0, 0,                // key 0, first item 2
        0xD0, 0x81, 0xBE, 2, 6, 0,  0x31, 1,  0x32, 9,  0, 0,       // key 702
        0x31, 7,                                                    // not a list
        0, 0};
    // clang-format on
    ASSERT_TRUE(VPatchItemInfo::IsReadablePayload(odd.data(), static_cast<uint32_t>(odd.size())));
    patch->LoadDMXUniverseBlob(MakeBlob(kPatchMapClass, 0, 8, odd));
    for (DMXBusEntry const& e : patch->GetDMXBusMap().entries) EXPECT_EQ(e.deviceID, 0);
}

TEST_F(VPatchTest, RestartSendsOneResetPerRoutedBus) {
    RecordingMsgGlue glue;
    uint16_t savedID = gConsoleID;
    gConsoleID = 9011;
    Route(9, 7002, 1, 0); // routed, not defined: still reset
    patch->RestartDMXDevices(4);
    gConsoleID = savedID;
    ASSERT_EQ(glue.sent.size(), 7u);
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(glue.sent[i].id, 15);
        EXPECT_EQ(glue.sent[i].subID, 4);
        EXPECT_EQ(glue.sent[i].source, 9011);
        EXPECT_EQ(glue.sent[i].dest, i < 6 ? 7001 : 7002);
        EXPECT_TRUE(glue.sent[i].data.empty());
    }
}

TEST_F(VPatchTest, StoringThePatch) {
    RecordingHub hub;
    AddDimmer(1, 1, 1, 1, 7);
    AddDimmer(2, 1, 2, 1, 2000);
    patch->StorePatch();
    ASSERT_EQ(hub.Saved().size(), 3u);
    EXPECT_EQ(hub.Saved()[0]->GetIndex(), 7u);
    EXPECT_EQ(hub.Saved()[1]->GetIndex(), 2000u);
    EXPECT_EQ(hub.Saved()[1]->GetSubClassID(), 0);
    EXPECT_EQ(hub.Saved()[2]->GetClassID(), kPatchMapClass);
    EXPECT_EQ(hub.Saved()[2]->GetIndex(), kPatchMapIndex);
    VPatchItemInfo back(hub.Saved()[1]);
    EXPECT_EQ(back.mChannel, 2);

    hub.Saved().clear();
    patch->StoreEditPatch();
    ASSERT_EQ(hub.Saved().size(), 3u);
    EXPECT_EQ(hub.Saved()[0]->GetSubClassID(), 1);
    EXPECT_EQ(hub.Saved()[2]->GetIndex(), kPatchEditMapIndex);

    hub.Saved().clear();
    patch->CommitEditDMXBusMap();
    ASSERT_EQ(hub.Saved().size(), 1u);
    EXPECT_EQ(hub.Saved()[0]->GetIndex(), kPatchEditMapIndex);

    struct Folder {
        std::vector<BlobHeader> written;
        int SaveShowBlob(BlobHeader* h) {
            written.push_back(*h);
            return 0;
        }
    } folder;
    patch->SaveBlobsToShowFile(&folder);
    ASSERT_EQ(folder.written.size(), 3u);
    EXPECT_EQ(folder.written[2].index, kPatchMapIndex);
}

TEST_F(VPatchTest, WithoutAModelQueueStoredBlobsAreDropped) {
    AddDimmer(1, 1, 1, 1);
    std::string out = CapturedStdout([&] { patch->StorePatch(); });
    EXPECT_NE(out.find("SaveShowBlob Dumped (modelQ is 0).  Blob Class: 174"), std::string::npos);
    EXPECT_NE(out.find("SaveShowBlob Dumped (modelQ is 0).  Blob Class: 127"), std::string::npos);
}

TEST_F(VPatchTest, EditedItemsCommitTheirEditCopy) {
    RecordingHub hub;
    unsigned short at = AddDimmer(1, 1, 1, 1);
    VPatchItemInfo info = patch->GetPatchItem(at)->GetInfo();
    info.mPreheat = 40;
    EXPECT_EQ(patch->SetItemInfo(at, info, true), uint64_t{kPatchFieldPreheat});
    EXPECT_TRUE(hub.Saved().empty()) << "not editing";
    patch->EditingPrep();
    EXPECT_TRUE(patch->IsEditing());
    EXPECT_EQ(patch->GetPatchItem(at)->GetInfo().mEditOrigin, 1);
    info.mPreheat = 41;
    patch->SetItemInfo(at, info, true);
    ASSERT_EQ(hub.Saved().size(), 1u);
    EXPECT_EQ(hub.Saved()[0]->GetSubClassID(), 1);
    EXPECT_EQ(VPatchItemInfo(hub.Saved()[0]).mPreheat, 41);
    patch->GetPatchItem(at)->CommitEditChanges(kPatchChangeDeleted);
    ASSERT_EQ(hub.Saved().size(), 2u);
    EXPECT_TRUE(hub.Saved()[1]->IsEmtpy());
    EXPECT_EQ(hub.Saved()[1]->GetIndex(), at);
    patch->EditingDone();
    EXPECT_EQ(patch->GetPatchItem(at)->GetInfo().mEditOrigin, 0);
    EXPECT_EQ(patch->SetItemInfo(1999, info, true), 0u);
}

TEST_F(VPatchTest, PatchDiffSummarisesChanges) {
    AddDimmer(1, 1, 1, 1, 1);
    AddDimmer(2, 1, 2, 1, 2);
    AddDimmer(3, 1, 3, 1, 3);
    auto copy = [&] {
        TRef<VShowPatch*> other(new VShowPatch(TRef<VPatchProfileSource*>(profiles)));
        for (int i = 1; i <= 3; ++i) {
            VPatchItemInfo info = patch->GetPatchItem(static_cast<unsigned short>(i))->GetInfo();
            other->NewPatchItem(info, static_cast<unsigned short>(i));
            other->GetPatchItem(static_cast<unsigned short>(i))->EditingPrep();
        }
        return other;
    };
    TRef<VShowPatch*> same = copy();
    EXPECT_EQ(patch->PatchDiff(same.Get()), 0u);

    TRef<VShowPatch*> moved = copy();
    VPatchItemInfo info = moved->GetPatchItem(2)->GetInfo();
    info.mChannel = 9;
    moved->SetItemInfo(2, info, false);
    EXPECT_EQ(patch->PatchDiff(moved.Get()), 0x8u);

    TRef<VShowPatch*> gone = copy();
    gone->DeletePatchItem(3);
    EXPECT_EQ(patch->PatchDiff(gone.Get()), 0x1u);

    TRef<VShowPatch*> retyped = copy();
    retyped->GetPatchItem(1)->GetInfo().mDeviceType = kBoth;
    EXPECT_EQ(patch->PatchDiff(retyped.Get()), 0xAu);

    TRef<VShowPatch*> rerouted = copy();
    DMXBusMap map = rerouted->GetDMXBusMap();
    map.entries[0].port = 9;
    rerouted->SetDMXBusMap(map);
    EXPECT_EQ(patch->PatchDiff(rerouted.Get()), 0x10u);
}

} // namespace

namespace {

TEST(VPatchItemTest, HistoryNullItemAndTypeChanges) {
    VPatchItemInfo info = DimmerInfo(5, 77, 2, 9, 1);
    info.mLocation2D[0] = 40;
    TRef<VPatchItem*> item(new VPatchItem(info, 4, kAllPatchBits));
    VPatchItemInfo& history = VPatchItem::GetHistory();
    EXPECT_EQ(history.mChannel, 77) << "the last record set into an item";
    EXPECT_TRUE(std::isinf(history.mLocation2D[0])) << "with the null placement";
    EXPECT_EQ(history.mLocation3D[2], 240);
    EXPECT_EQ(history.mCableVector[0], 1);
    EXPECT_EQ(history.mDownVector[2], -1);

    EXPECT_EQ(VPatchItem::NullItem(), VPatchItem::NullItem());
    EXPECT_EQ(VPatchItem::NullItem()->GetIndex(), 0u);
    EXPECT_EQ(VPatchItem::NullItem()->GetInfo().mEditOrigin, 0);

    item->GetInfo().mWheelConfig[3] = 6;
    EXPECT_EQ(item->GetWheelConfig(3), 6);
    EXPECT_EQ(item->GetWheelConfig(4), 0);
    EXPECT_EQ(item->GetWheelConfig(-1), 0);

    struct Case {
        unsigned int keep;
        bool intensityKept, curveKept, wheelKept;
    } cases[] = {
        {0, false, false, false}, {0x100000, true, false, false}, {0x400 | 0x800, false, true, true}};
    for (auto const& c : cases) {
        TRef<VPatchItem*> t(new VPatchItem(info, 1, kAllPatchBits));
        t->SetDimmerCurve(reinterpret_cast<unsigned char const*>("\x03Lin"));
        t->GetInfo().mWheelConfig[0] = 2;
        t->ChangeType(140, 0, c.keep);
        VPatchItemInfo const& r = t->GetInfo();
        EXPECT_EQ(r.mDeviceType, 140);
        EXPECT_EQ(r.mIsDMX, 1);
        EXPECT_EQ(r.mChannel, 77) << "the channel always stays";
        EXPECT_EQ(r.mIntensityAddress != 0 && r.mIntensityBus != 0 && !r.mIntensityFootprint.IsClear(),
                  c.intensityKept)
            << std::hex << c.keep;
        EXPECT_EQ(r.mDimmerCurve.Length() != 0, c.curveKept) << std::hex << c.keep;
        EXPECT_EQ(r.mWheelConfig[0] != 0, c.wheelKept) << std::hex << c.keep;
    }
    EXPECT_TRUE(VPatchItem::IsTypeDMX(20));
    EXPECT_TRUE(VPatchItem::IsTypeDMX(101));
    EXPECT_FALSE(VPatchItem::IsTypeDMX(100));
    EXPECT_FALSE(VPatchItem::IsTypeArc(101));
}

} // namespace
