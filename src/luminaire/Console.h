#pragma once

#include <cstdint>

namespace vlum {

// The engine's picture of the consoles of a console network, indexed by
// console 1 to 32 (index 0 stands for no console). Static tables only; nothing
// here constructs the class, so every table keeps its start value of zero
// (manual time off, faders and grandmasters at 0, no primary console).
class Console {
public:
    static constexpr int kConsoles = 33;

    static std::uint16_t mInitializedFlags[kConsoles];
    static std::uint8_t mConsoleSession[kConsoles];
    static std::uint8_t mSession[kConsoles];
    static std::uint8_t mManTimeEnabled[kConsoles];
    static std::uint8_t mGrandmaster[kConsoles];
    // Level of each submaster's fader (second index) on each console.
    static std::uint8_t mFader[kConsoles][kConsoles];
    static std::uint32_t mThumbPartition[kConsoles][63];
    static std::uint8_t mConsoleState[kConsoles];
    static std::uint8_t mLastPingAge[kConsoles];
    static std::uint8_t mOnlineAge[kConsoles];
    static std::uint32_t mMachineID[kConsoles];
    static std::uint8_t mFanGroup[kConsoles][8];
    static std::uint32_t mSystemSettings;
    static std::uint16_t mPrimaryConsole;
    static std::uint32_t mPrimaryMachineID;
    static std::uint8_t mPatchOn[kConsoles];
    static std::uint32_t sQuarantineTimeout;

    // Whether manual time is off for a console; an index outside the table
    // counts as a console without manual time.
    static bool ManualTimeDisabled(unsigned console) {
        return console >= kConsoles || mManTimeEnabled[console] == 0;
    }
};

} // namespace vlum
