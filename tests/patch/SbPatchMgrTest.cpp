#include "PatchEditTestSupport.h"

#include "patch/SbPatchMgr.h"
#include "runtime/SbModelServices.h"

#include <gtest/gtest.h>

using namespace patchkw;

namespace {

struct ManagerShow {
    FakeEditWorld world;
    RecordingAlerts alerts;
    uint8_t dimmer = world.Show("Maker/Dimmer/Std", kDimmerBits | 0x400000, 1);
    SbPatchMgr* mgr = SbPatchMgr::Instance();
    ~ManagerShow() {
        SbPatchMgr::Destroy();
        SbPatchMgr::sEditEnabled = false;
    }
};

} // namespace

TEST(SbPatchMgr, ChannelDataFollowsMovesAndDeletions) {
    struct Case {
        char const* what;
        std::vector<std::pair<uint16_t, uint16_t>> loaded; // channel, type
        std::function<void(VPatch&)> edit;
        std::vector<uint16_t> moves;
    } const cases[] = {
        {"move to a free channel", {{10, 1}},
         [](VPatch& p) {
             VPatchItemInfo& r = p.GetPatchItem(1)->GetInfo();
             r.mChannel = 20;
         },
         {20, 1, 10, 1, 0, 0, 10, 0}},
        {"delete", {{10, 1}, {11, 1}}, [](VPatch& p) { p.DeletePatchItem(2); }, {0, 0, 11, 0}},
        {"type change in place", {{10, 1}}, [](VPatch& p) { p.GetPatchItem(1)->GetInfo().mDeviceType = 2; },
         {10, 2, 10, 1}},
        {"unchanged", {{10, 1}}, [](VPatch&) {}, {}},
        {"swap two channels", {{10, 1}, {11, 1}},
         [](VPatch& p) {
             p.GetPatchItem(1)->GetInfo().mChannel = 11;
             p.GetPatchItem(2)->GetInfo().mChannel = 10;
         },
         {11, 1, 10, 1, 10, 1, 11, 1}},
    };
    for (auto const& c : cases) {
        FakeEditWorld world;
        world.set->Add(1, kAllPatchBits).Add(2, kAllPatchBits);
        for (auto const& [ch, type] : c.loaded) world.Patch(DimmerInfo(type, ch, 1, ch, 1));
        TRef<VShowDataPatch*> edited = world.patch->Clone();
        edited->EditingPrep();
        c.edit(*edited);
        EXPECT_EQ(SbPatchMgr::ChannelMoves(*world.patch, *edited), c.moves) << c.what;
    }
}

TEST(SbPatchMgr, UniverseMapEdits) {
    ManagerShow show;
    RecordingMsgGlue glue;
    Event map(kEventMap);
    map.UInt(kUniverse, 0).UInt(kNode, 3).UInt(kPort, 2).Constant(kSpeed, kSpeedSlow);
    show.mgr->HandleEventMsg(map.Message());
    ASSERT_TRUE(SbPatchMgr::sEditEnabled) << "a map edit starts editing";
    DMXBusEntry e = show.world.patch->GetDMXBusMap().entries[0];
    EXPECT_EQ(e.deviceID, 7003);
    EXPECT_EQ(e.port, 2);
    EXPECT_EQ(e.flags, 0x22);

    show.world.patch->GetDMXBusMap().entries[5].deviceID = 7003;
    Event speed(kEventMap);
    speed.UInt(kUniverse, 5).Constant(kSpeed, kSpeedNormal);
    show.mgr->HandleEventMsg(speed.Message());
    EXPECT_EQ(show.world.patch->GetDMXBusMap().entries[0].flags, 0x24);
    EXPECT_EQ(show.world.patch->GetDMXBusMap().entries[5].flags & 0x0F, 4);

    Event bad(kEventMap);
    bad.UInt(kUniverse, 702).UInt(kNode, 1);
    show.mgr->HandleEventMsg(bad.Message());
    ASSERT_EQ(show.alerts.texts.size(), 1u);
    EXPECT_EQ(show.alerts.texts[0], "DMX Universe Map Command Error. \nInvalid Universe.");

    Event clear(kEventClear);
    clear.UInt(kUniverse, 0);
    show.mgr->HandleEventMsg(clear.Message());
    EXPECT_EQ(show.world.patch->GetDMXBusMap().entries[0].deviceID, 0);
}

TEST(SbPatchMgr, CommandLineEventsCreateAndDeleteFixtures) {
    ManagerShow show;
    show.mgr->HistoryContext()->SetDeviceID("Maker/Dimmer/Std");
    Event set(kEventSet);
    set.Channels(5, 6);
    show.mgr->HandleEventMsg(set.Message());
    EXPECT_TRUE(show.world.At(5));
    EXPECT_TRUE(show.world.At(6));
    EXPECT_TRUE(show.alerts.texts.empty()) << (show.alerts.texts.empty() ? "" : show.alerts.texts[0]);

    Event del(kEventDelete);
    del.Channels(6);
    show.mgr->HandleEventMsg(del.Message());
    EXPECT_FALSE(show.world.At(6));
    EXPECT_TRUE(show.world.At(5));
}

TEST(SbPatchMgr, StaticEntriesReachTheRequestHandlerWithoutAManager) {
    FakeEditWorld world;
    SbPatchMgr::sQuickConfigNeededSet.clear();
    InstallPatchManagerEntries();
    ASSERT_NE(SbModelServices::PatchMgr(), nullptr);
    SbModelServices::PatchMgr()->HandlePatchRequest(7005);
    EXPECT_EQ(SbPatchMgr::sQuickConfigNeededSet, (std::set<uint16_t>{7005}));
    EXPECT_EQ(SbPatchMgr::sPatchMgr, nullptr) << "the request handler builds no manager";
    RemovePatchManagerEntries();
    EXPECT_EQ(SbModelServices::PatchMgr(), nullptr);
    SbPatchMgr::sQuickConfigNeededSet.clear();
}
