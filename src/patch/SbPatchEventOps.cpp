// The edit operations of a patch edit context: delete, move, modify.
#include "foundation/VDescMsg.h"
#include "patch/VDMXBitsOps.h"
#include "patch/SbPatchEditServices.h"
#include "patch/SbPatchEventContext.h"
#include "patch/SbPatchEventKeywords.h"

#include <cstdio>
#include <limits>

using namespace patchkw;

namespace {

// Items count from 1. The range is checked before the cast, because an index such as 32768 would
// otherwise wrap to a negative int16_t; anything outside 1 to 32767 gives the null descriptor.
VCDesc At(VDescMsg const& event, int32_t index) {
    if (index < 1 || index > std::numeric_limits<int16_t>::max()) return VCDesc::sNullDescriptor;
    return event.NthItem(static_cast<int16_t>(index));
}

// The format must hold exactly one %s and no other conversion, as text is the only argument.
// Results longer than 511 characters are cut by snprintf.
std::string Format(char const* format, std::string const& text) {
    char line[512];
    std::snprintf(line, sizeof line, format, text.c_str());
    return line;
}

// Turns the zero-based bit position into a one-based DMX address: if bits 4 and 9 are set, the
// result is 5. Zero means that no slot is set, which callers use to detect an empty footprint.
int LowestSlot(VDMXBits const& bits) {
    for (int s = 0; s < kDMXSlots; ++s)
        if (bits.Get(s)) return s + 1;
    return 0;
}

} // namespace

// Reads the whole command before deleting, so a bad channel expression leaves the patch untouched.
// On a channel item the loop does not step mItemIndex itself; DoChannelExpression must move it on,
// or the loop would never end.
void SbPatchEventContext::DoDeletePatch(VDescMsg const& event) {
    for (mItemIndex = 1;;) {
        VCDesc d = At(event, mItemIndex);
        if (d.IsTerminator()) break;
        if (d.GetKey() == kChannel) {
            if (DoChannelExpression(event)) {
                ErrorAlert("Delete Patch Error. ");
                return;
            }
        } else {
            ++mItemIndex;
        }
    }
    DoDeletePatchItems();
    if (TRef<VShowDataPatch*> patch = Patch()) patch->ComputeItemConflicts(false);
    ErrorAlert("Delete Patch Error. ");
}

// Channels without an item are skipped. The deletion is committed while the item is still in the
// patch, and only then is it removed by its index.
void SbPatchEventContext::DoDeletePatchItems() {
    TRef<VShowDataPatch*> patch = Patch();
    if (!patch) return;
    for (uint16_t c : TargetChannels()) {
        TRef<VPatchItem*> item = patch->GetPatchItemByChannel(c, true);
        if (!item) continue;
        item->CommitEditChanges(kPatchChangeDeleted);
        patch->DeletePatchItem(static_cast<unsigned short>(item->GetIndex()));
    }
}

// Gathers source channels and one destination in a single pass, then moves the sources by a common
// offset so that their spacing is kept. Sources 5 and 7 moved to 20 give an offset of 15 and end
// on 20 and 22.
void SbPatchEventContext::DoMovePatch(VDescMsg const& event) {
    uint16_t destination = 0;
    for (mItemIndex = 1;;) {
        VCDesc d = At(event, mItemIndex);
        if (d.IsTerminator()) break;
        if (d.GetKey() == kTo) {
            destination = d.GetDataLength() ? d.ToUInt16() : 0;
            ++mItemIndex;
            // The destination may be carried by the To item itself or by a channel item right
            // after it. That channel item is consumed here; left in place, it would be read as one
            // more source channel.
            if (destination == 0) {
                VCDesc next = At(event, mItemIndex);
                if (!next.IsTerminator() && next.GetKey() == kChannel) {
                    destination = next.ToUInt16();
                    ++mItemIndex;
                }
            }
        } else if (d.GetKey() == kChannel) {
            if (DoChannelExpression(event)) {
                ErrorAlert("Move Patch Error. ");
                return;
            }
        } else {
            ++mItemIndex;
        }
    }
    // The channel bit in mInfoBits serves as the sign that the command named at least one source.
    if (!(mInfoBits & kPatchFieldChannel)) {
        AddError("No Source Channel Specified.");
        ErrorAlert("Move Patch Error.");
        return;
    }
    if (destination == 0) {
        AddError("No Destination Channel Specified.");
        ErrorAlert("Move Patch Error.");
        return;
    }
    std::vector<uint16_t> channels = TargetChannels();
    // The first target is taken as the lowest, so this relies on TargetChannels giving the
    // channels in ascending order.
    int lowest = channels.empty() ? 0 : channels.front();
    DoMovePatchItems(static_cast<int16_t>(destination - lowest));
    if (TRef<VShowDataPatch*> patch = Patch()) patch->ComputeItemConflicts(false);
    ErrorAlert("Move Patch Error.");
}

void SbPatchEventContext::DoMovePatchItems(int16_t offset) {
    TRef<VShowDataPatch*> patch = Patch();
    if (!patch) return;
    for (uint16_t c : TargetChannels()) {
        TRef<VPatchItem*> item = patch->GetPatchItemByChannel(c, true);
        if (!item) continue;
        auto moved = static_cast<int16_t>(item->GetChannel() + offset);
        // A target that would land outside 1 to kPatchMaxChannels stays where it is, while the
        // other targets still move.
        if (moved < 1 || moved > kPatchMaxChannels) continue;
        mItemInfo.mChannel = static_cast<uint16_t>(moved);
        // The field mask limits the write to the channel, so whatever else mItemInfo holds does
        // not reach the item.
        item->SetInfo(mItemInfo, kPatchFieldChannel, kPatchDetailAll);
        item->CommitEditChanges(kPatchChangeChanged);
    }
}

void SbPatchEventContext::DoCopyPatchItems() {
    TRef<VShowDataPatch*> patch = Patch();
    if (!patch) return;
    for (uint16_t c : TargetChannels())
        if (TRef<VPatchItem*> item = patch->GetPatchItemByChannel(c, true)) item->CommitEditChanges(kPatchChangeChanged);
}

// Conflicts are recomputed and the alert raised whether or not the target was valid, so errors
// added on either path are reported in one place.
void SbPatchEventContext::DoCommitEdit() {
    RefreshUsedDMX();
    if (IsTargetEdit())
        DoModifyPatchItems();
    else
        AddError("Invalid Target Channels For Fixture Edit.");
    if (TRef<VShowDataPatch*> patch = Patch()) patch->ComputeItemConflicts(true);
    ErrorAlert("Patch Error. ");
}

// Applies the fields gathered in mItemInfo to each target channel that has an item. A new device
// type is resolved before the loop, so an unknown or unsuitable device is refused before an item
// changes.
void SbPatchEventContext::DoModifyPatchItems() {
    SbPatchEditServices& world = PatchEditServices();
    TRef<VShowDataPatch*> patch = Patch();
    uint32_t entryBits = mInfoBits;
    // The channel number only selected the targets. With its bit left set, the loop could write
    // one channel number into each target item.
    mInfoBits &= ~kPatchFieldChannel;
    uint8_t newType = 0;
    std::string const id = mInfo->deviceID();
    if (entryBits & kPatchFieldDeviceType) {
        if (!world.GetQuickPatchDeviceForDevice(id).empty()) {
            AddError(Format("Device For Profile %s Is Invalid ( it cannot be a quick patch option )", id));
            return;
        }
        newType = world.AddShowProfile(id);
        if (newType == 0) {
            AddError(Format("Device For Profile %s Counld Not Be Found", id));
            return;
        }
        if (!world.GetPatchProfile(newType).found) {
            AddError(Format("Profile For Device %s Counld Not Be Found", id));
            return;
        }
        mItemInfo.mDeviceType = newType;
    }
    if (!patch) return;

    std::vector<uint16_t> channels = TargetChannels();
    bool group = channels.size() >= 2;
    bool haveOffsets = false;
    int intensityOffset = 0, controlOffset = 0;
    for (uint16_t c : channels) {
        TRef<VPatchItem*> item = patch->GetPatchItemByChannel(c, true);
        if (!item) continue;
        VPatchItemInfo const& have = item->GetInfo();
        // Without a new type each item keeps its own, so the profile, and with it the writable
        // fields and the footprint, can differ from one target to the next.
        uint8_t type = newType ? newType : static_cast<uint8_t>(item->GetDeviceType());
        SbPatchProfileFacts profile = world.GetPatchProfile(type);
        if (!profile.found) {
            AddError("Internal Error - getting fixture profile");
            return;
        }
        // NormalizeDMXAddresses looks up the profile by this device ID and uses mFootprint as the
        // run length, so both must be set for the current item before it is called.
        mInfo->setDeviceID(profile.id);
        mFootprint = profile.footprint;
        // Keeps only fields that the command set and the profile also supports; the rest of
        // mItemInfo is ignored by SetInfo.
        uint32_t mask = profile.patchBits & mInfoBits;

        if (mIntensityPileOn || mIntensityPileOff) {
            if ((mask & kPatchFieldIntensityBus) && have.mIntensityBus != mItemInfo.mIntensityBus) {
                AddError("Invalid Universe for Dimmer PileOn/Off expression");
                return;
            }
            // Pile-on joins the named slots to those the item has, pile-off takes them away. An
            // item on 1 and 2 with 5 piled on gets 1, 2 and 5 and keeps address 1; with 1 piled
            // off it keeps 2, which becomes its address.
            VDMXBits slots = mIntensityPileOn ? patchbits::Union(mItemInfo.mIntensityFootprint, have.mIntensityFootprint)
                                              : patchbits::Minus(have.mIntensityFootprint, mItemInfo.mIntensityFootprint);
            int lowest = LowestSlot(slots);
            if (lowest == 0) {
                AddError("A Dimmer PileOn/Off expression can't remove the last DMX Address");
                return;
            }
            mItemInfo.mIntensityFootprint = slots;
            mItemInfo.mIntensityAddress = static_cast<uint16_t>(lowest);
        }
        if (mControlPileOn || mControlPileOff) {
            if ((mask & kPatchFieldControlBus) && have.mControlBus != mItemInfo.mControlBus) {
                AddError("Invalid Universe for At PileOn/Off expression");
                return;
            }
            VDMXBits slots = mControlPileOn ? patchbits::Union(mItemInfo.mControlFootprint, have.mControlFootprint)
                                            : patchbits::Minus(have.mControlFootprint, mItemInfo.mControlFootprint);
            int lowest = LowestSlot(slots);
            if (lowest == 0) {
                AddError("An At PileOn/Off expression can't remove the last DMX Address");
                return;
            }
            mItemInfo.mControlFootprint = slots;
            mItemInfo.mControlAddress = static_cast<uint16_t>(lowest);
        }
        // Pile-on and pile-off can leave gaps between slots. Normalizing would replace such a
        // control footprint with one unbroken run, so it is left out for them.
        if (!(mIntensityPileOn || mIntensityPileOff || mControlPileOn || mControlPileOff)) NormalizeDMXAddresses();

        if (group) {
            // In a group the first item found fixes the offsets and the others follow. If items at
            // 1 and 11 are set to 101, the offset is 100 and they get 101 and 111, so their
            // spacing is kept.
            if (!haveOffsets) {
                intensityOffset = int(mItemInfo.mIntensityAddress) - int(have.mIntensityAddress);
                controlOffset = int(mItemInfo.mControlAddress) - int(have.mControlAddress);
                haveOffsets = true;
            }
            if (mInfoBits & kPatchFieldIntensityDMX) {
                mItemInfo.mIntensityAddress = static_cast<uint16_t>(int(have.mIntensityAddress) + intensityOffset);
                mItemInfo.mIntensityFootprint = patchbits::Shifted(have.mIntensityFootprint, intensityOffset);
            }
            if (mInfoBits & kPatchFieldControlDMX) {
                mItemInfo.mControlAddress = static_cast<uint16_t>(int(have.mControlAddress) + controlOffset);
                mItemInfo.mControlFootprint = patchbits::Shifted(have.mControlFootprint, controlOffset);
            }
        }
        item->SetInfo(mItemInfo, mask, mInfoDetailBits);
        item->CommitEditChanges(mask | kPatchChangeChanged);
    }
}

// Rebuilds the control footprint as a run of mFootprint slots from the control address. Address 10
// with a footprint of 4 ends at 13 and sets bits 9 to 12. Address 0 is marked invalid and leaves
// the footprint as it was.
void SbPatchEventContext::NormalizeDMXAddresses() {
    SbPatchProfileFacts profile = PatchEditServices().GetConsoleOrPatchProfile(mInfo->deviceID());
    if (!profile.found || (profile.patchBits & kPatchFieldSingleControl)) return;
    uint32_t start = mItemInfo.mControlAddress;
    if (start == 0) {
        mControlAddressValid = false;
        return;
    }
    // The sum is made in 64 bits so that it cannot wrap. A run past the last slot is flagged as
    // invalid, but its slots up to kDMXSlots are still set.
    uint64_t end = uint64_t(start) + mFootprint - 1;
    mControlAddressValid = end <= kDMXSlots;
    mItemInfo.mControlFootprint.ClearAll();
    for (uint64_t s = start; s <= end && s <= kDMXSlots; ++s) mItemInfo.mControlFootprint.Set(int(s - 1), true);
}
