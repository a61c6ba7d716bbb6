#include "PatchEditTestSupport.h"

#include "runtime/SbTaskQueue.h"

#include <gtest/gtest.h>

#include <functional>

using namespace patchkw;

namespace {

constexpr uint32_t kMoverPatchBits = 0x2F1FF6 & ~0x100000u;

// A show with a dimmer type and a mover type, and a few items patched.
struct GrammarShow {
    FakeEditWorld world;
    RecordingAlerts alerts;
    uint8_t dimmer = world.Show("Maker/Dimmer/Std", kDimmerBits | kPatchField2DLocation | 0x400000, 1);
    uint8_t mover = world.Show("Maker/Spot/16ch", kMoverPatchBits, 16);

    GrammarShow() {
        VPatchItemInfo a = DimmerInfo(dimmer, 1, 1, 1, 1);
        a.mLocation2D[0] = 40;
        a.mLocation2D[1] = 5;
        world.Patch(a);
        VPatchItemInfo b = DimmerInfo(dimmer, 2, 1, 2, 1);
        b.mLocation2D[0] = -12;
        b.mLocation2D[1] = 9;
        world.Patch(b);
        world.Patch(DimmerInfo(dimmer, 3, 2, 1, 1));
    }
};

struct Case {
    char const* what;
    uint16_t eventID;
    std::function<void(Event&)> build;
    std::function<void(SbPatchEventContext&)> check;
    std::vector<std::string> errors;
};

} // namespace

TEST(PatchCommandGrammar, ReadsEventsIntoTheContext) {
    Case const cases[] = {
        {"channel thru", kEventSet, [](Event& e) { e.Channels(5, 8); },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetInfo().target(), ChannelSet(Range(5, 8)));
             EXPECT_TRUE(c.GetInfoBits() & kPatchFieldChannel);
             EXPECT_TRUE(c.GetInfo().newFixture());
             EXPECT_EQ(SbPatchEventContext::TargetHistoryCommandLine(), ChannelSet(Range(5, 8)));
         },
         {}},
        {"channel list", kEventSet,
         [](Event& e) { e.Channels(1, 3).UInt(kPlus, 7).UInt(kMinus, 2); },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetInfo().target(), ChannelSet({1, 3, 7}));
             EXPECT_FALSE(c.GetInfo().newFixture());
         },
         {}},
        {"dimmer universe and slots", kEventSet,
         [](Event& e) { e.Channels(5).Keyword(kDimmer).UInt(kUniverse, 0).UInt(0, 10).UInt(kThru, 12); },
         [](SbPatchEventContext& c) {
             VPatchItemInfo& r = c.GetItemInfo();
             EXPECT_EQ(r.mIntensityBus, 1);
             EXPECT_EQ(r.mIntensityAddress, 10);
             EXPECT_EQ(Slots(r.mIntensityFootprint), Range(10, 12));
             EXPECT_EQ(c.GetInfoBits() & 0x300180, kPatchFieldIntensityBus | kPatchFieldIntensityDMX);
             EXPECT_TRUE(c.IntensityAddressValid());
         },
         {}},
        {"at universe and slot", kEventSet,
         [](Event& e) { e.Channels(5).Keyword(kAt).UInt(kUniverse, 27).UInt(0, 100); },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetItemInfo().mControlBus, 28);
             EXPECT_EQ(c.GetItemInfo().mControlAddress, 100);
             EXPECT_EQ(c.GetInfoBits() & 0x300180, kPatchFieldControlBus | kPatchFieldControlDMX);
         },
         {}},
        {"dimmer universe only", kEventSet,
         [](Event& e) { e.Channels(5).Keyword(kDimmer).UInt(kUniverse, 3).Keyword(kOrientation).Channels(6); },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetItemInfo().mIntensityBus, 4);
             EXPECT_FALSE(c.GetInfoBits() & kPatchFieldIntensityDMX);
             EXPECT_EQ(c.GetInfo().target(), ChannelSet({6})) << "reading goes on after the expression";
         },
         {}},
        {"pile on one fixture", kEventSet,
         [](Event& e) { e.Channels(1).Keyword(kDimmer).Keyword(kPlus).UInt(0, 20); },
         [](SbPatchEventContext& c) {
             EXPECT_TRUE(c.IntensityPileOn());
             EXPECT_EQ(Slots(c.GetItemInfo().mIntensityFootprint), std::vector<int>{20});
             EXPECT_EQ(c.GetItemInfo().mIntensityAddress, 0) << "a pile leaves the start address";
         },
         {}},
        {"pile off two fixtures", kEventSet,
         [](Event& e) { e.Channels(1, 2).Keyword(kAt).Keyword(kMinus).UInt(0, 20); },
         [](SbPatchEventContext& c) { EXPECT_TRUE(c.ControlPileOff()); },
         {"Address PileOn/Off ( +/- ) is not valid for more than one fixture"}},
        {"dmx slot 0", kEventSet, [](Event& e) { e.Channels(1).Keyword(kDimmer).UInt(0, 0); }, nullptr,
         {"Bad DMX Channel Expression"}},
        {"dmx slot past 512", kEventSet, [](Event& e) { e.Channels(1).Keyword(kDimmer).UInt(0, 510).UInt(kThru, 513); },
         nullptr, {"Bad DMX Channel Expression"}},
        {"channel 0", kEventSet, [](Event& e) { e.UInt(kChannel, 0); }, nullptr, {"Bad Channel Expression"}},
        {"channel end below start", kEventSet, [](Event& e) { e.Channels(9, 4); }, nullptr,
         {"Bad Channel Expression"}},
        {"channel past 2000", kEventSet, [](Event& e) { e.Channels(1990, 2001); }, nullptr,
         {"Bad Channel Expression"}},
        {"a failed expression stops reading", kEventSet,
         [](Event& e) { e.Channels(9, 4).UInt(kPreheat, 30); },
         [](SbPatchEventContext& c) { EXPECT_FALSE(c.GetInfoBits() & kPatchFieldPreheat); },
         {"Bad Channel Expression"}},
        {"swap", kEventSet, [](Event& e) { e.Channels(1).Keyword(kSwap).Constant(kFocus, kOn); },
         [](SbPatchEventContext& c) {
             EXPECT_TRUE(c.GetItemInfo().mSwapPanTilt);
             EXPECT_TRUE(c.GetInfoBits() & kPatchFieldSwapPanTilt);
         },
         {}},
        {"swap without focus", kEventSet, [](Event& e) { e.Channels(1).Keyword(kSwap).Constant(kPan, kOn); }, nullptr,
         {"Bad Swap Expression"}},
        {"reverse tilt", kEventSet, [](Event& e) { e.Channels(1).Keyword(kReverse).Constant(kTilt, kOn); },
         [](SbPatchEventContext& c) {
             EXPECT_TRUE(c.GetItemInfo().mTiltReversed);
             EXPECT_EQ(c.GetInfoBits() & 0xC0000, kPatchFieldTiltReversed);
         },
         {}},
        {"reverse pan off", kEventSet, [](Event& e) { e.Channels(1).Keyword(kReverse).Constant(kPan, kOff); },
         [](SbPatchEventContext& c) {
             EXPECT_FALSE(c.GetItemInfo().mPanReversed);
             EXPECT_EQ(c.GetInfoBits() & 0xC0000, kPatchFieldPanReversed);
         },
         {}},
        {"reverse pan all", kEventSet, [](Event& e) { e.Channels(1).Keyword(kReverse).Constant(kPan, kAll); }, nullptr,
         {"Bad Reverse Expression"}},
        {"preheat and curve", kEventSet,
         [](Event& e) { e.Channels(1).UInt(kPreheat, 12).Text(kDimmerCurve, "Square"); },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetItemInfo().mPreheat, 12);
             EXPECT_EQ(c.GetItemInfo().mDimmerCurve, VStr255("square"));
             EXPECT_EQ(c.GetInfoBits() & 0x600, 0x600u);
         },
         {}},
        {"3D location and vectors", kEventSet,
         [](Event& e) {
             e.Channels(1).Keyword(k3DLocation).Float(kX, 1).Float(kZ, 3).Keyword(kDownVector).Float(kY, -1);
             e.Keyword(kCableVector).Float(kZ, 0.5);
         },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetItemInfo().mLocation3D[0], 1.0f);
             EXPECT_EQ(c.GetItemInfo().mLocation3D[2], 3.0f);
             EXPECT_EQ(c.GetItemInfo().mDownVector[1], -1.0f);
             EXPECT_EQ(c.GetItemInfo().mCableVector[2], 0.5f);
             EXPECT_EQ(c.GetInfoDetailBits(), kPatchDetail3DX | kPatchDetail3DZ | kPatchDetailDownY | kPatchDetailCableZ);
             EXPECT_TRUE(c.GetInfoBits() & kPatchField3DPlacement);
         },
         {}},
        {"location by", kEventSet,
         [](Event& e) { e.Channels(1).Keyword(kLocation).Constant(kLayer, kLayer2D).Keyword(kBy).Float(kX, 12); },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetItemInfo().mLocation2D[0], 12.0f);
             EXPECT_EQ(c.GetInfoDetailBits(), kPatchDetail2DOffset | kPatchDetail2DX);
         },
         {}},
        {"location 3D to", kEventSet,
         [](Event& e) { e.Channels(1).Keyword(kLocation).Constant(kLayer, kLayer3D).Keyword(kTo).Float(kY, 7); },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetItemInfo().mLocation3D[1], 7.0f);
             EXPECT_EQ(c.GetInfoDetailBits(), kPatchDetail3DY);
         },
         {}},
        {"location without layer", kEventSet, [](Event& e) { e.Channels(1).Keyword(kLocation).Float(kX, 1); }, nullptr,
         {"Bad Location Expression - No Layer Specified"}},
        {"location bad layer", kEventSet,
         [](Event& e) { e.Channels(1).Keyword(kLocation).Constant(kLayer, kOn).Keyword(kTo); }, nullptr,
         {"Bad Location Expression - Invalid Layer"}},
        {"location bad preposition", kEventSet,
         [](Event& e) { e.Channels(1).Keyword(kLocation).Constant(kLayer, kLayer2D).Float(kX, 1); }, nullptr,
         {"Bad Location Expression - Invalid Preposition"}},
        {"align to smallest x", kEventAlign,
         [](Event& e) {
             e.Channels(1, 2).Keyword(kLocation).Constant(kLayer, kLayer2D).Constant(kDirection, kDirectionSmallestX);
         },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetItemInfo().mLocation2D[0], -12.0f);
             EXPECT_EQ(c.GetInfoDetailBits(), kPatchDetail2DX);
         },
         {}},
        {"align to largest y", kEventAlign,
         [](Event& e) {
             e.Channels(1, 2).Keyword(kLocation).Constant(kLayer, kLayer2D).Constant(kDirection, kDirectionLargestY);
         },
         [](SbPatchEventContext& c) { EXPECT_EQ(c.GetItemInfo().mLocation2D[1], 9.0f); },
         {}},
        {"align by 2D location itself", kEventAlign,
         [](Event& e) { e.Channels(1, 2).Keyword(k2DLocation).Float(kX, 5); },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetItemInfo().mLocation2D[0], 0.0f);
             EXPECT_FALSE(c.GetInfoBits() & kPatchField2DLocation);
         },
         {}},
        {"quick patch already on and orientation", kEventSet,
         [](Event& e) { e.Constant(kQuickPatch, kOn).Keyword(kOrientation).Channels(4); },
         [](SbPatchEventContext& c) {
             EXPECT_TRUE(c.GetInfo().quickPatchEnabled());
             EXPECT_EQ(c.GetInfo().target(), ChannelSet({4}));
         },
         {}},
        {"quick patch off", kEventSet, [](Event& e) { e.Constant(kQuickPatch, kOff); },
         [](SbPatchEventContext& c) { EXPECT_FALSE(c.GetInfo().quickPatchEnabled()); },
         {}},
        {"spacing and filter", kEventSet,
         [](Event& e) { e.UInt(kAddressOffset, 24).Float(kPlacementOffsetX, 30).Constant(kDisplayFilter, 42); },
         [](SbPatchEventContext& c) {
             EXPECT_EQ(c.GetInfo().dmxAddressSpacing(), 24);
             EXPECT_EQ(c.GetPlacementSpacing(), 30.0f);
             EXPECT_EQ(c.GetInfo().filterType(), 42);
         },
         {}},
        {"two items on different universes", kEventSet,
         [](Event& e) { e.Channels(1).UInt(kPlus, 3).Keyword(kDimmer).UInt(0, 40); }, nullptr,
         {"All Fixtures Specified For A DMX Address Change Must Be On The Same Universe."}},
    };
    for (Case const& c : cases) {
        GrammarShow show;
        TRef<SbPatchEventContext*> cl(new SbPatchEventContext("CL Context", kPatchContextCommandLine));
        Event e(c.eventID);
        c.build(e);
        cl->DoSetPatch(e.View(), 0);
        std::vector<std::string> errors(cl->GetErrors().begin(), cl->GetErrors().end());
        EXPECT_EQ(errors, c.errors) << c.what;
        if (c.check) {
            SCOPED_TRACE(c.what);
            c.check(*cl);
        }
        EXPECT_TRUE(show.alerts.texts.empty()) << c.what << ": reading alone shows nothing";
        EXPECT_TRUE(show.world.hub.Saved().empty()) << c.what << ": reading alone changes nothing";
    }
}

TEST(PatchCommandGrammar, ReadingPublishesTheContextOnce) {
    GrammarShow show;
    SbTaskQueue* main = SbTaskQueue::Create();
    SbPGlue::SetQueue(kMainThreadQueueID, main);
    TRef<SbPatchEventContext*> cl(new SbPatchEventContext("CL Context", kPatchContextCommandLine));
    Event e(kEventSet);
    e.Channels(5, 8);
    cl->DoSetPatch(e.View(), 0);

    std::vector<std::vector<uint8_t>> records;
    SbQueueEntry entry;
    while (main->Wait(entry, 0)) {
        if (SbQueueEntryKind(entry.w1) == kQEntryData && (entry.w1 & 0xFFFF) == 127 && entry.w2 == 21) {
            auto const* block = reinterpret_cast<uint32_t const*>(entry.w3);
            auto const* bytes = reinterpret_cast<uint8_t const*>(block + 1);
            records.emplace_back(bytes, bytes + block[0]);
        }
        SbFreeQueueEntry(entry);
    }
    SbPGlue::SetQueue(kMainThreadQueueID, nullptr);
    SbTaskQueue::Delete(main);

    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], cl->BuildNotificationRecord());
    // The settings come first, with the target, then the record's channel,
    // the errors and the end marker.
    VPatchEditContextInfo back;
    uint32_t found = back.getInfoUsingDesc(VCDesc::CreateVCDesc(records[0].data(), uint32_t(records[0].size())));
    EXPECT_EQ(found, kEditInfoAll);
    EXPECT_EQ(back.target(), ChannelSet(Range(5, 8)));
    EXPECT_EQ(records[0][records[0].size() - 1], 0);
    EXPECT_EQ(records[0][records[0].size() - 2], 0);
}
