/*
 * Ties a generic parameter or intensity to its output manager for their shared lifetime. Both
 * constructors go through AttachOutputManager, CommandMotor hands positions and times on to the
 * manager, and the destructors delete it. The LParam methods at the end are base answers, among
 * them the one that records which console and submaster a value came from.
 */
#include "luminaire/GenParam.h"

#include "luminaire/Advisory.h"

namespace vlum {

void AttachOutputManager(LParam& param, const SGenParamInfo& info) {
    param.mOutputMgr = info.mOutputMgr;
    // The intensity's lowest level comes as a DMX value; it is kept as a
    // percentage.
    param.mLowerLimit =
        param.mParamId == 0 ? static_cast<std::uint16_t>(info.mLowerLimit * 100 / 255) : info.mLowerLimit;
    // The back pointer is set before SetFixture, which is virtual, so that a kind's override can
    // already reach its parameter.
    if (GenOutputMgr* mgr = param.mOutputMgr) {
        mgr->mParam = &param;
        mgr->SetFixture(param.mFixture);
    } else {
        Advisory::SendError("All parameters must have an output manager", 0);
    }
}

GenParam::GenParam(const SGenParamInfo& info)
    : LParam(info.mParamNumber, info.mSensitivity, info.mParamFlags, info.mUpperLimit, info.mFixture,
             info.mDynamicsAllowed) {
    AttachOutputManager(*this, info);
}

GenParam::~GenParam() {
    delete mOutputMgr;
    mOutputMgr = nullptr;
}

void GenParam::CommandMotor(std::uint16_t value, std::uint32_t hundredths) {
    if (mOutputMgr) mOutputMgr->CommandMotor(value, hundredths);
}

GenParamInten::GenParamInten(const SGenParamInfo& info) : Intensity(info.mFixture, info.mBlind) {
    AttachOutputManager(*this, info);
}

GenParamInten::~GenParamInten() {
    delete mOutputMgr;
    mOutputMgr = nullptr;
}

void GenParamInten::CommandMotor(std::uint16_t value, std::uint32_t hundredths) {
    if (mOutputMgr) mOutputMgr->CommandMotor(value, hundredths);
}

// The parameter base's own answers, which generic parameters keep.

std::uint8_t LParam::StreamStatusVal(LumStream&) {
    return 0;
}

void LParam::GetExtraStatus(LumStream&) {}

// Writes to the current submaster slot. The dynamic's sources follow the value's only when a real
// dynamic is present, as a timing control has none of its own to assign.
void LParam::ManualAssign(std::uint8_t console, SubInfo info) {
    LParamSubmasterState& slot = *Hot().mCurSlot;
    slot.mSourceConsole = console;
    slot.mValueSub = info;
    if (slot.mDynamic.mKind != DynamicState::kNone && slot.mDynamic.mKind != DynamicState::kTimingControl) {
        slot.mDynamic.mRateSub = info.mSubmaster;
        slot.mDynamicSub = info;
    }
}

} // namespace vlum
