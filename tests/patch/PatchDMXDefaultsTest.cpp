/*
 * Exercises how a combined patch context chooses default DMX addresses and turns footprints into
 * lists of ranges. Each test builds a fresh show with a one-slot dimmer and a 20-slot spot, fills
 * in target channels and item fields, calls one method of the context, and reads the result back
 * from the same item or from the context's range arrays. The context is changed in place, so
 * device, target and start values have to be set before the call that uses them. Slot numbers run
 * from 1 to 512 throughout, while footprint bits count from 0.
 */
#include "PatchEditTestSupport.h"

#include <gtest/gtest.h>

using namespace patchkw;
using platform::PlArray;

namespace {

constexpr uint32_t kDimmerTypeBits = kDimmerBits | kPatchField2DLocation | 0x400000;
constexpr uint32_t kSpotBits = (0x2F1FF6 & ~0x100000u);

// Plain copy of a range object, so whole vectors can be compared with == and written as short
// literals in the order channel, universe, address, size.
struct Range4 {
    uint16_t channel, universe, address, size;
    bool operator==(Range4 const&) const = default;
};

// The cast is unchecked, so the array must hold nothing but VPatchDMXRange objects. Array order is
// kept, which means the comparisons also check the order of the ranges.
std::vector<Range4> Ranges(PlArray const& a) {
    std::vector<Range4> out;
    for (auto const& o : a.objects()) {
        auto const* r = static_cast<VPatchDMXRange const*>(o.get());
        out.push_back({r->channel(), r->universe(), r->address(), r->size()});
    }
    return out;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Range4. Without it a failed comparison would print raw bytes.
void PrintTo(Range4 const& r, std::ostream* os) {
    *os << "(" << r.channel << "," << r.universe << "," << r.address << "," << r.size << ")";
}

// Slot n is stored in bit n - 1: {1, 2, 5} sets bits 0, 1 and 4. Slot 0 has no bit and must not be
// passed.
VDMXBits SlotBits(std::vector<int> const& slots) {
    VDMXBits b;
    for (int s : slots) b.Set(s - 1, true);
    return b;
}

// Members are initialised in the order they are declared, so world has to stay above the two
// device types that call into it.
struct DefaultsShow {
    FakeEditWorld world;
    RecordingAlerts alerts;
    uint8_t dimmer = world.Show("Maker/Dimmer/Std", kDimmerTypeBits, 1);
    uint8_t spot = world.Show("Maker/Spot/20ch", kSpotBits, 20);
    TRef<SbPatchEventCombinedContext*> combined{new SbPatchEventCombinedContext("Combined")};
};

} // namespace

TEST(PatchDMXDefaults, RangesForUniverseStepFixtureByFixture) {
    // With spacing 0 the step is the distance from first to last used slot, gaps included: {1, 2,
    // 5} spans 5, so channel 9 gets 6-7 and 10. A spacing of 16 replaces the span of 10 and gives
    // starts 1, 17 and 33. Slots 500-510 span 11, so the second channel starts at 511, keeps only
    // 511 and 512, and the result is marked invalid.
    struct Case {
        char const* what;
        std::vector<int> slots;
        std::vector<int> channels;
        uint16_t spacing;
        std::vector<Range4> ranges;
        bool valid;
    } const cases[] = {
        {"span steps", Range(1, 10), {1, 2, 3}, 0, {{1, 3, 1, 10}, {2, 3, 11, 10}, {3, 3, 21, 10}}, true},
        {"spacing wider than the span", Range(1, 10), {1, 2, 3}, 16, {{1, 3, 1, 10}, {2, 3, 17, 10}, {3, 3, 33, 10}},
         true},
        {"runs of a split footprint", {1, 2, 5}, {7, 9}, 0, {{7, 3, 1, 2}, {7, 3, 5, 1}, {9, 3, 6, 2}, {9, 3, 10, 1}},
         true},
        {"falls off the universe", Range(500, 510), {1, 2}, 0, {{1, 3, 500, 11}, {2, 3, 511, 2}}, false},
        {"no slots", {}, {1, 2}, 0, {}, true},
        {"no channels", Range(1, 4), {}, 0, {}, true},
    };
    for (auto const& c : cases) {
        DefaultsShow show;
        show.combined->GetInfo().setTarget(ChannelSet(c.channels));
        // Preset to true, so the one invalid case proves that the call really writes the flag.
        bool valid = true;
        PlArray ranges = show.combined->RangesForUniverse(SlotBits(c.slots), 3, c.spacing, valid);
        EXPECT_EQ(Ranges(ranges), c.ranges) << c.what;
        EXPECT_EQ(valid, c.valid) << c.what;
    }
}

TEST(PatchDMXDefaults, ControlDefaultsFindTheFirstFreeRun) {
    // The spot needs 20 slots. From slot 1 it would hit the used slots 5-8, so 9 is the first
    // start that works; two spots then take 9-28 and 29-48. From 500 it would end at 519, beyond
    // the universe, and the search goes on to bus 3, passing bus 2 because that one is in use,
    // even though its slots 1-20 are free.
    struct Case {
        char const* what;
        std::string device;
        uint16_t bus, start;
        std::vector<int> channels;
        uint16_t wantBus, wantStart;
        bool valid;
    } const cases[] = {
        {"past used slots", "Maker/Spot/20ch", 1, 1, {10}, 1, 9, true},
        {"already free", "Maker/Spot/20ch", 1, 9, {10}, 1, 9, true},
        {"every fixture must fit", "Maker/Spot/20ch", 1, 1, {10, 11}, 1, 9, true},
        {"does not fit in the universe", "Maker/Spot/20ch", 1, 500, {10}, 3, 1, true},
        {"a device without control part", "Maker/Dimmer/Std", 1, 1, {10}, 1, 0, false},
    };
    for (auto const& c : cases) {
        DefaultsShow show;
        // Occupies slots 5-8 of bus 1 with channel 1; the next line occupies 100-103 of bus 2 with
        // channel 2.
        show.world.Patch(MoverInfo(show.spot, 1, 1, 5, 4));
        show.world.Patch(MoverInfo(show.spot, 2, 2, 100, 4));
        auto& ctx = *show.combined;
        ctx.SetDeviceID(c.device);
        ctx.GetInfo().setTarget(ChannelSet(c.channels));
        ctx.GetItemInfo().mControlBus = c.bus;
        ctx.GetItemInfo().mControlAddress = c.start;
        ctx.DefaultDMXControlForNew();
        EXPECT_EQ(ctx.GetItemInfo().mControlBus, c.wantBus) << c.what;
        EXPECT_EQ(ctx.GetItemInfo().mControlAddress, c.wantStart) << c.what;
        EXPECT_EQ(ctx.ControlAddressValid(), c.valid) << c.what;
        // The invalid case ends with start 0, for which a run of 0 to 19 would not be slot
        // numbers, so its footprint is not compared.
        if (c.valid) {
            EXPECT_EQ(Slots(ctx.GetItemInfo().mControlFootprint), Range(c.wantStart, c.wantStart + 19)) << c.what;
        }
    }
}

TEST(PatchDMXDefaults, IntensityDefaultsLookForAnEmptyBusBeyondTheControlBus) {
    DefaultsShow show;
    // Bus 1 is full at slot 512, so a dimmer asked for there moves on.
    show.world.Patch(DimmerInfo(show.dimmer, 1, 1, 512, 1));
    show.world.Patch(DimmerInfo(show.dimmer, 2, 4, 1, 1));
    auto& ctx = *show.combined;
    ctx.SetDeviceID("Maker/Dimmer/Std");
    ctx.GetInfo().setTarget(ChannelSet({10, 11}));
    ctx.GetItemInfo().mControlBus = 3;
    ctx.GetItemInfo().mIntensityBus = 1;
    // Two one-slot dimmers starting here need 511 and 512. Slot 511 is free, but 512 belongs to
    // channel 1, so the pair does not fit.
    ctx.GetItemInfo().mIntensityAddress = 511;
    ctx.DefaultDMXIntensityForNew();
    EXPECT_EQ(ctx.GetItemInfo().mIntensityBus, 5) << "the next empty bus after the control bus 3 (4 is used)";
    EXPECT_EQ(ctx.GetItemInfo().mIntensityAddress, 1);
    // The footprint describes the first fixture only, although two channels are targeted.
    EXPECT_EQ(Slots(ctx.GetItemInfo().mIntensityFootprint), std::vector<int>{1});
}

TEST(PatchDMXDefaults, RangeListsOfNewAndEditedFixtures) {
    DefaultsShow show;
    auto& ctx = *show.combined;
    ctx.SetDeviceID("Maker/Spot/20ch");
    ctx.GetInfo().setTarget(ChannelSet({4, 5}));
    // Wider than the 20-slot footprint, so the second spot starts at 1 + 32 = 33 instead of 21.
    ctx.GetInfo().setDmxAddressSpacing(32);
    ctx.GetItemInfo().mControlBus = 2;
    ctx.GetItemInfo().mControlFootprint = SlotBits(Range(1, 20));
    // The intensity fields are filled in on purpose: the empty list below then comes from the
    // device and not from missing input.
    ctx.GetItemInfo().mIntensityBus = 7;
    ctx.GetItemInfo().mIntensityFootprint = SlotBits({3});
    ctx.UpdateDMXRangesForNew();
    EXPECT_EQ(Ranges(ctx.GetInfo().controlDMXRanges()), (std::vector<Range4>{{4, 2, 1, 20}, {5, 2, 33, 20}}));
    EXPECT_TRUE(Ranges(ctx.GetInfo().intensityDMXRanges()).empty()) << "the spot has no intensity part";

    // Editing one patched spot with a pile on adds to its own slots.
    show.world.Patch(MoverInfo(show.spot, 4, 2, 1, 20));
    ctx.GetInfo().setTarget(ChannelSet({4}));
    ctx.GetItemInfo().mControlFootprint = SlotBits({30});
    Event e(kEventSet);
    e.Channels(4).Keyword(kAt).Keyword(kPlus).UInt(0, 30);
    TRef<SbPatchEventContext*> cl(new SbPatchEventContext("CL Context", kPatchContextCommandLine));
    cl->DoSetPatch(e.View(), 0);
    show.combined->UpdateCombinedContext(cl, nullptr);
    EXPECT_TRUE(ctx.ControlPileOn());
    // The combination takes the item's slots; the typed slot is piled on.
    ctx.GetItemInfo().mControlFootprint = SlotBits({30});
    ctx.UpdateDMXRangesForEdit();
    // Slots 21-29 stay unused, so the result is two ranges for the same channel instead of one
    // long run.
    EXPECT_EQ(Ranges(ctx.GetInfo().controlDMXRanges()), (std::vector<Range4>{{4, 2, 1, 20}, {4, 2, 30, 1}}));

    // Unknown devices give no lists.
    ctx.SetDeviceID("Nobody/Nothing/None");
    // The control list still holds two ranges from the edit, so a count of 0 shows that the old
    // list is replaced.
    ctx.UpdateDMXRangesForNew();
    EXPECT_EQ(ctx.GetInfo().controlDMXRanges().count(), 0u);
}

TEST(PatchDMXDefaults, SetDMXTargetLoadsTheChannelsRanges) {
    DefaultsShow show;
    auto& ctx = *show.combined;
    ctx.SetDeviceID("Maker/Spot/20ch");
    auto r = [](uint16_t ch, uint16_t u, uint16_t a, uint16_t s) {
        return platform::PlObject(VPatchDMXRange::rangeWithChannel(ch, u, a, s));
    };
    // Channel 5 has two intensity ranges. The start address comes from the first, 11, while the
    // footprint merges both into 11, 40 and 41.
    ctx.GetInfo().setIntensityDMXRanges(PlArray::arrayWithObjects({r(4, 6, 10, 1), r(5, 6, 11, 1), r(5, 6, 40, 2)}));
    ctx.GetInfo().setControlDMXRanges(PlArray::arrayWithObjects({r(4, 2, 1, 20), r(5, 2, 21, 20)}));
    // A reference into the context, so each later SetDMXTarget call shows through it.
    VPatchItemInfo& rec = ctx.GetItemInfo();

    ctx.SetDMXTarget(5);
    EXPECT_EQ(rec.mIntensityBus, 6);
    EXPECT_EQ(rec.mIntensityAddress, 11);
    EXPECT_EQ(Slots(rec.mIntensityFootprint), (std::vector<int>{11, 40, 41}));
    EXPECT_EQ(rec.mControlBus, 2);
    EXPECT_EQ(rec.mControlAddress, 21);
    EXPECT_EQ(Slots(rec.mControlFootprint), Range(21, 40));

    // A channel without ranges keeps buses and starts; the control run is
    // rebuilt from the start address.
    ctx.SetDMXTarget(9);
    EXPECT_TRUE(Slots(rec.mIntensityFootprint).empty());
    EXPECT_EQ(rec.mIntensityBus, 6);
    EXPECT_EQ(rec.mIntensityAddress, 11);
    EXPECT_EQ(Slots(rec.mControlFootprint), Range(21, 40));
}
