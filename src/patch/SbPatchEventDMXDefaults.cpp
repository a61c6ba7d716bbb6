// Default DMX addresses of new fixtures and the per-channel range lists of
// a patch edit.
#include "patch/VDMXBitsOps.h"
#include "patch/SbPatchEditServices.h"
#include "patch/SbPatchEventCombinedContext.h"
#include "patch/VPatchDMXRange.h"

#include <algorithm>

using platform::PlArray;
using platform::PlObject;

namespace {

// Returns a zero-based bit position, so bit 0 stands for DMX address 1. An empty set gives -1,
// which has to be tested before the result is used as a position.
int Lowest(VDMXBits const& b) {
    for (int s = 0; s < kDMXSlots; ++s)
        if (b.Get(s)) return s;
    return -1;
}

int Highest(VDMXBits const& b) {
    for (int s = kDMXSlots - 1; s >= 0; --s)
        if (b.Get(s)) return s;
    return -1;
}

// RangesForUniverse compares this count before and after a shift to notice slots that were pushed
// off the bus.
int Count(VDMXBits const& b) {
    int n = 0;
    for (int s = 0; s < kDMXSlots; ++s) n += b.Get(s) ? 1 : 0;
    return n;
}

// Whether the patch holds none of the slots of the ranges (no patch: no).
bool RangesAreFree(TRef<VShowDataPatch*> const& patch, PlArray const& ranges) {
    if (!patch) return false;
    // An empty list passes, so a footprint without slots counts as free once there is a patch. The
    // static_cast relies on the list holding nothing but VPatchDMXRange objects, which is how
    // RangesForUniverse builds it.
    for (PlObject const& o : ranges.objects()) {
        auto const* range = static_cast<VPatchDMXRange const*>(o.get());
        if (!patch->IsRangeAvailable(range->universe(), range->address(), range->size())) return false;
    }
    return true;
}

} // namespace

// Lays the footprint out once per target channel, in ascending order, and returns one range for
// each unbroken run of slots. The set is taken by value because it is moved along the bus for each
// next channel. addressValid is lowered here but not raised, so a caller starting afresh sets it
// to true first. With ten slots from address 1 and spacing 0, the second channel starts at 11;
// with spacing 20 it starts at 21.
PlArray SbPatchEventCombinedContext::RangesForUniverse(VDMXBits slots, uint16_t bus, uint16_t spacing,
                                                       bool& addressValid) {
    std::vector<PlObject> ranges;
    std::vector<uint16_t> channels = TargetChannels();
    for (size_t i = 0; i < channels.size(); ++i) {
        for (int s = 0; s < kDMXSlots;) {
            if (!slots.Get(s)) {
                ++s;
                continue;
            }
            // Gaps split a footprint: bits 0, 1, 2 and 5 give a range at address 1 of size 3 and
            // another at address 6 of size 1.
            int first = s;
            while (s < kDMXSlots && slots.Get(s)) ++s;
            ranges.emplace_back(VPatchDMXRange::rangeWithChannel(channels[i], bus, static_cast<uint16_t>(first + 1),
                                                                 static_cast<uint16_t>(s - first)));
        }
        // After the last channel no shift is made, since it could lower the flag although no
        // further fixture needs room. An empty set has no span to move by.
        if (i + 1 == channels.size() || Lowest(slots) < 0) continue;
        // The span includes gaps, so bits 0, 1, 2 and 5 span 6. Stepping by at least that much
        // keeps neighbouring fixtures from overlapping when the spacing is smaller than the
        // device.
        int span = Highest(slots) - Lowest(slots) + 1;
        int before = Count(slots);
        slots = patchbits::Shifted(slots, std::max<int>(spacing, span));
        if (Count(slots) != before) addressValid = false;
    }
    return PlArray::arrayWithVector(ranges);
}

// Searches upward from the bus and address already in the record until the patch reports the
// ranges of the target channels free. Each pass writes its candidate into the record before
// testing it, so the last candidate is the result. An unknown device leaves the record and the
// validity flag as they were.
void SbPatchEventCombinedContext::DefaultDMXControlForNew() {
    SbPatchProfileFacts profile = PatchEditServices().GetConsoleOrPatchProfile(mInfo->deviceID());
    if (!profile.found) return;
    mControlAddressValid = true;
    VPatchItemInfo& r = mItemInfo;
    if (!(profile.patchBits & kPatchFieldControlDMX)) {
        r.mControlFootprint.ClearAll();
        r.mControlAddress = 0;
        mControlAddressValid = false;
        return;
    }
    TRef<VShowDataPatch*> patch = Patch();
    uint32_t bus = r.mControlBus, start = r.mControlAddress;
    for (;;) {
        // With a footprint of 10, the last start that fits is kDMXSlots - 9. The flag is false
        // here when the previous pass both ran off the bus and met used slots; a higher start on
        // that bus would not help.
        if (start + mFootprint - 1 > kDMXSlots || !mControlAddressValid) {
            bus = patch ? patch->NextEmtpyUniverse(static_cast<unsigned short>(std::min<uint32_t>(bus, 0xFFFF))) : 0;
            start = 1;
            mControlAddressValid = true;
        }
        // Bus 0 means there is no bus to use. Without a patch the search ends here, because
        // RangesAreFree then refuses every candidate and the next change of bus yields 0.
        if (bus == 0 || bus > kDMXMaxBuses) {
            r.mControlFootprint.ClearAll();
            r.mControlAddress = 0;
            mControlAddressValid = false;
            return;
        }
        r.mControlBus = static_cast<uint16_t>(bus);
        r.mControlAddress = static_cast<uint16_t>(start);
        if (profile.patchBits & kPatchFieldSingleControl) {
            r.mControlFootprint.ClearAll();
            r.mControlFootprint.Set(int(start - 1), true);
        } else {
            NormalizeDMXAddresses();
        }
        bool valid = mControlAddressValid;
        PlArray ranges = RangesForUniverse(r.mControlFootprint, r.mControlBus, mInfo->dmxAddressSpacing(), valid);
        mControlAddressValid = valid;
        if (RangesAreFree(patch, ranges)) return;
        ++start;
    }
}

// Runs the same search for the intensity slots, with their own bus, address, flag and the dimmer
// spacing. A change of bus starts from mControlBus, so the control bus must already hold its final
// value.
void SbPatchEventCombinedContext::DefaultDMXIntensityForNew() {
    SbPatchProfileFacts profile = PatchEditServices().GetConsoleOrPatchProfile(mInfo->deviceID());
    if (!profile.found) return;
    mIntensityAddressValid = true;
    VPatchItemInfo& r = mItemInfo;
    if (!(profile.patchBits & kPatchFieldIntensityDMX)) {
        r.mIntensityFootprint.ClearAll();
        r.mIntensityAddress = 0;
        mIntensityAddressValid = false;
        return;
    }
    TRef<VShowDataPatch*> patch = Patch();
    uint32_t bus = r.mIntensityBus, start = r.mIntensityAddress;
    for (;;) {
        if (start + mFootprint - 1 > kDMXSlots || !mIntensityAddressValid) {
            // The empty bus for the dimmers is looked for beyond the control bus.
            bus = patch ? patch->NextEmtpyUniverse(r.mControlBus) : 0;
            start = 1;
            mIntensityAddressValid = true;
        }
        if (bus == 0 || bus > kDMXMaxBuses) {
            r.mIntensityFootprint.ClearAll();
            r.mIntensityAddress = 0;
            mIntensityAddressValid = false;
            return;
        }
        r.mIntensityBus = static_cast<uint16_t>(bus);
        r.mIntensityAddress = static_cast<uint16_t>(start);
        r.mIntensityFootprint.ClearAll();
        // How a dimmer run of more than one slot is laid out is not defined;
        // such devices get no intensity slots and so no ranges.
        if (profile.patchBits & kPatchFieldSingleIntensity) r.mIntensityFootprint.Set(int(start - 1), true);
        bool valid = mIntensityAddressValid;
        PlArray ranges =
            RangesForUniverse(r.mIntensityFootprint, r.mIntensityBus, mInfo->dmxDimmerSpacing(), valid);
        mIntensityAddressValid = valid;
        // An empty footprint gives no ranges and therefore counts as free, so with a patch the
        // search stops at once and keeps the address just written.
        if (RangesAreFree(patch, ranges)) return;
        ++start;
    }
}

// Quick patch does no search: the given address is kept if it has slots, a bus from 1 to
// kDMXMaxBuses and a valid flag, and is cleared otherwise.
void SbPatchEventCombinedContext::DefaultDMXQuickPatch() {
    if (!IsDeviceQuickPatch()) return;
    VPatchItemInfo& r = mItemInfo;
    int lo = Lowest(r.mControlFootprint), hi = Highest(r.mControlFootprint);
    if (lo < 0 || hi < lo || r.mControlBus < 1 || r.mControlBus > kDMXMaxBuses || !mControlAddressValid) {
        r.mControlFootprint.ClearAll();
        r.mControlAddress = 0;
        mControlAddressValid = false;
    }
}

// Both lists are emptied first, so a device without a console profile does not keep the ranges of
// the one before. The member flags are passed by reference, so laying out the ranges can turn them
// false.
void SbPatchEventCombinedContext::UpdateDMXRangesForNew() {
    mInfo->setIntensityDMXRanges(PlArray::array());
    mInfo->setControlDMXRanges(PlArray::array());
    SbPatchProfileFacts profile = PatchEditServices().GetConsoleProfile(mInfo->deviceID());
    if (!profile.found || profile.patchBits == 0) return;
    if ((profile.patchBits & kPatchFieldIntensityDMX) || !mIntensityAddressValid)
        mInfo->setIntensityDMXRanges(RangesForUniverse(mItemInfo.mIntensityFootprint, mItemInfo.mIntensityBus,
                                                       mInfo->dmxDimmerSpacing(), mIntensityAddressValid));
    if ((profile.patchBits & kPatchFieldControlDMX) || !mControlAddressValid)
        mInfo->setControlDMXRanges(RangesForUniverse(mItemInfo.mControlFootprint, mItemInfo.mControlBus,
                                                     mInfo->dmxAddressSpacing(), mControlAddressValid));
}

void SbPatchEventCombinedContext::UpdateDMXRangesForEdit() {
    mInfo->setIntensityDMXRanges(PlArray::array());
    mInfo->setControlDMXRanges(PlArray::array());
    SbPatchProfileFacts profile = PatchEditServices().GetConsoleProfile(mInfo->deviceID());
    if (!profile.found || profile.patchBits == 0) return;
    VDMXBits itemIntensity, itemControl;
    std::vector<uint16_t> channels = TargetChannels();
    // The slots a fixture already holds matter only for pile on and pile off, which DoErrorChecks
    // refuses for two or more channels.
    if (channels.size() == 1)
        if (TRef<VShowDataPatch*> patch = Patch())
            if (TRef<VPatchItem*> item = patch->GetPatchItemByChannel(channels.front(), false)) {
                itemIntensity = item->GetInfo().mIntensityFootprint;
                itemControl = item->GetInfo().mControlFootprint;
            }
    if ((profile.patchBits & kPatchFieldIntensityDMX) || !mIntensityAddressValid) {
        // Pile on adds to the fixture's slots and pile off removes from them; otherwise the given
        // slots replace them. For a fixture on slots 1 to 3, adding 5 gives 1 to 3 and 5, while
        // removing 2 leaves 1 and 3, which become two ranges.
        VDMXBits slots = mIntensityPileOn    ? patchbits::Union(itemIntensity, mItemInfo.mIntensityFootprint)
                         : mIntensityPileOff ? patchbits::Minus(itemIntensity, mItemInfo.mIntensityFootprint)
                                             : mItemInfo.mIntensityFootprint;
        mInfo->setIntensityDMXRanges(
            RangesForUniverse(slots, mItemInfo.mIntensityBus, mInfo->dmxDimmerSpacing(), mIntensityAddressValid));
    }
    if ((profile.patchBits & kPatchFieldControlDMX) || !mControlAddressValid) {
        VDMXBits slots = mControlPileOn    ? patchbits::Union(itemControl, mItemInfo.mControlFootprint)
                         : mControlPileOff ? patchbits::Minus(itemControl, mItemInfo.mControlFootprint)
                                           : mItemInfo.mControlFootprint;
        mInfo->setControlDMXRanges(
            RangesForUniverse(slots, mItemInfo.mControlBus, mInfo->dmxAddressSpacing(), mControlAddressValid));
    }
}

// Goes the opposite way to RangesForUniverse: it gathers the ranges of one channel back into the
// bus, address and footprint of the record. The range lists must therefore be up to date before
// this is called.
void SbPatchEventCombinedContext::SetDMXTarget(uint16_t channel) {
    VPatchItemInfo& r = mItemInfo;
    r.mControlFootprint.ClearAll();
    r.mIntensityFootprint.ClearAll();
    auto load = [channel](PlArray const& ranges, uint16_t& bus, uint16_t& address, VDMXBits& slots) {
        bool first = true;
        for (PlObject const& o : ranges.objects()) {
            auto const* range = dynamic_cast<VPatchDMXRange const*>(o.get());
            if (!range || range->channel() != channel || range->address() == 0) continue;
            // The first matching range supplies the bus and address; later ones only add slots. A
            // channel without a range leaves both values as they were.
            if (first) {
                bus = range->universe();
                address = range->address();
                first = false;
            }
            // A range at address 6 of size 3 sets bits 5, 6 and 7. The second bound keeps a range
            // that runs past the bus from setting bits beyond the last slot.
            for (uint32_t s = range->address(); s < uint32_t(range->address()) + range->size() && s <= kDMXSlots; ++s)
                slots.Set(int(s - 1), true);
        }
    };
    load(mInfo->intensityDMXRanges(), r.mIntensityBus, r.mIntensityAddress, r.mIntensityFootprint);
    load(mInfo->controlDMXRanges(), r.mControlBus, r.mControlAddress, r.mControlFootprint);
    NormalizeDMXAddresses();
}
