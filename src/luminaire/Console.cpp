#include "luminaire/Console.h"

#include "foundation/VLog.h"
#include "foundation/VMsg.h"
#include "luminaire/Advisory.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vlum {

std::uint16_t Console::mInitializedFlags[kConsoles] = {};
std::uint8_t Console::mConsoleSession[kConsoles] = {};
std::uint8_t Console::mSession[kConsoles] = {};
std::uint8_t Console::mManTimeEnabled[kConsoles] = {};
std::uint8_t Console::mGrandmaster[kConsoles] = {};
std::uint8_t Console::mFader[kConsoles][kConsoles] = {};
std::uint32_t Console::mThumbPartition[kConsoles][kPartitionWords] = {};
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

namespace {

constexpr std::uint8_t kOnlineAgeCap = 250;
constexpr std::uint8_t kPingAgeCap = 250;
constexpr std::uint8_t kOfflinePings = 4;
constexpr std::uint32_t kQuarantinePings = 10;
constexpr std::uint16_t kStateLengthWithMachine = 40;
constexpr std::uint16_t kStateLengthRefused = 896;

bool IsConsole(unsigned n) {
    return n >= 1 && n < static_cast<unsigned>(Console::kConsoles);
}

// A console that stands in the way of the primary: online and in a state
// that claims or keeps control.
bool PrimaryIsActive() {
    const unsigned p = Console::mPrimaryConsole;
    if (!IsConsole(p)) return false;
    const std::uint8_t s = Console::mConsoleState[p];
    return Console::mLastPingAge[p] <= 3 && (s == 5 || s == 9 || s == 20 || s == 21);
}

} // namespace

Console::Console() {
    std::fill(std::begin(mInitializedFlags), std::end(mInitializedFlags), 0);
    std::fill(std::begin(mConsoleSession), std::end(mConsoleSession), 0);
    std::fill(std::begin(mSession), std::end(mSession), 0);
    mSession[0] = 1;
    std::fill(std::begin(mManTimeEnabled), std::end(mManTimeEnabled), 0);
    std::fill(std::begin(mGrandmaster), std::end(mGrandmaster), 255);
    for (auto& row : mFader) std::fill(std::begin(row), std::end(row), 255);
    for (auto& row : mThumbPartition) std::fill(std::begin(row), std::end(row), 0xFFFFFFFFu);
    std::fill(std::begin(mConsoleState), std::end(mConsoleState), 0);
    std::fill(std::begin(mLastPingAge), std::end(mLastPingAge), 255);
    std::fill(std::begin(mOnlineAge), std::end(mOnlineAge), 0);
    std::fill(std::begin(mMachineID), std::end(mMachineID), 0);
    for (auto& row : mFanGroup) std::fill(std::begin(row), std::end(row), 0);
    mSystemSettings = 0;
}

void Console::Initialize() {
    std::fill(std::begin(mInitializedFlags), std::end(mInitializedFlags), 0);
}

void Console::ChangeManualTime(const ZKHeader* header) {
    if (header == nullptr) return;
    const unsigned id = header->msgSource;
    if (id < 9001 || id > 9032) return;
    const unsigned n = id - 9000;
    mManTimeEnabled[n] = header->msgSubID;
    mInitializedFlags[n] |= kManualTimeKnown;
}

std::uint8_t Console::ChangeSession(std::uint8_t session, std::uint8_t console) {
    if (console >= kConsoles || session >= kConsoles) return 0;
    const std::uint8_t old = mConsoleSession[console];
    mConsoleSession[console] = session;
    mInitializedFlags[console] |= kSessionKnown;
    mSession[session] = 1;
    if (old == 0 || old == session) return 0;
    for (int c = 0; c < kConsoles; ++c)
        if (mConsoleSession[c] == old) return 0;
    mSession[old] = 0;
    return old;
}

void Console::UpdatePingTimes() {
    for (int n = 1; n < kConsoles; ++n) {
        const bool wasCapped = mLastPingAge[n] >= kPingAgeCap;
        if (!wasCapped) ++mLastPingAge[n];
        if (wasCapped || mLastPingAge[n] >= kOfflinePings) mOnlineAge[n] = 0;
    }
    if (sQuarantineTimeout != 0 && ++sQuarantineTimeout > kQuarantinePings) sQuarantineTimeout = 0;
}

std::uint8_t Console::SetConsoleState(std::uint16_t n, const ZKHeader* header) {
    if (!IsConsole(n) || header == nullptr) return 0;
    const std::uint16_t length = header->msgDataLength & kMsgLengthMask;
    if (length >= kStateLengthRefused) return 0;
    std::uint32_t machine = 0;
    if (length == kStateLengthWithMachine)
        std::memcpy(&machine, reinterpret_cast<const std::uint8_t*>(header) + 12, sizeof machine);
    const std::uint8_t s = header->msgSubID;
    std::uint8_t result = 0;

    // A console may take control only once its session is known; a bare
    // claim from a console nobody registered elects nothing.
    const bool mayLead = (mInitializedFlags[n] & kSessionKnown) != 0;

    if (s == kStateClaimsPrimary && machine != mPrimaryMachineID) {
        if (!mayLead) {
            VLog::LogFmt(2, "Ignoring primary claim of console %d without a known session", n);
            return 0;
        }
        if (mPrimaryConsole == n) {
            if (mConsoleState[n] == 20) {
                VLog::LogFmt(0, "Primary console conflict resolved.  Primary Machine ID %d",
                             static_cast<int>(machine));
                result = 0;
            } else {
                result = 1;
            }
        } else if (mPrimaryConsole != 0) {
            VLog::LogFmt(0, "Primary console changing from %d to %d", mPrimaryConsole, n);
        }
        mPrimaryConsole = n;
        mPrimaryMachineID = machine;
        mLastPingAge[n] = 0;
    }

    if (machine != mPrimaryMachineID || n != mPrimaryConsole) {
        bool conflicts = false;
        if (PrimaryIsActive() && (s == 5 || s == 20 || s == 21)) {
            conflicts = true;
        } else if (mMachineID[n] != 0 && mMachineID[n] != machine) {
            if (mOnlineAge[n] > 3)
                conflicts = true;
            else
                mOnlineAge[n] = 0;
        }
        if (conflicts) {
            if (sQuarantineTimeout == 0) {
                VLog::LogFmt(228, "QUARTemporarily ignoring conflicting console %d (machine %d)", n,
                             static_cast<int>(machine));
                sQuarantineTimeout = 1;
            }
            return 0;
        }
    }

    if (mOnlineAge[n] < kOnlineAgeCap) ++mOnlineAge[n];
    mConsoleState[n] = s;
    mLastPingAge[n] = 0;

    if ((s == 0 || s == 5) && n != mPrimaryConsole && (s == 5 || mPrimaryConsole == 0) && mayLead) {
        if (mPrimaryConsole != 0) {
            std::snprintf(gLogString, sizeof gLogString, "Primary console changing from %d to %d",
                          mPrimaryConsole, n);
            Advisory::SendError(gLogString, 0);
        }
        mPrimaryConsole = n;
        mPrimaryMachineID = machine;
        result = 1;
    }

    if (machine != mMachineID[n]) {
        if (machine != 0 && mMachineID[n] != 0) {
            for (int other = 1; other < kConsoles; ++other) {
                if (other == n || mMachineID[other] != machine) continue;
                for (int sub = 1; sub <= 31; ++sub)
                    if (gSubmaster[sub].mOwner == other) gSubmaster[sub].mOwner = n;
                mMachineID[other] = 0;
            }
        }
        mMachineID[n] = machine;
    }
    return result;
}

} // namespace vlum
