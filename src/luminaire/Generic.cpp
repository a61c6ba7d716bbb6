/*
 * Runs a fixture whose parameters are described by profile records found through mParamRecord. A
 * tick steps the intensity, pan, tilt and focus first, then the null-terminated mOtherParams, and
 * at its end notes whether the leading ones have come to rest, so that later ticks can pass over
 * them. Commands are routed by one-based identifiers: command id n belongs to mParams[n - 1].
 */
#include "luminaire/Generic.h"

#include "luminaire/DmxOutputMgr.h"
#include "luminaire/Focus3D.h"
#include "luminaire/Intensity.h"

#include <algorithm>

namespace vlum {

Generic::Generic(std::uint8_t blind, std::uint16_t fixtureNumber, std::uint16_t logChannel,
                 GenericProfile* profile)
    : Fixture(blind, fixtureNumber, logChannel), mProfile(profile), mParamRecord(), mOtherParams() {
    mProfileNumber = profile ? profile->mProfileNumber : 0;
    // Zero is a valid record, the intensity's, so an identifier without a record needs the
    // separate mark kNoRecord.
    std::fill(std::begin(mParamRecord), std::end(mParamRecord), kNoRecord);
}

// Null without a profile, for an identifier out of range, and for one whose record index is unset
// or beyond the profile's table. Callers test for null instead of checking identifiers themselves.
const ParamInfo* Generic::RecordOf(unsigned id) const {
    if (mProfile == nullptr || id >= kParamCount) return nullptr;
    const std::uint16_t r = mParamRecord[id];
    if (r == kNoRecord || r >= GenericProfile::kMaxParams) return nullptr;
    return &mProfile->mParams[r];
}

std::uint16_t Generic::GetConfigFlags(std::uint16_t paramId) {
    const ParamInfo* record = RecordOf(paramId);
    return record ? record->mParamFlags : 0;
}

void Generic::Reconfigure(std::uint8_t tiltInvert, std::uint8_t panInvert, std::uint8_t swap,
                          std::uint16_t logChannel) {
    Fixture::Reconfigure(tiltInvert, panInvert, swap, logChannel);
    LParam* pan = mParams[1];
    LParam* tilt = mParams[2];
    if (pan == nullptr) return;
    // Swapping needs both axes, so without a tilt it is turned off. The result goes to the
    // fixture, both managers and the focus, which have to agree on which axis drives which output.
    const std::uint8_t applied = tilt ? swap : 0;
    mSwap = applied;
    if (auto* mgr = dynamic_cast<DmxOutputMgrPan*>(pan->mOutputMgr)) mgr->mSwap = applied;
    if (mFocus) mFocus->mSwapPanTilt = applied;
    // The invert bit is worked out from the profile's flags, not the current ones, so repeating
    // the call does not toggle it back: record flag 1 with panInvert gives 0 each time.
    if (const ParamInfo* r = RecordOf(1))
        pan->mParamFlags = static_cast<std::uint8_t>(r->mParamFlags ^ (panInvert ? 1 : 0));
    if (tilt) {
        if (const ParamInfo* r = RecordOf(2))
            tilt->mParamFlags = static_cast<std::uint8_t>(r->mParamFlags ^ (tiltInvert ? 1 : 0));
        if (auto* mgr = dynamic_cast<DmxOutputMgrTilt*>(tilt->mOutputMgr)) mgr->mSwap = applied;
    }
}

namespace {

inline void PrefetchStep(const LParam* p) {
    if (p != nullptr) p->PrefetchStep();
}

} // namespace

bool Generic::TicLeadingParams(bool othersInLanes) {
    if (mState & kStateProfileChanging) return false;
    // Served ahead of the rest test, which reads mEffectSubs.
    if (mEffectSubs != 0) DoEffectTicService();
    // Resting, their steps would change nothing: none of their lines is
    // read.
    if (LeadingParamsRest()) {
        if (!othersInLanes) PrefetchStep(mOtherParams[0]);
        return true;
    }
    // Stepped, they rest again only if the end of the tick finds them so
    // (a crossfade, say, steps them without a move).
    mLeadRests = 0;
    LParam* const pan = mParams[1];
    LParam* const tilt = mParams[2];
    PrefetchStep(mIntensity);
    PrefetchStep(pan);
    PrefetchStep(tilt);
    if (!othersInLanes) PrefetchStep(mOtherParams[0]);
    // A move result of 1 from the intensity stops the fixture's dynamics before pan and tilt take
    // their steps.
    if (mIntensity) {
        mIntensity->ExecuteIntenMove(mIntenMoveResult, 1);
        if (mIntenMoveResult == 1) StopDynamic(mStopFilter);
    }
    if (pan) pan->GenericExecuteMove(1);
    if (tilt) tilt->GenericExecuteMove(1);
    // Only a triangle on the pan gives the focus anything to do; asking the
    // pan spares a visit to the focus every frame.
    if (mFocus && pan && pan->mLiveDynamic.mKind == DynamicState::kTriangle) mFocus->ExecuteDynamic();
    return true;
}

// Missing parameters count as settled. A triangle on the pan keeps the group awake, since the
// focus has work in each tick then.
bool Generic::LeadingParamsSettled() const {
    if (mEffectSubs != 0) return false;
    const auto quiet = [](const LParam* p) {
        return p->Hot().mCurSlot->mDynamic.mKind == DynamicState::kNone;
    };
    if (mIntensity && !(mIntensity->IntenMoveSettled(mIntenMoveResult) && quiet(mIntensity))) return false;
    const LParam* const pan = mParams[1];
    const LParam* const tilt = mParams[2];
    if (pan && !(pan->IsSettled() && quiet(pan))) return false;
    if (tilt && !(tilt->IsSettled() && quiet(tilt))) return false;
    return !(mFocus && pan && pan->mLiveDynamic.mKind == DynamicState::kTriangle);
}

void Generic::TicService() {
    if (!TicLeadingParams()) return;
    // Ahead of a step: the lines of the parameter kStepAhead on, and the
    // output manager of the one kManagerAhead on, whose lines were asked for
    // enough steps ago to have arrived (the first few were asked for before
    // the tick, see DmxFixture::PrefetchTicSteps).
    constexpr std::size_t kStepAhead = 8;
    // Reading others[i]->mOutputMgr touches the parameter itself, so this distance must stay below
    // kStepAhead. At step 0 the lines of parameter 8 and the manager of parameter 4 are asked for.
    // These are hints and do not affect the result.
    constexpr std::size_t kManagerAhead = 4;
    LParam** const others = mOtherParams;
    std::size_t count = 0;
    while (others[count] != nullptr) ++count;
    for (std::size_t i = 1; i < kStepAhead && i < count; ++i) PrefetchStep(others[i]);
    for (std::size_t i = 1; i < kManagerAhead && i < count; ++i) __builtin_prefetch(others[i]->mOutputMgr);
    for (std::size_t i = 0; i < count; ++i) {
        if (i + kStepAhead < count) PrefetchStep(others[i + kStepAhead]);
        if (i + kManagerAhead < count) __builtin_prefetch(others[i + kManagerAhead]->mOutputMgr);
        others[i]->GenericExecuteMove(1);
    }
    // Comes last, once this tick's steps are done, so that it judges the state the next tick will
    // start from.
    NoteLeadingRest();
}

void Generic::ForceOutput() {
    // Identifier 3 is left out here, as it is from mOtherParams.
    for (unsigned id = 0; id <= mHighestParamId && id < kParamCount; ++id)
        if (id != 3 && mParams[id]) mParams[id]->DoOutput();
}

std::uint8_t Generic::IsPatchReceived() {
    // A fixture with a focus must hold a valid 3D patch as well as the intensity's curve; one
    // without an intensity reports 0.
    if (mFocus && mFocus->PatchState() != Patch3DInfo::kValid) return 0;
    return mIntensity ? mIntensity->mCurveReceived : 0;
}

// Tests mParams[id - 1] but passes the one-based id on. Id 0 is refused, as it would index before
// the array.
void Generic::DoColor(ZKHeader* header, std::uint8_t id) {
    if (id >= 1 && mParams[id - 1]) DoParamCommand(header, id);
}

void Generic::DoGoboWheel(ZKHeader* header) {
    DoParamCommand(header, 14);
}
void Generic::DoRotatingGobo(ZKHeader* header) {
    DoParamCommand(header, 15);
}
void Generic::DoRotoGoboIndex(ZKHeader* header) {
    DoParamCommand(header, 18);
}
void Generic::DoEffectsWheel(ZKHeader* header) {
    DoParamCommand(header, 16);
}
void Generic::DoEffectsIndex(ZKHeader* header) {
    DoParamCommand(header, 20);
}

void Generic::DoFraming(ZKHeader* header) {
    if (mParams[18]) mParams[18]->ProcessMsg(header, 19);
}

void Generic::SetProfilePtr(const void* profile) {
    // Replaces the pointer alone: mParamRecord and mProfileNumber keep their values, so RecordOf
    // looks up the same record indices in the new profile.
    mProfile = static_cast<GenericProfile*>(const_cast<void*>(profile));
}

} // namespace vlum
