#pragma once

#include "luminaire/DmxPort.h"
#include "luminaire/Fixture.h"
#include "luminaire/GenOutputMgr.h"
#include "luminaire/LParam.h"
#include "runtime/SlabPool.h"

#include <cstddef>
#include <cstdint>

namespace vlum {

class Intensity;
class DmxOutputMgrPan;
class DmxOutputMgrTilt;

// What a parameter and its output manager are built from; the fixture fills
// one at a time.
struct SGenParamInfo {
    // The parameter identifier (profile ID less one).
    std::uint8_t mParamNumber = 0;
    // Universe slot of the value, or of its high byte.
    std::uint16_t mCoarseSlot = 0;
    std::uint16_t mUpperLimit = 0;
    std::uint16_t mLowerLimit = 0;
    std::uint16_t mHome = 0;
    // Extra code 1: a speed slot at the fixture base plus the extra value.
    std::uint8_t mExtraCode = 0;
    std::uint8_t mExtraValue = 0;
    std::uint8_t mParamFlags = 0;
    std::uint8_t mMoreDataFlags = 0;
    dmxPort* mPort = nullptr;
    std::uint16_t mBaseSlot = 0;
    // Slot of a 16-bit value's low byte when it is not the next one; 0 means
    // the next slot.
    std::uint16_t mFineSlot = 0;
    Fixture* mFixture = nullptr;
    GenOutputMgr* mOutputMgr = nullptr;
    std::uint8_t mBlind = 0;
    std::uint8_t mSensitivity = 0;
    std::uint8_t mDynamicsAllowed = 0;
};

// The DMX base: one port, a coarse slot, optionally a speed slot.
class DmxOutputMgr : public GenOutputMgr {
public:
    // Profile flag bits read by the managers.
    static constexpr std::uint8_t kFlagInvert = 0x01;
    static constexpr std::uint8_t kFlag16Bit = 0x08;
    static constexpr std::uint8_t kFlagYield = 0x80;
    static constexpr std::uint8_t kMoreIntensity16 = 0x20;
    static constexpr std::uint8_t kMoreIgnoreDynamic = 0x40;

    DmxOutputMgr(const SGenParamInfo& info, std::uint8_t enabled);

    std::uint16_t GetRawDmxOutputVal() override;
    std::uint16_t GetRawDmxTimingOutputVal() override;
    void CommandMotor(std::uint16_t position, std::uint32_t hundredths) override;
    void SetFixture(Fixture* fixture) override;
    void SetPassthroughArtnet(std::uint8_t on) override;
    void SetPassthroughArtnetTiming(std::uint8_t on) override;

    // The speed byte for a move of the given hundredths of a second, or
    // tracking (the slot follows the current values at full speed).
    static std::uint8_t SpeedForTime(std::uint32_t hundredths, bool& tracking);

    // The pooled kinds sit on 16 bytes, not a line each: a frame reads a
    // manager whole, and at 72 or 88 bytes on 16 it spans two lines wherever
    // it starts, as it did on a line of its own, whose rest was resident for
    // nothing.
    static constexpr std::size_t kPoolAlign = 16;

    // The first fields sit behind the base's in its first cache line, with
    // everything a frame's output reads; the speed port only a speed slot
    // uses comes after.
    std::uint8_t mEnabled;
    std::uint16_t mCoarseSlot;
    // Slot of the low byte for the kinds that write two (0: the one after
    // the coarse slot).
    std::uint16_t mFineSlot;
    std::uint8_t mScaleByIntensity;
    std::uint8_t mPassthrough;

protected:
    // The fixture's blind flag, which never changes once it is built.
    std::uint8_t mBlindFixture = 0;

public:
    dmxPort* mPort;
    dmxPort* mSpeedPort;

    // Whether the 8- and 16-bit kinds' output writes the parameter's value
    // as it is and nothing else whenever its slot has no dynamic: it may
    // write, has a port, no speed slot and no intensity to scale by. None of
    // this changes once the manager is built and handed its fixture.
    bool WritesValueAsItIs() const {
        return MayWrite() && mPort != nullptr && !mHasSpeedSlot && !mScaleByIntensity;
    }

protected:

    // Whether DoOutput may write at all.
    bool MayWrite() const { return mEnabled && mFixture != nullptr && !mBlindFixture && mParam != nullptr; }
    // The value to write and, with a speed slot, the speed byte written
    // beside it; tracking as the caller decides.
    std::uint16_t ValueWithSpeed(bool tracking) {
        if (!mHasSpeedSlot) return mParam->Hot().mCurrentValue;
        if (tracking) {
            WriteSpeed(255);
            return mParam->Hot().mCurrentValue;
        }
        WriteSpeed(static_cast<std::uint8_t>(mSpeedValue & 0xFF));
        return mCmdPosition;
    }
    bool TrackingByMoveBit() const { return mTracking || (mParam->Hot().mMoveFlags & LParam::kMoveDynamic); }
    void Write(unsigned slot, std::uint8_t value) {
        if (mPort) mPort->WriteSlot(slot, value);
    }
    void WriteSpeed(std::uint8_t value) {
        if (mHasSpeedSlot && mSpeedPort) mSpeedPort->WriteSlot(mSpeedSlot, value);
    }
    // Low byte of a 16-bit value: the fine slot, or the one after the coarse.
    static std::uint16_t FineOf(std::uint16_t coarse, std::uint16_t fine) {
        return fine != 0 ? fine : static_cast<std::uint16_t>(coarse + 1);
    }
};

class DmxOutputMgr8bit : public DmxOutputMgr {
public:
    DmxOutputMgr8bit(const SGenParamInfo& info, std::uint8_t enabled, std::uint8_t sharesIntensitySlot,
                     LParam* intensity);
    // Side by side in the order the parameters are built, as a frame visits
    // them.
    static void* operator new(std::size_t size) {
        return SlabPool<sizeof(DmxOutputMgr8bit), kPoolAlign>::Allocate(size);
    }
    static void operator delete(void* p, std::size_t size) noexcept {
        SlabPool<sizeof(DmxOutputMgr8bit), kPoolAlign>::Release(p, size);
    }
    void DoOutput() override;
    // A yielding one gives the slot up at its lower limit and keeps an
    // earlier write there; a speed slot's commands keep a position and a
    // speed of their own.
    bool LastWriteStands() const override {
        return !mHasSpeedSlot && !(mYield && !(mMoreDataFlags & kMoreIgnoreDynamic));
    }

    std::uint8_t mSharesIntensitySlot;
    LParam* mIntensity;
};

class DmxOutputMgr16bit : public DmxOutputMgr {
public:
    DmxOutputMgr16bit(const SGenParamInfo& info, std::uint8_t enabled);
    // Side by side in the order the parameters are built, as a frame visits
    // them.
    static void* operator new(std::size_t size) {
        return SlabPool<sizeof(DmxOutputMgr16bit), kPoolAlign>::Allocate(size);
    }
    static void operator delete(void* p, std::size_t size) noexcept {
        SlabPool<sizeof(DmxOutputMgr16bit), kPoolAlign>::Release(p, size);
    }
    void DoOutput() override;
    bool LastWriteStands() const override { return !mHasSpeedSlot; }
    std::uint16_t GetRawDmxOutputVal() override;
    void SetPassthroughArtnet(std::uint8_t on) override;
};

class DmxOutputMgrInten : public DmxOutputMgr {
public:
    DmxOutputMgrInten(const SGenParamInfo& info, std::uint8_t enabled);
    void DoOutput() override;
    void ReconfigureIntensity(dmxPort* port, std::uint16_t slot) override;
    void SetSharedDmxParam(LParam* param) override;
    void SetFixture(Fixture* fixture) override;

    std::uint16_t mRange;
    std::uint16_t mUpperLimit;
    std::uint16_t mLowerLimit;
    LParam* mSharedParam;

private:
    Intensity* mIntensityParam;
    // Set while the slot is handed to the shared parameter, so that a
    // parameter yielding it back gets the intensity written instead of
    // handing it on again.
    std::uint8_t mHandingOver;
};

class DmxOutputMgrPan : public DmxOutputMgr {
public:
    DmxOutputMgrPan(const SGenParamInfo& info, std::uint8_t enabled, LParam* partner, std::uint8_t swap);
    ~DmxOutputMgrPan() override;
    void DoOutput() override;
    std::uint16_t GetRawDmxOutputVal() override;
    void SetPassthroughArtnet(std::uint8_t on) override;
    void OutputPan(std::uint16_t value);

    std::uint8_t mSwap;
    std::uint8_t mPartnerHasSpeedSlot;
    DmxOutputMgrTilt* mPartner;
};

class DmxOutputMgrTilt : public DmxOutputMgr {
public:
    DmxOutputMgrTilt(const SGenParamInfo& info, std::uint8_t enabled, LParam* partner, std::uint8_t swap);
    ~DmxOutputMgrTilt() override;
    void DoOutput() override;
    std::uint16_t GetRawDmxOutputVal() override;
    void SetPassthroughArtnet(std::uint8_t on) override;
    void OutputTilt(std::uint16_t value);

    std::uint8_t mSwap;
    std::uint8_t mPartnerHasSpeedSlot;
    DmxOutputMgrPan* mPartner;
};

// Nine framing bytes from the coarse slot on; nothing builds one here.
class DmxOutputMgrFraming : public DmxOutputMgr {
public:
    DmxOutputMgrFraming(const SGenParamInfo& info, std::uint8_t enabled);
    void DoOutput() override;

    // Nine-byte framing blocks, live and commanded.
    const std::uint8_t* mCurFraming = nullptr;
    const std::uint8_t* mCmdFraming = nullptr;
};

} // namespace vlum
