#pragma once

#include <cstdint>

namespace vlum {

class Fixture;
class LParam;
class dmxPort;

// Turns one parameter's value into bytes of its fixture's universe. The DMX
// kinds derive from it; the parameter owns its manager and destroys it with
// itself.
class GenOutputMgr {
public:
    GenOutputMgr();
    GenOutputMgr(const GenOutputMgr&) = delete;
    GenOutputMgr& operator=(const GenOutputMgr&) = delete;
    // Managers are destroyed through this base by the parameter that owns
    // them, so the destructor must reach the kind's.
    virtual ~GenOutputMgr();

    virtual void DoOutput() = 0;
    virtual std::uint16_t GetRawDmxOutputVal();
    virtual std::uint16_t GetRawDmxTimingOutputVal();
    virtual void ReconfigureIntensity(dmxPort* port, std::uint16_t slot);
    virtual void CommandMotor(std::uint16_t position, std::uint32_t hundredths);
    virtual void SetFixture(Fixture* fixture);
    virtual void SetSharedDmxParam(LParam* param);
    virtual void SetPassthroughArtnet(std::uint8_t on);
    virtual void SetPassthroughArtnetTiming(std::uint8_t on);

    // The next manager driving the same speed slot: a ring, null until the
    // fixture links it.
    GenOutputMgr* mNextShared;
    std::uint16_t mSpeedValue;
    LParam* mParam;
    LParam* mCmdParam;
    Fixture* mFixture;
    std::uint8_t mHasSpeedSlot;
    std::uint16_t mHome;
    std::uint8_t mYield;
    std::uint8_t mParamFlags;
    std::uint8_t mMoreDataFlags;
    std::uint8_t mExtraCode;
    std::uint8_t mExtraValue;
    // Nine-byte framing blocks: only the framing kind reads them.
    const std::uint8_t* mCurFraming;
    const std::uint8_t* mCmdFraming;
    std::uint16_t mSpeedSlot;
    std::uint16_t mCmdPosition;
    std::uint8_t mTracking;
};

} // namespace vlum
