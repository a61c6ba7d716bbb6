/*
 * Keeps a per-thread context of the message being worked on and converts times to and from 16-bit
 * packed words. PreProcess fills the context from a message's header and data, while
 * SetupStandardSubmasterInfo and SetupEffectDecay rebuild it from the stored submaster entry. The
 * table gSubmaster links messages: a cue recall stores rate, owner and down time there, and later
 * calls read them back. The sender has to be in mSource before the timing defaults are applied,
 * because they look up that console's manual time.
 */
#include "luminaire/CurrentMsg.h"

#include "luminaire/Advisory.h"
#include "luminaire/Console.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vlum {

constinit thread_local std::uint16_t CurrentMsg::mSource = 0;
constinit thread_local std::uint8_t CurrentMsg::mMsgId = 0;
constinit thread_local std::uint8_t CurrentMsg::mMsgSubId = 0;
constinit thread_local std::uint8_t CurrentMsg::mMsgType = 0;
constinit thread_local std::uint8_t CurrentMsg::mTimingState = 0;
constinit thread_local std::uint8_t CurrentMsg::mUseDynamic = 0;
constinit thread_local std::uint16_t CurrentMsg::mMsgTimeIncluded = 0;
constinit thread_local std::uint16_t CurrentMsg::mMsgDynIncluded = 0;
constinit thread_local std::uint16_t CurrentMsg::mPresetDynIncluded = 0;
constinit thread_local SubInfo CurrentMsg::mSubmasterInfo = {};
constinit thread_local std::uint8_t CurrentMsg::mMsgNum = 0;
// A fixed-point factor in which 1024 stands for 100 percent, so it starts in step with
// mSubmasterRate below.
constinit thread_local std::uint16_t CurrentMsg::mSubmasterRateRatio = 1024;
constinit thread_local std::uint16_t CurrentMsg::mSubmasterRate = 100;
constinit thread_local std::uint16_t CurrentMsg::mCueOutTime = kNoTime;
// These three pointers borrow the caller's message and copy nothing, so the message must outlive
// their use. The cue and effect pointers stay set through later messages of other kinds.
constinit thread_local const ZKHeader* CurrentMsg::mCurrentMsgPtr = nullptr;
constinit thread_local const ZKHeader* CurrentMsg::mCueMsg = nullptr;
constinit thread_local const ZKHeader* CurrentMsg::mEffectMsg = nullptr;

namespace {

// Copying the bytes lets a word be read at any offset without relying on its alignment.
std::uint16_t RawWord(const ZKHeader* header, std::size_t offset) {
    std::uint16_t v;
    std::memcpy(&v, reinterpret_cast<const std::uint8_t*>(header) + offset, sizeof v);
    return v;
}

// A word of the message: header words always, data words only inside the
// data length the header declares (a short message reads as zeros there
// instead of whatever lies behind it).
std::uint16_t HeaderWord(const ZKHeader* header, std::size_t offset) {
    const std::size_t length = std::min<std::size_t>(RawWord(header, 6) & kMsgLengthMask, kMaxMsgDataLength);
    // Both bytes of a data word must lie inside the declared length; a word cut in half reads as
    // zero too.
    if (offset >= kMsgHeaderSize && offset + 2 > kMsgHeaderSize + length) return 0;
    return RawWord(header, offset);
}

std::uint8_t HeaderByte(const ZKHeader* header, std::size_t offset) {
    return reinterpret_cast<const std::uint8_t*>(header)[offset];
}

// The division drops the fraction: 50 percent gives 512, 33 percent gives 337.
std::uint16_t RatioOf(unsigned ratePercent) {
    return static_cast<std::uint16_t>(ratePercent * 1024u / 100u);
}

} // namespace

// The top bits choose the unit. 250 becomes 0x40FA in hundredths, or 0xA0FA when flagged, and 300
// becomes 0x8003 in whole seconds. Above 0x3FFF only seconds fit, so 20050 becomes 0x80C8 and
// reads back as 20000. The flag is dropped for times above 0x1FFF hundredths.
std::uint16_t CurrentMsg::PackTime(int hundredths, std::uint8_t flag) {
    if (hundredths <= 0) return kNoTime;
    // This is 8191 seconds, the largest count that leaves the 0x2000 flag bit clear.
    if (hundredths > kMaxHundredths) return 0x9FFF;
    if (flag && hundredths <= 0x1FFF) return static_cast<std::uint16_t>(0xA000 | hundredths);
    if (hundredths <= 0x3FFF && hundredths % 100 != 0) return static_cast<std::uint16_t>(0x4000 | hundredths);
    return static_cast<std::uint16_t>(0x8000 | (hundredths / 100));
}

// Returns hundredths for every class, so 0x8003 gives 300. Words whose top two bits are both clear
// or both set give 0, and the flag output is cleared first in every case.
std::uint32_t CurrentMsg::UnpackTime(std::uint16_t packed, std::uint8_t* flag) {
    if (flag) *flag = 0;
    switch (packed & 0xC000) {
    case 0x8000:
        if (packed & 0x2000) {
            if (flag) *flag = 1;
            return packed & 0x1FFF;
        }
        return (packed & 0x1FFFu) * 100u;
    case 0x4000:
        return packed & 0x3FFF;
    default:
        return 0;
    }
}

void CurrentMsg::ApplyManualTimeDefault() {
    mTimingState = Console::ManualTimeDisabled(mSource) ? 1 : 0;
    mUseDynamic = 1;
    mMsgTimeIncluded = 1;
    mMsgDynIncluded = 1;
    mSubmasterInfo = {};
    mSubmasterRateRatio = 1024;
    mCueOutTime = kNoTime;
}

std::uint16_t CurrentMsg::SetToDefaultState() {
    ApplyManualTimeDefault();
    mMsgType = 0;
    return mSource;
}

// A return of -1 leaves the context half changed: sender, ids and message pointer are already the
// new ones, while the submaster info and rate ratio are still those from before. Id 9005 gives
// console 5; an invalid id is reported, but the message is still processed with source 0.
int CurrentMsg::PreProcess(const ZKHeader* header) {
    mCurrentMsgPtr = header;
    const std::uint16_t consoleId = HeaderWord(header, 2);
    if (consoleId >= 9001 && consoleId <= 9032) {
        mSource = static_cast<std::uint16_t>(consoleId - 9000);
    } else {
        std::snprintf(gLogString, sizeof gLogString, "Message received from invalid Console ID %d",
                      static_cast<int>(consoleId) - 9000);
        Advisory::SendError(gLogString, 2);
        mSource = 0;
    }
    ++mMsgNum;
    mMsgId = HeaderByte(header, 0);
    mMsgSubId = HeaderByte(header, 1);

    switch (mMsgId) {
    case kCmdPreset:
        ApplyManualTimeDefault();
        mMsgType = (mMsgSubId <= 3 || mMsgSubId >= 10) ? 2 : 0;
        return 0;
    case kCmdCue:
        if (mMsgSubId == 3) {
            // Unlike ApplyManualTimeDefault, this branch leaves mMsgTimeIncluded and
            // mMsgDynIncluded as they were.
            mMsgType = 1;
            mTimingState = Console::ManualTimeDisabled(mSource) ? 1 : 0;
            mUseDynamic = 1;
            mSubmasterInfo = {};
            mSubmasterRateRatio = 1024;
            mCueOutTime = kNoTime;
        } else {
            ApplyManualTimeDefault();
            mMsgType = 2;
        }
        return 0;
    case kMsgSubmasterCueRecall: {
        mMsgType = 1;
        mCueMsg = header;
        const std::uint16_t n = HeaderWord(header, 8);
        if (n < 1 || n > kSubmasterCount) return -1;
        Submaster& sub = gSubmaster[n];
        mSubmasterInfo = {static_cast<std::uint8_t>(n), sub.mInfoByte};
        sub.mHeldCue = HeaderWord(header, 10);
        if (sub.mHeldCue != 0) sub.mHoldsCue = 1;
        sub.mCueFlags = HeaderWord(header, 12);
        sub.mSubDownTime = HeaderWord(header, 14);
        mCueOutTime = sub.mSubDownTime;
        sub.mOwner = mSource;
        sub.mSubId = mMsgSubId;
        sub.mHeldCue2 = 0;
        sub.mFadeState = 0;
        // A rate of zero keeps the submaster's stored rate and marks it held. A rate of 50 is
        // stored, clears the hold and gives ratio 512.
        const std::uint16_t headerRate = HeaderWord(header, 16);
        if (headerRate != 0) {
            sub.mRatePercent = headerRate;
            sub.mHeld = 0;
        } else {
            sub.mHeld = 1;
        }
        mSubmasterRateRatio = RatioOf(sub.mRatePercent);
        // Bit 0 of the sub id wins over any rate and gives state 1. Otherwise 0 means full rate, 2
        // another rate and 3 held.
        if (mMsgSubId & 1)
            mTimingState = 1;
        else if (headerRate != 0)
            mTimingState = mSubmasterRateRatio == 1024 ? 0 : 2;
        else
            mTimingState = 3;
        mUseDynamic = (mMsgSubId & 2) ? 0 : 1;
        return 0;
    }
    case kCmdSubmasterDeselect: {
        const std::uint16_t n = HeaderWord(header, 8);
        if (n < 1 || n > kSubmasterCount) return -1;
        // The entry is only read here, so the hold and rate come from what earlier messages
        // stored.
        const Submaster& sub = gSubmaster[n];
        mSubmasterInfo = {static_cast<std::uint8_t>(n), sub.mInfoByte};
        mSubmasterRateRatio = RatioOf(sub.mRatePercent);
        if (mMsgSubId & 1)
            mTimingState = 1;
        else if (sub.mHeld)
            mTimingState = 3;
        else
            mTimingState = mSubmasterRateRatio == 1024 ? 0 : 2;
        mUseDynamic = (mMsgSubId & 2) ? 0 : 1;
        return 0;
    }
    case kCmdEffectTriggerStep: {
        mMsgType = 0;
        mEffectMsg = header;
        const std::uint16_t n = HeaderWord(header, 8);
        if (n < 1 || n > kSubmasterCount) return -1;
        // A message from an invalid console keeps the previous owner, which SetupEffectDecay later
        // takes as the sender.
        if (mSource >= 1 && mSource <= kSubmasterCount) gSubmaster[n].mOwner = mSource;
        SetupStandardSubmasterInfo(static_cast<std::uint8_t>(n));
        return 0;
    }
    default:
        ApplyManualTimeDefault();
        mMsgType = 0;
        return 0;
    }
}

void CurrentMsg::SetupStandardSubmasterInfo(std::uint8_t n) {
    if (n < 1 || n > kSubmasterCount) {
        SetToDefaultState();
        std::snprintf(gLogString, sizeof gLogString, "msg ID %d, invalid submaster id %d", mMsgId, n);
        Advisory::SendError(gLogString, 2);
        return;
    }
    const Submaster& sub = gSubmaster[n];
    mSubmasterInfo = {n, sub.mInfoByte};
    mCueOutTime = sub.mSubDownTime;
    // A stored rate of 0 counts as full rate here, and the hold is not consulted in that case.
    if (sub.mRatePercent != 0 && sub.mRatePercent != 100) {
        mSubmasterRateRatio = RatioOf(sub.mRatePercent);
        mUseDynamic = 1;
        if (mSubmasterRateRatio == 1024)
            mTimingState = 0;
        else
            mTimingState = sub.mHeld ? 3 : 2;
    } else {
        mSubmasterRateRatio = 1024;
        mTimingState = 0;
    }
}

void CurrentMsg::SetupEffectDecay(std::uint8_t n) {
    // The number indexes the submaster table; one beyond it gets the default
    // context rather than a read past the table.
    if (n > kSubmasterCount) {
        SetupStandardSubmasterInfo(n);
        return;
    }
    const Submaster& sub = gSubmaster[n];
    mMsgId = kCmdEffectTriggerStep;
    mMsgType = 0;
    mSubmasterInfo = {n, sub.mInfoByte};
    // The sender comes from the stored owner, since no message is passed in to name one.
    mSource = sub.mOwner;
    mSubmasterRateRatio = RatioOf(sub.mRatePercent);
    if (mSubmasterRateRatio == 1024)
        mTimingState = 0;
    else
        mTimingState = sub.mHeld ? 3 : 2;
    mCueOutTime = kNoTime;
    mUseDynamic = 1;
}

// Both values are saved before the lookup, so the caller can restore them even when no submaster
// is found. The ratio is not handed back; it has to be derived again from the saved rate.
void CurrentMsg::TempChangeToSub(std::uint8_t n, std::uint16_t& savedRate, std::uint8_t& savedTimingState) {
    savedRate = mSubmasterRate;
    savedTimingState = mTimingState;
    const Submaster* sub = FindSubmaster(n);
    if (!sub) return;
    if (sub->mRatePercent != mSubmasterRate) {
        mSubmasterRate = sub->mRatePercent & 0xFF;
        mSubmasterRateRatio = RatioOf(mSubmasterRate);
    }
    if (sub->mHeld || sub->mFrozen)
        mTimingState = 3;
    else if (sub->mRatePercent == 100)
        mTimingState = (sub->mSubId & 1) ? 1 : 0;
    else
        mTimingState = 2;
}

// Affects the calling thread alone and leaves gSubmaster untouched. The values must match the
// initializers at the top, so a new field belongs in both places.
void CurrentMsg::ResetToInitialState() {
    mSource = 0;
    mMsgId = 0;
    mMsgSubId = 0;
    mMsgType = 0;
    mTimingState = 0;
    mUseDynamic = 0;
    mMsgTimeIncluded = 0;
    mMsgDynIncluded = 0;
    mPresetDynIncluded = 0;
    mSubmasterInfo = {};
    mMsgNum = 0;
    mSubmasterRateRatio = 1024;
    mSubmasterRate = 100;
    mCueOutTime = kNoTime;
    mCurrentMsgPtr = nullptr;
    mCueMsg = nullptr;
    mEffectMsg = nullptr;
}

} // namespace vlum
