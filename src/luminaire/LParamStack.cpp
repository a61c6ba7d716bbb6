/*
 * Keeps a small stack of slots for one parameter, holding what submasters have asked of it, and
 * settles which slot drives the output. Writes go to the slot at Hot().mCurSlot, between
 * StackSubmStart and StackSubmFinish, which share mStackDepth, mStackTop and two pending slot
 * numbers. StackSubmDeselect drops a slot and hands the parameter to the highest one still in use.
 * CalcIFCBValue mixes crossfading submasters by level and remembers its inputs in LParamCrossfade.
 * The slots above the first and the crossfade memory are allocated only when first needed.
 */
#include "luminaire/Console.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/LParam.h"
#include "luminaire/Submaster.h"
#include "runtime/SlabPool.h"

#include <algorithm>

namespace vlum {

namespace {

// The position is capped at the last ordinary slot, so callers can index the stack with it
// directly. An unknown submaster counts as position 0.
std::uint8_t StackPosOf(unsigned submaster) {
    const Submaster* s = FindSubmaster(submaster);
    return s ? std::min<std::uint8_t>(s->mStackPos, LParam::kStackSlots - 1) : 0;
}

bool HoldsCue(unsigned submaster) {
    const Submaster* s = FindSubmaster(submaster);
    return s && s->mHoldsCue;
}

} // namespace

// ---- The slots ----

struct LParamSlots::Block {
    // Stack slot i, from 1 up, sits at index i - 1 here, because slot 0 is mFirst inside the
    // owner.
    LParamSubmasterState mSlots[kCount - 1];

    // Side by side with the blocks of other parameters; made on the play
    // thread at a parameter's first submaster or highlight, from the pool
    // rather than the general heap.
    static void* operator new(std::size_t size) { return SlabPool<sizeof(Block)>::Allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { SlabPool<sizeof(Block)>::Release(p, size); }
};

// A fresh slot has kNoTime as delay and time, so a merely zeroed slot is not the same thing. New
// and reused blocks are filled from this one object.
const LParamSubmasterState& LParamSlots::Fresh() {
    static const LParamSubmasterState fresh = [] {
        LParamSubmasterState s{};
        s.mDelay = kNoTime;
        s.mTime = kNoTime;
        s.mDynamic.Clear();
        return s;
    }();
    return fresh;
}

LParamSlots::LParamSlots() : mFirst(Fresh()) {}

// The copy gets a block of its own, since each destructor deletes the block it points to.
LParamSlots::LParamSlots(const LParamSlots& other) : mFirst(other.mFirst) {
    if (other.mOthers) mOthers = new Block(*other.mOthers);
}

// An existing block is overwritten in place, not freed and made again, so pointers into these
// slots stay valid across an assignment.
LParamSlots& LParamSlots::operator=(const LParamSlots& other) {
    if (this == &other) return *this;
    mFirst = other.mFirst;
    if (!other.mOthers) {
        // An unmade source's slots above the first are all fresh.
        if (mOthers)
            for (LParamSubmasterState& s : mOthers->mSlots) s = Fresh();
    } else if (mOthers) {
        *mOthers = *other.mOthers;
    } else {
        mOthers = new Block(*other.mOthers);
    }
    return *this;
}

LParamSlots::~LParamSlots() {
    delete mOthers;
}

// Makes the block on the first call. The fill gives the new slots kNoTime and a cleared dynamic
// before a caller can read them.
LParamSubmasterState* LParamSlots::Others() {
    if (!mOthers) {
        mOthers = new Block;
        for (LParamSubmasterState& s : mOthers->mSlots) s = Fresh();
    }
    return mOthers->mSlots;
}

const LParamSubmasterState* LParamSlots::OthersOf(const Block* block) {
    return block->mSlots;
}

// Turns a slot pointer back into its stack index: the third element of the block gives 2 + 1 = 3.
// A null pointer or a slot of another parameter gives -1.
int LParamSlots::IndexOf(const LParamSubmasterState* slot) const {
    if (slot == &mFirst) return 0;
    if (mOthers && slot >= mOthers->mSlots && slot < mOthers->mSlots + (kCount - 1))
        return static_cast<int>(slot - mOthers->mSlots) + 1;
    return -1;
}

// ---- The crossfade memory ----

namespace {

// Adds pool allocation to T. The pool is chosen by sizeof(Pooled), so an object made this way has
// to be deleted as Pooled<T>, which is why the crossfade destructor casts.
template <class T>
struct Pooled : T {
    using T::T;
    Pooled(const T& t) : T(t) {}
    static void* operator new(std::size_t size) { return SlabPool<sizeof(Pooled)>::Allocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { SlabPool<sizeof(Pooled)>::Release(p, size); }
};

} // namespace

LParamCrossfade::LParamCrossfade(const LParamCrossfade& other) {
    *this = other;
}

// Assigning from an object without memory empties the entries here but keeps the allocation for
// later use.
LParamCrossfade& LParamCrossfade::operator=(const LParamCrossfade& other) {
    if (this == &other) return *this;
    if (!other.mMemory) {
        Reset();
    } else if (mMemory) {
        *mMemory = *other.mMemory;
    } else {
        mMemory = new Pooled<Memory>(*other.mMemory);
    }
    return *this;
}

LParamCrossfade::~LParamCrossfade() {
    delete static_cast<Pooled<Memory>*>(mMemory);
}

void LParamCrossfade::Set(int e, LParamSubmasterState* slot, std::int32_t level, std::int32_t value) {
    if (!mMemory) {
        // Remembering nothing is what an unmade memory reads as already.
        if (slot == nullptr && level == -1 && value == -1) return;
        mMemory = new Pooled<Memory>;
        // Only entry e is written below, so the rest must first be set to read as empty.
        Reset();
    }
    mMemory->mSlot[e] = slot;
    mMemory->mLevel[e] = level;
    mMemory->mValue[e] = value;
}

void LParamCrossfade::Reset() {
    if (!mMemory) return;
    for (int e = 0; e < kEntries; ++e) {
        mMemory->mSlot[e] = nullptr;
        mMemory->mLevel[e] = -1;
        mMemory->mValue[e] = -1;
    }
}

// Chooses the slot that the following writes go to. Only the outermost call with a nonzero
// submaster changes it; nested calls just count, and submaster 0 carries on with the current slot.
// A highlight is not counted, so the matching StackSubmFinish must get the same highlight value.
void LParam::StackSubmStart(std::uint8_t highlight) {
    MarkMoved();
    if (highlight) {
        Hot().mCurSlot = &mSlots[kHighlightSlot];
        Hot().mCurSlot->mInUse = 1;
        Hot().mHighlightActive = 1;
        return;
    }
    const std::uint8_t n = CurrentMsg::mSubmasterInfo.mSubmaster;
    if (mStackDepth == 0 && n != 0) {
        const int p = StackPosOf(n);
        // f is the slot this submaster already holds and p the one it belongs in now. If the
        // search finds nothing, f stays at the top slot and the tests below decide whether the
        // submaster holds that.
        int f = mStackTop;
        for (int i = 0; i < kStackSlots; ++i) {
            const LParamSubmasterState& slot = mSlots.Peek(i);
            if (slot.mInUse && (slot.mValueSub.mSubmaster == n || slot.mDynamicSub.mSubmaster == n)) {
                f = i;
                break;
            }
        }
        const LParamSubmasterState& held = mSlots.Peek(f);
        const bool ownsF = held.mDynamicSub.mSubmaster == n;
        const bool holdsF = ownsF || (held.mValueSub.mSubmaster == n && f != p);
        if (holdsF &&
            ((SubmasterCrossfades(n) && ownsF) || !IsIntensity() || (Console::mSystemSettings & 1))) {
            // The old slot of a submaster that changed position is dealt with in StackSubmFinish,
            // after the new one is filled. A move from 5 to 2 marks slot 5 for deselecting; a move
            // from 2 to 5 marks slot 2 for clearing only. Zero can mean no deselect because f is
            // then at least 1, but slot 0 can be cleared, so that case has its own sentinel.
            mPendingDeselectSlot = static_cast<std::uint8_t>(p < f ? f : 0);
            mPendingClearSlot = static_cast<std::uint8_t>(f < p ? f : kNoPendingClear);
        }
        mStackTop = static_cast<std::uint8_t>(std::max<int>(mStackTop, p));
        Hot().mCurSlot = &mSlots[p];
        Hot().mCurSlot->mInUse = 1;
    }
    ++mStackDepth;
}

void LParam::StackSubmFinish(std::uint8_t highlight) {
    MarkMoved();
    if (highlight) return;
    if (mStackDepth == 1) {
        // The top slot has to be current first, because StackSubmDeselect clears the owners of the
        // current slot and compares its times with those of the successor.
        Hot().mCurSlot = &mSlots[mStackTop];
        if (mPendingDeselectSlot != 0) {
            const std::uint8_t pending = mPendingDeselectSlot;
            mPendingDeselectSlot = 0;
            StackSubmDeselect(CurrentMsg::mSubmasterInfo.mSubmaster, pending, 0);
        }
        if (mPendingClearSlot != kNoPendingClear) {
            if (mPendingClearSlot < kStackSlots && mSlots.Made(mPendingClearSlot))
                mSlots[mPendingClearSlot].mInUse = 0;
            mPendingClearSlot = kNoPendingClear;
        }
    }
    if (mStackDepth > 0) --mStackDepth;
    // An active highlight becomes current again whatever happened in the stack below it.
    if (Hot().mHighlightActive) Hot().mCurSlot = &mSlots[kHighlightSlot];
}

// Lets a caller work on the top submaster slot while a highlight is active, until
// StackSubmFinishHighlight switches back. A result of 1 means there is no highlight and nothing
// was switched.
std::uint8_t LParam::StackSubmStartHighlight() {
    if (!Hot().mHighlightActive) return 1;
    Hot().mCurSlot = &mSlots[mStackTop];
    return 0;
}

std::uint8_t LParam::StackSubmFinishHighlight() {
    if (!Hot().mHighlightActive) return 1;
    Hot().mCurSlot = &mSlots[kHighlightSlot];
    return 0;
}

// Collapses the stack into slot 0, which takes over the contents of the current slot. Callers must
// fetch mCurSlot again afterwards, since a reference taken earlier may name the slot that was
// left.
void LParam::StackManualCmd() {
    MarkMoved();
    for (int i = 0; i <= mStackTop && i < kStackSlots && mSlots.Made(i); ++i) mSlots[i].mInUse = 0;
    if (mSlots.Made(kHighlightSlot)) mSlots[kHighlightSlot].mInUse = 0;
    Hot().mHighlightActive = 0;
    if (Hot().mCurSlot != &mSlots[0]) mSlots[0] = *Hot().mCurSlot;
    Hot().mCurSlot = &mSlots[0];
    mStackTop = 0;
}

// Tells whether writing these times through a start and finish pair would change nothing: the
// current slot must hold them already and the pair must end on that same slot.
bool LParam::SlotHoldsTiming(std::uint16_t delay, std::uint16_t time) const {
    const LParamSubmasterState* const slot = Hot().mCurSlot;
    if (slot == nullptr || slot->mDelay != delay || slot->mTime != time || mStackDepth < 0) return false;
    const bool highlight = Hot().mHighlightActive != 0;
    // Nothing is settled inside an outer pair, but a finish still returns to an active highlight,
    // so its slot has to be the current one.
    if (mStackDepth > 0) return !highlight || (mSlots.Made(kHighlightSlot) && slot == &mSlots.Peek(kHighlightSlot));
    // Outermost: the pair would take a submaster's slot, settle what is
    // pending, and end on the top slot or the highlight.
    if (CurrentMsg::mSubmasterInfo.mSubmaster != 0) return false;
    if (mPendingDeselectSlot != 0 || mPendingClearSlot != kNoPendingClear) return false;
    const int settled = highlight ? kHighlightSlot : mStackTop;
    return mSlots.Made(settled) && slot == &mSlots.Peek(settled);
}

// One such slot above is enough. With its owner at level 128 the current slot counts as live; at
// 255 that owner does not make it so.
std::uint8_t LParam::StackIsCmdLive() const {
    if (Hot().mCurSlot == &mSlots[mStackTop] || Hot().mCurSlot == &mSlots[kHighlightSlot]) return 1;
    // A lower slot still shows through a crossfading submaster above it that
    // is not at full.
    for (int i = StackPosOf(Hot().mCurSlot->mDynamicSub.mSubmaster) + 1; i < kStackSlots; ++i) {
        const LParamSubmasterState& slot = mSlots[i];
        const std::uint8_t owner = slot.mDynamicSub.mSubmaster;
        if (slot.mInUse && SubmasterCrossfades(owner) && SubmasterLevel(owner) < 255) return 1;
    }
    return 0;
}

// Takes submaster n or the highlight off the stack. A slotIndex of kStackSlots or more means
// search for n, lowest slot first. The result is 1 only when no slot in use remains up to the top
// and the current state was kept in slot 0; finding nothing to drop gives 0.
std::uint8_t LParam::StackSubmDeselect(std::uint8_t n, std::uint8_t slotIndex, std::uint8_t highlight) {
    if (!highlight) {
        if (slotIndex >= kStackSlots) {
            int found = -1;
            for (int i = 0; i < kStackSlots; ++i)
                if (mSlots.Peek(i).mInUse && mSlots.Peek(i).mValueSub.mSubmaster == n) {
                    found = i;
                    break;
                }
            if (found < 0) return 0;
            slotIndex = static_cast<std::uint8_t>(found);
        }
    } else {
        Hot().mHighlightActive = 0;
        slotIndex = kHighlightSlot;
    }

    if (mSlots.Peek(slotIndex).mInUse) {
        LParamSubmasterState& slot = mSlots[slotIndex];
        // A slot that is not the top, or that n no longer holds, needs no handover, so clearing
        // its mark is enough.
        if (!highlight && (slot.mValueSub.mSubmaster != n || slotIndex != mStackTop)) {
            slot.mInUse = 0;
            return 0;
        }
        slot.mInUse = 0;
        Hot().mCurSlot->mValueSub = {};
        Hot().mCurSlot->mDynamicSub = {};
    } else {
        if (!highlight) return 0;
        Hot().mCurSlot->mValueSub = {};
        Hot().mCurSlot->mDynamicSub = {};
    }

    // The highest slot still in use becomes the top. With 1 and 4 in use and 4 dropped, j runs
    // from 4 down to 1 and mStackTop becomes 1. A grabbed parameter gets the new top but no move.
    for (int j = std::min<int>(mStackTop, kStackSlots - 1); j >= 0; --j) {
        if (!mSlots.Peek(j).mInUse) continue;
        mStackTop = static_cast<std::uint8_t>(j);
        if (mGrabbed) return 0;
        const LParamSubmasterState* left = Hot().mCurSlot;
        Hot().mCurSlot = &mSlots[j];
        LParamSubmasterState& next = *Hot().mCurSlot;
        if (next.mDelay != left->mDelay || next.mTime != left->mTime) Hot().mStatusFlags |= kStatusTime;
        if (DynamicDiffers(next.mDynamic, CurrentMsg::mTimingState)) Hot().mStatusFlags |= kStatusDynamic;
        std::uint16_t savedRate;
        std::uint8_t savedTiming;
        // The move is set up under the successor's submaster, and the message's own rate and
        // timing are put back afterwards. The ratio is 1024 for a rate of 100, so a rate of 50
        // gives 512.
        CurrentMsg::TempChangeToSub(next.mValueSub.mSubmaster, savedRate, savedTiming);
        SetupMove(next.mGoal, next.mDelay, next.mTime, CurrentMsg::mTimingState);
        CurrentMsg::mSubmasterRate = savedRate & 0xFF;
        CurrentMsg::mSubmasterRateRatio = static_cast<std::uint16_t>((savedRate & 0xFF) * 1024u / 100u);
        CurrentMsg::mTimingState = savedTiming;
        mLastCue = next.mCue;
        return 0;
    }

    // With no successor the current state lives on as slot 0, its submaster owners already cleared
    // above.
    if (Hot().mCurSlot != &mSlots[0]) mSlots[0] = *Hot().mCurSlot;
    mStackTop = 0;
    Hot().mCurSlot = &mSlots[0];
    return 1;
}

// Intensity searches all ordinary slots, other parameters only those up to mStackTop. Without a
// match the current slot's dynamic owner is returned.
std::uint8_t LParam::GetHighestPrioritySubmaster() {
    for (int i = IsIntensity() ? kStackSlots - 1 : mStackTop; i >= 0; --i) {
        const LParamSubmasterState& slot = mSlots.Peek(i);
        const std::uint8_t owner = slot.mDynamicSub.mSubmaster;
        if (slot.mInUse && (HoldsCue(owner) || (IsIntensity() && HtpMarksSubmasterActive(owner))))
            return owner;
    }
    return Hot().mCurSlot->mDynamicSub.mSubmaster;
}

// Fills the list from the top down, so entry 0 is the highest slot. Returns the index of the last
// entry, or -1 when none qualifies; the list must have room for kStackSlots pointers.
int LParam::GetIFCBSubmasterList(LParamSubmasterState** list) {
    std::fill(list, list + kStackSlots, nullptr);
    int count = 0;
    for (int i = IsIntensity() ? kStackSlots - 1 : mStackTop; i >= 0 && count < kStackSlots; --i) {
        const LParamSubmasterState& seen = mSlots.Peek(i);
        const std::uint8_t owner = seen.mDynamicSub.mSubmaster;
        if (!seen.mInUse || !(HoldsCue(owner) || (IsIntensity() && HtpMarksSubmasterActive(owner)))) continue;
        LParamSubmasterState& slot = mSlots[i];
        slot.mInUse = 1;
        list[count++] = &slot;
        // Nothing below a submaster that does not crossfade shows through.
        if (!SubmasterCrossfades(owner)) break;
    }
    return count - 1;
}

// Entry 0 uses the value passed in and lower entries use their goals. The loop goes on after the
// first difference because the later entries must be refreshed too. An mIfcbLastValue of -1, as
// left by a reset, forces a new calculation.
std::uint8_t LParam::UpdateIFCBPrevValues(int value, LParamSubmasterState** list) {
    bool changed = mIfcbLastValue == -1;
    for (int e = 0; e < kStackSlots; ++e) {
        LParamSubmasterState* slot = list[e];
        if (!slot) {
            if (mIfcbPrev.PrevSlot(e) != nullptr || mIfcbPrev.PrevValue(e) != -1 || mIfcbPrev.PrevLevel(e) != -1)
                changed = true;
            mIfcbPrev.Set(e, nullptr, -1, -1);
            continue;
        }
        const std::uint8_t owner = slot->mDynamicSub.mSubmaster;
        const std::int32_t level = SubmasterLevel(owner);
        std::int32_t v = e == 0 ? value : slot->mGoal;
        // Intensity without a crossfade is scaled by level here: 200 at level 128 becomes 100.
        if (IsIntensity() && !SubmasterCrossfades(owner)) v = v * level / 255;
        if (v != mIfcbPrev.PrevValue(e) || level != mIfcbPrev.PrevLevel(e)) changed = true;
        mIfcbPrev.Set(e, slot, level, v);
    }
    return changed ? 1 : 0;
}

// Works from the lowest entry up, so higher submasters lie over lower ones. A crossfading entry
// pulls the running value toward its own: from 100 toward 200 at level 128 gives 100 + 12800 / 255
// = 150. An entry at level 0 adds neither value nor preset, so mIfcbPreset ends as the preset of
// the highest entry that counted.
void LParam::InterpolateValue(int& value, int last) {
    value = 0;
    for (int e = std::min(last, kStackSlots - 1); e >= 0; --e) {
        const LParamSubmasterState* slot = mIfcbPrev.PrevSlot(e);
        if (!slot) continue;
        const std::int32_t level = mIfcbPrev.PrevLevel(e);
        const std::int32_t v = mIfcbPrev.PrevValue(e);
        if (SubmasterCrossfades(slot->mDynamicSub.mSubmaster)) {
            if (level <= 0) continue;
            value = level == 255 ? v : value + level * (v - value) / 255;
        } else {
            value = v;
        }
        mIfcbPreset = slot->mPreset;
    }
}

// Returns 0 with a newly mixed value, 2 with the remembered one when no input changed, and 1 with
// the value untouched when the deciding submaster does not crossfade.
std::uint8_t LParam::CalcIFCBValue(int& value) {
    const std::uint8_t deciding =
        IsIntensity() ? GetHighestPrioritySubmaster() : Hot().mCurSlot->mDynamicSub.mSubmaster;
    if (SubmasterCrossfades(deciding)) {
        Hot().mIfcbActive = 1;
        LParamSubmasterState* list[kStackSlots];
        const int last = GetIFCBSubmasterList(list);
        if (UpdateIFCBPrevValues(value, list)) {
            InterpolateValue(value, last);
            Hot().mMoveFlags |= kMoveDynamic;
            mIfcbLastValue = value;
            return 0;
        }
        value = mIfcbLastValue;
        return 2;
    }
    if (Hot().mIfcbActive) ResetIfcbVariables();
    return 1;
}

void LParam::ResetIfcbVariables() {
    mIfcbPrev.Reset();
    mIfcbLastValue = -1;
    Hot().mIfcbLevel = -1;
    mIfcbPreset = 0;
    Hot().mIfcbActive = 0;
}

// Rescales the dynamic only when the level has changed. Without a dynamic or a crossfade the
// stored level becomes -1, so coming back at the same level counts as a change. GetStatus reports
// the new size because of mDynamicSizeChanged.
void LParam::IFCBAdjustDynam(std::uint16_t n) {
    LParamSubmasterState& slot = *Hot().mCurSlot;
    if (slot.mDynamic.mKind == DynamicState::kNone || !SubmasterCrossfades(n)) {
        Hot().mIfcbLevel = -1;
        return;
    }
    const std::int32_t level = SubmasterLevel(n);
    if (level == Hot().mIfcbLevel) return;
    Hot().mIfcbActive = 1;
    Hot().mIfcbLevel = level;
    AdjustDynamRate(n);
    slot.mDynamic.AdjustSize(n);
    mLiveDynamic.mSize = slot.mDynamic.mSize;
    mDynamicSizeChanged = 1;
}

} // namespace vlum
