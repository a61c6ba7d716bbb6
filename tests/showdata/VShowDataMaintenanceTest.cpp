#include "LogCapture.h"
#include "ParamStoreFixture.h"

#include "runtime/SbPGlue.h"

namespace {

class VShowDataMaintenanceTest : public ParamStoreFixture {
protected:
    std::vector<uint8_t> SpotRecord(uint16_t channel) { return ChannelRecord(channel, 7, TD(spot, MakeStatus(spot, {{0, 10}}))); }
    std::vector<uint8_t> PaletteRecord(TestProfile& p) {
        return ChannelRecord(p.info.deviceType, p.info.deviceType, TD(p, MakeStatus(p, {{0, 10}})), true);
    }
    // Reload messages sent since the last call, as (channel, bus).
    std::vector<std::pair<uint16_t, uint16_t>> ReloadMessages() {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (auto& m : DrainQueue(kCommQueueID).msgs) {
            if (m->GetMsgID() != 15) continue;
            EXPECT_EQ(m->GetMsgDest(), 0xFFFB);
            EXPECT_EQ(m->GetMsgSource(), 9001);
            uint16_t w[2];
            std::memcpy(w, m->GetDataPtr(), 4);
            out.emplace_back(w[0], w[1]);
        }
        return out;
    }
    std::vector<uint32_t> PaletteNotes() {
        std::vector<uint32_t> out;
        for (auto& n : Drain().notes)
            if (n.tag == 96) out.push_back(static_cast<uint32_t>(n.value1));
        return out;
    }
};

TEST_F(VShowDataMaintenanceTest, DeletingChannelDataDeletesEachChannelFromCueDataAndPresets) {
    hub->GetPresets()->LoadBlob(MakeBlob(124, 0, 1, Concat({SpotRecord(3), SpotRecord(5), SpotRecord(7), kRecordsEnd})));
    hub->GetPresets()->LoadBlob(MakeBlob(124, 0, 2, Concat({SpotRecord(4), kRecordsEnd})));
    VChannelBits channels;
    channels.Set(2, true);
    channels.Set(6, true);
    Drain();
    hub->DeleteChannelData(channels, 0);
    std::vector<TRef<VBlob*>> saved = Saved();
    ASSERT_EQ(saved.size(), 1u) << "only the preset item that held them is rewritten";
    EXPECT_EQ(PayloadOf(saved[0]), Concat({SpotRecord(5), kRecordsEnd}));
    EXPECT_EQ(hub->GetReloadChannels().CountBits(), 2);
    EXPECT_FALSE(hub->GetPresets()->IsSessionIDUsed(1)) << "the hub's own session is gone";
}

TEST_F(VShowDataMaintenanceTest, WithoutAFreeSessionNothingIsDeletedAndTheRefusalIsLogged) {
    hub->GetPresets()->LoadBlob(MakeBlob(124, 0, 1, Concat({SpotRecord(3), kRecordsEnd})));
    hub->GetColourPalettes()->LoadBlob(MakeBlob(125, 0, 1, Concat({PaletteRecord(wash), kRecordsEnd})));
    for (int i = 0; i < VShowData::kMaxSessions; ++i) ASSERT_NE(hub->NewSession(), 0u);
    VChannelBits channels;
    channels.Set(2, true);
    LogCapture log;
    hub->DeleteChannelData(channels, 0);
    hub->DeleteProfiles({9});
    EXPECT_TRUE(log.Contains("••• Channel data not moved: no free edit session"));
    EXPECT_TRUE(log.Contains("••• Profiles not deleted: no free edit session"));
    EXPECT_TRUE(Profiles()->deleted.empty());
    EXPECT_TRUE(hub->GetReloadChannels().IsClear());
}

TEST_F(VShowDataMaintenanceTest, MovingChannelDataCopiesToTheTargetInItsType) {
    hub->GetPresets()->LoadBlob(MakeBlob(124, 0, 1, Concat({SpotRecord(3), kRecordsEnd})));
    Drain();
    hub->MoveChannelData({{8, 0x0109}, {3, 0}}, 0);
    std::vector<TRef<VBlob*>> saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    hub->GetPresets()->LoadBlob(saved[0]);
    EXPECT_EQ(hub->GetPresets()->GetDataChannels(1), (std::vector<uint16_t>{3, 8}));
    EXPECT_EQ(hub->GetPresets()->GetDataType(8, 1, 0), 9) << "the low byte names the type";
}

TEST_F(VShowDataMaintenanceTest, OnlyProfilesThatNothingButPalettesUsesAreDeleted) {
    struct Case {
        const char* user;
        bool deleted;
    } cases[] = {{"patch", false}, {"cue data", false}, {"presets", false}, {"colour palettes", true},
                 {"beam palettes", true}, {"nothing", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        hub->VShowData::Init();
        Profiles()->profiles[9] = AsProfile(&wash);
        const std::string user = c.user;
        if (user == "patch") LoadedPatch()->channelTypes = {{1, 9}};
        if (user == "cue data")
            hub->GetCueData()->LoadBlob(MakeBlob(198, 0, 1, Concat({kCueNumberBytes, ChannelRecord(1, 9, {0}), kRecordsEnd})));
        if (user == "presets") hub->GetPresets()->LoadBlob(MakeBlob(124, 0, 1, Concat({ChannelRecord(1, 9, {0}), kRecordsEnd})));
        if (user == "colour palettes") hub->GetColourPalettes()->LoadBlob(MakeBlob(125, 0, 1, Concat({PaletteRecord(wash), kRecordsEnd})));
        if (user == "beam palettes") hub->GetBeamPalettes()->LoadBlob(MakeBlob(126, 0, 3, Concat({PaletteRecord(wash), kRecordsEnd})));
        Drain();
        hub->DeleteProfiles({9});
        EXPECT_EQ(Profiles()->deleted, c.deleted ? std::vector<uint8_t>{9} : std::vector<uint8_t>{});
        std::vector<TRef<VBlob*>> saved = Saved();
        if (user.find("palettes") != std::string::npos) {
            ASSERT_EQ(saved.size(), 1u) << "the palette data goes with the profile";
            EXPECT_EQ(PayloadOf(saved[0]), kRecordsEnd);
        } else {
            EXPECT_TRUE(saved.empty());
        }
    }
}

TEST_F(VShowDataMaintenanceTest, UsageFlagsNameEveryStoreThatHoldsATypeAndTheUnionIsTheUsedSet) {
    LoadedPatch()->channelTypes = {{1, 20}};
    hub->GetCueData()->LoadBlob(MakeBlob(198, 0, 1, Concat({kCueNumberBytes, ChannelRecord(1, 21, {0}), kRecordsEnd})));
    hub->GetColourPalettes()->LoadBlob(MakeBlob(125, 0, 1, Concat({ChannelRecord(22, 22, {0}, true), kRecordsEnd})));
    hub->GetBeamPalettes()->LoadBlob(MakeBlob(126, 0, 1, Concat({ChannelRecord(23, 23, {0}, true), kRecordsEnd})));
    hub->GetPresets()->LoadBlob(MakeBlob(124, 0, 1, Concat({ChannelRecord(1, 24, {0}), ChannelRecord(2, 255, {0}), kRecordsEnd})));
    struct Case {
        uint8_t type;
        uint32_t flags;
    } cases[] = {{20, 0x4000}, {21, 0x8000}, {22, 0x100000}, {23, 0x200000}, {24, 0x400000}, {25, 0}, {255, 0}};
    for (const Case& c : cases) EXPECT_EQ(hub->GetDeviceUsageFlags(c.type, 0), c.flags) << int(c.type);
    EXPECT_EQ(hub->GetUsedDevices(0), (std::set<uint8_t>{20, 21, 22, 23, 24})) << "type 255 is never reported";
}

TEST_F(VShowDataMaintenanceTest, TheIdlePassWaitsForQuietThenDoesOneStepACall) {
    LoadedPatch()->channelTypes = {{4, 7}, {9, 7}, {2000, 7}};
    LoadedPatch()->addresses = {{4, 0x0000'0005'0003'0004ull}, {9, 0x0000'0000'0003'0009ull}, {2000, 0x0003'07D0ull}};
    AdvanceMs(10000);
    hub->ReloadDataForChannel(9);
    hub->ReloadDataForChannel(4);
    hub->ReloadDataForChannel(2000);
    hub->ReloadDataForChannel(12);
    hub->SetColourPaletteChanged(true);
    hub->SetBeamPaletteChanged(true);
    ReloadMessages();

    AdvanceMs(2999);
    hub->Idle(5);
    EXPECT_TRUE(ReloadMessages().empty()) << "within 3000 ms of the last request";
    AdvanceMs(1);
    const std::vector<std::vector<std::pair<uint16_t, uint16_t>>> expected = {
        {{4, 3}, {4, 5}}, {{9, 3}}, {}, {{2000, 3}}};
    for (const auto& step : expected) {
        hub->Idle(5);
        EXPECT_EQ(ReloadMessages(), step);
        EXPECT_TRUE(PaletteNotes().empty()) << "palettes wait for the reloads";
    }
    hub->Idle(5);
    EXPECT_EQ(PaletteNotes(), std::vector<uint32_t>{5});
    hub->Idle(5);
    EXPECT_EQ(PaletteNotes(), std::vector<uint32_t>{6});
    EXPECT_TRUE(hub->GetReloadChannels().IsClear());

    hub->ReloadDataForChannel(4);
    hub->SetColourPaletteChanged(true);
    AdvanceMs(3000);
    hub->Idle(7);
    EXPECT_TRUE(hub->GetReloadChannels().IsClear()) << "outside state 5 the requests are dropped";
    EXPECT_FALSE(hub->GetColourPaletteChanged());
    EXPECT_TRUE(ReloadMessages().empty());
}

TEST_F(VShowDataMaintenanceTest, ADeprecatedProfileInUseIsRetriedTenTimesAndKept) {
    TestProfile old = spot;
    old.deprecated = true;
    old.hiName = "Maker-Spot-Old";
    Profiles()->profiles[12] = AsProfile(&old);
    TestProfile unused = old;
    Profiles()->profiles[13] = AsProfile(&unused);
    LoadedPatch()->channelTypes = {{1, 12}};
    hub->HandleNotify(196, 11, 5);
    ASSERT_TRUE(hub->IsDeprecatedDeletePending());
    std::string text;
    {
        LogCapture log;
        for (int i = 0; i < 12; ++i) {
            AdvanceMs(3000);
            hub->Idle(5);
        }
        text = log.Text();
    }
    EXPECT_EQ(hub->GetDeprecatedDeleteAttempts(), 10u);
    EXPECT_TRUE(hub->IsDeprecatedDeletePending());
    EXPECT_EQ(Profiles()->deleted, (std::vector<uint8_t>{13})) << "the unused one goes at the first attempt";
    EXPECT_NE(text.find("•• Deprecated Profile Not deleted: Maker-Spot-Old"), std::string::npos);

    LoadedPatch()->channelTypes.clear();
    hub->HandleNotify(196, 11, 7);
    hub->HandleNotify(196, 11, 5);
    AdvanceMs(3000);
    hub->Idle(5);
    EXPECT_FALSE(hub->IsDeprecatedDeletePending()) << "a new console state schedules it anew";
}

TEST_F(VShowDataMaintenanceTest, AProfileUpdateReplacesChangedProfilesAndMovesThePatch) {
    // Type 7 changed in the library; type 9 is alike; type 12 is deprecated
    // and names its successor type 30; type 14 is a placeholder whose legacy
    // name the library replaces.
    TestProfile newSpot = spot;
    newSpot.revision = 1;
    newSpot.blob = MakeBlob(189, 0, 77, {1, 2, 3});
    TestProfile sameWash = wash;
    sameWash.blob = MakeBlob(189, 0, 78, {4});
    TestProfile old = spot;
    old.deprecated = true;
    old.ownType = 30;
    TestProfile placeholder;
    placeholder.placeholder = true;
    placeholder.name = "Legacy/Thing/Std";
    placeholder.legacyName = "THING";
    placeholder.revision = -1;
    TestProfile successor = spot;
    successor.name = "Maker/Thing/Std";
    successor.blob = MakeBlob(189, 0, 79, {5});
    Profiles()->profiles[12] = AsProfile(&old);
    Profiles()->profiles[14] = AsProfile(&placeholder);
    library->byName = {{spot.name, AsProfile(&newSpot)}, {wash.name, AsProfile(&sameWash)}};
    library->byLegacyName = {{"THING", AsProfile(&successor)}};
    Profiles()->addAnswers = {{spot.name, 41}, {successor.name, 42}};
    hub->MarkPatchLoaded();

    LogCapture log;
    Drain();
    hub->UpdateProfiles({7, 9, 14}, nullptr);
    EXPECT_TRUE(log.Contains("••• Profile Update Start"));
    EXPECT_TRUE(log.Contains("••• Profile Update End"));
    EXPECT_EQ(library->updates, 1);
    EXPECT_EQ(library->options, (std::vector<int>{2, 2}));
    ASSERT_EQ(LoadedPatch()->savedEdits.size(), 1u);
    auto* edit = dynamic_cast<FakePatch*>(LoadedPatch()->savedEdits[0].Get());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->typeChanges, (std::vector<std::pair<uint8_t, uint8_t>>{{12, 30}, {7, 41}, {14, 42}}));
    EXPECT_EQ(Profiles()->markedDeprecated, (std::vector<std::string>{spot.name, placeholder.name}));
    std::vector<std::pair<uint32_t, uint8_t>> saved;
    for (auto& b : Saved())
        if (b->GetClassID() == 189) saved.emplace_back(b->GetIndex(), static_cast<uint8_t*>(b->GetDataPtr())[0]);
    EXPECT_EQ(saved, (std::vector<std::pair<uint32_t, uint8_t>>{{41, 1}, {9, 4}, {42, 5}}));
    EXPECT_EQ(newSpot.blob->GetIndex(), 77u) << "the library's own record is left as it was";
    EXPECT_EQ(LoadedPatch()->restarts, 1);
    EXPECT_TRUE(hub->IsDeprecatedDeletePending());
    EXPECT_FALSE(hub->IsPatchEditing());
}

TEST_F(VShowDataMaintenanceTest, AnUpdateIntoTheSameOrNoTypeIsRefused) {
    TestProfile newSpot = spot;
    newSpot.revision = 1;
    library->byName = {{spot.name, AsProfile(&newSpot)}};
    hub->MarkPatchLoaded();
    for (uint8_t answer : {uint8_t(7), uint8_t(0)}) {
        SCOPED_TRACE(int(answer));
        Profiles()->addAnswers = {{spot.name, answer}};
        LogCapture log;
        hub->UpdateProfiles({7}, nullptr);
        EXPECT_TRUE(log.Contains("••• Bad Update Profile Attempt for Profile: Maker/Spot/Std"));
        EXPECT_TRUE(log.Contains("••• Profile Update End - No Profiles to Update"));
        EXPECT_TRUE(Profiles()->markedDeprecated.empty());
        EXPECT_TRUE(LoadedPatch()->savedEdits.empty());
    }
}

} // namespace
