#include "luminaire/Fixture.h"

#include "foundation/VLog.h"
#include "luminaire/Advisory.h"
#include "luminaire/Console.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/Focus3D.h"
#include "luminaire/Intensity.h"
#include "luminaire/LParam.h"
#include "luminaire/Submaster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace vlum {

Fixture::StirWord Fixture::sStirred;
LumStream Fixture::mLumStream(255);
LumStream Fixture::mCopyCueStream(nullptr, 255, 1);
LumStream Fixture::mCopyPstStream(nullptr, 255, 1);
std::uint8_t Fixture::mCueUpMsg = 0;
std::uint8_t Fixture::mPresetUpMsg = 0;

namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kMaxData = 1016;

// A received message's bytes: the header always, data only inside the
// length its header declares (at most a full message); beyond that they
// read as zero.
class MsgBytes {
public:
    explicit MsgBytes(const ZKHeader* header) : mBytes(reinterpret_cast<const std::uint8_t*>(header)) {
        std::uint16_t length = 0;
        if (mBytes) std::memcpy(&length, mBytes + 6, sizeof length);
        mEnd = kHeaderSize + std::min<std::size_t>(length & kMsgLengthMask, kMaxData);
    }
    std::uint8_t Byte(std::size_t offset) const { return mBytes && offset < mEnd ? mBytes[offset] : 0; }
    std::uint16_t Word(std::size_t offset) const {
        if (mBytes == nullptr || offset + 2 > mEnd) return 0;
        std::uint16_t v;
        std::memcpy(&v, mBytes + offset, sizeof v);
        return v;
    }
    void Copy(std::size_t offset, std::uint8_t* out, std::size_t n) const {
        for (std::size_t i = 0; i < n; ++i) out[i] = Byte(offset + i);
    }
    std::uint8_t Id() const { return Byte(0); }
    std::uint8_t SubId() const { return Byte(1); }
    // The sender's console ID, 9001 to 9032 for a console.
    std::uint16_t Source() const { return Word(2); }
    std::size_t DataLength() const { return mEnd - kHeaderSize; }

private:
    const std::uint8_t* mBytes;
    std::size_t mEnd;
};

// Bit of a console ID in a mask of consoles; 0 for an ID outside 9001 to 9032.
std::uint32_t ConsoleBit(std::uint16_t consoleId) {
    if (consoleId < 9001 || consoleId > 9032) return 0;
    return 1u << (consoleId - 9001);
}

constexpr std::uint8_t kMsgStopDynamics = 27;
constexpr std::uint8_t kMsgVerify = 32;
constexpr std::uint8_t kMsgArcLamp = 36;
constexpr std::uint8_t kMsgPresetRecall = 44;
constexpr std::uint8_t kMsgAllParams = 45;
constexpr std::uint8_t kMsgGrab = 72;
constexpr std::uint8_t kMsgHighlight = 73;

} // namespace

Fixture::Fixture(std::uint8_t blind, std::uint16_t fixtureNumber, std::uint16_t logChannel)
    : mGrandmasterMask(0xFFFFFFFFu), mGrandmasterLevel(255), mSyncPhaseOrigin(0), mSyncMsgNum(0),
      mSyncRate(0), mFixtureNumber(fixtureNumber), mProfileNumber(0), mStatusOff(0), mParams(),
      mHighestParamId(0), mIntensity(nullptr), mFocus(nullptr), mEffectSubs(0), mIntenMoveResult(0), mState(0),
      mMoved(1), mFanFactor(0), mFanConsoles(0), mSwap(0), mNeedDefaults(0), mNeedEffectSets(0),
      mEffectSets(nullptr), mEffectSteps(), mBlind(blind), mLogChannel(logChannel), mStream(nullptr, 255, 1),
      mStopFilter(), mFilterInfo(), mPresetStream(nullptr, 255, 1), mRecallPreset(0), mRecallFilter(),
      mRecallNext(0), mStreamXYZ(0), mRecallChannel(0), mSelectMask(0), mEffectSetState(0), mEffectsPaused(0),
      mVerifyDefaults(0), mVerifying(0), mVerifyRequested(0), mVerifyErrors(0), mSubmasters(0),
      mAnyGrabbed(0), mGrabFilter(), mHighlight(0), mLastMissingReportMsg(0xFFFF) {
    mLumStream.ResetRunningTimes();
    mStream.ResetRunningTimes();
}

Fixture::~Fixture() {
    if (!mBlind) delete[] mEffectSets;
    mEffectSets = nullptr;
    if (mFocus) {
        for (LParam*& p : mParams)
            if (p == mFocus) p = nullptr;
        delete mFocus;
        mFocus = nullptr;
    }
    for (LParam*& p : mParams) {
        delete p;
        p = nullptr;
    }
    mIntensity = nullptr;
}

void Fixture::Reconfigure(std::uint8_t, std::uint8_t, std::uint8_t, std::uint16_t logChannel) {
    mLogChannel = logChannel;
}

std::uint16_t Fixture::GetConfigFlags(std::uint16_t) {
    return 0;
}

void Fixture::MarkLogChannel() const {
    Advisory::mLogChannel = mLogChannel;
}

void Fixture::DoIntensity(ZKHeader* header) {
    WakeLeadingParams();
    if (mIntensity) mIntensity->ProcessMsg(header, 1);
}


std::uint8_t Fixture::GetCalibrationInfo(std::uint8_t* out) {
    const LParam* pan = mParams[1];
    const LParam* tilt = mParams[2];
    if (out == nullptr || pan == nullptr || tilt == nullptr) return 0;
    const std::int16_t words[5] = {
        static_cast<std::int16_t>(mLogChannel), static_cast<std::int16_t>(pan->mRange),
        static_cast<std::int16_t>(pan->Hot().mCurrentValue), static_cast<std::int16_t>(tilt->mRange),
        static_cast<std::int16_t>(tilt->Hot().mCurrentValue)};
    std::memcpy(out, words, sizeof words);
    return 1;
}

void Fixture::InitDefaults(std::uint32_t) {
    WakeLeadingParams();
    mNeedDefaults = 1;
    mNeedEffectSets = 1;
    mEffectSetState = 0;
    // The table is made by the first download that brings sets (a missing
    // one reads as no sets): made here, every fixture of a show would carry
    // its 2 KB of zeros from the open on.
    if (mEffectSets != nullptr) std::fill(mEffectSets, mEffectSets + kEffectSetEntries, 0);
    if (mIntensity) mIntensity->InitDimmerCurve();
    VFuncFilter present;
    for (unsigned id = 0; id < kParamCount; ++id)
        if (mParams[id]) present.SetParam(id + 1);
    mFilterInfo.Init(present, mHighestParamId);
    for (LParam* p : mParams)
        if (p) p->InitDefaults();
}

void Fixture::InitBlind(Fixture* live) {
    WakeLeadingParams();
    if (live == nullptr) return;
    mEffectSets = live->mEffectSets;
    if (mIntensity && live->mIntensity) mIntensity->InitBlindIntensity(live->mIntensity, this);
    if (mFocus && live->mFocus) mFocus->InitBlindFocus(live->mFocus, this);
    for (unsigned id = 4; id < kParamCount; ++id)
        if (mParams[id] && live->mParams[id]) mParams[id]->InitBlind(live->mParams[id], this);
    mState = live->mState;
    mSelectMask = live->mSelectMask;
    mFilterInfo = live->mFilterInfo;
    mLogChannel = live->mLogChannel;
}

void Fixture::ResetEffectAndDynamInfo() {
    WakeLeadingParams();
    mEffectSubs = 0;
    for (EffectStepState& e : mEffectSteps) e = {};
    mSubmasters = 0;
    mIntenMoveResult = 0;
    mSyncPhaseOrigin = 0;
    mSyncMsgNum = 0;
    mSyncRate = 0;
}

void Fixture::ResetPatch() {
    WakeLeadingParams();
    if (mFocus && mFocus->mPatch) mFocus->mPatch->mState = 0;
    if (mIntensity) mIntensity->mCurveReceived = 0;
}

void Fixture::EraseData() {
    WakeLeadingParams();
    mNeedDefaults = 1;
    mNeedEffectSets = 1;
    mEffectSetState = 0;
    mState |= kStateErased;
    ResetPatch();
    ClearSourceInfo();
    std::fill(std::begin(Console::mInitializedFlags), std::end(Console::mInitializedFlags), 0);
    Submaster::sSubmasterStateRcvd = 0;
}

void Fixture::ClearSourceInfo() {
    WakeLeadingParams();
    for (LParam* p : mParams)
        if (p) p->ClearSourceInfo();
}

void Fixture::ForceStatusChange() {
    WakeLeadingParams();
    for (LParam* p : mParams)
        if (p) p->ForceStatusChange();
}

void Fixture::StopDynamic(const LFuncFilter& filter) {
    WakeLeadingParams();
    if (mIntensity && filter.Has(mFilterInfo.CodeOf(0))) {
        const std::uint8_t valueSub = mIntensity->Hot().mCurSlot->mValueSub.mSubmaster;
        const std::uint8_t msgSub = CurrentMsg::mSubmasterInfo.mSubmaster;
        if (valueSub == 0 || valueSub == msgSub || msgSub == 0) mIntensity->StopIntenDynamic();
    }
    for (unsigned id = 1; id <= mHighestParamId && id < kParamCount; ++id)
        if (LParam* p = mParams[id]; p && filter.Has(mFilterInfo.CodeOf(id))) p->StopRealDynamic(1);
    mIntenMoveResult = 0;
}

void Fixture::TranslateMessageFilter(const std::uint8_t* bytes, LFuncFilter& out) {
    VFuncFilter request;
    std::memcpy(request.GetBytes(), bytes, VFuncFilter::kNumBytes);
    CurrentMsg::mMsgTimeIncluded = (bytes[0] & 0x80) ? 1 : 0;
    CurrentMsg::mMsgDynIncluded = (bytes[0] & 0x40) ? 1 : 0;
    request.GetBytes()[0] &= 0x3F;
    mFilterInfo.XlateLongFunctionFilter(request, out);
}

void Fixture::ProcessMsg(ZKHeader* header) {
    WakeLeadingParams();
    const MsgBytes msg(header);
    if (header == nullptr) return;
    switch (msg.Id()) {
    case kMsgGrab:
        ProcessCmdGrab(header);
        return;
    case kMsgHighlight:
        ProcessCmdHighlight(header);
        return;
    case kCmdCue:
    case kMsgPresetRecall:
        if (mState == 0) mRecallPreset = 0;
        return;
    default:
        break;
    }

    if (!(mSelectMask & ConsoleBit(msg.Source()))) return;
    if (mState != 0) {
        const unsigned source = CurrentMsg::mSource;
        if (mState != kStateErased || source >= Console::kConsoles || Console::mPatchOn[source] != 0) return;
    }

    switch (msg.Id()) {
    case kMsgStopDynamics: {
        std::uint8_t bytes[VFuncFilter::kNumBytes];
        msg.Copy(8, bytes, sizeof bytes);
        mStopFilter.Clear();
        TranslateMessageFilter(bytes, mStopFilter);
        mEffectsPaused = 0;
        StopDynamic(mStopFilter);
        break;
    }
    case kMsgVerify:
        if (mState == 0) {
            mVerifyRequested = 1;
            ++gMaxVerifyLuminaires;
            mVerifyErrors = 0;
            mNeedDefaults = 1;
            mNeedEffectSets = 1;
            mEffectSetState = 0;
            mVerifying = 1;
            mVerifyDefaults = 1;
        }
        break;
    case kMsgArcLamp:
        DoArcBulbCtrl(header);
        break;
    case kMsgAllParams:
        break;
    case kCmdManualCommand: {
        const std::uint16_t id = msg.Word(8);
        if (id != 0) {
            ProcessManualCommand(id, header);
            break;
        }
        VFuncFilter mask;
        msg.Copy(12, mask.GetBytes(), VFuncFilter::kNumBytes);
        const std::uint8_t sub = msg.SubId();
        if (mask.HasParam(1) || (mask.HasParam(4) && (sub == 9 || sub == 41 || sub == 42)))
            DoIntensity(header);
        mask.ClearParam(4);
        for (unsigned identifier = 1; identifier < kParamCount; ++identifier)
            if (mask.HasParam(identifier + 1) && mParams[identifier])
                ProcessManualCommand(static_cast<std::uint16_t>(identifier + 1), header);
        break;
    }
    default:
        break;
    }
}

void Fixture::ProcessManualCommand(std::uint16_t id, ZKHeader* header) {
    WakeLeadingParams();
    switch (id) {
    case 1:
        DoIntensity(header);
        return;
    case 2:
    case 3:
    case 4:
    case 57:
    case 58:
    case 59:
        if (mFocus) mFocus->ProcessMsg(header, static_cast<std::uint8_t>(id));
        return;
    case 5:
    case 6:
    case 7:
    case 8:
    case 22:
    case 23:
    case 24:
    case 31:
        DoColor(header, static_cast<std::uint8_t>(id));
        return;
    case 13:
        DoShutter(header);
        return;
    case 14:
        DoGoboWheel(header);
        return;
    case 15:
        DoRotatingGobo(header);
        return;
    case 16:
        DoEffectsWheel(header);
        return;
    case 18:
        DoRotoGoboIndex(header);
        return;
    case 19:
        DoFraming(header);
        return;
    case 20:
        DoEffectsIndex(header);
        return;
    default:
        if (id >= 1 && id <= kParamCount) DoParamCommand(header, static_cast<std::uint8_t>(id));
        return;
    }
}

std::uint8_t Fixture::ProcessCmdGrab(ZKHeader* header) {
    WakeLeadingParams();
    const MsgBytes msg(header);
    if (msg.SubId() != 1 && (mSelectMask & ConsoleBit(msg.Source()))) {
        std::uint8_t bytes[VFuncFilter::kNumBytes];
        msg.Copy(8, bytes, sizeof bytes);
        mGrabFilter.Clear();
        TranslateMessageFilter(bytes, mGrabFilter);
        for (unsigned id = 0; id < kParamCount; ++id) {
            LParam* p = mParams[id];
            if (p == nullptr) continue;
            if (mGrabFilter.Has(mFilterInfo.CodeOf(id))) {
                if (id == 0 && mIntensity) mIntensity->SwitchToManual();
                p->Grab(1);
            } else {
                p->Grab(0);
            }
        }
        mAnyGrabbed = 1;
        return 0;
    }
    mGrabFilter.Clear();
    for (LParam* p : mParams)
        if (p) p->Grab(0);
    mAnyGrabbed = 0;
    return 1;
}

void Fixture::ClearHighlight() {
    WakeLeadingParams();
    for (unsigned id = 4; id < kParamCount; ++id)
        if (mParams[id]) mParams[id]->StackSubmDeselect(0, 0, 1);
    mHighlight = 0;
}

std::uint8_t Fixture::DownloadEffectsSet(ZKHeader* header) {
    WakeLeadingParams();
    const MsgBytes msg(header);
    const std::uint8_t kind = msg.SubId();
    if ((mEffectSetState & 0x80) && kind != 2) {
        VLog::LogFmt(132, "Channel %d re-requesting Effect Sets", mLogChannel);
        mEffectSetState = 0;
        mNeedEffectSets = 1;
        return 0;
    }
    if (mEffectSets == nullptr) {
        mEffectSets = new std::uint16_t[kEffectSetEntries];
        std::fill(mEffectSets, mEffectSets + kEffectSetEntries, 0);
    }
    constexpr int kHalf = kEffectSetEntries / 2;
    std::uint16_t* const half = mEffectSets + (kind == 1 ? 0 : kHalf);
    // Up to half the table, as many entries as the message carries.
    const int count = std::min<int>(kHalf, static_cast<int>(msg.DataLength() / 2));
    if (mVerifying) {
        bool differs = false;
        for (int i = 0; i < count; ++i) differs = differs || half[i] != msg.Word(8 + 2 * i);
        if (kind == 1)
            for (int i = kHalf; i < kEffectSetEntries; ++i) differs = differs || mEffectSets[i] != 0;
        if (differs) {
            std::snprintf(gLogString, sizeof gLogString, "lights' effect set %d does not match show file",
                          kind);
            MarkLogChannel();
            Advisory::SendError(gLogString, 2);
            ++mVerifyErrors;
        }
    } else {
        for (int i = 0; i < count; ++i) half[i] = msg.Word(8 + 2 * i);
        if (kind == 1) std::fill(mEffectSets + kHalf, mEffectSets + kEffectSetEntries, 0);
    }
    if (kind == 1 || kind == 2) {
        mNeedEffectSets = 0;
        mVerifying = 0;
    }
    mEffectSetState = kind;
    return kind == 1 || kind == 2 ? 1 : 0;
}

void Fixture::HandleCorruptStreamData() {
    WakeLeadingParams();
    if (mIntensity) {
        mIntensity->mDownDelay = kNoTime;
        mIntensity->mDownTime = kNoTime;
        mIntensity->Hot().mStatusFlags |= LParam::kStatusDelay | LParam::kStatusTime;
        if (!gCorruptStreamData) mIntensity->SwitchToManual();
    }
    for (LParam* p : mParams) {
        if (p == nullptr) continue;
        p->StackSubmStart(0);
        p->Hot().mCurSlot->mDelay = kNoTime;
        p->Hot().mCurSlot->mTime = kNoTime;
        p->StackSubmFinish(0);
        p->ClearSourceInfo();
        p->StopDynamic(0);
    }
    if (mIntensity) {
        mIntensity->mLevelCode = 0;
        // 240 is never a goal here, so the move to 0 is not skipped as a repeat.
        mIntensity->mLastGoal = 240;
        if (CurrentMsg::mCueOutTime == kNoTime) {
            mIntensity->SetupImmediateMove(0);
            mIntensity->DoOutput();
        } else {
            mIntensity->SetupMove(0, kNoTime, CurrentMsg::mCueOutTime, CurrentMsg::mTimingState);
        }
        mIntensity->SwitchToManual();
    }
    gCorruptStreamData = 0;
}

void Fixture::DoEmergencyAction(std::int16_t code) {
    WakeLeadingParams();
    if (mState & (kStateDisabled | kStateProfileChanging)) return;
    if (code == 0) {
        if (mIntensity) mIntensity->EmergencySwitchToManual(255);
        return;
    }
    if (code == -1) {
        // Every stack slot lets go of its submasters.
        for (LParam* p : mParams)
            if (p) p->EmergencyClearIndependent();
        if (mIntensity) {
            const unsigned console = mIntensity->mGrandmasterConsole;
            const std::uint8_t gm = console < Console::kConsoles ? Console::mGrandmaster[console] : 255;
            if (mGrandmasterLevel != 255 && mGrandmasterLevel < gm && gm != 0) {
                const std::uint8_t level = static_cast<std::uint8_t>(mGrandmasterLevel * 255 / gm);
                mGrandmasterLevel = gm;
                mIntensity->EmergencySwitchToManual(level);
            } else {
                mIntensity->EmergencySwitchToManual(255);
            }
            mIntensity->ClearSourceInfo();
        }
        return;
    }
    if (code >= 1 && code <= 10000) {
        CurrentMsg::mMsgType = 0;
        if (gCorruptStreamData) HandleCorruptStreamData();
        return;
    }
    if (code >= 10001 && code <= 16383) return;
    if (mIntensity) mIntensity->DoEmergencyAction(static_cast<std::uint16_t>(code));
}

void Fixture::AddPaletteReferences(const LFuncFilter& filter, LumStream& out, LumStream* in) {
    if (mHighestParamId < 4) return;
    const std::uint16_t size = std::min<std::uint16_t>(mFilterInfo.mStatusSize, LFuncFilter::kNumBytes);
    // The mask holds the compact filter's lowest bytes, most significant first.
    LFuncFilter inMask;
    if (in)
        for (std::uint16_t i = 0; i < size; ++i)
            inMask.mBytes[LFuncFilter::kNumBytes - size + i] = in->ReadByte();
    const std::uint16_t maskAt = out.Position();
    for (std::uint16_t i = 0; i < size; ++i)
        if (!out.WriteByte(0)) return;
    LFuncFilter written;
    for (unsigned id = 4; id <= mHighestParamId && id < kParamCount; ++id) {
        LParam* p = mParams[id];
        const std::uint16_t code = mFilterInfo.CodeOf(id);
        if (p == nullptr || code == 0) continue;
        const bool inputHas = in && inMask.Has(code);
        const std::uint16_t inRef = inputHas ? in->ReadWord() : 0;
        std::uint16_t ref;
        if (filter.Has(code))
            ref = p->Hot().mCurSlot->mPalette;
        else if (inputHas)
            ref = inRef;
        else
            continue;
        if (!out.WriteWord(ref)) return;
        written.Set(code);
    }
    for (std::uint16_t i = 0; i < size; ++i)
        out.PutByteAt(static_cast<std::uint16_t>(maskAt + i),
                      written.mBytes[LFuncFilter::kNumBytes - size + i]);
}

void Fixture::ChangeSelect(std::uint8_t on, std::uint16_t console) {
    WakeLeadingParams();
    if (console < 1 || console > 32) return;
    const std::uint32_t bit = 1u << (console - 1);
    if (on)
        mSelectMask |= bit;
    else
        mSelectMask &= ~bit;
}

void Fixture::DoDisableOrPark(std::uint8_t kind) {
    WakeLeadingParams();
    if (kind == 1) {
        mState |= kStateDisabled;
    } else if (kind == 2) {
        mState &= static_cast<std::uint8_t>(~kStateDisabled);
        ClearSourceInfo();
    }
}

void Fixture::DoPatch3D(MsgPatch3D* patch) {
    WakeLeadingParams();
    if (mFocus == nullptr || patch == nullptr) return;
    mFocus->DoPatch3D(patch);
    if (gPatchDownloadCount >= 0) ++gPatchDownloadCount;
}

void Fixture::EnableFanMode(float factor) {
    WakeLeadingParams();
    const unsigned source = CurrentMsg::mSource;
    if (source >= 1 && source <= 32) mFanConsoles |= 1u << (source - 1);
    mFanFactor = factor;
    for (LParam* p : mParams)
        if (p) p->mFanRemainder = 0;
}

void Fixture::SendUpMsgs() {
    mCueUpMsg = 0;
    mPresetUpMsg = 0;
}

} // namespace vlum
