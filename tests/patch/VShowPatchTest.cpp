#include "PatchTestSupport.h"

#include "foundation/CapturedLog.h"
#include "patch/VShowDataPatch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kDimmer = 5;
constexpr int kMover = 120;
constexpr int kNoIntensity = 121;

TRef<FakeProfiles*> MakeProfiles() {
    TRef<FakeProfiles*> p(new FakeProfiles());
    p->Add(kDimmer, kDimmerBits).Add(kMover, kMoverBits, 16).Add(kNoIntensity, kMoverBits, 8);
    return p;
}

TRef<VBlob*> ItemBlob(VPatchItemInfo const& info, uint16_t subclass, uint32_t index, int16_t tag = 0,
                      bool flag = false) {
    TRef<VBlob*> blob = info.GetBlob(subclass, index);
    blob->tag = tag;
    blob->flag = flag;
    return blob;
}

TRef<VBlob*> Marker(uint16_t c, bool flag = true) {
    return MakeBlob(c, 0, 0, {}, 1, 1, flag);
}

// A map blob that routes bus 1 to device 7100.
TRef<VBlob*> MapBlob(uint32_t index) {
    TRef<VShowPatch*> source(new VShowPatch());
    DMXBusMap map{};
    map.entries[0] = DMXBusEntry{kDMXBusDefined, 1, 7100};
    source->SetDMXBusMap(map);
    TRef<VBlob*> blob = source->GetDMXUniverseBlob(false);
    blob->SetIndex(index);
    return blob;
}

TEST(VShowPatchTest, LoadBlobRouting) {
    TRef<FakeProfiles*> profiles = MakeProfiles();
    VPatchItemInfo original = DimmerInfo(kDimmer, 10, 1, 1, 1);
    VPatchItemInfo other = DimmerInfo(kDimmer, 11, 1, 2, 1);
    TRef<VBlob*> damaged = MakeBlob(kPatchItemClass, 0, 5, {'Z', 'K', 'D', 'S', 0x31});
    struct Case {
        const char* what;
        TRef<VBlob*> blob;
        bool editing;
        bool answer;
        uint16_t channelAt5; // 0: no item at index 5
        uint16_t deviceOfBus1;
        bool activation;
    } cases[] = {
        {"item of index 0", ItemBlob(other, 0, 0), false, false, 10, 7001, false},
        {"item", ItemBlob(other, 0, 5), false, true, 11, 7001, true},
        {"edit copy while not editing", ItemBlob(other, 1, 5), false, true, 10, 7001, false},
        {"edit copy while editing", ItemBlob(other, 1, 5), true, true, 11, 7001, true},
        {"loaded item while editing", ItemBlob(other, 0, 5), true, true, 10, 7001, false},
        {"other subclass", ItemBlob(other, 2, 5), false, true, 10, 7001, false},
        {"empty item deletes", MakeBlob(kPatchItemClass, 0, 5, {}), false, true, 0, 7001, true},
        {"damaged item is refused", damaged, false, false, 10, 7001, false},
        {"index past 2000", ItemBlob(other, 0, 2001), false, false, 10, 7001, false},
        {"map", MapBlob(8), false, true, 10, 7100, true},
        {"edit map while not editing", MapBlob(9), false, true, 10, 7001, false},
        {"edit map while editing", MapBlob(9), true, true, 10, 7100, true},
        {"map while editing", MapBlob(8), true, true, 10, 7001, false},
        {"map of index 3", MapBlob(3), false, true, 10, 7001, false},
        {"fixture layouts", MakeBlob(172, 0, 3, {1, 2}), false, true, 10, 7001, false},
    };
    for (auto const& c : cases) {
        TRef<VShowPatch*> patch(new VShowPatch(TRef<VPatchProfileSource*>(profiles.Get())));
        ASSERT_TRUE(patch->LoadBlob(ItemBlob(original, 0, 5)));
        patch->ClearActivationNeeded();
        if (c.editing) patch->EditingPrep();
        bool answer;
        CapturedLogLines([&] { answer = patch->LoadBlob(c.blob); });
        EXPECT_EQ(answer, c.answer) << c.what;
        TRef<VPatchItem*> at5 = patch->GetPatchItem(5);
        EXPECT_EQ(at5 ? at5->GetChannel() : 0, c.channelAt5) << c.what;
        EXPECT_EQ(patch->GetBusThumb(1), c.deviceOfBus1) << c.what;
        EXPECT_EQ(patch->NeedsActivation(), c.activation) << c.what;
    }
}

TEST(VShowPatchTest, KeptMapBlob) {
    TRef<VShowPatch*> patch(new VShowPatch());
    TRef<VBlob*> kept = MapBlob(4);
    EXPECT_TRUE(patch->LoadBlob(kept));
    EXPECT_TRUE(patch->GetKeptMapBlob() == kept.Get());
    EXPECT_EQ(patch->GetBusThumb(1), 7001) << "only kept";
}

TEST(VShowPatchTest, LoadedOnlyAfterBothClassesEnd) {
    TRef<VShowDataPatch*> patch(new VShowDataPatch());
    EXPECT_FALSE(patch->IsLoaded());
    EXPECT_FALSE(patch->LoadBlob(Marker(kPatchItemClass)));
    EXPECT_FALSE(patch->IsLoaded());
    EXPECT_FALSE(patch->LoadBlob(Marker(kPatchItemClass)));
    EXPECT_FALSE(patch->IsLoaded());
    patch->LoadBlob(Marker(kPatchMapClass, false));
    EXPECT_FALSE(patch->IsLoaded());
    patch->LoadBlob(Marker(kPatchMapClass));
    EXPECT_TRUE(patch->IsLoaded());
}

TEST(VShowPatchTest, AnswersAndChannelsOnceLoaded) {
    TRef<FakeProfiles*> profiles = MakeProfiles();
    TRef<VShowPatch*> patch;
    // Channel sets are kept only by a patch built off the main thread.
    std::thread([&] { patch = new VShowPatch(TRef<VPatchProfileSource*>(profiles.Get())); }).join();
    VPatchItemInfo a = DimmerInfo(kDimmer, 10, 1, 1, 1);
    patch->LoadBlob(ItemBlob(a, 0, 1));
    patch->LoadBlob(Marker(kPatchItemClass));
    patch->LoadBlob(Marker(kPatchMapClass));
    patch->ClearActivationNeeded();

    EXPECT_FALSE(patch->LoadBlob(ItemBlob(a, 0, 1))) << "changes nothing";
    VPatchItemInfo preheated = a;
    preheated.mPreheat = 50;
    EXPECT_TRUE(patch->LoadBlob(ItemBlob(preheated, 0, 1)));
    EXPECT_TRUE(patch->GetChannelsToUpdate().Get(9));
    EXPECT_TRUE(patch->GetChannelsToResend().IsClear());

    VPatchItemInfo moved = preheated;
    moved.mChannel = 30;
    EXPECT_TRUE(patch->LoadBlob(ItemBlob(moved, 0, 1)));
    EXPECT_TRUE(patch->GetChannelsToResend().Get(29));
    EXPECT_TRUE(patch->GetChannelsToResend().Get(9)) << "the channel it left";

    VPatchItemInfo fresh = DimmerInfo(kDimmer, 40, 1, 5, 1);
    EXPECT_TRUE(patch->LoadBlob(ItemBlob(fresh, 0, 2)));
    EXPECT_TRUE(patch->GetChannelsToResend().Get(39));
    EXPECT_TRUE(patch->NeedsActivation());
    patch->ClearActivationNeeded();
    EXPECT_FALSE(patch->NeedsActivation());

    // Built on the main thread: no channel sets.
    TRef<VShowPatch*> local(new VShowPatch(TRef<VPatchProfileSource*>(profiles.Get())));
    local->LoadBlob(Marker(kPatchItemClass));
    local->LoadBlob(Marker(kPatchMapClass));
    local->LoadBlob(ItemBlob(fresh, 0, 2));
    EXPECT_TRUE(local->GetChannelsToResend().IsClear());
}

TEST(VShowPatchTest, ItemsFromBlobsKeepOnlyWhatTheirProfileAllows) {
    TRef<FakeProfiles*> profiles = MakeProfiles();
    TRef<VShowPatch*> patch(new VShowPatch(TRef<VPatchProfileSource*>(profiles.Get())));
    VPatchItemInfo info = DimmerInfo(kDimmer, 10, 1, 1, 1);
    info.mControlBus = 4;
    info.mConflictBits = 0x40;
    info.mEditOrigin = 77;
    patch->LoadBlob(ItemBlob(info, 0, 3));
    TRef<VPatchItem*> item = patch->GetPatchItem(3);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->GetIndex(), 3u);
    EXPECT_EQ(item->GetInfo().mControlBus, 0);
    EXPECT_EQ(item->GetInfo().mConflictBits, 0x40u) << "taken from the blob as it is";
    EXPECT_EQ(item->GetInfo().mEditOrigin, 77);

    VPatchItemInfo unknown = info;
    unknown.mDeviceType = 99;
    patch->LoadBlob(ItemBlob(unknown, 0, 4));
    ASSERT_TRUE(patch->GetPatchItem(4));
    EXPECT_EQ(patch->GetPatchItem(4)->GetDeviceType(), 0) << "no profile: an empty item";
}

TEST(VShowPatchTest, ChangeFixtureType) {
    TRef<FakeProfiles*> profiles = MakeProfiles();
    profiles->Add(kDimmer, kAllPatchBits, 1);
    TRef<VShowPatch*> patch(new VShowPatch(TRef<VPatchProfileSource*>(profiles.Get())));
    for (int i = 1; i <= 3; ++i) {
        VPatchItemInfo info =
            DimmerInfo(kDimmer, static_cast<uint16_t>(i), 1, static_cast<uint16_t>(i * 20), 2);
        info.mControlBus = 2;
        info.mControlAddress = static_cast<uint16_t>(i * 30);
        info.mControlFootprint.Set(i * 30 - 1, true);
        info.mAuxSlot = 400;
        info.mSwapPanTilt = true;
        info.mPreheat = 9;
        patch->NewPatchItem(info, static_cast<unsigned short>(i));
    }
    VPatchItemInfo keep = DimmerInfo(kMover, 9, 3, 1, 1);
    patch->NewPatchItem(keep, 9);

    patch->ChangeFixtureType(kDimmer, 77);
    EXPECT_EQ(patch->GetPatchItem(1)->GetDeviceType(), kDimmer) << "no profile for the new type";

    patch->ChangeFixtureType(kDimmer, kMover);
    for (unsigned short i = 1; i <= 3; ++i) {
        VPatchItemInfo const& r = patch->GetPatchItem(i)->GetInfo();
        EXPECT_EQ(r.mDeviceType, kMover);
        EXPECT_EQ(r.mIntensityAddress, 0);
        EXPECT_TRUE(r.mIntensityFootprint.IsClear());
        EXPECT_EQ(r.mControlAddress, i * 30);
        VDMXBits sixteen;
        sixteen.Set(i * 30 - 1, i * 30 + 14, true);
        EXPECT_EQ(r.mControlFootprint, sixteen);
        EXPECT_EQ(r.mAuxSlot, 400);
        EXPECT_TRUE(r.mSwapPanTilt);
        EXPECT_EQ(r.mIsDMX, 1);
    }
    EXPECT_EQ(patch->GetPatchItem(9)->GetInfo().mIntensityBus, 3)
        << "items of other types keep what they had";
    EXPECT_EQ(patch->GetPatchItem(9)->GetChannel(), 9);
}

class VShowDataPatchTest : public testing::Test {
protected:
    void SetUp() override {
        profiles = MakeProfiles();
        hub.profiles = TRef<VPatchProfileSource*>(profiles.Get());
        loaded = new VShowDataPatch();
        for (int i = 1; i <= 6; ++i)
            loaded->LoadBlob(
                ItemBlob(DimmerInfo(kDimmer, static_cast<uint16_t>(i * 10), 1, static_cast<uint16_t>(i), 1),
                         0, static_cast<uint32_t>(i), 1));
        loaded->LoadBlob(Marker(kPatchItemClass));
        loaded->LoadBlob(MapBlob(8));
        loaded->LoadBlob(Marker(kPatchMapClass));
        hub.loaded.clear();
        hub.changes.clear();
    }

    RecordingHub hub;
    TRef<FakeProfiles*> profiles;
    TRef<VShowDataPatch*> loaded;
};

TEST_F(VShowDataPatchTest, BindsTheShowsProfileSetAndReportsLoads) {
    EXPECT_TRUE(loaded->GetProfiles() == static_cast<VPatchProfileSource*>(profiles.Get()));
    EXPECT_TRUE(loaded->IsLoaded());
    EXPECT_EQ(loaded->GetPatchItem(6)->GetChannel(), 60);
    EXPECT_EQ(loaded->GetUsedDeviceTypes(), (std::set<unsigned char>{kDimmer}));
    EXPECT_EQ(loaded->GetClassID(), kPatchMapClass);
    EXPECT_TRUE(loaded->GetProfileForChannel(60) == profiles->profiles[kDimmer].profile.Get());
    EXPECT_FALSE(loaded->GetProfileForChannel(61));

    TRef<VShowDataPatch*> fresh(new VShowDataPatch());
    std::vector<std::string> lines = CapturedLogLines([&] {
        fresh->LoadBlob(ItemBlob(DimmerInfo(kDimmer, 7, 1, 1, 1), 0, 1, 1));
        fresh->LoadBlob(Marker(kPatchItemClass));
        fresh->LoadBlob(Marker(kPatchMapClass));
    });
    EXPECT_EQ(hub.loaded, (std::vector<uint16_t>{kPatchItemClass, kPatchMapClass}));
    EXPECT_EQ(CountContaining(lines, "----------------Patch Channels Used Bits  7"), 1);
    EXPECT_TRUE(fresh->GetPatchItemByChannel(7, false)) << "tables recomputed at the end of the load";
}

TEST_F(VShowDataPatchTest, TheSameBlobLoadsOnce) {
    TRef<VBlob*> blob = ItemBlob(DimmerInfo(kDimmer, 99, 1, 50, 1), 0, 7);
    EXPECT_TRUE(loaded->LoadBlob(blob));
    EXPECT_FALSE(loaded->LoadBlob(blob));
    TRef<VBlob*> restamped = ItemBlob(DimmerInfo(kDimmer, 98, 1, 50, 1), 0, 7);
    EXPECT_TRUE(loaded->LoadBlob(restamped));
    EXPECT_EQ(loaded->GetPatchItem(7)->GetChannel(), 98);
}

TEST_F(VShowDataPatchTest, EditReportsAndDataChanges) {
    TRef<VShowDataPatch*> edit = loaded->Clone();
    edit->EditingPrep();
    VPatchItemInfo changed = edit->GetPatchItem(2)->GetInfo();
    changed.mPreheat = 30;
    edit->LoadBlob(ItemBlob(changed, 1, 2));
    edit->LoadBlob(ItemBlob(DimmerInfo(kDimmer, 300, 1, 300, 1), 1, 30));
    edit->LoadBlob(MakeBlob(kPatchItemClass, 1, 3, {}));
    edit->LoadBlob(MakeBlob(kPatchItemClass, 1, 31, {}));
    ASSERT_EQ(hub.edits.size(), 3u);
    EXPECT_EQ(hub.edits[0].index, 2u);
    EXPECT_EQ(hub.edits[0].code, kPatchFieldPreheat | kPatchChangeChanged);
    EXPECT_EQ(hub.edits[1].index, 30u);
    EXPECT_EQ(hub.edits[1].code, kPatchChangeNew);
    EXPECT_EQ(hub.edits[2].index, 3u);
    EXPECT_EQ(hub.edits[2].channel, 30) << "the item that was deleted";
    EXPECT_EQ(hub.edits[2].code, kPatchChangeDeleted);

    hub.changes.clear();
    edit->LoadBlob(MapBlob(9));
    loaded->LoadBlob(MakeBlob(172, 0, 12, {1, 2}));
    loaded->LoadBlob(MapBlob(3));
    TRef<VBlob*> queued = MapBlob(3);
    queued->tag = 5;
    loaded->LoadBlob(queued);
    ASSERT_EQ(hub.changes.size(), 3u);
    EXPECT_EQ(hub.changes[0].classID, kPatchMapClass);
    EXPECT_EQ(hub.changes[0].index, 9u);
    EXPECT_EQ(hub.changes[1].classID, 172);
    EXPECT_EQ(hub.changes[1].index, 12u);
    EXPECT_EQ(hub.changes[2].index, 3u);
    for (auto const& n : hub.changes) EXPECT_EQ(n.kind, 4);
}

TEST_F(VShowDataPatchTest, CloneCompareAndSave) {
    TRef<VBlob*> kept = MapBlob(4);
    loaded->LoadBlob(kept);
    TRef<VShowDataPatch*> edit = loaded->Clone();
    EXPECT_EQ(loaded->Compare(edit), 0u);
    EXPECT_TRUE(edit->GetKeptMapBlob() == kept.Get());
    EXPECT_EQ(edit->GetBusThumb(1), 7100);
    EXPECT_TRUE(edit->GetPatchItemByChannel(60, false));
    EXPECT_TRUE(edit->GetProfiles() == loaded->GetProfiles());

    edit->EditingPrep();
    VPatchItemInfo moved = edit->GetPatchItem(4)->GetInfo();
    moved.mChannel = 1000;
    edit->SetItemInfo(4, moved, false);
    EXPECT_EQ(loaded->Compare(edit), 0x40u);

    edit->DeletePatchItem(5);
    VPatchItemInfo added = DimmerInfo(kDimmer, 700, 1, 100, 1);
    edit->NewPatchItem(added, 100);
    EXPECT_EQ(loaded->Compare(edit), 0x40u | kPatchChangeDeleted | kPatchChangeNew);

    hub.Saved().clear();
    loaded->SaveEditPatch(edit);
    ASSERT_EQ(hub.Saved().size(), 3u) << "moved, deleted and added items; the bus tables agree";
    EXPECT_EQ(hub.Saved()[0]->GetIndex(), 4u);
    EXPECT_EQ(hub.Saved()[0]->GetSubClassID(), 0);
    EXPECT_EQ(VPatchItemInfo(hub.Saved()[0]).mChannel, 1000);
    EXPECT_EQ(hub.Saved()[1]->GetIndex(), 5u);
    EXPECT_TRUE(hub.Saved()[1]->IsEmtpy());
    EXPECT_EQ(hub.Saved()[2]->GetIndex(), 100u);

    DMXBusMap map = edit->GetDMXBusMap();
    map.entries[20] = DMXBusEntry{kDMXBusDefined, 2, 7003};
    edit->SetDMXBusMap(map);
    EXPECT_EQ(loaded->Compare(edit) & 0x1000000u, 0x1000000u);
    hub.Saved().clear();
    loaded->SaveEditPatch(edit);
    ASSERT_EQ(hub.Saved().size(), 4u);
    EXPECT_EQ(hub.Saved()[3]->GetClassID(), kPatchMapClass);
    EXPECT_EQ(hub.Saved()[3]->GetIndex(), kPatchMapIndex);

    // What was stored comes back through the loaded patch.
    for (TRef<VBlob*> const& blob : hub.Saved()) loaded->LoadBlob(blob);
    EXPECT_EQ(loaded->Compare(edit) & ~0x20u, 0u);
}

} // namespace
