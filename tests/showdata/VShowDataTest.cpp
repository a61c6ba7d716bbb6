#include "LogCapture.h"
#include "ShowDataTestSupport.h"

#include "showdata/VShowData.h"

#include <cstring>

namespace {

using Request = FakeFileMgr::Request;
using Change = RecordingShowData::Change;

class VShowDataTest : public ShowDataFixture {
protected:
    // Starts a load and answers the profiles and the patch, each with only
    // its end blob.
    void LoadThroughThePatch() {
        StartLoad();
        hub->HandleShowBlob(EndBlob(189));
        hub->HandleShowBlob(EndBlob(127));
        hub->HandleShowBlob(EndBlob(174));
        ASSERT_TRUE(hub->IsPatchLoaded());
    }
    std::vector<Request> LabelRequests() {
        std::vector<Request> out;
        for (uint16_t cls : {124, 125, 126, 104, 105, 141, 137, 133, 134, 135, 197, 148})
            out.push_back({cls, 220, 0});
        return out;
    }
};

TEST_F(VShowDataTest, AnEmptyShowLoadsClassByClassInOrder) {
    StartLoad();
    EXPECT_EQ(files.requests, (std::vector<Request>{{189, 0, 0}})) << "the profiles come first";
    AnswerAll();
    std::vector<Request> expected = {{189, 0, 0}, {127, 0, 0}, {174, 0, 0}, {172, 0, 0},
                                     {125, 0, 0}, {126, 0, 0}, {123, 0, 0}};
    for (const Request& r : LabelRequests()) expected.push_back(r);
    for (const Request& r : std::vector<Request>{{198, 0, 0},
                                                 {124, 0, 0},
                                                 {104, 0, 0},
                                                 {105, 0, 0},
                                                 {203, 0, 0},
                                                 {137, 0, 0},
                                                 {172, 0, 0},
                                                 {199, 0, 0},
                                                 {174, 1, 0},
                                                 {163, 0, 0}})
        expected.push_back(r);
    EXPECT_EQ(files.requests, expected);
    EXPECT_EQ(Drain().LoadedBits(),
              (std::vector<uint32_t>{0x2000, 0x2, 0x2000, 0x800, 0x1000, 0x80000, 0x100000, 0x200000,
                                     0x400000, 0x80, 0x800000, 0x1}));
    EXPECT_EQ(hub->GetLoadedClassMask() & kShowDataRequiredClasses, kShowDataRequiredClasses);
    EXPECT_EQ(hub->GetLoadedClassMask(), kShowDataRequiredClasses | 0x400000 | 0x800000);
}

TEST_F(VShowDataTest, ThePatchWaitsForTheProfiles) {
    StartLoad();
    hub->HandleShowBlob(MakeBlob(127, 0, 5, {1, 2}));
    hub->HandleShowBlob(EndBlob(127));
    EXPECT_TRUE(LoadedPatch()->loaded.empty()) << "patch blobs before the profiles are dropped";

    hub->HandleShowBlob(MakeBlob(189, 0, 12, {1}, 1));
    EXPECT_EQ(profileSetsMade.back()->loaded.size(), 1u);
    EXPECT_EQ(files.requests, (std::vector<Request>{{189, 0, 0}})) << "only the last profile blob goes on";
    EXPECT_FALSE(hub->IsProfilesLoaded());

    hub->HandleShowBlob(EndBlob(189, 0, 2));
    EXPECT_TRUE(hub->IsProfilesLoaded());
    EXPECT_EQ(files.requests, (std::vector<Request>{{189, 0, 0}, {127, 0, 0}, {174, 0, 0}, {172, 0, 0}}));
    hub->HandleShowBlob(MakeBlob(127, 0, 5, {1, 2}, 1));
    EXPECT_EQ(LoadedPatch()->loaded.size(), 1u);
}

TEST_F(VShowDataTest, TheLastPatchBlobReportsTheProfilesOnceMoreAndRequestsTheRest) {
    StartLoad();
    hub->HandleShowBlob(EndBlob(189));
    Drain();
    files.requests.clear();
    hub->HandleShowBlob(EndBlob(127));
    EXPECT_TRUE(files.requests.empty()) << "the map alone is not the patch";
    hub->HandleShowBlob(EndBlob(174));
    EXPECT_EQ(Drain().LoadedBits(), (std::vector<uint32_t>{0x2, 0x2000}));
    ASSERT_FALSE(files.requests.empty());
    EXPECT_EQ(files.requests.front(), (Request{125, 0, 0}));
    EXPECT_EQ(files.requests.back(), (Request{174, 1, 0})) << "then the edit copies of the items";
    files.requests.clear();
    hub->HandleShowBlob(EndBlob(174));
    for (const Request& r : files.requests)
        EXPECT_NE(r.classID, 125) << "every other class is requested once";
}

TEST_F(VShowDataTest, BlobsGoToTheStoreOfTheirClass) {
    LoadThroughThePatch();
    struct Case {
        uint16_t cls, sub;
        std::function<bool()> kept;
    } cases[] = {
        {104, 0, [&] { return static_cast<bool>(hub->GetDynamicPalettes()->GetBlob(2)); }},
        {105, 0, [&] { return static_cast<bool>(hub->GetCueStacks()->GetBlob(2)); }},
        {124, 0, [&] { return static_cast<bool>(hub->GetPresets()->GetItem(2)->blob); }},
        {125, 0, [&] { return static_cast<bool>(hub->GetColourPalettes()->GetItem(2)->blob); }},
        {126, 0, [&] { return static_cast<bool>(hub->GetBeamPalettes()->GetItem(2)->blob); }},
        {198, 0, [&] { return static_cast<bool>(hub->GetCueData()->GetItem(2)->blob); }},
        {137, 0, [&] { return static_cast<bool>(hub->GetBlobForClass(137, 2)); }},
        {199, 0, [&] { return static_cast<bool>(hub->GetSettings()->GetBlob(2)); }},
        {203, 0, [&] { return static_cast<bool>(hub->GetLumDefaults()->GetBlob(2)); }},
    };
    for (const auto& c : cases) {
        hub->HandleShowBlob(MakeBlob(c.cls, c.sub, 2, {0, 0, 0, 0, 0, 0}));
        EXPECT_TRUE(c.kept()) << c.cls;
    }
    const size_t patchBlobs = LoadedPatch()->loaded.size();
    hub->HandleShowBlob(MakeBlob(150, 0, 2, {1}));
    hub->HandleShowBlob(MakeBlob(240, 0, 2, {1}));
    hub->HandleShowBlob(MakeBlob(174, 1, 2, {1}));
    hub->HandleShowBlob(TRef<VBlob*>());
    EXPECT_EQ(LoadedPatch()->loaded.size(), patchBlobs) << "an edit copy outside a patch edit is dropped";
    EXPECT_FALSE(hub->GetBlobForClass(150, 2));
    EXPECT_FALSE(hub->GetBlobForClass(240, 2));
}

TEST_F(VShowDataTest, LoadedReportsCarryTheClassBitAndTheModule) {
    struct Case {
        uint16_t cls;
        uint32_t bit;
    } cases[] = {{104, 0x100000}, {105, 0x200000}, {123, 0x1},    {124, 0},       {125, 0x800},
                 {126, 0x1000},   {127, 0x2},      {133, 0},      {137, 0x80},    {163, 0},
                 {172, 0x4000},   {174, 0},        {189, 0x2000}, {198, 0x80000}, {199, 0x800000},
                 {203, 0x400000}, {220, 0x20},     {150, 0}};
    for (const auto& c : cases) {
        hub->changes.clear();
        hub->SendLoadedNotify(c.cls);
        ModelPosts posts = Drain();
        EXPECT_EQ(posts.LoadedBits(), c.bit ? std::vector<uint32_t>{c.bit} : std::vector<uint32_t>{})
            << c.cls;
        for (const auto& n : posts.notes) EXPECT_EQ(n.value2 & 0xFF000000, 0x10000000u) << c.cls;
        EXPECT_EQ(hub->changes, (std::vector<Change>{{4, c.cls, 0, 0, 0}})) << c.cls;
    }
}

TEST_F(VShowDataTest, NotificationNames) {
    struct Case {
        uint16_t cls;
        const char* name;
    } cases[] = {{104, "showdata.dynamicPalette"},
                 {105, "showdata.stackInfo"},
                 {123, "showdata.cueInfo"},
                 {124, "showdata.preset"},
                 {125, "showdata.colorPalette"},
                 {126, "showdata.beamPalette"},
                 {127, "showdata.patch"},
                 {133, "showdata.effects"},
                 {135, "showdata.effects"},
                 {137, "showdata.groups"},
                 {172, "showdata.patch"},
                 {174, "showdata.patch"},
                 {189, "showdata.profiles"},
                 {198, "showdata.cueData"},
                 {199, "showdata.settings"},
                 {203, "showdata.lumDefaults"},
                 {163, nullptr},
                 {220, nullptr},
                 {150, nullptr}};
    for (const auto& c : cases) {
        const char* name = VShowData::GetClassNotificationString(c.cls);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << c.cls;
        else
            EXPECT_STREQ(name, c.name) << c.cls;
    }
}

TEST_F(VShowDataTest, EachConsoleStateActsOnceInARow) {
    StartLoad();
    StartLoad();
    EXPECT_EQ(files.requests, (std::vector<Request>{{189, 0, 0}}))
        << "a repeated state starts no second load";
    EXPECT_TRUE(hub->IsRequestAllPending());

    hub->GetLabelServer()->SetLabel(VStr255("Blue"), 124, 1);
    hub->HandleNotify(196, 11, 4);
    EXPECT_EQ(hub->GetLabels()->GetLabel(124, 1).Length(), 0) << "state 4 clears every label";

    hub->HandleNotify(196, 11, 5);
    EXPECT_TRUE(hub->IsDeprecatedDeletePending());
    hub->HandleNotify(196, 11, 9);
    hub->HandleNotify(196, 11, 40);
    hub->HandleNotify(195, 11, 14);
    EXPECT_EQ(files.requests.size(), 1u) << "other states and tags change nothing";
    hub->HandleNotify(196, 11, 18);
    EXPECT_EQ(files.requests.size(), 2u) << "state 18 restarts loading";
}

TEST_F(VShowDataTest, ALoadMakesFreshStoresAndALabelServer) {
    EXPECT_FALSE(hub->GetLabelServer()) << "the first stores are made before the model side exists";
    TRef<VCueStackData*> before = hub->GetCueStacks();
    StartLoad();
    EXPECT_NE(hub->GetCueStacks(), before);
    ASSERT_TRUE(hub->GetLabelServer());
    EXPECT_EQ(hub->GetLabelServer()->GetStore(), static_cast<VLabel*>(hub->GetLabels().Get()));
    EXPECT_EQ(hub->GetPatch(0), hub->GetEditPatch());
}

TEST_F(VShowDataTest, TheShowLoadedNoteMarksChannelsRecordedForAnotherDeviceType) {
    LoadThroughThePatch();
    LoadedPatch()->channelTypes = {{1, 7}, {2, 8}};
    // Cue 5: its number, then channels 1 and 2 recorded for device type 7.
    const std::vector<uint8_t> payload = {0xF4, 1, 0, 0, 1, 0, 7, 1, 0xAA, 2, 0, 7, 1, 0xBB, 0, 0};
    hub->HandleShowBlob(MakeBlob(198, 0, 5, payload));
    EXPECT_EQ(hub->GetCueData()->GetDataChannels(5), (std::vector<uint16_t>{1, 2}));
    hub->HandleNotify(196, 17, 0);
    EXPECT_EQ(hub->GetCueData()->GetDataChannels(5), (std::vector<uint16_t>{1, 2}));
    hub->HandleNotify(196, 17, 1);
    EXPECT_EQ(hub->GetCueData()->GetDataChannels(5), std::vector<uint16_t>{1});
}

TEST_F(VShowDataTest, PatchEditing) {
    StartLoad();
    {
        LogCapture log;
        hub->StartPatchEdit();
        EXPECT_TRUE(log.Contains("Waiting for show data to finish loading before entering patch edit"));
    }
    EXPECT_FALSE(hub->IsPatchEditing());
    EXPECT_EQ(hub->IsPatchEditDirty(), 0u);
    hub->HandleShowBlob(EndBlob(189));
    hub->HandleShowBlob(EndBlob(127));
    hub->HandleShowBlob(EndBlob(174));

    TRef<VHubPatch*> loaded = hub->GetPatch(0);
    TRef<VHubPatch*> spare = hub->GetPatch(5);
    EXPECT_TRUE(spare && spare != loaded) << "patch 5 is a new empty patch";
    hub->StartPatchEdit();
    ASSERT_TRUE(hub->IsPatchEditing());
    auto* edit = dynamic_cast<FakePatch*>(hub->GetEditPatch().Get());
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(hub->GetEditPatch(), loaded);
    EXPECT_TRUE(edit->editingPrepared);
    EXPECT_EQ(hub->IsPatchEditDirty(), 0u);
    edit->difference = 0x10000000;
    EXPECT_EQ(hub->IsPatchEditDirty(), 0x10000000u);

    const size_t before = edit->loaded.size();
    hub->HandleShowBlob(MakeBlob(174, 1, 9, {1}));
    EXPECT_EQ(edit->loaded.size(), before + 1) << "edit copies go to the edit patch";
    hub->SavePatchEdit();
    EXPECT_EQ(LoadedPatch()->savedEdits.size(), 1u);
    hub->EndPatchEdit();
    EXPECT_FALSE(hub->IsPatchEditing());
    EXPECT_EQ(hub->GetEditPatch(), loaded);
    EXPECT_EQ(hub->IsPatchEditDirty(), 0u);
}

TEST_F(VShowDataTest, PatchEditItemsAreReportedAsNewGoneOrChanged) {
    struct Case {
        uint32_t differences;
        uint16_t reason;
    } cases[] = {{0x10000000, 1}, {0x10000004, 1}, {0x08000000, 11},
                 {0x18000000, 4}, {0x00000010, 4}, {0x11000000, 4}};
    for (const auto& c : cases) {
        hub->changes.clear();
        hub->NotifyPatchEditItem(12, c.differences);
        EXPECT_EQ(hub->changes, (std::vector<Change>{{c.reason, 174, 12, 12, c.differences}}))
            << c.differences;
    }
}

TEST_F(VShowDataTest, EditSessions) {
    LoadThroughThePatch();
    EXPECT_EQ(hub->NewSession(), 1u);
    EXPECT_EQ(hub->NewSession(), 2u);
    EXPECT_EQ(hub->NewSession(), 3u);
    EXPECT_EQ(hub->NewSession(), 4u);
    EXPECT_EQ(hub->NewSession(), 0u) << "four at most";
    for (auto store :
         {hub->GetCueData(), hub->GetPresets(), hub->GetColourPalettes(), hub->GetBeamPalettes()})
        EXPECT_TRUE(store->IsSessionIDUsed(4));
    hub->DeleteSession(2);
    EXPECT_FALSE(hub->GetPresets()->IsSessionIDUsed(2));
    hub->ClearSession(2);
    EXPECT_EQ(hub->GetPatch(2), hub->GetPatch(0)) << "a cleared session works on the loaded patch";
    EXPECT_EQ(hub->NewSession(), 0u) << "a session with a patch is not free";
    hub->DeleteSession(2);
    EXPECT_EQ(hub->NewSession(), 2u);

    hub->CommitSession(0, false);
    EXPECT_EQ(LoadedPatch()->stored, 1) << "session 0 stores the loaded patch";
    hub->GetReloadChannels().Set(4, true);
    hub->SetColourPaletteChanged(true);
    hub->CommitSession(1, true);
    EXPECT_TRUE(hub->GetReloadChannels().IsClear());
    EXPECT_FALSE(hub->GetColourPaletteChanged());
    EXPECT_FALSE(hub->GetBeamPaletteChanged());
}

TEST_F(VShowDataTest, ReloadingAllAnnouncesEveryClassAfresh) {
    hub->changes.clear();
    hub->labelChanges.clear();
    hub->GetSettings()->LoadBlob(EndBlob(199));
    hub->changes.clear();
    hub->NotifyLoaded();
    std::vector<Change> expected;
    for (uint16_t cls : {189, 127, 123, 198, 125, 126, 124, 104, 105}) expected.push_back({42, cls, 0, 0, 0});
    expected.push_back({42, 199, 0, 0, 0}); // only a loaded class-table store passes it on
    EXPECT_EQ(hub->changes, expected);
    EXPECT_EQ(hub->labelChanges, (std::vector<Change>{{0, 0, 0, 0, 0}}));
}

TEST_F(VShowDataTest, ListenersRegisterWithTheStoreOfTheirClass) {
    struct Listener : VShowDataListener {
        Listener(uint16_t cls, VShowData* hub) : VShowDataListener(cls, hub) {}
        void ShowDataChanged(uint16_t, uint32_t) override {}
    };
    Listener cues(163, hub), groups(137, hub), none(240, hub);
    EXPECT_EQ(hub->GetCueList()->GetListeners().size(), 1u);
    EXPECT_EQ(hub->GetClientForClass(137)->GetListeners().size(), 1u);
    EXPECT_EQ(hub->GetClientForClass(123), hub->GetClientForClass(163));
    EXPECT_FALSE(hub->GetClientForClass(189));
    EXPECT_FALSE(hub->GetClientForClass(240));
}

} // namespace
