#pragma once

#include "luminaire/LumTypes.h"
#include "runtime/ZeroNew.h"

#include <cstdint>

namespace vlum {

class LParam;
class Intensity;
class Focus3D;

// The engine's luminaire as its parameters see it. It derives from ZeroNew,
// so its memory starts zero-filled and every field no constructor sets reads
// 0. The executive's own operations extend this class.
class Fixture : public ZeroNew {
public:
    virtual ~Fixture() = default;

    std::uint32_t mGrandmasterMask;
    std::uint8_t mGrandmasterLevel;
    // Dynamic synchronisation record: keeps the dynamics started by one
    // command swinging in step.
    std::int32_t mSyncPhaseOrigin;
    std::uint16_t mSyncMsgNum;
    std::uint16_t mSyncRate;
    std::uint16_t mFixtureNumber;
    std::uint16_t mProfileNumber;
    std::uint8_t mStatusOff;
    LParam* mParams[kParamCount];
    std::uint8_t mHighestParamId;
    Intensity* mIntensity;
    Focus3D* mFocus;
    std::uint8_t mBlind;
    std::uint16_t mLogChannel;
    std::uint8_t mEffectsPaused;
};

// The 3D focus's share of a pan or tilt dynamic set-up. The focus installs
// these when it is built; a fixture has a focus only then.
struct FocusDynamicLink {
    float (*setupDynamicTriangle)(Focus3D* focus, std::uint16_t paramId) = nullptr;
    void (*updateDynamSyncInfo)(Focus3D* focus, std::uint8_t paramId) = nullptr;
};
extern FocusDynamicLink gFocusDynamicLink;

} // namespace vlum
