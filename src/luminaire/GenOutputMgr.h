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
    // Whether CommandMotor is DoOutput, and DoOutput writes the same slots
    // at every call from what the parameter holds then, so that after a run
    // of them the universe holds what the last one wrote and nothing from
    // the ones before. No kind claims it unless it says so.
    virtual bool LastWriteStands() const { return false; }

    // What a frame's output reads lies in the manager's first cache line,
    // together with the DMX kind's slots, flags and port: the small fields
    // come last, so that the kind's first fields fill the room behind them.
    LParam* mParam;
    Fixture* mFixture;
    // The next manager driving the same speed slot: a ring, null until the
    // fixture links it.
    GenOutputMgr* mNextShared;
    std::uint16_t mSpeedValue;
    std::uint16_t mSpeedSlot;
    std::uint16_t mCmdPosition;
    std::uint16_t mHome;
    std::uint8_t mHasSpeedSlot;
    std::uint8_t mYield;
    std::uint8_t mMoreDataFlags;
    std::uint8_t mTracking;
    std::uint8_t mParamFlags;
    std::uint8_t mExtraCode;
    std::uint8_t mExtraValue;
};

} // namespace vlum
