#include "luminaire/DmxOutputMgr.h"

#include "luminaire/Advisory.h"
#include "luminaire/DmxPort.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/Intensity.h"
#include "luminaire/LParam.h"

#include <cstdio>

namespace vlum {

namespace {

bool IsWaveKind(std::uint8_t kind) {
    return kind >= DynamicState::kRock && kind <= DynamicState::kTriangle;
}

// Parameters whose value the intensity scales when its record asks for
// colour scaling: intensity itself and the colour mixing parameters.
bool ScalesWithIntensity(unsigned id) {
    return id == 0 || (id >= 4 && id <= 7) || id == 21;
}

constexpr std::uint8_t kColourIds[] = {4, 5, 6, 7, 21};

} // namespace

// ---- GenOutputMgr ----

GenOutputMgr::GenOutputMgr()
    : mParam(nullptr), mFixture(nullptr), mNextShared(nullptr), mSpeedValue(0), mSpeedSlot(0), mCmdPosition(0),
      mHome(0), mHasSpeedSlot(0), mYield(0), mMoreDataFlags(0), mTracking(0), mParamFlags(0), mExtraCode(0),
      mExtraValue(0) {}

GenOutputMgr::~GenOutputMgr() {
    // Leave the speed-slot ring, so that no neighbour walks into freed memory.
    if (mNextShared == nullptr || mNextShared == this) return;
    GenOutputMgr* prev = mNextShared;
    while (prev->mNextShared != this && prev->mNextShared != nullptr) prev = prev->mNextShared;
    if (prev->mNextShared == this) prev->mNextShared = mNextShared;
}

std::uint16_t GenOutputMgr::GetRawDmxOutputVal() {
    return 0;
}
std::uint16_t GenOutputMgr::GetRawDmxTimingOutputVal() {
    return 0;
}
void GenOutputMgr::ReconfigureIntensity(dmxPort*, std::uint16_t) {}
void GenOutputMgr::CommandMotor(std::uint16_t, std::uint32_t) {}
void GenOutputMgr::SetFixture(Fixture*) {}
void GenOutputMgr::SetSharedDmxParam(LParam*) {}
void GenOutputMgr::SetPassthroughArtnet(std::uint8_t) {}
void GenOutputMgr::SetPassthroughArtnetTiming(std::uint8_t) {}

// ---- DmxOutputMgr ----

DmxOutputMgr::DmxOutputMgr(const SGenParamInfo& info, std::uint8_t enabled)
    : mEnabled(enabled), mCoarseSlot(info.mCoarseSlot), mFineSlot(info.mFineSlot), mScaleByIntensity(0),
      mPassthrough(0), mPort(info.mPort), mSpeedPort(nullptr) {
    mHome = info.mHome;
    mYield = (info.mParamFlags & kFlagYield) ? 1 : 0;
    mParamFlags = info.mParamFlags;
    mMoreDataFlags = info.mMoreDataFlags;
    mExtraCode = info.mExtraCode;
    mExtraValue = info.mExtraValue;
    if (info.mExtraCode == 1) {
        mHasSpeedSlot = 1;
        mSpeedSlot = static_cast<std::uint16_t>(info.mBaseSlot + info.mExtraValue);
        mSpeedPort = info.mPort;
    }
}

void DmxOutputMgr::SetFixture(Fixture* fixture) {
    mFixture = fixture;
    mBlindFixture = fixture && fixture->mBlind ? 1 : 0;
    const std::uint8_t flags = fixture ? static_cast<std::uint8_t>(fixture->GetConfigFlags(0)) : 0;
    mScaleByIntensity = (flags & 0x60) && mParam && ScalesWithIntensity(mParam->mParamId) ? 1 : 0;
}

std::uint8_t DmxOutputMgr::SpeedForTime(std::uint32_t t, bool& tracking) {
    tracking = false;
    if (t == 0) return 0;
    if (t == 1) return 255;
    if (t <= 15) return 1;
    if (t <= 32) return 2;
    if (t <= 73) return 3;
    if (t <= 98) return 4;
    if (t <= 1100) return static_cast<std::uint8_t>(t / 20);
    if (t <= 6000) return static_cast<std::uint8_t>(55 + (123 * t - 135300) / 4900);
    if (t <= 10000) return static_cast<std::uint8_t>(178 + (22 * t - 132000) / 4000);
    if (t <= 31000) return static_cast<std::uint8_t>(200 + (54 * t - 540000) / 21000);
    tracking = true;
    return 0;
}

void DmxOutputMgr::CommandMotor(std::uint16_t position, std::uint32_t hundredths) {
    if (!mHasSpeedSlot) {
        DoOutput();
        return;
    }
    mCmdPosition = position;
    auto forRing = [this](auto f) {
        GenOutputMgr* m = this;
        do {
            f(*m);
            m = m->mNextShared;
        } while (m != nullptr && m != this);
    };

    bool tracking = false;
    forRing([&](GenOutputMgr& m) {
        if (m.mParam == nullptr) return;
        if (m.mParam->Hot().mMoveFlags & LParam::kMoveDynamic) tracking = true;
        if (m.mParam->mOutputMode == 2) {
            m.mParam->mOutputMode = 1;
            tracking = true;
        }
    });
    if (!tracking) {
        const std::uint8_t speed = SpeedForTime(hundredths, tracking);
        if (!tracking) {
            mSpeedValue = speed;
            // One slot cannot carry two speeds: the ring then follows the
            // current values at full speed.
            forRing([&](GenOutputMgr& m) {
                if (m.mSpeedValue != speed) tracking = true;
            });
        }
    }
    forRing([&](GenOutputMgr& m) {
        const std::uint8_t was = m.mTracking;
        m.mTracking = tracking ? 1 : 0;
        if (&m != this && was != m.mTracking) m.DoOutput();
    });
    DoOutput();
}

void DmxOutputMgr::SetPassthroughArtnet(std::uint8_t on) {
    mPassthrough = on;
    if (mPort) mPort->passthroughChannel(mCoarseSlot, on);
}

void DmxOutputMgr::SetPassthroughArtnetTiming(std::uint8_t on) {
    if (mHasSpeedSlot && mSpeedPort) mSpeedPort->passthroughChannel(mSpeedSlot, on);
}

std::uint16_t DmxOutputMgr::GetRawDmxOutputVal() {
    return mPort ? mPort->ReadSlot(mCoarseSlot) : 0;
}

std::uint16_t DmxOutputMgr::GetRawDmxTimingOutputVal() {
    return mHasSpeedSlot && mSpeedPort ? mSpeedPort->ReadSlot(mSpeedSlot) : 0;
}

// ---- 8-bit ----

DmxOutputMgr8bit::DmxOutputMgr8bit(const SGenParamInfo& info, std::uint8_t enabled,
                                   std::uint8_t sharesIntensitySlot, LParam* intensity)
    : DmxOutputMgr(info, enabled), mSharesIntensitySlot(sharesIntensitySlot), mIntensity(intensity) {
    DoOutput();
}

void DmxOutputMgr8bit::DoOutput() {
    if (!MayWrite()) return;
    std::uint32_t v = ValueWithSpeed(TrackingByMoveBit());
    if (mScaleByIntensity && mFixture->mIntensity) v = v * mFixture->mIntensity->GetCurvedVal() / 255;
    if (!(mMoreDataFlags & kMoreIgnoreDynamic)) {
        const std::uint8_t kind = mParam->Hot().mCurSlot->mDynamic.mKind;
        if (kind != DynamicState::kNone && !IsWaveKind(kind)) return;
        if (mYield && (v == mParam->mLowerLimit ||
                       (mSharesIntensitySlot && mIntensity && mIntensity->Hot().mCurrentValue == 0))) {
            if (mSharesIntensitySlot && mIntensity) mIntensity->DoOutput();
            return;
        }
    }
    Write(mCoarseSlot, static_cast<std::uint8_t>(v & 0xFF));
}

// ---- 16-bit ----

DmxOutputMgr16bit::DmxOutputMgr16bit(const SGenParamInfo& info, std::uint8_t enabled)
    : DmxOutputMgr(info, enabled) {
    DoOutput();
}

void DmxOutputMgr16bit::DoOutput() {
    if (!MayWrite()) return;
    std::uint32_t v = ValueWithSpeed(TrackingByMoveBit());
    if (mScaleByIntensity && mFixture->mIntensity) v = v * mFixture->mIntensity->GetCurvedVal() / 255;
    if (!(mMoreDataFlags & kMoreIgnoreDynamic)) {
        const std::uint8_t kind = mParam->Hot().mCurSlot->mDynamic.mKind;
        if (kind != DynamicState::kNone && !IsWaveKind(kind)) return;
    }
    Write(mCoarseSlot, static_cast<std::uint8_t>(v >> 8));
    Write(FineOf(mCoarseSlot, mFineSlot), static_cast<std::uint8_t>(v & 0xFF));
}

std::uint16_t DmxOutputMgr16bit::GetRawDmxOutputVal() {
    if (!mPort) return 0;
    return static_cast<std::uint16_t>(mPort->ReadSlot(mCoarseSlot) << 8 |
                                      mPort->ReadSlot(FineOf(mCoarseSlot, mFineSlot)));
}

void DmxOutputMgr16bit::SetPassthroughArtnet(std::uint8_t on) {
    mPassthrough = on;
    if (!mPort) return;
    mPort->passthroughChannel(mCoarseSlot, on);
    mPort->passthroughChannel(FineOf(mCoarseSlot, mFineSlot), on);
}

// ---- intensity ----

DmxOutputMgrInten::DmxOutputMgrInten(const SGenParamInfo& info, std::uint8_t enabled)
    : DmxOutputMgr(info, enabled), mRange(static_cast<std::uint16_t>(info.mUpperLimit - info.mLowerLimit)),
      mUpperLimit(info.mUpperLimit), mLowerLimit(info.mLowerLimit), mSharedParam(nullptr),
      mIntensityParam(nullptr), mHandingOver(0) {
    WriteSpeed(255);
    DoOutput();
}

void DmxOutputMgrInten::SetFixture(Fixture* fixture) {
    DmxOutputMgr::SetFixture(fixture);
    mIntensityParam = dynamic_cast<Intensity*>(mParam);
}

void DmxOutputMgrInten::SetSharedDmxParam(LParam* param) {
    mSharedParam = param;
}

void DmxOutputMgrInten::DoOutput() {
    if (mFixture == nullptr || mBlindFixture || mParam == nullptr) return;
    if (mScaleByIntensity) {
        // The intensity lives in the colours: each picks up the new level.
        // A colour on the intensity's own slot that yields hands the slot
        // back to the intensity, which writes nothing here: while the
        // colours are being output that call must end, or the two would
        // call each other for ever.
        if (mHandingOver) return;
        mHandingOver = 1;
        for (std::uint8_t id : kColourIds)
            if (LParam* p = mFixture->mParams[id]) p->DoOutput();
        mHandingOver = 0;
        return;
    }
    if (mSharedParam && !mHandingOver) {
        const bool handOver = !mEnabled || (mSharedParam->Hot().mCurrentValue != mSharedParam->mLowerLimit &&
                                            mParam->Hot().mCurrentValue != 0);
        if (handOver) {
            mHandingOver = 1;
            mSharedParam->DoOutput();
            mHandingOver = 0;
            return;
        }
    }
    if (!mEnabled) return;
    const bool invert = (mParamFlags & kFlagInvert) != 0;
    if (mMoreDataFlags & kMoreIntensity16) {
        std::uint16_t v = mIntensityParam ? mIntensityParam->GetCurvedVal16()
                                          : static_cast<std::uint16_t>(mParam->Hot().mCurrentValue << 8);
        if (invert) v = static_cast<std::uint16_t>(~v);
        Write(mCoarseSlot, static_cast<std::uint8_t>(v >> 8));
        Write(mCoarseSlot + 1u, static_cast<std::uint8_t>(v & 0xFF));
        return;
    }
    std::uint32_t v =
        mIntensityParam ? mIntensityParam->GetCurvedVal() : (mParam->Hot().mCurrentValue & 0xFF);
    if (invert) v = ~v & 0xFF;
    Write(mCoarseSlot, static_cast<std::uint8_t>(v * mRange / 255));
}

void DmxOutputMgrInten::ReconfigureIntensity(dmxPort* port, std::uint16_t slot) {
    if ((port != mPort || slot != mCoarseSlot) && mEnabled) Write(mCoarseSlot, 0);
    mPort = port;
    mCoarseSlot = slot;
    mEnabled = 1;
    DoOutput();
}

// ---- pan and tilt ----

namespace {

void ReportPropOutput(const LParam& param) {
    if (param.Hot().mCurSlot->mTime != 0x4002) return;
    std::snprintf(gLogString, sizeof gLogString, "DMX prop output %d", param.Hot().mCurrentValue);
    Advisory::SendError(gLogString, 2);
}

} // namespace

DmxOutputMgrPan::DmxOutputMgrPan(const SGenParamInfo& info, std::uint8_t enabled, LParam* partner,
                                 std::uint8_t swap)
    : DmxOutputMgr(info, enabled), mSwap(swap), mPartnerHasSpeedSlot(0), mPartner(nullptr) {
    if (partner)
        if (auto* tilt = dynamic_cast<DmxOutputMgrTilt*>(partner->mOutputMgr)) {
            mPartner = tilt;
            mPartnerHasSpeedSlot = tilt->mHasSpeedSlot;
            tilt->mPartner = this;
            tilt->mPartnerHasSpeedSlot = mHasSpeedSlot;
        }
    DoOutput();
}

DmxOutputMgrPan::~DmxOutputMgrPan() {
    if (mPartner && mPartner->mPartner == this) mPartner->mPartner = nullptr;
}

void DmxOutputMgrPan::OutputPan(std::uint16_t value) {
    if (mParamFlags & kFlag16Bit) {
        Write(mCoarseSlot, static_cast<std::uint8_t>(value >> 8));
        Write(FineOf(mCoarseSlot, mFineSlot), static_cast<std::uint8_t>(value & 0xFF));
    } else {
        Write(mCoarseSlot, static_cast<std::uint8_t>(value & 0xFF));
    }
}

void DmxOutputMgrPan::DoOutput() {
    if (!MayWrite()) return;
    ReportPropOutput(*mParam);
    if (mSwap && mPartner) {
        if (mHasSpeedSlot) {
            const bool tracking = mTracking || IsWaveKind(mParam->Hot().mCurSlot->mDynamic.mKind);
            const std::uint16_t v = tracking ? mParam->Hot().mCurrentValue : mCmdPosition;
            mPartner->OutputTilt(v);
            if (mPartner->mHasSpeedSlot && mPartner->mSpeedPort)
                mPartner->mSpeedPort->WriteSlot(
                    mPartner->mSpeedSlot, tracking ? 255 : static_cast<std::uint8_t>(mSpeedValue & 0xFF));
        } else {
            mPartner->OutputTilt(mParam->Hot().mCurrentValue);
        }
        return;
    }
    OutputPan(ValueWithSpeed(TrackingByMoveBit()));
}

std::uint16_t DmxOutputMgrPan::GetRawDmxOutputVal() {
    if (!mPort) return 0;
    return static_cast<std::uint16_t>(mPort->ReadSlot(mCoarseSlot) << 8 |
                                      mPort->ReadSlot(FineOf(mCoarseSlot, mFineSlot)));
}

void DmxOutputMgrPan::SetPassthroughArtnet(std::uint8_t on) {
    mPassthrough = on;
    if (!mPort) return;
    mPort->passthroughChannel(mCoarseSlot, on);
    mPort->passthroughChannel(FineOf(mCoarseSlot, mFineSlot), on);
    SetPassthroughArtnetTiming(on);
}

DmxOutputMgrTilt::DmxOutputMgrTilt(const SGenParamInfo& info, std::uint8_t enabled, LParam* partner,
                                   std::uint8_t swap)
    : DmxOutputMgr(info, enabled), mSwap(swap), mPartnerHasSpeedSlot(0), mPartner(nullptr) {
    if (partner)
        if (auto* pan = dynamic_cast<DmxOutputMgrPan*>(partner->mOutputMgr)) {
            mPartner = pan;
            mPartnerHasSpeedSlot = pan->mHasSpeedSlot;
            pan->mPartner = this;
            pan->mPartnerHasSpeedSlot = mHasSpeedSlot;
        }
    DoOutput();
}

DmxOutputMgrTilt::~DmxOutputMgrTilt() {
    if (mPartner && mPartner->mPartner == this) mPartner->mPartner = nullptr;
}

void DmxOutputMgrTilt::OutputTilt(std::uint16_t value) {
    if (mParamFlags & kFlag16Bit) {
        Write(mCoarseSlot, static_cast<std::uint8_t>(value >> 8));
        Write(FineOf(mCoarseSlot, mFineSlot), static_cast<std::uint8_t>(value & 0xFF));
    } else {
        Write(mCoarseSlot, static_cast<std::uint8_t>(value & 0xFF));
    }
}

void DmxOutputMgrTilt::DoOutput() {
    if (!MayWrite()) return;
    ReportPropOutput(*mParam);
    if (mSwap && mPartner) {
        if (mHasSpeedSlot) {
            const bool tracking = TrackingByMoveBit();
            const std::uint16_t v = tracking ? mParam->Hot().mCurrentValue : mCmdPosition;
            mPartner->OutputPan(v);
            if (mPartner->mHasSpeedSlot && mPartner->mSpeedPort)
                mPartner->mSpeedPort->WriteSlot(
                    mPartner->mSpeedSlot, tracking ? 255 : static_cast<std::uint8_t>(mSpeedValue & 0xFF));
        } else {
            mPartner->OutputPan(mParam->Hot().mCurrentValue);
        }
        return;
    }
    OutputTilt(ValueWithSpeed(TrackingByMoveBit()));
}

std::uint16_t DmxOutputMgrTilt::GetRawDmxOutputVal() {
    if (!mPort) return 0;
    return static_cast<std::uint16_t>(mPort->ReadSlot(mCoarseSlot) << 8 |
                                      mPort->ReadSlot(FineOf(mCoarseSlot, mFineSlot)));
}

void DmxOutputMgrTilt::SetPassthroughArtnet(std::uint8_t on) {
    mPassthrough = on;
    if (!mPort) return;
    mPort->passthroughChannel(mCoarseSlot, on);
    mPort->passthroughChannel(FineOf(mCoarseSlot, mFineSlot), on);
    SetPassthroughArtnetTiming(on);
}

// ---- framing ----

DmxOutputMgrFraming::DmxOutputMgrFraming(const SGenParamInfo& info, std::uint8_t enabled)
    : DmxOutputMgr(info, enabled) {
    DoOutput();
}

void DmxOutputMgrFraming::DoOutput() {
    if (!MayWrite()) return;
    const std::uint8_t* bytes = mCurFraming;
    if (mHasSpeedSlot) {
        WriteSpeed(mTracking ? 255 : static_cast<std::uint8_t>(mSpeedValue & 0xFF));
        if (!mTracking) bytes = mCmdFraming;
    }
    if (bytes == nullptr) return;
    for (unsigned i = 0; i < 9; ++i) Write(mCoarseSlot + i, bytes[i]);
}

} // namespace vlum
