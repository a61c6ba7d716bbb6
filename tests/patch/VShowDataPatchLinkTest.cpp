#include "PatchTestSupport.h"

#include "patch/VShowDataPatchLink.h"
#include "showdata/SbShowData.h"
#include "showdata/VShowData.h"

namespace {

constexpr int kDimmer = 5;

class VShowDataPatchLinkTest : public testing::Test {
protected:
    void SetUp() override {
        SbPGlue::CreateQueueRecord();
        model = SbTaskQueue::Create();
        SbPGlue::SetQueue(kModelQueueID, model);
        profiles = new FakeProfiles();
        profiles->Add(kDimmer, kDimmerBits);
        InstallPatchIntoShowData([this] { return TRef<VPatchProfileSource*>(profiles.Get()); });
        hub = SbShowData::Instance();
        hub->HandleNotify(196, 11, 14);
        hub->HandleShowBlob(MakeBlob(189, 0, 0, {}, 1, 1, true));
        Drain();
    }
    void TearDown() override {
        delete hub;
        RemovePatchFromShowData();
        Drain();
        SbPGlue::SetQueue(kModelQueueID, nullptr);
        SbTaskQueue::Delete(model);
    }
    // Loaded bits reported, and the blobs handed over for storage.
    std::vector<uint32_t> Drain(std::vector<TRef<VBlob*>>* stored = nullptr) {
        std::vector<uint32_t> bits;
        SbQueueEntry e;
        while (model->Wait(e, 0)) {
            if (SbQueueEntryKind(e.w1) == kQEntryNotification && (e.w1 & 0xFFFF) == 196 && e.w2 == 12)
                bits.push_back(static_cast<uint32_t>(e.w3) & 0xFFFFFF);
            if (SbQueueEntryKind(e.w1) == kQEntryBlob && stored != nullptr)
                stored->push_back(new VBlob(reinterpret_cast<BlobHeader*>(e.w2), 0, false));
            else
                SbFreeQueueEntry(e);
        }
        return bits;
    }
    void LoadPatch() {
        for (uint16_t i = 1; i <= 2; ++i) {
            TRef<VBlob*> item = DimmerInfo(kDimmer, static_cast<uint16_t>(10 * i), 1, i, 1).GetBlob(0, i);
            item->tag = static_cast<int16_t>(i);
            hub->HandleShowBlob(item);
        }
        hub->HandleShowBlob(MakeBlob(kPatchItemClass, 0, 0, {}, 1, 3, true));
        hub->HandleShowBlob(MakeBlob(kPatchMapClass, 0, 0, {}, 1, 1, true));
    }

    SbTaskQueue* model = nullptr;
    TRef<FakeProfiles*> profiles;
    SbShowData* hub = nullptr;
};

TEST_F(VShowDataPatchLinkTest, TheHubLoadsAShowDataPatchAndHearsItsLoads) {
    LoadPatch();
    EXPECT_TRUE(hub->IsPatchLoaded());
    EXPECT_EQ(Drain(), (std::vector<uint32_t>{0x2, 0x2000})) << "the map's bit, then the profiles once more";
    TRef<VShowDataPatch*> patch = VHubPatchLink::PatchOf(hub->GetPatch(0));
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->GetPatchItem(2)->GetChannel(), 20);
    EXPECT_EQ(hub->GetPatch(0)->GetChannelTypes(),
              (std::map<uint16_t, uint8_t>{{10, kDimmer}, {20, kDimmer}}));
    EXPECT_EQ(hub->GetPatch(0)->GetUsedDeviceTypes(), std::set<uint8_t>{kDimmer});
    EXPECT_TRUE(patch->GetProfiles() == static_cast<VPatchProfileSource*>(profiles.Get()));
}

TEST_F(VShowDataPatchLinkTest, APatchEditRunsOnACopyAndSavesWhatChanged) {
    LoadPatch();
    hub->StartPatchEdit();
    ASSERT_TRUE(hub->IsPatchEditing());
    TRef<VShowDataPatch*> edit = VHubPatchLink::PatchOf(hub->GetEditPatch());
    ASSERT_TRUE(edit);
    EXPECT_FALSE(edit == VHubPatchLink::PatchOf(hub->GetPatch(0)));
    EXPECT_EQ(hub->IsPatchEditDirty(), 0u);
    hub->HandleShowBlob(DimmerInfo(kDimmer, 30, 1, 3, 1).GetBlob(1, 3));
    EXPECT_EQ(hub->IsPatchEditDirty() & kPatchChangeNew, kPatchChangeNew);
    Drain();
    hub->SavePatchEdit();
    std::vector<TRef<VBlob*>> stored;
    Drain(&stored);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0]->GetClassID(), kPatchItemClass);
    EXPECT_EQ(stored[0]->GetIndex(), 3u);
    hub->EndPatchEdit();
    EXPECT_EQ(hub->GetEditPatch(), hub->GetPatch(0));
}

} // namespace
