#include "PatchEditTestSupport.h"

#include <gtest/gtest.h>

using namespace patchkw;

namespace {

constexpr uint32_t kDimmerTypeBits = kDimmerBits | kPatchField2DLocation | 0x400000;

// The contexts as the manager makes them.
struct CombinedShow {
    FakeEditWorld world;
    RecordingAlerts alerts;
    uint8_t dimmer = world.Show("Maker/Dimmer/Std", kDimmerTypeBits, 1);
    TRef<SbPatchEventContext*> history{new SbPatchEventContext("Init History Context", kPatchContextHistory)};
    TRef<SbPatchEventCombinedContext*> combined{new SbPatchEventCombinedContext("Init Dialog Context")};
    TRef<SbPatchEventContext*> cl{new SbPatchEventContext("Init CL Context", kPatchContextCommandLine)};
    TRef<SbPatchEventContext*> dialog{new SbPatchEventContext("Init Dialog Context", kPatchContextDialog)};

    void Command(Event& e) {
        cl = new SbPatchEventContext("CL Context", kPatchContextCommandLine);
        cl->DoSetPatch(e.View(), 0);
        combined->CommitContexts(cl, dialog);
    }
    std::vector<float> X(std::vector<uint16_t> const& channels) {
        std::vector<float> out;
        for (uint16_t c : channels) out.push_back(world.At(c) ? world.At(c)->GetInfo().mLocation2D[0] : -1);
        return out;
    }
    void Quick(std::vector<std::pair<uint16_t, std::string>> parts) {
        VQuickPatchDevice device;
        device.setName("Combo");
        std::vector<VQuickPatchComponent> comps;
        for (auto const& [offset, option] : parts) {
            VQuickPatchComponent c;
            c.setOption(option);
            c.setChannelOffset(offset);
            c.setDmxOffset(static_cast<uint16_t>(offset * 10));
            c.setLocationOffset({double(offset) * 6, 2});
            comps.push_back(c);
            world.Library("Maker/Combo/" + option, kDimmerTypeBits | kPatchFieldControlDMX, 10);
        }
        device.setComponents(comps);
        VQuickPatch qp;
        qp.setManufacturer("Maker");
        qp.setFixture("Combo");
        qp.setDevices({device});
        world.quickPatches["Maker/Combo"] = qp;
        world.quickDevices["Maker/Combo/Combo"] = device;
        world.Library("Maker/Combo/Combo", kDimmerTypeBits, 10);
    }
};

} // namespace

TEST(PatchCombinedContext, DefaultTargetIsTheFirstFreeRun) {
    CombinedShow show;
    for (uint16_t c : {1, 2, 3, 6}) show.world.Patch(DimmerInfo(show.dimmer, c, 1, c, 1));
    show.combined->GetInfo().setDuplicationCount(2);
    EXPECT_EQ(show.combined->GetDefaultTarget(), ChannelSet({4}));
    show.combined->GetInfo().setDuplicationCount(3);
    EXPECT_EQ(show.combined->GetDefaultTarget(), ChannelSet({7}));
    // The search starts at the history's target and wraps to channel 1.
    show.combined->GetInfo().setDuplicationCount(1);
    show.history->GetInfo().setTarget(ChannelSet({2000}));
    EXPECT_EQ(show.combined->GetDefaultTarget(), ChannelSet({2000}));
    show.world.Patch(DimmerInfo(show.dimmer, 2000, 2, 1, 1));
    EXPECT_EQ(show.combined->GetDefaultTarget(), ChannelSet({4}));
}

TEST(PatchCombinedContext, NewFixturesTakeHistoryPlacementAndDefaultAddresses) {
    CombinedShow show;
    show.history->SetDeviceID("Maker/Dimmer/Std");
    Event e(kEventSet);
    e.Channels(1, 3);
    show.Command(e);
    EXPECT_TRUE(show.alerts.texts.empty()) << (show.alerts.texts.empty() ? "" : show.alerts.texts[0]);
    EXPECT_EQ(show.X({1, 2, 3}), (std::vector<float>{0, 18, 36}));
    EXPECT_EQ(show.history->GetItemInfo().mLocation2D[0], 54.0f);
    // Control bus 1 and intensity bus 2 were the empty buses of the history.
    EXPECT_EQ(Starts(show.world, {1, 2, 3}, true), (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(show.world.At(3)->GetInfo().mIntensityBus, 2);
    EXPECT_EQ(show.history->GetInfo().target(), ChannelSet({1, 2, 3}));

    // The next command without target continues after the new fixtures, and
    // a row ends past 720.
    show.history->GetItemInfo().mLocation2D[0] = 710;
    float y = show.history->GetItemInfo().mLocation2D[1];
    Event next(kEventSet);
    next.Keyword(kOrientation);
    show.Command(next);
    ASSERT_TRUE(show.world.At(4));
    EXPECT_EQ(show.world.At(4)->GetInfo().mLocation2D[0], 710.0f);
    EXPECT_EQ(show.history->GetItemInfo().mLocation2D[0], 0.0f);
    EXPECT_EQ(show.history->GetItemInfo().mLocation2D[1], y - 36.0f);
}

TEST(PatchCombinedContext, CommitErrorsAreShownAndNothingIsMade) {
    struct Case {
        char const* what;
        std::function<void(CombinedShow&)> setup;
        std::function<void(Event&)> build;
        std::string alert;
    } const cases[] = {
        {"no device", [](CombinedShow&) {}, [](Event& e) { e.Channels(1, 2); },
         "Patch Error.  \n   No Fixture Type Specified.\n"},
        {"mixed target", [](CombinedShow& s) { s.world.Patch(DimmerInfo(s.dimmer, 2, 1, 1, 1)); },
         [](Event& e) { e.Channels(1, 2); }, "Patch Error.  \n   Invalid Mix Of Channels ( Some New, Some Old )\n"},
        {"unknown device", [](CombinedShow& s) { s.history->SetDeviceID("Nobody/Lamp/One"); },
         [](Event& e) { e.Channels(1, 2); }, "Patch Error.  \n   Device For Profile Nobody/Lamp/One Counld Not Be Found\n"},
        {"quick patch on two channels",
         [](CombinedShow& s) {
             s.Quick({{0, "A"}, {1, "B"}});
             s.history->SetDeviceID("Maker/Combo/Combo");
         },
         [](Event& e) { e.Channels(1, 2); },
         "Patch Error.  \n   Multiple Channel Quick Patch Is Not Supported Yet. 2 Channels Specified.\n"},
        {"quick patch part on a used channel",
         [](CombinedShow& s) {
             s.Quick({{0, "A"}, {2, "B"}});
             s.history->SetDeviceID("Maker/Combo/Combo");
             s.world.Patch(DimmerInfo(s.dimmer, 12, 1, 1, 1));
         },
         [](Event& e) { e.Channels(10); },
         "Patch Error.  \n   Channel: 12 For Quick Patch Device: Maker/Combo/Combo Is Already Used.\n"},
        {"quick patch part without profile",
         [](CombinedShow& s) {
             s.Quick({{0, "A"}});
             s.world.quickDevices["Maker/Combo/Combo"].setComponents(
                 {s.world.quickDevices["Maker/Combo/Combo"].components()[0], [] {
                      VQuickPatchComponent c;
                      c.setOption("Z");
                      c.setChannelOffset(1);
                      return c;
                  }()});
             s.history->SetDeviceID("Maker/Combo/Combo");
         },
         [](Event& e) { e.Channels(10); }, "Patch Error.  \n   Quick Patch Device: Maker/Combo/Z Counld Not Be Found\n"},
    };
    for (auto const& c : cases) {
        CombinedShow show;
        c.setup(show);
        size_t before = show.world.patch->GetPatchCount();
        Event e(kEventSet);
        c.build(e);
        show.Command(e);
        ASSERT_FALSE(show.alerts.texts.empty()) << c.what;
        EXPECT_EQ(show.alerts.texts.back(), c.alert) << c.what;
        EXPECT_EQ(show.world.patch->GetPatchCount(), before) << c.what;
    }
}

TEST(PatchCombinedContext, QuickPatchDeviceMakesOneItemPerPart) {
    CombinedShow show;
    show.Quick({{0, "A"}, {2, "B"}});
    show.history->SetDeviceID("Maker/Combo/Combo");
    Event e(kEventSet);
    e.Channels(10).Keyword(kAt).UInt(kUniverse, 4).UInt(0, 100);
    show.Command(e);
    EXPECT_TRUE(show.alerts.texts.empty()) << (show.alerts.texts.empty() ? "" : show.alerts.texts[0]);
    ASSERT_TRUE(show.world.At(10));
    ASSERT_TRUE(show.world.At(12));
    EXPECT_FALSE(show.world.At(11));
    EXPECT_EQ(show.X({10, 12}), (std::vector<float>{0, 12}));
    EXPECT_EQ(show.history->GetInfo().target(), ChannelSet({12}));
    EXPECT_NE(show.world.At(10)->GetDeviceType(), show.world.At(12)->GetDeviceType());
}

TEST(PatchCombinedContext, EditKeepsOnlyTheFieldsAllTargetsShare) {
    CombinedShow show;
    VPatchItemInfo a = DimmerInfo(show.dimmer, 1, 1, 1, 1), b = DimmerInfo(show.dimmer, 2, 1, 2, 1);
    a.mPreheat = b.mPreheat = 25;
    a.mDimmerCurve = VStr255("Linear");
    b.mDimmerCurve = VStr255("Square");
    show.world.Patch(a);
    show.world.Patch(b);
    Event e(kEventSet);
    e.Channels(1, 2);
    show.cl->DoSetPatch(e.View(), 0);
    show.combined->UpdateCombinedContext(show.cl, show.dialog);
    uint32_t bits = show.combined->GetInfoBits();
    EXPECT_TRUE(bits & kPatchFieldPreheat);
    EXPECT_FALSE(bits & kPatchFieldDimmerCurve);
    EXPECT_FALSE(bits & kPatchFieldIntensityDMX) << "the two start addresses differ";
    EXPECT_EQ(show.combined->GetItemInfo().mPreheat, 25);
    EXPECT_EQ(show.combined->GetInfo().deviceID(), "Maker/Dimmer/Std");
    EXPECT_FALSE(show.combined->GetInfo().newFixture());
}
