// Reading patch command events into an edit context.
#include "foundation/VDescMsg.h"
#include "foundation/VEventUtil.h"
#include "foundation/VLog.h"
#include "patch/SbPatchEventContext.h"
#include "patch/SbPatchEventKeywords.h"

#include <limits>

using namespace patchkw;

namespace {

// Item positions count from 1. Positions that do not fit the 16-bit parameter give the null
// descriptor instead of being narrowed, which could turn 32768 into a negative position.
VCDesc At(VDescMsg const& event, int32_t index) {
    if (index < 1 || index > std::numeric_limits<int16_t>::max()) return VCDesc::sNullDescriptor;
    return event.NthItem(static_cast<int16_t>(index));
}

bool IsNumber(VCDesc const& d) {
    return !d.IsTerminator() && (d.IsIntegral() || d.IsFloatingPoint());
}

std::string Text(VCDesc const& d) {
    // The string is in Pascal form, with its length in the first byte, so the characters start one
    // byte further on.
    VStr255 s = d.ToVString();
    return std::string(reinterpret_cast<char const*>(s.PStr() + 1), s.Length());
}

} // namespace

// Walks the event once, with mItemIndex as the reading position shared by all the expression
// methods. Each of them must leave it beyond what it has consumed, or the loop would read the same
// item again. Values go into mItemInfo and are marked in mInfoBits and mInfoDetailBits, which are
// not cleared here, so earlier entries in the same context stay marked. The pile flags and errors
// do start afresh with each event.
void SbPatchEventContext::DoSetPatch(VDescMsg const& event, int commit) {
    mControlPileOn = mControlPileOff = mIntensityPileOn = mIntensityPileOff = false;
    mErrors.clear();
    mItemIndex = 1;
    bool failed = false;
    for (;;) {
        VCDesc d = At(event, mItemIndex);
        if (d.IsTerminator()) break;
        // Only expressions that can be malformed return a result; true means failure and stops the
        // reading, with the message already in mErrors.
        switch (d.GetKey()) {
        case kChannel:
            failed = DoChannelExpression(event);
            break;
        case kAt:
            failed = DoDMXExpression(event, kAt);
            break;
        case kDimmer:
            failed = DoDMXExpression(event, kDimmer);
            break;
        case kDimmerCurve:
            DoDimmerCurveExpression(event);
            break;
        case kPreheat:
            DoPreheatExpression(event);
            break;
        case kDisplayFilter:
            mInfo->setFilterType(d.ToConstant());
            ++mItemIndex;
            break;
        case k2DLocation:
            Do2DLocationExpression(event);
            break;
        case k3DLocation:
            Do3DLocationExpression(event);
            break;
        case kCableVector:
            DoCableVectorExpression(event);
            break;
        case kDownVector:
            DoDownVectorExpression(event);
            break;
        case kLocation:
            failed = DoGenericLocationExpression(event);
            break;
        case kSwap:
            failed = DoSwapExpression(event);
            break;
        case kReverse:
            failed = DoReverseExpression(event);
            break;
        case kManufacturer:
            // Only the constant kAll lifts the filter; any other content is taken as the text of a
            // manufacturer.
            if (d.GetType() == kDescConstant && d.ToConstant() == kAll) {
                mInfo->setFilterByManufacturer(false);
                SetManufacturer("");
            } else {
                mInfo->setFilterByManufacturer(true);
                SetManufacturer(Text(d));
            }
            ++mItemIndex;
            break;
        case kFixture:
            SetFixture(Text(d));
            ++mItemIndex;
            break;
        case kOption:
            SetOption(Text(d));
            ++mItemIndex;
            break;
        case kAddressOffset:
            mInfo->setDmxAddressSpacing(d.ToUInt16());
            ++mItemIndex;
            break;
        case kPlacementOffsetX:
            mPlacementSpacing = d.ToFloat();
            ++mItemIndex;
            break;
        case kQuickPatch: {
            bool on = d.GetType() == kDescConstant && d.ToConstant() == kOn;
            // The option is touched only when the setting really changes, so repeating the current
            // setting keeps the chosen option.
            if (on != mInfo->quickPatchEnabled()) {
                mInfo->setQuickPatchEnabled(on);
                SetOption("");
            }
            ++mItemIndex;
            break;
        }
        default:
            // Unknown keys are stepped over one item at a time, so their values are skipped in the
            // same way.
            ++mItemIndex;
            break;
        }
        if (failed) break;
    }
    // The checks need the whole event, since a pile flag and the channels it applies to may come
    // in either order.
    if (!failed) failed = DoErrorChecks();

    // With commit 0 the context is published even after a failure, and the messages remain
    // available through GetErrors. Any other value either commits the edit or reports the failure,
    // and a failed event changes nothing in the patch from here.
    if (commit == 0) {
        NotifyContext();
    } else if (failed) {
        ErrorAlert("Patch Command Error, ");
    } else {
        SetDeviceID("");
        DoCommitEdit();
    }
}

// Takes just the first channel expression and ignores all other items, so the target can be set
// without reading values. A bad expression is visible only through the message it adds.
void SbPatchEventContext::DoOnlyChannelExpression(VDescMsg const& event) {
    for (mItemIndex = 1;;) {
        VCDesc d = At(event, mItemIndex);
        if (d.IsTerminator()) return;
        if (d.GetKey() == kChannel) {
            DoChannelExpression(event);
            return;
        }
        ++mItemIndex;
    }
}

bool SbPatchEventContext::DoChannelExpression(VDescMsg const& event) {
    VChannelBits set;
    uint16_t used = 0;
    // The parser reports in used how many items the expression took. On failure neither the target
    // nor the reading position changes.
    if (VEventUtil::ParseThruExpression(At(event, mItemIndex), kChannel, set, used, kPatchMaxChannels) != 0) {
        AddError("Bad Channel Expression");
        return true;
    }
    VLog::LogChannelBits("Patch Channel Expression Bits ", set, 7);
    // The comparison must come before the new set is stored. The command line compares with the
    // remembered selection in sTargetHistoryCommandLine, other kinds with their own target, so the
    // dialog context hears of a target only when it differs.
    if (mInfo->type() == kPatchContextCommandLine) {
        if (set != sTargetHistoryCommandLine && sDialogContext) sDialogContext->NewTargetSpecifiedFromContext();
        sTargetHistoryCommandLine = set;
    } else if (set != mInfo->target() && sDialogContext) {
        sDialogContext->NewTargetSpecifiedFromContext();
    }
    // The target is stored before IsTargetNew is asked, because that method takes no argument and
    // can judge only what the context holds.
    mInfo->setTarget(set);
    mInfo->setNewFixture(IsTargetNew());
    mInfoBits |= kPatchFieldChannel;
    // Moving on by at least one item keeps the loop in DoSetPatch from standing still if the
    // parser reports none.
    mItemIndex += used ? used : 1;
    return false;
}

// Reads, in this order, an optional plus or minus, an optional universe and the slots, for the
// control or the intensity part. For example, plus, universe 1 and slots 5 to 7 set the pile-on
// flag, bus 2 and bits 4 to 6.
bool SbPatchEventContext::DoDMXExpression(VDescMsg const& event, uint16_t keyword) {
    bool intensity = keyword == kDimmer;
    ++mItemIndex;
    VCDesc d = At(event, mItemIndex);
    if (d.GetKey() == kPlus && !d.IsTerminator()) {
        (intensity ? mIntensityPileOn : mControlPileOn) = true;
        d = At(event, ++mItemIndex);
    } else if (d.GetKey() == kMinus && !d.IsTerminator()) {
        (intensity ? mIntensityPileOff : mControlPileOff) = true;
        d = At(event, ++mItemIndex);
    }
    if (!d.IsTerminator() && d.GetKey() == kUniverse) {
        // Events count universes from 0, while the bus fields of the record count from 1.
        uint16_t bus = static_cast<uint16_t>(d.ToUInt16() + 1);
        if (intensity) {
            mItemInfo.mIntensityBus = bus;
            mInfoBits |= kPatchFieldIntensityBus;
        } else {
            mItemInfo.mControlBus = bus;
            mInfoBits |= kPatchFieldControlBus;
        }
        d = At(event, ++mItemIndex);
    }
    // A universe without slots is a complete expression. The item found here is not consumed, so
    // DoSetPatch reads it next.
    if (!IsNumber(d)) return false;
    VChannelBits slots;
    uint16_t used = 0;
    if (VEventUtil::ParseThruExpression(d, 0, slots, used, kDMXSlots) != 0) {
        AddError("Bad DMX Channel Expression");
        return true;
    }
    VDMXBits& footprint = intensity ? mItemInfo.mIntensityFootprint : mItemInfo.mControlFootprint;
    mInfoBits |= intensity ? kPatchFieldIntensityDMX : kPatchFieldControlDMX;
    // The slots of an earlier expression are dropped, so the footprint holds just those named now.
    footprint.ClearAll();
    int lowest = -1;
    for (int s = 0; s < kDMXSlots; ++s)
        if (slots.Get(s)) {
            footprint.Set(s, true);
            if (lowest < 0) lowest = s;
        }
    bool pile = intensity ? (mIntensityPileOn || mIntensityPileOff) : (mControlPileOn || mControlPileOff);
    // With plus or minus the footprint is only the difference to apply, so its lowest slot is not
    // the fixture's address. UpdateDMXRangesForEdit joins the difference with the slots of the
    // fixture.
    if (!pile && lowest >= 0) {
        if (intensity) {
            mItemInfo.mIntensityAddress = static_cast<uint16_t>(lowest + 1);
            mIntensityAddressValid = true;
        } else {
            mItemInfo.mControlAddress = static_cast<uint16_t>(lowest + 1);
            mControlAddressValid = true;
        }
    }
    mItemIndex += used ? used : 1;
    return false;
}

// The focus item must follow the swap keyword. Its constant kOn turns the swap on, and any other
// value turns it off.
bool SbPatchEventContext::DoSwapExpression(VDescMsg const& event) {
    VCDesc d = At(event, mItemIndex + 1);
    if (d.IsTerminator() || d.GetKey() != kFocus) {
        AddError("Bad Swap Expression");
        return true;
    }
    mItemInfo.mSwapPanTilt = d.GetType() == kDescConstant && d.ToConstant() == kOn;
    mInfoBits |= kPatchFieldSwapPanTilt;
    mItemIndex += 2;
    return false;
}

bool SbPatchEventContext::DoReverseExpression(VDescMsg const& event) {
    VCDesc d = At(event, mItemIndex + 1);
    uint16_t value = (!d.IsTerminator() && d.GetType() == kDescConstant) ? d.ToConstant() : 0;
    // Unlike the swap, this accepts nothing but kOn or kOff, and only for pan or tilt. Everything
    // is checked before a field is written, so a bad expression leaves the record unchanged.
    if (d.IsTerminator() || (value != kOn && value != kOff) || (d.GetKey() != kTilt && d.GetKey() != kPan)) {
        AddError("Bad Reverse Expression");
        return true;
    }
    if (d.GetKey() == kTilt) {
        mItemInfo.mTiltReversed = value == kOn;
        mInfoBits |= kPatchFieldTiltReversed;
    } else {
        mItemInfo.mPanReversed = value == kOn;
        mInfoBits |= kPatchFieldPanReversed;
    }
    mItemIndex += 2;
    return false;
}

// A value that is not a number is passed over without an error and without marking the field as
// given.
void SbPatchEventContext::DoPreheatExpression(VDescMsg const& event) {
    VCDesc d = At(event, mItemIndex);
    if (IsNumber(d)) {
        mItemInfo.mPreheat = d.ToSInt16();
        mInfoBits |= kPatchFieldPreheat;
    }
    ++mItemIndex;
}

void SbPatchEventContext::DoDimmerCurveExpression(VDescMsg const& event) {
    mItemInfo.mDimmerCurve = At(event, mItemIndex).ToVString();
    mInfoBits |= kPatchFieldDimmerCurve;
    ++mItemIndex;
}

// Reads X and Y in either order and stops in front of the first other key, which is left for
// DoSetPatch. A repeated axis takes the last value. The field bit is set only once a coordinate
// has been read, and the detail bits tell which axis was given.
void SbPatchEventContext::Do2DLocationExpression(VDescMsg const& event) {
    if (event.GetEventID() == kEventAlign) {
        Do2DLocationAlignment(event);
        return;
    }
    // Steps over the keyword, or over the preposition when DoGenericLocationExpression made the
    // call.
    ++mItemIndex;
    for (;;) {
        VCDesc d = At(event, mItemIndex);
        if (d.IsTerminator()) return;
        if (d.GetKey() == kX) {
            mItemInfo.mLocation2D[0] = d.ToFloat();
            mInfoDetailBits |= kPatchDetail2DX;
        } else if (d.GetKey() == kY) {
            mItemInfo.mLocation2D[1] = d.ToFloat();
            mInfoDetailBits |= kPatchDetail2DY;
        } else {
            return;
        }
        mInfoBits |= kPatchField2DLocation;
        ++mItemIndex;
    }
}

namespace {

// Reads X, Y, Z components into a triple with their detail bits.
void ReadTriple(VDescMsg const& event, int32_t& index, float* v, uint32_t const bits[3], uint32_t& infoBits,
                uint32_t& detailBits) {
    // The position is passed by reference, so the caller's mItemIndex moves along. An event with
    // just Z writes v[2] and sets bits[2], while the other two components keep their values.
    ++index;
    for (;;) {
        VCDesc d = At(event, index);
        if (d.IsTerminator()) return;
        int axis = d.GetKey() == kX ? 0 : d.GetKey() == kY ? 1 : d.GetKey() == kZ ? 2 : -1;
        if (axis < 0) return;
        v[axis] = d.ToFloat();
        // Position, cable vector and down vector share this one field bit, so the detail bits
        // alone tell which of them was given.
        infoBits |= kPatchField3DPlacement;
        detailBits |= bits[axis];
        ++index;
    }
}

} // namespace

void SbPatchEventContext::Do3DLocationExpression(VDescMsg const& event) {
    if (event.GetEventID() == kEventAlign) {
        Do3DLocationAlignment(event);
        return;
    }
    // The entries must stay in X, Y, Z order, because ReadTriple uses the axis number as index for
    // both the bits and the values.
    static uint32_t const bits[3] = {kPatchDetail3DX, kPatchDetail3DY, kPatchDetail3DZ};
    ReadTriple(event, mItemIndex, mItemInfo.mLocation3D, bits, mInfoBits, mInfoDetailBits);
}

void SbPatchEventContext::DoCableVectorExpression(VDescMsg const& event) {
    static uint32_t const bits[3] = {kPatchDetailCableX, kPatchDetailCableY, kPatchDetailCableZ};
    ReadTriple(event, mItemIndex, mItemInfo.mCableVector, bits, mInfoBits, mInfoDetailBits);
}

void SbPatchEventContext::DoDownVectorExpression(VDescMsg const& event) {
    static uint32_t const bits[3] = {kPatchDetailDownX, kPatchDetailDownY, kPatchDetailDownZ};
    ReadTriple(event, mItemIndex, mItemInfo.mDownVector, bits, mInfoBits, mInfoDetailBits);
}

// Expects the layer and then a preposition after the keyword, and hands the coordinates to the
// reader for that layer. With the keyword at item 4, the layer is item 5, the preposition item 6
// and the first coordinate item 7.
bool SbPatchEventContext::DoGenericLocationExpression(VDescMsg const& event) {
    VCDesc layer = At(event, mItemIndex + 1);
    if (layer.IsTerminator() || layer.GetKey() != kLayer) {
        AddError("Bad Location Expression - No Layer Specified");
        return true;
    }
    uint16_t which = layer.GetType() == kDescConstant ? layer.ToConstant() : 0;
    if (which != kLayer2D && which != kLayer3D) {
        AddError("Bad Location Expression - Invalid Layer");
        return true;
    }
    VCDesc prep = At(event, mItemIndex + 2);
    uint16_t key = prep.IsTerminator() ? 0 : prep.GetKey();
    // An absolute position clears the offset marks of both layers, so a mark left by an earlier
    // relative entry cannot turn it into an offset. A relative one marks only its own layer.
    if (key == kTo || key == kDirection) {
        mInfoDetailBits &= ~(kPatchDetail2DOffset | kPatchDetail3DOffset);
    } else if (key == kBy) {
        mInfoDetailBits |= which == kLayer2D ? kPatchDetail2DOffset : kPatchDetail3DOffset;
    } else {
        AddError("Bad Location Expression - Invalid Preposition");
        return true;
    }
    // The position ends on the preposition, not beyond it: the coordinate readers step over that
    // item themselves, and the alignment methods read it as the direction.
    mItemIndex += 2;
    if (which == kLayer2D)
        Do2DLocationExpression(event);
    else
        Do3DLocationExpression(event);
    return false;
}

namespace {

// The limits start out reversed, so the first point added sets all four of them.
struct Extent {
    float minX = std::numeric_limits<float>::max();
    float maxX = std::numeric_limits<float>::lowest();
    float minY = std::numeric_limits<float>::max();
    float maxY = std::numeric_limits<float>::lowest();
    void Add(float x, float y) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
};

} // namespace

// Turns an alignment into a plain location: one edge of the area covered by the targets becomes
// the common coordinate. For X positions 2, 5 and 9, the smallest-X direction gives 2 and the
// largest-X direction gives 9. Only that axis is marked, so the other is not given a new value.
void SbPatchEventContext::Do2DLocationAlignment(VDescMsg const& event) {
    Extent e;
    if (TRef<VShowDataPatch*> patch = Patch())
        for (uint16_t c : TargetChannels())
            if (TRef<VPatchItem*> item = patch->GetPatchItemByChannel(c, true))
                e.Add(item->GetInfo().mLocation2D[0], item->GetInfo().mLocation2D[1]);
    // The position moves on before the key is tested, so even an item that is no direction is
    // consumed and the reading advances.
    VCDesc d = At(event, mItemIndex++);
    if (d.IsTerminator() || d.GetKey() != kDirection) return;
    switch (d.ToConstant()) {
    case kDirectionSmallestX:
    case kDirectionLargestX:
        mItemInfo.mLocation2D[0] = d.ToConstant() == kDirectionSmallestX ? e.minX : e.maxX;
        mInfoDetailBits |= kPatchDetail2DX;
        break;
    case kDirectionLargestY:
    case kDirectionSmallestY:
        mItemInfo.mLocation2D[1] = d.ToConstant() == kDirectionLargestY ? e.maxY : e.minY;
        mInfoDetailBits |= kPatchDetail2DY;
        break;
    default:
        return;
    }
    mInfoBits |= kPatchField2DLocation;
    ++mItemIndex;
}

// Works like the 2D alignment on the first two components of the 3D position; Z is neither
// measured nor marked.
void SbPatchEventContext::Do3DLocationAlignment(VDescMsg const& event) {
    Extent e;
    if (TRef<VShowDataPatch*> patch = Patch())
        for (uint16_t c : TargetChannels())
            if (TRef<VPatchItem*> item = patch->GetPatchItemByChannel(c, true))
                e.Add(item->GetInfo().mLocation3D[0], item->GetInfo().mLocation3D[1]);
    VCDesc d = At(event, mItemIndex++);
    if (d.IsTerminator() || d.GetKey() != kDirection) return;
    switch (d.ToConstant()) {
    case kDirectionSmallestX:
    case kDirectionLargestX:
        mItemInfo.mLocation3D[0] = d.ToConstant() == kDirectionSmallestX ? e.minX : e.maxX;
        mInfoDetailBits |= kPatchDetail3DX;
        break;
    case kDirectionLargestY:
    case kDirectionSmallestY:
        mItemInfo.mLocation3D[1] = d.ToConstant() == kDirectionLargestY ? e.maxY : e.minY;
        mInfoDetailBits |= kPatchDetail3DY;
        break;
    default:
        return;
    }
    mInfoBits |= kPatchField3DPlacement;
    ++mItemIndex;
}

// Runs through all checks without stopping at the first failure, so the user can see every message
// together. mErrors is a set, so a text added for several fixtures is kept once.
bool SbPatchEventContext::DoErrorChecks() {
    bool failed = false;
    std::vector<uint16_t> channels = TargetChannels();
    if ((mControlPileOn || mControlPileOff || mIntensityPileOn || mIntensityPileOff) && channels.size() >= 2) {
        AddError("Address PileOn/Off ( +/- ) is not valid for more than one fixture");
        failed = true;
    }
    if (IsTargetEdit()) {
        // The universe rule applies only if the address is marked both in this context and in the
        // command line or dialog context.
        uint32_t shared = (sCommandLineContext ? sCommandLineContext->mInfoBits : 0) |
                          (sDialogContext ? sDialogContext->mInfoBits : 0);
        TRef<VShowDataPatch*> patch = Patch();
        for (uint32_t part : {kPatchFieldIntensityDMX, kPatchFieldControlDMX}) {
            if (!(mInfoBits & part) || !(shared & part) || !patch) continue;
            bool haveFirst = false;
            uint16_t first = 0;
            for (uint16_t c : channels) {
                TRef<VPatchItem*> item = patch->GetPatchItemByChannel(c, true);
                if (!item) continue;
                uint16_t bus = part == kPatchFieldIntensityDMX ? item->GetInfo().mIntensityBus
                                                               : item->GetInfo().mControlBus;
                // The first target that has a patch item sets the bus to compare with. Buses 1, 1
                // and 2 fail at the third fixture, while channels without an item are passed over.
                if (!haveFirst) {
                    first = bus;
                    haveFirst = true;
                } else if (bus != first) {
                    AddError("All Fixtures Specified For A DMX Address Change Must Be On The Same Universe.");
                    failed = true;
                }
            }
        }
    }
    return failed;
}
