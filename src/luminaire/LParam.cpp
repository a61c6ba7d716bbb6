/*
 * Sets up a parameter in its resting state, copies it for blind use, destroys it, and gives plain
 * base versions of the virtual steps, several of which do nothing here. A DMX command enters
 * through ProcessDmx, where a table built at compile time turns the speed byte into a fade time,
 * and goes on to the virtual CommandMotor. The fields a frame's step uses are reached through
 * Hot(), since they may live outside the object. Construction must come before InitBlind, which
 * keeps the slot pointer and output manager the copy already has.
 */
#include "luminaire/LParam.h"

#include "luminaire/Advisory.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Fixture.h"
#include "luminaire/GenOutputMgr.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace vlum {

// The row number is the parameter identifier, so rows cannot be reordered. Eight bytes hold seven
// characters and the terminator.
const char gParamLabels[kParamCount][8] = {
    "Inten",   "Pan",     "Tilt",    "Down",    "Blue",    "Amber",   "Magenta", "Wheel",   "Beam",
    "Edge",    "Frost",   "Zoom",    "Strobe",  "Gobo",    "R Gobo",  "Effect",  "Prism",   "Index",
    "Framing", "E Index", "P Index", "Wheel 2", "Color 6", "Color 7", "Misc1",   "Misc2",   "Misc3",
    "Speed1",  "Speed2",  "Speed3",  "Color 8", "Wheel 3", "Beam2",   "Edge2",   "F Gobo2", "R Gobo2",
    "RIndex3", "R Gobo3", "RIndex4", "Frame1A", "Frame1B", "Frame2A", "Frame2B", "Frame3A", "Frame3B",
    "Frame4A", "Frame4B", "FramRot", "PlayMod", "PlaySpd", "InFrame", "OutFram", "Z Pos",   "X Index",
    "Y Index", "Z Index", "Sneak X", "Sneak Y", "Sneak Z",
};

namespace {

// The speed-channel curve: fine steps for short fades, coarser ones as the
// times grow. The anchor values are fixed; the entries between them rise
// evenly in steps of 100, 500 and 1000 hundredths.
constexpr std::array<std::uint32_t, 256> MakeDmxTimeConv() {
    std::array<std::uint32_t, 256> t{};
    constexpr std::uint32_t first[8] = {0, 20, 40, 60, 80, 100, 100, 100};
    for (int i = 0; i < 8; ++i) t[i] = first[i];
    for (int i = 8; i <= 53; ++i) t[i] = 160 + 20 * static_cast<std::uint32_t>(i - 8);
    // Integer division repeats each time for two or three entries: 54 to 56 give 1100, 57 gives
    // 1200, and 179 reaches 6000.
    for (int i = 54; i <= 179; ++i) t[i] = 1100 + 100 * static_cast<std::uint32_t>((i - 54) * 49 / 125);
    // Adding 18 before dividing by 19 rounds up, so entry 180 already moves on to 6500 and 198
    // ends at 10000.
    for (int i = 180; i <= 198; ++i)
        t[i] = 6000 + 500 * static_cast<std::uint32_t>(((i - 179) * 8 + 18) / 19);
    for (int i = 199; i <= 253; ++i)
        t[i] = 10000 + 1000 * static_cast<std::uint32_t>(((i - 198) * 21 + 54) / 55);
    // The last two speeds carry no fade time; ProcessDmx tells 255 from 254 by the output mode.
    t[254] = 0;
    t[255] = 0;
    return t;
}

} // namespace

// Constant-initialised, so it is ready before any static constructor runs.
constinit const std::array<std::uint32_t, 256> DmxTimeConv = MakeDmxTimeConv();
static_assert(MakeDmxTimeConv()[53] == 1060 && MakeDmxTimeConv()[179] == 6000 &&
              MakeDmxTimeConv()[198] == 10000 && MakeDmxTimeConv()[253] == 31000);

LParam::LParam(std::uint16_t paramId, std::int16_t encoderStep, std::uint8_t paramFlags, std::uint16_t range,
               Fixture* fixture, std::uint8_t dynamicsAllowed)
    // Everything starts at zero, as the console code expects of fresh
    // memory; the construction below sets only what differs.
    : mHot(), mOutputMgr(), mLiveDynamic(), mSlots(), mMaxStep(), mFadeTotal(), mPhase(), mCurveSum(),
      mDistance(), mLowerLimit(), mUpperLimit(), mFixture(), mStatusChanged(), mStackTop(),
      mDynamicsAllowed(), mStatusPending(), mPendingClearSlot(), mPendingDeselectSlot(), mMotorFeedback(),
      mOutputMode(), mParamId(), mGrabbed(), mDynamicSizeChanged(), mLastDelay(), mLastTime(), mLastGoal(),
      mRateDivisor(), mStackDepth(), mIfcbPrev(), mIfcbLastValue(), mIfcbPreset(), mRateRemainder(), mTracking(),
      mTrackFill(), mSixteenthRemainder(), mLastStatusFlags(), mRange(), mLastStatusValue(), mEncoderStep(),
      mFanRemainder(), mParamFlags(), mEncoderRemainder(), mLastCue(), mReportedPreset(), mReportedFlags(),
      mDefaults(), mReportedSource(), mReportedCue(), mReportedPalette(), mRecallingCue(), mTrack() {
    ResetIfcbVariables();
    Hot().mCurSlot = &mSlots[0];
    // Zero is a real slot index, so a zeroed field would read as a pending clear of the first
    // slot.
    mPendingClearSlot = kNoPendingClear;

    // The identifier and mDynamicsAllowed must be set before ForceStatusChange below, which builds
    // its flags from both.
    mParamId = paramId;
    mEncoderStep = encoderStep;
    mParamFlags = paramFlags;
    mRange = range;
    mFixture = fixture;
    mDynamicsAllowed = dynamicsAllowed;
    mUpperLimit = range;
    mRateDivisor = 10;
    mOutputMode = 1;
    mLastDelay = kNoTime;
    mLastTime = kNoTime;

    // A subclass's version is not in force yet; the base one runs.
    ForceStatusChange();
    mLiveDynamic = mSlots[0].mDynamic;
    mMaxStep = mUpperLimit;
}

// Decides who owns mDefaults. A parameter without a fixture counts as an owner, and the destructor
// asks this too, so the fixture must outlive its parameters.
bool LParam::IsBlindCopy() const {
    return mFixture != nullptr && mFixture->mBlind != 0;
}

LParam::~LParam() {
    // A blind copy shares the live parameter's record.
    if (!IsBlindCopy()) delete mDefaults;
}

void LParam::InitDefaults() {
    // Identifiers 0 to 3 get no defaults record here, so mDefaults may be null.
    if (mParamId < 4) return;
    if (!IsBlindCopy()) delete mDefaults;
    mDefaults = new ParamDefaults{};
    mDefaults->mValue[0] = mLowerLimit;
    mDefaults->mValue[1] = mUpperLimit;
}

// The assignment copies every field, including pointers that belong to the live parameter, so the
// copy's own are saved first and put back after. The defaults record stays shared: the blind
// fixture must have mBlind set, or both destructors would delete it.
void LParam::InitBlind(LParam* live, Fixture* blind) {
    LParamSubmasterState* const ownSlot = Hot().mCurSlot;
    GenOutputMgr* const ownMgr = mOutputMgr;
    *this = *live;
    Hot().mCurSlot = ownSlot;
    mOutputMgr = ownMgr;
    // The crossfade memory points into the live parameter's slots; the copy
    // must point into its own, or it would read another object's (and, once
    // that is gone, freed) memory.
    mIfcbPrev.RepointSlots([&](LParamSubmasterState* prev) { return &mSlots[live->mSlots.IndexOf(prev)]; });
    mFixture = blind;
    mMotorFeedback = 0;
}

void LParam::DoOutput() {
    if (mOutputMgr) mOutputMgr->DoOutput();
}

void LParam::ProcessMsg(ZKHeader*, std::uint8_t) {}

// Speed 53, for example, commands a fade of 1060 hundredths, or 10.6 seconds. The value is cut to
// 16 bits.
void LParam::ProcessDmx(int value, std::uint8_t speed) {
    mOutputMode = speed == 255 ? 2 : 1;
    CommandMotor(static_cast<std::uint16_t>(value), DmxTimeConv[speed]);
}

void LParam::CommandMotor(std::uint16_t, std::uint32_t) {}

void LParam::ReExecuteMove() {}

void LParam::ForceStatusChange() {
    // 31 asks for value, delay, time, dynamic and source; 23 leaves out the dynamic bit. This
    // replaces the flags, so other pending bits are dropped.
    Hot().mStatusFlags = mDynamicsAllowed ? 31 : 23;
    if (IsIntensity()) Hot().mStatusFlags |= kStatusExtra;
}

std::uint16_t LParam::GetMotorPosn() {
    return Hot().mCurrentValue;
}

std::uint8_t LParam::CheckDynamMoveDone() {
    return 0;
}

// At the target the slot's goal is the answer; on the way there the live offset is taken off. With
// a value of 20 and an offset of 80 the signed result is -60, which the limits raise to
// mLowerLimit.
std::uint16_t LParam::GetValueWithoutDynamic() {
    if (mLiveDynamic.mOffset == 0) return Hot().mCurrentValue;
    std::int32_t v = Hot().mCurrentValue == Hot().mTarget ? Hot().mCurSlot->mGoal
                                                          : Hot().mCurrentValue - mLiveDynamic.mOffset;
    if (v > mUpperLimit) v = mUpperLimit;
    if (v < mLowerLimit) v = mLowerLimit;
    return static_cast<std::uint16_t>(v);
}

void LParam::SetDefaults() {}

void LParam::ClearSourceInfo() {
    // With this flag set only the slot in use is cleared, and its preset, its source console and
    // mLastCue stay.
    if (gCorruptStreamData) {
        Hot().mCurSlot->mCue = 0;
        Hot().mCurSlot->mValueSub = {};
        Hot().mCurSlot->mDynamicSub = {};
        Hot().mCurSlot->mPalette = 0;
        Hot().mCurSlot->mPresetDynamic = 0;
        return;
    }
    // Writing to an unmade slot would allocate the whole block, so the loop stops at the first
    // one. The highlight slot, index 11, lies past the end and is kept.
    for (int i = 0; i < kStackSlots && mSlots.Made(i); ++i) {
        LParamSubmasterState& slot = mSlots[i];
        slot.mCue = 0;
        slot.mValueSub = {};
        slot.mDynamicSub = {};
        slot.mPalette = 0;
        slot.mPreset = 0;
        slot.mPresetDynamic = 0;
        slot.mSourceConsole = 0;
    }
    mLastCue = 0;
}

bool LParam::HtpMarksSubmasterActive(std::uint8_t) const {
    return false;
}

// Answers 1 when the state was already set and 0 when it changed.
std::uint8_t LParam::Grab(std::uint8_t state) {
    if (state == mGrabbed) return 1;
    mGrabbed = state;
    return 0;
}

// Answers -1 when b lies farther from a than c does, otherwise 1, ties included. For a=100, b=400,
// c=50 the distances are 300 and 50, giving -1.
int LParam::ChooseFarthestGoal(int a, int b, int c) {
    const int ac = a > c ? a - c : c - a;
    const int ab = a > b ? a - b : b - a;
    return ac < ab ? -1 : 1;
}

const char* LParam::Label() const {
    return mParamId < kParamCount ? gParamLabels[mParamId] : "?";
}

void LParam::LogDetail(const char* text) {
    // One detail line per flood period is enough to tell what went wrong.
    if (Advisory::mFloodCount.exchange(1) != 0) return;
    int n = std::snprintf(gLogString, sizeof gLogString, "%s%s%s", text,
                          CurrentMsg::mMsgType == 2 ? ", storing " : ", recalling ", Label());
    // snprintf returns the length it wanted, not what fitted, so n can pass the buffer's end. The
    // check then skips later parts, where the size left would otherwise wrap to a huge number.
    auto append = [&n](const char* fmt, int value) {
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof gLogString) return;
        n += std::snprintf(gLogString + n, sizeof gLogString - n, fmt, value);
    };
    // A palette takes precedence, so a slot holding both references logs only the palette.
    if (Hot().mCurSlot->mPalette != 0)
        append(", Palette %d", Hot().mCurSlot->mPalette);
    else if (Hot().mCurSlot->mPreset != 0)
        append(", Preset %d", Hot().mCurSlot->mPreset);
    if (mRecallingCue != 0) append(", \\I%d", mRecallingCue);
    if (mFixture) Advisory::mLogChannel = mFixture->mLogChannel;
    Advisory::SendError(gLogString, 2);
}

} // namespace vlum
