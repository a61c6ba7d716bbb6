/*
 * Merges the command line, dialog and history contexts into one edit and applies it to the show's
 * patch. UpdateCombinedContext settles the target first, because whether that target is new or
 * already patched decides which combine method fills in the device, the item values and the field
 * bits. CommitContexts repeats the merge, stores the result in the history and then lets DoCommit
 * create or change items, stopping at a stage that leaves errors. New fixtures are written from
 * the single record mItemInfo, which is stepped between channels. The shared history carries the
 * device, channel and location from which the next new fixture starts.
 */
#include "patch/SbPatchEventCombinedContext.h"

#include "patch/SbPatchEditServices.h"
#include "patch/VPatchDMXRange.h"

#include <algorithm>
#include <cstdio>

namespace {

// The format must hold exactly one %s and no other conversion. A result longer than 511 characters
// is cut, not overrun.
std::string Format(char const* format, std::string const& text) {
    char line[512];
    std::snprintf(line, sizeof line, format, text.c_str());
    return line;
}

// The format must ask for %d first and %s second, matching the argument order here.
std::string FormatChannel(char const* format, int channel, std::string const& text) {
    char line[512];
    std::snprintf(line, sizeof line, format, channel, text.c_str());
    return line;
}

// The settings bits a combination takes over from another context: all but
// the kind and the two range lists.
constexpr uint32_t kCombineInfoFlags = 0x1F3E;

} // namespace

SbPatchEventCombinedContext::SbPatchEventCombinedContext(char const* name)
    : SbPatchEventContext(name, kPatchContextCombined) {
    // The base constructor registers only the command line, dialog and history kinds, so the
    // shared reference for the combined kind is taken here, replacing a combined context
    // registered earlier.
    sCombinedContext = this;
}

SbPatchEventCombinedContext::~SbPatchEventCombinedContext() = default;

// Either argument may be null; an empty temporary context then stands in, so the merge can read
// both without further tests. Listeners are notified at the end even when the error checks stop
// the merge halfway.
void SbPatchEventCombinedContext::UpdateCombinedContext(TRef<SbPatchEventContext*> commandLine,
                                                        TRef<SbPatchEventContext*> dialog) {
    if (!commandLine) commandLine = GetContext(kPatchContextTemporary);
    if (!dialog) dialog = GetContext(kPatchContextTemporary);
    SbPatchEventContext& c = *commandLine;
    SbPatchEventContext& d = *dialog;

    // Field bits of the previous merge must not leak into this one. They stay zero if the checks
    // fail or the target mixes new and patched channels.
    mInfoBits = 0;
    UpdatePatchedState();
    // The command line's target wins over the dialog's, and a free channel is searched for only
    // when both are empty. With nothing on the command line and channel 5 in the dialog, the
    // target is channel 5.
    VChannelBits target = !c.GetInfo().target().IsClear()   ? c.GetInfo().target()
                          : !d.GetInfo().target().IsClear() ? d.GetInfo().target()
                                                            : GetDefaultTarget();
    mInfo->setTarget(target);
    // IsTargetNew reads the target from mInfo, so this has to follow setTarget.
    mInfo->setNewFixture(IsTargetNew());
    mControlAddressValid = mIntensityAddressValid = true;
    mControlPileOn = c.ControlPileOn();
    mControlPileOff = c.ControlPileOff();
    mIntensityPileOn = c.IntensityPileOn();
    mIntensityPileOff = c.IntensityPileOff();
    if (!DoErrorChecks()) {
        mInfo->setFilterType(d.GetInfo().filterType());
        mInfo->setFilterByManufacturer(d.GetInfo().filterByManufacturer());
        // An empty target passes both tests. Asking for new first means it is handled as a new
        // fixture.
        if (IsTargetNew())
            CombineContextsForNew(c, d);
        else if (IsTargetEdit())
            CombineContextsForEdit(c, d);
        else
            mInfo->setDeviceID("");
    }
    NotifyContext();
}

// Finds the first channel that starts a long enough run of free channels, and returns that one
// channel, or an empty set if no run fits. The device is the one this context already holds, since
// the target is chosen before the device is merged.
VChannelBits SbPatchEventCombinedContext::GetDefaultTarget() {
    VChannelBits result;
    TRef<VShowDataPatch*> patch = Patch();
    VQuickPatchDevice device = PatchEditServices().GetQuickPatchDeviceForDevice(mInfo->deviceID());
    uint32_t largest = 0;
    for (VQuickPatchComponent const& part : device.components()) largest = std::max<uint32_t>(largest, part.channelOffset());
    // Offsets count from zero, hence the plus one. Two duplicates of a device whose largest
    // component offset is 3 need 2 * (3 + 1) = 8 channels in a row.
    uint32_t run = uint32_t(mInfo->duplicationCount()) * (largest + 1);
    uint32_t start = 1;
    // Target bits count from zero and channels from one, so bit 9 in the history starts the search
    // at channel 10.
    if (sHistoryContext && !sHistoryContext->GetInfo().target().IsClear())
        start = uint32_t(sHistoryContext->GetInfo().target().FirstBit()) + 1;
    // The limit is tested before the channels, so a run that would pass the last channel is
    // refused and the cast below stays in range. Without a patch every channel counts as free.
    auto free = [&](uint32_t first) {
        if (first + run - 1 > kPatchMaxChannels) return false;
        for (uint32_t ch = first; ch < first + run; ++ch)
            if (patch && patch->GetPatchItemByChannel(static_cast<unsigned short>(ch), true)) return false;
        return true;
    };
    // The second pass starts at channel 1 and so finds gaps below the history's channel once
    // nothing above it fits.
    for (uint32_t from : {start, 1u})
        for (uint32_t ch = from; ch <= kPatchMaxChannels; ++ch)
            if (free(ch)) {
                result.Set(int(ch - 1), true);
                return result;
            }
    return result;
}

// Builds the values for new fixtures. The history supplies defaults, and what the dialog marks as
// given replaces them.
void SbPatchEventCombinedContext::CombineContextsForNew(SbPatchEventContext& c, SbPatchEventContext& d) {
    TRef<SbPatchEventContext*> history = sHistoryContext;
    if (!history) history = GetContext(kPatchContextTemporary);
    SbPatchEventContext& h = *history;

    // The dialog may still show the device of an edited selection. This brings back its device for
    // new fixtures before the ID is read below.
    d.CommitDeviceIDToNew();
    std::string id;
    // A device ID in the dialog counts only if its device type bit says that it was chosen;
    // otherwise the last device used is taken, and failing that none.
    if (!d.GetInfo().deviceID().empty() && (d.GetInfoBits() & kPatchFieldDeviceType))
        id = d.GetInfo().deviceID();
    else if (!h.GetInfo().deviceID().empty())
        id = h.GetInfo().deviceID();
    SetDeviceID(id);

    mInfo->setDmxAddressSpacing(h.GetInfo().dmxAddressSpacing());
    mPlacementSpacing = h.GetPlacementSpacing();
    if (d.GetInfo().infoBits() & kEditInfoAddressSpacing) mInfo->setDmxAddressSpacing(d.GetInfo().dmxAddressSpacing());
    if (d.GetInfo().infoBits() & kEditInfoSpacingX) mPlacementSpacing = d.GetInfo().spacingX();

    // Placement comes wholly from the history, where IncrementLocationAfterNewFixture left the
    // next free position.
    VPatchItemInfo const& hr = h.GetItemInfo();
    std::copy(hr.mLocation2D, hr.mLocation2D + 2, mItemInfo.mLocation2D);
    std::copy(hr.mLocation3D, hr.mLocation3D + 3, mItemInfo.mLocation3D);
    std::copy(hr.mCableVector, hr.mCableVector + 3, mItemInfo.mCableVector);
    std::copy(hr.mDownVector, hr.mDownVector + 3, mItemInfo.mDownVector);
    mInfo->setQuickPatchEnabled(d.GetInfo().quickPatchEnabled());

    mInfoBits = c.GetInfoBits() | d.GetInfoBits() | h.GetInfoBits();
    mInfoDetailBits = c.GetInfoDetailBits() | d.GetInfoDetailBits() | h.GetInfoDetailBits();
    // The order matters: the dialog is applied second, so it wins where both contexts mark the
    // same setting.
    mInfo->setInfo(h.GetInfo(), h.GetInfo().infoBits() & kCombineInfoFlags);
    mInfo->setInfo(d.GetInfo(), d.GetInfo().infoBits() & kCombineInfoFlags);

    // A quick patch skips the address defaults below; DoNewCompoundDevice shifts and normalizes
    // the address for each component.
    if (IsDeviceQuickPatch()) return;
    NormalizeDMXAddresses();
    // The history's bits are left out on purpose here: an address from the command line or dialog
    // must stop the default search, while one from the history must start it. Control and
    // intensity are decided separately.
    uint32_t given = c.GetInfoBits() | d.GetInfoBits();
    // The history's addresses are where the defaults start searching.
    if (!(given & kPatchFieldControlDMX) && (h.GetInfoBits() & kPatchFieldControlDMX)) {
        mItemInfo.mControlBus = hr.mControlBus;
        mItemInfo.mControlAddress = hr.mControlAddress;
        mItemInfo.mControlFootprint = hr.mControlFootprint;
        DefaultDMXControlForNew();
    }
    if (!(given & kPatchFieldIntensityDMX) && (h.GetInfoBits() & kPatchFieldIntensityDMX)) {
        mItemInfo.mIntensityBus = hr.mIntensityBus;
        mItemInfo.mIntensityAddress = hr.mIntensityAddress;
        mItemInfo.mIntensityFootprint = hr.mIntensityFootprint;
        DefaultDMXIntensityForNew();
    }
    UpdateDMXRangesForNew();
    // Errors found by the source contexts are carried over so that CommitContexts stops on them.
    for (std::string const& e : c.GetErrors()) AddError(e);
    for (std::string const& e : d.GetErrors()) AddError(e);
}

// Gathers what the selected items have in common, so that a field on which they differ is not
// presented as a shared value.
void SbPatchEventCombinedContext::CombineContextsForEdit(SbPatchEventContext& c, SbPatchEventContext& d) {
    d.CommitDeviceIDToEdit();
    if (!d.GetInfo().deviceID().empty() && (d.GetInfoBits() & kPatchFieldDeviceType))
        SetDeviceID(d.GetInfo().deviceID());
    else
        UpdateDeviceIDForEditSelection();

    // The masks start full and each item can only take bits away.
    uint32_t fields = 0xFFFFFF, details = 0xFFFFF;
    bool first = true;
    if (TRef<VShowDataPatch*> patch = Patch())
        for (uint16_t ch : TargetChannels()) {
            TRef<VPatchItem*> item = patch->GetPatchItemByChannel(ch, false);
            if (!item) continue;
            uint16_t type = item->GetDeviceType();
            // GetPatchBits takes a one-byte type, so 258 would be looked up as 2. Larger types
            // clear all fields instead.
            fields &= type <= 255 ? patch->GetPatchBits(static_cast<unsigned char>(type)) : 0;
            if (!first) {
                // The low half of the difference mask covers fields and the high half details: bit
                // 3 drops field bit 3, bit 35 drops detail bit 3. The first item has nothing to be
                // compared with.
                uint64_t diff = mItemInfo.GetInfoDifferences(item->GetInfo());
                fields &= ~static_cast<uint32_t>(diff);
                details &= ~static_cast<uint32_t>(diff >> 32);
            }
            // Only fields still shared are copied, so the record keeps its agreed values for the
            // next comparison.
            mItemInfo.SetInfo(item->GetInfo(), fields, details);
            first = false;
        }
    mInfoBits = c.GetInfoBits() | d.GetInfoBits() | fields;
    mInfoDetailBits = c.GetInfoDetailBits() | d.GetInfoDetailBits() | details;
    NormalizeDMXAddresses();
    UpdateDMXRangesForEdit();
}

// ErrorAlert shows nothing without errors and does not clear them, so the list is tested after
// each stage. The history must be stored before DoCommit, because the placement steps made while
// creating fixtures start from it.
void SbPatchEventCombinedContext::CommitContexts(TRef<SbPatchEventContext*> commandLine,
                                                 TRef<SbPatchEventContext*> dialog) {
    UpdateCombinedContext(commandLine, dialog);
    ErrorAlert("Patch Error. ");
    if (!mErrors.empty()) return;
    UpdateHistoryContext();
    ErrorAlert("Patch Error. ");
    if (!mErrors.empty()) return;
    DoErrorChecks();
    ErrorAlert("Patch Error. ");
    if (!mErrors.empty()) return;
    DoCommit();
}

// Remembers a new fixture as the starting point for the next one. Edits leave the history alone.
void SbPatchEventCombinedContext::UpdateHistoryContext() {
    if (!sHistoryContext || !IsTargetNew()) return;
    SbPatchEventContext& h = *sHistoryContext;
    h.SetDeviceID(mInfo->deviceID());
    h.GetInfo().setTarget(mInfo->target());
    h.GetInfo().setFilterType(mInfo->filterType());
    h.GetInfo().setFilterByManufacturer(mInfo->filterByManufacturer());
    h.GetInfo().setDmxAddressSpacing(mInfo->dmxAddressSpacing());
    h.GetInfo().setDmxDimmerSpacing(mInfo->dmxDimmerSpacing());
    // Both DMX bits are forced on, since CombineContextsForNew searches for default addresses only
    // when the history carries them. This also follows SetDeviceID, which can clear the device
    // type bit.
    h.SetInfoBits(h.GetInfoBits() | mInfoBits | kPatchFieldIntensityDMX | kPatchFieldControlDMX);
    h.SetInfoDetailBits(h.GetInfoDetailBits() | mInfoDetailBits);
    h.GetItemInfo().SetInfo(mItemInfo, mInfoBits, mInfoDetailBits);
}

// Target channels of which some are patched and some are not fail both tests and end in the error.
// Conflicts are computed again whatever the outcome.
void SbPatchEventCombinedContext::DoCommit() {
    RefreshUsedDMX();
    if (IsTargetNew())
        DoNewPatchItems();
    else if (IsTargetEdit())
        DoModifyPatchItems();
    else
        AddError("Invalid Mix Of Channels ( Some New, Some Old )");
    ErrorAlert("Patch Error. ");
    if (TRef<VShowDataPatch*> patch = Patch()) patch->ComputeItemConflicts(true);
}

void SbPatchEventCombinedContext::DoNewPatchItems() {
    UpdatePatchedState();
    std::string const id = mInfo->deviceID();
    if (id.empty()) {
        AddError("No Fixture Type Specified.");
        return;
    }
    if (IsDeviceQuickPatch()) {
        DoNewCompoundDevices();
        return;
    }
    SbPatchEditServices& world = PatchEditServices();
    // Adds the profile to the show and yields its type number; zero means that it could not be
    // added.
    uint8_t type = world.AddShowProfile(id);
    if (type == 0) {
        AddError(Format("Device For Profile %s Counld Not Be Found", id));
        return;
    }
    mItemInfo.mDeviceType = type;
    mFootprint = world.GetPatchProfile(type).footprint;
    if (!mErrors.empty()) return;
    // The location is stepped after the item is made, so the first fixture lands on the history's
    // position and the following ones move on from there.
    for (uint16_t ch : TargetChannels()) {
        SetDMXTarget(ch);
        DoNewPatchItem(ch);
        IncrementLocationAfterNewFixture();
    }
    if (TRef<VShowDataPatch*> patch = Patch()) patch->ComputeItemConflicts(false);
}

void SbPatchEventCombinedContext::DoNewPatchItem(uint16_t channel) {
    TRef<VShowDataPatch*> patch = Patch();
    if (!patch) return;
    mItemInfo.mChannel = channel;
    // Index 0 means no item was made, and nothing is committed then.
    unsigned short index = patch->NewPatchItem(mItemInfo, 0);
    if (TRef<VPatchItem*> item = index ? patch->GetPatchItem(index) : TRef<VPatchItem*>())
        item->CommitEditChanges(kPatchChangeNew);
}

void SbPatchEventCombinedContext::IncrementLocationAfterNewFixture() {
    if (!sHistoryContext) return;
    VPatchItemInfo& h = sHistoryContext->GetItemInfo();
    float s = mPlacementSpacing;
    h.mLocation2D[0] += s;
    h.mLocation3D[0] += s;
    // A row breaks only when one x is beyond 720 and one is also beyond its area's edge. At
    // spacing 18, x = 720 stays; 738 wraps if the right edge is below 738, returning to the left
    // edge with y lowered by 36. Both views wrap together.
    if ((h.mLocation2D[0] > 720.0f || h.mLocation3D[0] > 720.0f) &&
        (h.mLocation2D[0] > mPlacementArea.right || h.mLocation3D[0] > mPlacementBox.maxX)) {
        h.mLocation2D[0] = mPlacementArea.left;
        h.mLocation2D[1] -= 2 * s;
        h.mLocation3D[0] = mPlacementBox.minX;
        h.mLocation3D[1] -= 2 * s;
    }
    std::copy(h.mLocation2D, h.mLocation2D + 2, mItemInfo.mLocation2D);
    std::copy(h.mLocation3D, h.mLocation3D + 3, mItemInfo.mLocation3D);
    std::copy(h.mCableVector, h.mCableVector + 3, mItemInfo.mCableVector);
    std::copy(h.mDownVector, h.mDownVector + 3, mItemInfo.mDownVector);
}

// The preflight comes first so that known problems are reported before any component is added to
// the patch. It refuses two or more channels, so taking the first one loses nothing.
void SbPatchEventCombinedContext::DoNewCompoundDevices() {
    SbPatchEditServices& world = PatchEditServices();
    std::string const id = mInfo->deviceID();
    VQuickPatch qp = world.GetQuickPatchForFixtureID(id);
    VQuickPatchDevice device = world.GetQuickPatchDeviceForDevice(id);
    if (qp.devices().empty() || device.empty()) {
        AddError(Format("Quick Patch Information for Device: %s Counld Not Be Found", id));
        return;
    }
    if (!DoNewCompoundDevicesPreFlight(qp.manufacturer(), qp.fixture(), device)) return;
    std::vector<uint16_t> channels = TargetChannels();
    if (!channels.empty()) DoNewCompoundDevice(qp.manufacturer(), qp.fixture(), device, channels.front());
    if (TRef<VShowDataPatch*> patch = Patch()) patch->ComputeItemConflicts(false);
}

// Goes through all components and collects every problem instead of stopping at the first. Success
// means that this call added no error; errors already in the list do not count.
bool SbPatchEventCombinedContext::DoNewCompoundDevicesPreFlight(std::string const& manufacturer,
                                                                std::string const& fixture,
                                                                VQuickPatchDevice const& device) {
    std::vector<uint16_t> channels = TargetChannels();
    if (channels.size() >= 2) {
        char line[160];
        std::snprintf(line, sizeof line, "Multiple Channel Quick Patch Is Not Supported Yet. %d Channels Specified.",
                      int(channels.size()));
        AddError(line);
        return false;
    }
    size_t before = mErrors.size();
    int lowest = channels.empty() ? 0 : channels.front();
    TRef<VShowDataPatch*> patch = Patch();
    for (VQuickPatchComponent const& part : device.components()) {
        // For channel 10 and offsets 0, 1 and 2, channels 10, 11 and 12 are checked.
        int ch = part.channelOffset() + lowest;
        if (patch && ch >= 1 && ch <= kPatchMaxChannels &&
            patch->GetPatchItemByChannel(static_cast<unsigned short>(ch), true))
            AddError(FormatChannel("Channel: %d For Quick Patch Device: %s Is Already Used.", ch, mInfo->deviceID()));
        std::string partID = manufacturer + "/" + fixture + "/" + part.option();
        if (!PatchEditServices().GetConsoleProfile(partID).found)
            AddError(Format("Quick Patch Device: %s Counld Not Be Found", partID));
    }
    return mErrors.size() == before;
}

// Makes one item per component. Location and address are offset from the saved record, not from
// the previous component, so offsets do not add up: with a start address of 100, a DMX offset of
// 20 gives 120 whatever came before.
void SbPatchEventCombinedContext::DoNewCompoundDevice(std::string const& manufacturer, std::string const& fixture,
                                                      VQuickPatchDevice const& device, uint16_t channel) {
    SbPatchEditServices& world = PatchEditServices();
    VPatchItemInfo const kept = mItemInfo;
    std::string const keptID = mInfo->deviceID();
    int highest = 0;
    for (VQuickPatchComponent const& part : device.components()) {
        std::string partID = manufacturer + "/" + fixture + "/" + part.option();
        uint8_t type = world.AddShowProfile(partID);
        if (type == 0) {
            AddError(Format("Profile For Device: %s Counld Not Be Found", partID));
            mInfo->setDeviceID(keptID);
            return;
        }
        // The component's ID replaces the quick patch's for the moment; both ways out of the
        // method put the original back.
        mInfo->setDeviceID(partID);
        mItemInfo.mDeviceType = type;
        auto dx = static_cast<float>(part.locationOffset().x), dy = static_cast<float>(part.locationOffset().y);
        mItemInfo.mLocation2D[0] = kept.mLocation2D[0] + dx;
        mItemInfo.mLocation2D[1] = kept.mLocation2D[1] - dy;
        mItemInfo.mLocation3D[0] = kept.mLocation3D[0] + dx;
        mItemInfo.mLocation3D[1] = kept.mLocation3D[1] - dy;
        mItemInfo.mControlAddress = static_cast<uint16_t>(kept.mControlAddress + part.dmxOffset());
        mFootprint = world.GetPatchProfile(type).footprint;
        // The record is reused, so slots of the previous component have to go before this one's
        // addresses are normalized.
        mItemInfo.mControlFootprint.ClearAll();
        mItemInfo.mIntensityFootprint.ClearAll();
        NormalizeDMXAddresses();
        int ch = part.channelOffset() + channel;
        DoNewPatchItem(static_cast<uint16_t>(ch));
        // Components need not come in order of offset, so the maximum is tracked.
        highest = std::max(highest, ch);
    }
    mInfo->setDeviceID(keptID);
    if (!sHistoryContext) return;
    SbPatchEventContext& hc = *sHistoryContext;
    VPatchItemInfo& h = hc.GetItemInfo();
    float s = mPlacementSpacing;
    // A compound device always ends its row: the next fixture starts at the left edge, three
    // spacings lower, which is 54 at a spacing of 18.
    h.mLocation2D[0] = mPlacementArea.left;
    h.mLocation2D[1] -= 3 * s;
    h.mLocation3D[0] = mPlacementBox.minX;
    h.mLocation3D[1] -= 3 * s;
    std::copy(h.mLocation2D, h.mLocation2D + 2, mItemInfo.mLocation2D);
    std::copy(h.mLocation3D, h.mLocation3D + 3, mItemInfo.mLocation3D);
    std::copy(h.mCableVector, h.mCableVector + 3, mItemInfo.mCableVector);
    std::copy(h.mDownVector, h.mDownVector + 3, mItemInfo.mDownVector);
    // The highest channel used becomes the history's target, from which GetDefaultTarget searches
    // on. Channel 10 with a largest offset of 3 stores bit 12, channel 13.
    VChannelBits target;
    if (highest >= 1 && highest <= kPatchMaxChannels) target.Set(highest - 1, true);
    hc.GetInfo().setTarget(target);
}
