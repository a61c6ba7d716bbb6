#pragma once

#include "foundation/VMsg.h"
#include "luminaire/LumTypes.h"

#include <cstdint>

namespace vlum {

// Context of the message the engine is working on (sender, kind, submaster,
// how its times are treated) and the engine's codec of 16-bit packed times.
// Static members only, each thread's own: a thread installs the message it
// works on and reads back only what it installed.
//
// The engine's codec differs from the show data's on purpose: it packs 0 to
// 0x4000 and decodes the flagged class to its hundredths.
class CurrentMsg {
public:
    // Largest packable time: 8191 s in the seconds class.
    static constexpr int kMaxHundredths = 819100;

    static std::uint16_t PackTime(int hundredths, std::uint8_t flag = 0);
    static std::uint32_t UnpackTime(std::uint16_t packed, std::uint8_t* flag = nullptr);

    // Installs a message as the current one; -1 for a bad submaster number.
    static int PreProcess(const ZKHeader* header);
    static std::uint16_t SetToDefaultState();
    static void SetupStandardSubmasterInfo(std::uint8_t submaster);
    static void SetupEffectDecay(std::uint8_t submaster);
    static void TempChangeToSub(std::uint8_t submaster, std::uint16_t& savedRate,
                                std::uint8_t& savedTimingState);

    // Back to the values the program starts with.
    static void ResetToInitialState();

    // Each thread's own, and constinit (see gCurrentTics): a move's start
    // reads the timing state, and a thread_local that might be initialized
    // at run time would be reached through a call to its initializer.
    static constinit thread_local std::uint16_t mSource;
    static constinit thread_local std::uint8_t mMsgId;
    static constinit thread_local std::uint8_t mMsgSubId;
    static constinit thread_local std::uint8_t mMsgType;
    static constinit thread_local std::uint8_t mTimingState;
    static constinit thread_local std::uint8_t mUseDynamic;
    static constinit thread_local std::uint16_t mMsgTimeIncluded;
    static constinit thread_local std::uint16_t mMsgDynIncluded;
    static constinit thread_local std::uint16_t mPresetDynIncluded;
    static constinit thread_local SubInfo mSubmasterInfo;
    static constinit thread_local std::uint8_t mMsgNum;
    static constinit thread_local std::uint16_t mSubmasterRateRatio;
    static constinit thread_local std::uint16_t mSubmasterRate;
    static constinit thread_local std::uint16_t mCueOutTime;
    static constinit thread_local const ZKHeader* mCurrentMsgPtr;
    static constinit thread_local const ZKHeader* mCueMsg;
    static constinit thread_local const ZKHeader* mEffectMsg;

private:
    static void ApplyManualTimeDefault();
};

} // namespace vlum
