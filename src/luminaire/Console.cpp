#include "luminaire/Console.h"

namespace vlum {

std::uint16_t Console::mInitializedFlags[kConsoles] = {};
std::uint8_t Console::mConsoleSession[kConsoles] = {};
std::uint8_t Console::mSession[kConsoles] = {};
std::uint8_t Console::mManTimeEnabled[kConsoles] = {};
std::uint8_t Console::mGrandmaster[kConsoles] = {};
std::uint8_t Console::mFader[kConsoles][kConsoles] = {};
std::uint32_t Console::mThumbPartition[kConsoles][63] = {};
std::uint8_t Console::mConsoleState[kConsoles] = {};
std::uint8_t Console::mLastPingAge[kConsoles] = {};
std::uint8_t Console::mOnlineAge[kConsoles] = {};
std::uint32_t Console::mMachineID[kConsoles] = {};
std::uint8_t Console::mFanGroup[kConsoles][8] = {};
std::uint32_t Console::mSystemSettings = 0;
std::uint16_t Console::mPrimaryConsole = 0;
std::uint32_t Console::mPrimaryMachineID = 0;
std::uint8_t Console::mPatchOn[kConsoles] = {};
std::uint32_t Console::sQuarantineTimeout = 0;

} // namespace vlum
