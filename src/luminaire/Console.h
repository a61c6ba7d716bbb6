#pragma once

#include <cstdint>

struct ZKHeader;

namespace vlum {

// The engine's picture of the consoles of a console network, indexed by
// console 1 to 32 (index 0 stands for no console). Static tables only; nothing
// here constructs the class, so every table keeps its start value of zero
// (manual time off, faders and grandmasters at 0, no primary console).
class Console {
public:
    static constexpr int kConsoles = 33;
    static constexpr int kPartitionWords = 63;
    // mInitializedFlags bits.
    static constexpr std::uint16_t kSessionKnown = 0x01;
    static constexpr std::uint16_t kManualTimeKnown = 0x02;
    // Reported console states that take part in electing the primary.
    static constexpr std::uint8_t kStateClaimsPrimary = 9;

    // Sets the start values of every table.
    Console();

    static void Initialize();
    static void ChangeManualTime(const ZKHeader* header);
    // Moves a console to a new session; answers the old session when nobody
    // holds it any more (it is then free), else 0.
    static std::uint8_t ChangeSession(std::uint8_t session, std::uint8_t console);
    // Once per ping period.
    static void UpdatePingTimes();
    // Records a console's state message and decides the primary console;
    // 1 when this console became (or was confirmed as) the primary.
    static std::uint8_t SetConsoleState(std::uint16_t console, const ZKHeader* header);

    static std::uint16_t mInitializedFlags[kConsoles];
    static std::uint8_t mConsoleSession[kConsoles];
    static std::uint8_t mSession[kConsoles];
    static std::uint8_t mManTimeEnabled[kConsoles];
    static std::uint8_t mGrandmaster[kConsoles];
    // Level of each submaster's fader (second index) on each console.
    static std::uint8_t mFader[kConsoles][kConsoles];
    static std::uint32_t mThumbPartition[kConsoles][kPartitionWords];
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
    // Whether a console's thumbwheel partition holds a fixture number.
    static bool PartitionHolds(unsigned console, unsigned fixtureNumber) {
        if (console >= kConsoles || fixtureNumber >= kPartitionWords * 32u) return false;
        return (mThumbPartition[console][fixtureNumber / 32] >> (fixtureNumber % 32)) & 1u;
    }
    // Fader level of a submaster on a console; full outside the tables.
    static std::uint8_t FaderLevel(unsigned console, unsigned submaster) {
        if (console >= kConsoles || submaster >= kConsoles) return 255;
        return mFader[console][submaster];
    }
};

} // namespace vlum
