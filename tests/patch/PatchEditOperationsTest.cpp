/*
 * Runs delete, move and property commands against patched fixtures and checks both the resulting
 * patch and the exact alert texts. A command is built as an event of keywords and numbers, passed
 * to a short-lived context, and its effect is read back from the fake world. Most cases sit in
 * tables of functions, so that each case brings its own event and its own check. A refused command
 * has to leave the patch as it was and raise one alert.
 */
#include "PatchEditTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace patchkw;

namespace {

constexpr uint32_t kDimmerTypeBits = kDimmerBits | kPatchField2DLocation | 0x400000;
constexpr uint32_t kSpotBits = (0x2F1FF6 & ~0x100000u);

// The dimmer is added before the spot. The order matters because one table below writes the
// dimmer's type as a plain number.
struct EditShow {
    FakeEditWorld world;
    RecordingAlerts alerts;
    uint8_t dimmer = world.Show("Maker/Dimmer/Std", kDimmerTypeBits, 1);
    uint8_t spot = world.Show("Maker/Spot/16ch", kSpotBits, 16);

    // Runs one command through a temporary context, as the manager does.
    void Run(std::function<void(SbPatchEventContext&, VDescMsg const&)> op, Event& e) {
        // Every command gets a new context, so errors and targets collected by one cannot leak
        // into the next.
        TRef<SbPatchEventContext*> ctx(new SbPatchEventContext("Temporary", kPatchContextTemporary));
        op(*ctx, e.View());
    }
    // Scans all channels upwards, so expected lists have to be written in ascending order whatever
    // the order of patching.
    std::vector<uint16_t> Channels() {
        std::vector<uint16_t> out;
        for (int c = 1; c <= 2000; ++c)
            if (world.At(static_cast<uint16_t>(c))) out.push_back(static_cast<uint16_t>(c));
        return out;
    }
};

// Wrapping the three member functions gives them one common signature, which lets a case table
// store the operation as a value.
auto const Delete = [](SbPatchEventContext& c, VDescMsg const& e) { c.DoDeletePatch(e); };
auto const Move = [](SbPatchEventContext& c, VDescMsg const& e) { c.DoMovePatch(e); };
auto const Property = [](SbPatchEventContext& c, VDescMsg const& e) { c.DoSetPatch(e, 1); };

} // namespace

TEST(PatchEditOperations, DeleteAndMoveTargetChannels) {
    // A move shifts the whole group by one offset: 10 and 12 sent to 1 become 1 and 3. Sending
    // 1998 and 1999 to 2000 would put the second on 2001, so the group slides down to 1999 and
    // 2000. Deleting a range needs just one patched channel in it, and finding none is not an
    // error. A range written backwards, such as 12 to 10, is a bad expression and changes nothing.
    struct Case {
        char const* what;
        std::vector<uint16_t> patched;
        std::function<void(SbPatchEventContext&, VDescMsg const&)> op;
        std::function<void(Event&)> build;
        std::vector<uint16_t> after;
        std::vector<std::string> alerts;
    } const cases[] = {
        {"delete where one is patched", {4, 9}, Delete, [](Event& e) { e.Channels(3, 5); }, {9}, {}},
        {"delete nothing patched", {9}, Delete, [](Event& e) { e.Channels(3, 5); }, {9}, {}},
        {"delete bad channels", {4}, Delete, [](Event& e) { e.UInt(kChannel, 0); }, {4},
         {"Delete Patch Error.  \n   Bad Channel Expression\n"}},
        {"move a group", {10, 11, 12}, Move, [](Event& e) { e.Channels(10, 12).UInt(kTo, 20); }, {20, 21, 22}, {}},
        {"move keeps the spacing", {10, 12}, Move, [](Event& e) { e.Channels(10, 12).UInt(kTo, 1); }, {1, 3}, {}},
        {"move with channel destination", {7}, Move,
         [](Event& e) { e.Channels(7).UInt(kTo, 0).UInt(kChannel, 30); }, {30}, {}},
        {"move past the last channel", {1998, 1999}, Move, [](Event& e) { e.Channels(1998, 1999).UInt(kTo, 2000); },
         {1999, 2000}, {}},
        {"move without source", {10}, Move, [](Event& e) { e.UInt(kTo, 20); }, {10},
         {"Move Patch Error. \n   No Source Channel Specified.\n"}},
        {"move without destination", {10}, Move, [](Event& e) { e.Channels(10); }, {10},
         {"Move Patch Error. \n   No Destination Channel Specified.\n"}},
        {"move bad channels", {10}, Move, [](Event& e) { e.Channels(12, 10).UInt(kTo, 20); }, {10},
         {"Move Patch Error.  \n   Bad Channel Expression\n"}},
    };
    for (auto const& c : cases) {
        EditShow show;
        uint16_t slot = 1;
        // The slot advances with each channel, so the fixtures never share an address.
        for (uint16_t ch : c.patched) show.world.Patch(DimmerInfo(show.dimmer, ch, 1, slot++, 1));
        show.world.hub.Saved().clear();
        Event e(kEventSet);
        c.build(e);
        show.Run(c.op, e);
        EXPECT_EQ(show.Channels(), c.after) << c.what;
        EXPECT_EQ(show.alerts.texts, c.alerts) << c.what;
    }
}

TEST(PatchEditOperations, DeleteAndMoveCommitEditCopies) {
    EditShow show;
    unsigned short moved = show.world.Patch(DimmerInfo(show.dimmer, 10, 1, 1, 1));
    unsigned short gone = show.world.Patch(DimmerInfo(show.dimmer, 11, 1, 2, 1));
    // Drops what patching has saved, so the list below holds only what the two commands commit.
    show.world.hub.Saved().clear();

    Event del(kEventDelete);
    del.Channels(11);
    show.Run(Delete, del);
    Event mv(kEventMove);
    mv.Channels(10).UInt(kTo, 40);
    show.Run(Move, mv);

    auto& saved = show.world.hub.Saved();
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0]->GetClassID(), kPatchItemClass);
    EXPECT_EQ(saved[0]->GetSubClassID(), 1);
    // Items are told apart by the index that Patch returned, not by channel.
    EXPECT_EQ(saved[0]->GetIndex(), gone);
    EXPECT_EQ(saved[0]->GetDataLength(), 0u) << "a deleted item's edit copy is empty";
    // The index is unchanged after the move, so the same item was edited and not deleted and
    // created again. Only its channel differs.
    EXPECT_EQ(saved[1]->GetIndex(), moved);
    EXPECT_EQ(VPatchItemInfo(saved[1]).mChannel, 40);
}

TEST(PatchEditOperations, PropertyEditsApplyToPatchedTargets) {
    // The check receives the show after the command has run, so each case can look at just the
    // fields it cares about.
    struct Case {
        char const* what;
        std::vector<VPatchItemInfo> items;
        std::function<void(Event&)> build;
        std::function<void(EditShow&)> check;
        std::vector<std::string> alerts;
    };
    // Builds one-slot dimmers on channels 1, 2, 3 and so on, one for each start address given.
    auto dimmers = [](std::vector<uint16_t> starts, uint16_t bus = 1) {
        std::vector<VPatchItemInfo> out;
        uint16_t ch = 1;
        // The type is a literal 1 because these items are made before any EditShow exists. It must
        // match the number the show gives to its first device, the dimmer.
        for (uint16_t s : starts) out.push_back(DimmerInfo(1, ch++, bus, s, 1));
        return out;
    };
    Case const cases[] = {
        {"group move of dimmers", dimmers({1, 2, 3, 4}),
         [](Event& e) { e.Channels(1, 4).Keyword(kDimmer).UInt(0, 101); },
         [](EditShow& s) { EXPECT_EQ(Starts(s.world, {1, 2, 3, 4}, true), (std::vector<uint16_t>{101, 102, 103, 104})); },
         {}},
        {"group move keeps gaps", dimmers({10, 20}), [](Event& e) { e.Channels(1, 2).Keyword(kDimmer).UInt(0, 5); },
         [](EditShow& s) {
             // The first fixture goes to the typed address and the others move by the same amount:
             // 10 to 5 is a shift of -5, so 20 becomes 15.
             EXPECT_EQ(Starts(s.world, {1, 2}, true), (std::vector<uint16_t>{5, 15}));
             // The footprint has to move together with the start address; otherwise the two would
             // disagree about the used slot.
             EXPECT_EQ(Slots(s.world.At(2)->GetInfo().mIntensityFootprint), std::vector<int>{15});
         },
         {}},
        {"pile on adds a slot", dimmers({5}), [](Event& e) { e.Channels(1).Keyword(kDimmer).Keyword(kPlus).UInt(0, 7); },
         [](EditShow& s) {
             // Pile on keeps slot 5 and adds slot 7, leaving 6 unused. The start address stays at
             // the lowest slot.
             EXPECT_EQ(Slots(s.world.At(1)->GetInfo().mIntensityFootprint), (std::vector<int>{5, 7}));
             EXPECT_EQ(s.world.At(1)->GetInfo().mIntensityAddress, 5);
         },
         {}},
        {"pile off the only slot", dimmers({5}),
         [](Event& e) { e.Channels(1).Keyword(kDimmer).Keyword(kMinus).UInt(0, 5); },
         [](EditShow& s) { EXPECT_EQ(Slots(s.world.At(1)->GetInfo().mIntensityFootprint), std::vector<int>{5}); },
         {"Patch Error.  \n   A Dimmer PileOn/Off expression can't remove the last DMX Address\n"}},
        {"pile on another universe", dimmers({5}),
         [](Event& e) { e.Channels(1).Keyword(kDimmer).Keyword(kPlus).UInt(kUniverse, 4).UInt(0, 9); },
         [](EditShow& s) { EXPECT_EQ(s.world.At(1)->GetInfo().mIntensityBus, 1); },
         {"Patch Error.  \n   Invalid Universe for Dimmer PileOn/Off expression\n"}},
        {"preheat of several", dimmers({1, 2}), [](Event& e) { e.Channels(1, 2).UInt(kPreheat, 30); },
         [](EditShow& s) {
             EXPECT_EQ(s.world.At(1)->GetInfo().mPreheat, 30);
             EXPECT_EQ(s.world.At(2)->GetInfo().mPreheat, 30);
             // Editing one property must not touch the addresses, even with several targets.
             EXPECT_EQ(Starts(s.world, {1, 2}, true), (std::vector<uint16_t>{1, 2}));
         },
         {}},
        {"fields the device lacks are left", dimmers({1}),
         [](Event& e) { e.Channels(1).Keyword(kSwap).Constant(kFocus, kOn); },
         [](EditShow& s) { EXPECT_FALSE(s.world.At(1)->GetInfo().mSwapPanTilt); },
         {}},
        {"unpatched target", dimmers({1}), [](Event& e) { e.Channels(1, 2).UInt(kPreheat, 30); },
         [](EditShow& s) { EXPECT_EQ(s.world.At(1)->GetInfo().mPreheat, 0); },
         {"Patch Error.  \n   Invalid Target Channels For Fixture Edit.\n"}},
        {"command errors commit nothing", dimmers({1}),
         [](Event& e) { e.Channels(1).UInt(kPreheat, 30).Keyword(kSwap).Keyword(kPan); },
         [](EditShow& s) { EXPECT_EQ(s.world.At(1)->GetInfo().mPreheat, 0); },
         {"Patch Command Error,  \n   Bad Swap Expression\n"}},
    };
    for (Case const& c : cases) {
        // A new show for each case, so an edit or alert from one row cannot affect the next. In
        // the refused rows one unpatched target is enough to stop the edit for all, and a valid
        // preheat written before a bad swap is not applied either.
        EditShow show;
        for (VPatchItemInfo info : c.items) show.world.Patch(info);
        Event e(kEventSet);
        c.build(e);
        show.Run(Property, e);
        // The checks do not know which row they belong to, so this adds the name of the case to
        // any failure inside them.
        SCOPED_TRACE(c.what);
        c.check(show);
        EXPECT_EQ(show.alerts.texts, c.alerts);
    }
}

TEST(PatchEditOperations, GroupMoveOfControlAddressesFollowsTheFootprint) {
    EditShow show;
    show.world.Patch(MoverInfo(show.spot, 1, 3, 1, 16));
    show.world.Patch(MoverInfo(show.spot, 2, 3, 17, 16));
    Event e(kEventSet);
    e.Channels(1, 2).Keyword(kAt).UInt(0, 101);
    show.Run(Property, e);
    // The second spot started 16 slots after the first and still does: 101 + 16 = 117. Its last
    // slot is then 117 + 15 = 132.
    EXPECT_EQ(Starts(show.world, {1, 2}, false), (std::vector<uint16_t>{101, 117}));
    EXPECT_EQ(Slots(show.world.At(2)->GetInfo().mControlFootprint), Range(117, 132));
    EXPECT_TRUE(show.alerts.texts.empty());
}

TEST(PatchEditOperations, NormalizeDMXAddressesCutsTheRunAtTheUniverseEnd) {
    // The last slot is start + footprint - 1. From 510 with 4 slots that is 513, so the run is cut
    // to 510-512 and marked invalid, while 509 ends exactly on 512 and stays valid. Start 0 is no
    // slot, which leaves an empty footprint.
    struct Case {
        uint16_t start;
        uint32_t footprint;
        std::vector<int> slots;
        bool valid;
    } const cases[] = {
        {510, 4, Range(510, 512), false},
        {509, 4, Range(509, 512), true},
        {1, 16, Range(1, 16), true},
        {0, 16, {}, false},
    };
    for (auto const& c : cases) {
        EditShow show;
        TRef<SbPatchEventContext*> ctx(new SbPatchEventContext("Temporary", kPatchContextTemporary));
        ctx->SetDeviceID("Maker/Spot/16ch");
        // Comes after SetDeviceID, because setting the device also sets the footprint from the
        // library and would overwrite the width of the case.
        ctx->SetFootprint(c.footprint);
        ctx->GetItemInfo().mControlAddress = c.start;
        ctx->NormalizeDMXAddresses();
        EXPECT_EQ(Slots(ctx->GetItemInfo().mControlFootprint), c.slots) << c.start;
        EXPECT_EQ(ctx->ControlAddressValid(), c.valid) << c.start;
    }
}
