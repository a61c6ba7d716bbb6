#include "StatusTestSupport.h"

#include "foundation/TRef.h"
#include "showdata/VStatusData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

std::vector<unsigned> Walk(VStatusDataIterator it, int filter) {
    std::vector<unsigned> out;
    for (const StatusParam* p = it.FirstParam(filter); p != VStatusDataIterator::NullParamData();
         p = it.NextParam())
        out.push_back(it.GetIndex());
    return out;
}

std::vector<unsigned> Indexes(const VFuncFilter& set) {
    std::vector<unsigned> out;
    for (unsigned i = 0; i < 128; ++i)
        if (set.HasParam(i + 1)) out.push_back(i);
    return out;
}

TEST(VStatusData, SlotWalksHonourTheStampFilter) {
    StatusEntry e = MakeEntry(MakeInfo(4, {0, 2, 3, 7, 20}));
    e.params[2].stamp = 3;
    e.params[3].stamp = 5;
    e.params[7].stamp = 6;
    e.params[20].stamp = -1;
    e.params[9].stamp = 9; // not a parameter of the device
    EXPECT_EQ(Walk(VStatusDataIterator(&e), 0), (std::vector<unsigned>{0, 2, 3, 7, 20}));
    EXPECT_EQ(Walk(VStatusDataIterator(&e), 5), (std::vector<unsigned>{0, 7}))
        << "stamps 1 to 5 and below are passed over";
    EXPECT_EQ(Walk(VStatusDataIterator(), 0), std::vector<unsigned>{});
}

TEST(VStatusData, SlotsTheDeviceLacksReadAsTheSharedEmptySlotAndRefuseWrites) {
    StatusEntry e = MakeEntry(MakeInfo(4, {0, 5}));
    e.params[6].value = 77;
    VStatusDataMutableIterator it(&e);
    EXPECT_EQ(it.GetParam(5), &e.params[5]);
    for (unsigned index : {6u, 59u, 70u}) {
        EXPECT_EQ(it.GetParam(index), VStatusDataIterator::NullParamData()) << index;
        EXPECT_EQ(it.GetMutableParam(index), nullptr) << index;
    }
    VStatusDataMutableIterator none;
    EXPECT_EQ(none.GetMutableHeader(), nullptr);
    EXPECT_EQ(none.GetMutableParam(0), nullptr);
    EXPECT_EQ(none.GetHeader(), VStatusDataIterator::NullEntry());
    EXPECT_FALSE(none.IsOnLine());
}

TEST(VStatusData, UsedParametersAreThoseThatCarrySomething) {
    StatusEntry e = MakeEntry(MakeInfo(4, {0, 1, 2, 3, 4, 5, 18}));
    e.params[1].reference = 1000; // a preset link without a value
    e.params[2].reference = 1001; // a palette alone carries nothing
    e.params[3].flags = kStatusValueFlag;
    e.params[4].flags = kStatusDynamicsFlag;
    e.params[5].flags = kStatusDelayFlag;
    e.params[18].flags = kStatusValueFlag;
    EXPECT_EQ(Indexes(VStatusDataIterator(&e).GetUsedFF()), (std::vector<unsigned>{1, 4}));
    e.has3D = true;
    e.hasParam18 = true;
    EXPECT_EQ(Indexes(VStatusDataIterator(&e).GetUsedFF()), (std::vector<unsigned>{1, 3, 4, 18}));
}

TEST(VStatusData, CompareFindsTheParametersThatDiffer) {
    StatusEntry offA{}, offB{};
    EXPECT_TRUE(VStatusDataIterator(&offA).Compare(VStatusDataIterator(&offB), true, true, true).IsEmpty());

    StatusEntry a = MakeEntry(MakeInfo(4, {0, 1, 2, 5}));
    StatusEntry b = MakeEntry(MakeInfo(5, {0, 1, 2, 6}));
    EXPECT_EQ(Indexes(VStatusDataIterator(&a).Compare(VStatusDataIterator(&b), false, false, false)),
              (std::vector<unsigned>{5, 6}));

    b = a;
    b.params[1].value = 9;           // no value flag on either: not a value difference
    b.params[2].reference = 4;       // references count whole
    b.params[5].time = 0x4000 + 100; // 1.00 s in hundredths...
    a.params[5].time = 0x8000 + 1;   // ...and in whole seconds are the same time
    b.params[0].dynSize = 3;
    EXPECT_EQ(Indexes(VStatusDataIterator(&a).Compare(VStatusDataIterator(&b), true, true, false)),
              (std::vector<unsigned>{2}));
    EXPECT_EQ(Indexes(VStatusDataIterator(&a).Compare(VStatusDataIterator(&b), false, false, true)),
              (std::vector<unsigned>{0}));
    b.params[1].flags = kStatusValueFlag;
    b.has3D = true;
    b.downTime = 0x4005;
    EXPECT_EQ(Indexes(VStatusDataIterator(&a).Compare(VStatusDataIterator(&b), true, true, false)),
              (std::vector<unsigned>{0, 1, 2, 3}));
}

TEST(VStatusData, CompareDataNamesTheKindsOfDifference) {
    const StatusEntry base = MakeEntry(MakeInfo(4, {0, 1, 2}));
    EXPECT_EQ(VStatusDataIterator(&base).CompareData(VStatusDataIterator(&base), kFullFilter), 0u);
    struct Case {
        const char* what;
        void (*change)(StatusEntry&);
        uint32_t bits;
    } cases[] = {
        {"layout", [](StatusEntry& e) { e.info.deviceType = 9; }, 0x01},
        {"3D flag", [](StatusEntry& e) { e.has3D = true; }, 0x02},
        {"3D position", [](StatusEntry& e) { e.pos3D[1] = 4; }, 0x02},
        {"framing flag", [](StatusEntry& e) { e.hasParam18 = true; }, 0x04},
        {"framing bytes", [](StatusEntry& e) { e.param18Data[8] = 1; }, 0x08},
        {"down delay", [](StatusEntry& e) { e.downDelay = 0x4001; }, 0x10},
        {"down time", [](StatusEntry& e) { e.downTime = 0x4001; }, 0x20},
        {"value flag", [](StatusEntry& e) { e.params[1].flags = kStatusValueFlag; }, 0x100},
        {"extra flags", [](StatusEntry& e) { e.params[1].extraFlags = 1; }, 0x200},
        {"dynamics type", [](StatusEntry& e) { e.params[1].dynType = 2; }, 0x200},
        {"value", [](StatusEntry& e) { e.params[2].value = 2; }, 0x400},
        {"rate", [](StatusEntry& e) { e.params[2].dynRate = 2; }, 0x400},
        {"time", [](StatusEntry& e) { e.params[0].time = 0x4001; }, 0x800},
        {"size", [](StatusEntry& e) { e.params[0].dynSize = 1; }, 0x800},
        {"delay", [](StatusEntry& e) { e.params[0].delay = 0x4001; }, 0x1000},
        {"orientation", [](StatusEntry& e) { e.params[0].dynOrientation = 1; }, 0x1000},
        {"no time class reads as none", [](StatusEntry& e) { e.params[0].delay = 0x1234; }, 0},
    };
    for (const Case& c : cases) {
        StatusEntry other = base;
        c.change(other);
        EXPECT_EQ(VStatusDataIterator(&base).CompareData(VStatusDataIterator(&other), kFullFilter), c.bits)
            << c.what;
    }
    StatusEntry other = base;
    other.params[2].value = 5;
    EXPECT_EQ(VStatusDataIterator(&base).CompareData(VStatusDataIterator(&other), IndexSet({0, 1})), 0u)
        << "slots outside the filter are not compared";
}

TEST(VStatusData, CopyTakesTheFilteredKindsOnly) {
    StatusEntry from = MakeEntry(MakeInfo(4, {0, 1, 2, 18}));
    from.hasParam18 = true;
    for (int i = 0; i < 9; ++i) from.param18Data[i] = static_cast<uint8_t>(i + 1);
    from.downDelay = 11;
    from.params[1] = StatusParam{0, kStatusValueFlag | kStatusTimeFlag, 0, 500, 7, 8, 3, 0, 4, 5, 6, 1, 2, 3};
    from.params[2].value = 99;
    const StatusEntry fromBefore = from;

    StatusEntry to = MakeEntry(MakeInfo(5, {0, 1, 18}));
    to.params[1].flags = kStatusDelayFlag;
    VStatusDataMutableIterator it(&to);
    it.Copy(VStatusDataIterator(&from), IndexSet({1, 2, 18}), true, false, false);
    EXPECT_TRUE(to.hasParam18);
    EXPECT_EQ(std::memcmp(to.param18Data, from.param18Data, 9), 0);
    EXPECT_EQ(to.params[1].flags, kStatusValueFlag | kStatusDelayFlag) << "only the value bit is taken";
    EXPECT_EQ(to.params[1].value, 500);
    EXPECT_EQ(to.params[1].reference, 2);
    EXPECT_EQ(to.params[1].refWordBefore, 1);
    EXPECT_EQ(to.params[1].time, 0) << "times were not asked for";
    EXPECT_EQ(to.params[2].value, 0) << "a slot the device lacks is not written";
    EXPECT_EQ(to.downDelay, 0);
    EXPECT_EQ(std::memcmp(&from, &fromBefore, sizeof from), 0) << "the source is unchanged";

    it.Copy(VStatusDataIterator(&from), IndexSet({0, 1}), false, true, true);
    EXPECT_EQ(to.downDelay, 11);
    EXPECT_EQ(to.params[1].time, 7);
    EXPECT_EQ(to.params[1].delay, 8);
    EXPECT_EQ(to.params[1].dynType, 3);
    EXPECT_EQ(to.params[1].dynOrientation, 6);
}

TEST(VStatusData, HolderResetsKeepOrDropTheLayout) {
    const StatusEntryProfileInfo info = MakeInfo(7, {0, 4});
    TRef<VStatusData*> data = new VStatusData(info);
    EXPECT_TRUE(data->GetIterator().IsOnLine());
    EXPECT_EQ(data->GetIterator().GetDeviceType(), 7);
    data->GetMutableIterator().GetMutableParam(4)->value = 3;
    TRef<VStatusData*> copy = new VStatusData(*data);
    EXPECT_EQ(copy->GetIterator().GetParam(4)->value, 3);
    EXPECT_NE(copy->GetMutableIterator().GetMutableParam(4), data->GetMutableIterator().GetMutableParam(4))
        << "a copy's iterator walks its own entry";
    data->Reset();
    EXPECT_FALSE(data->GetIterator().IsOnLine());
    EXPECT_EQ(data->GetIterator().GetDeviceType(), 7);
    EXPECT_EQ(data->GetIterator().GetParam(4)->value, 0);
    data->Clear();
    EXPECT_EQ(data->GetIterator().GetDeviceType(), 0);
    EXPECT_EQ(data->GetMutableIterator().GetMutableParam(4), nullptr);
}

TEST(VStatusData, DeviceWalkFindsOnlineEntriesAboveTheFilter) {
    const size_t bytes = VStatusIterator::kBlockHeaderBytes + sizeof(StatusEntry) * 2001;
    std::unique_ptr<uint8_t[]> block(new uint8_t[bytes]());
    auto* entries = reinterpret_cast<StatusEntry*>(block.get() + VStatusIterator::kBlockHeaderBytes);
    for (int d : {3, 9, 2000}) entries[d].online = true;
    VStatusIterator walk(block.get());
    EXPECT_EQ(walk.FirstDevice(0).GetHeader(), &entries[0]) << "stamps of 0 never pass a filter of 0";
    EXPECT_TRUE(walk.AtEnd());

    entries[3].stamp = 1;
    entries[9].stamp = 5;
    entries[2000].stamp = 7;
    entries[10].stamp = 9; // offline
    std::vector<const StatusEntry*> found;
    for (VStatusDataIterator it = walk.FirstDevice(2); !walk.AtEnd(); it = walk.NextDevice())
        found.push_back(it.GetHeader());
    EXPECT_EQ(found, (std::vector<const StatusEntry*>{&entries[9], &entries[2000]}));
    EXPECT_EQ(walk.NextDevice().GetHeader(), &entries[0]);

    EXPECT_EQ(walk.GetDevice(9).GetHeader(), &entries[9]);
    EXPECT_EQ(walk.GetDevice(10).GetHeader(), &entries[0]) << "an offline device reads as the null entry";
    EXPECT_EQ(walk.GetDevice(2000).GetHeader(), &entries[2000]) << "the walk's last device is reachable";
    EXPECT_EQ(walk.GetDeviceHeader(2001), &entries[0]);
    EXPECT_EQ(walk.GetDeviceParamInfo(10, 58), &entries[10].params[58]);
    EXPECT_EQ(walk.GetDeviceParamInfo(10, 59), nullptr);
}

} // namespace
