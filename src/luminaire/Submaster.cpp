#include "luminaire/Submaster.h"

#include "luminaire/Console.h"
#include "foundation/VLog.h"
#include "luminaire/CurrentMsg.h"
#include "luminaire/EngineClock.h"
#include "luminaire/MsgReader.h"

#include <algorithm>
#include <cstring>

namespace vlum {

std::uint32_t Submaster::sSubCounter = 0;
std::uint8_t Submaster::sSubmasterStateRcvd = 0;
std::uint32_t Submaster::sIFCBsubs = 0;

Submaster::Submaster()
    : mNumber(sSubCounter++), mHeldCue(0), mHeldCue2(0), mCueFlags(0), mInfoByte(0), mRatePercent(100),
      mHeld(0), mOwner(0), mFrozen(0), mStackPos(0), mSubId(0), mSubDownTime(kNoTime), mAttackTime(0),
      mDecayTime(0), mFadeTimeLeft(0), mSteps(nullptr), mEffectFilter(), mEffectWord(0), mEffectSet(0),
      mStepCount(0), mFadeState(0), mFadeLevel(255), mLastStep(255), mLoopEnd(255), mEffectMode(0),
      mHoldsCue(0), mCrossfade(0) {}

Submaster::~Submaster() {
    delete[] mSteps;
}

std::uint8_t Submaster::GetLevel() const {
    if (mFadeState != 0) return mFadeLevel;
    if (mOwner >= 1 && mOwner < Console::kConsoles && mNumber < Console::kConsoles)
        return Console::mFader[mOwner][mNumber];
    return 255;
}

// Built in order at start-up, so record n has number n.
Submaster gSubmaster[kSubmasterCount + 1];


namespace {

std::int32_t DecodeEffectTime(std::uint16_t t) {
    if (t >= 0x8000 && t <= 0xBFFF) return static_cast<std::int32_t>(t & 0x3FFF) * 1000;
    if (t >= 0x4000 && t <= 0x7FFF) return static_cast<std::int32_t>(t & 0x3FFF) * 10;
    return -1;
}

std::uint16_t StepWord(const std::uint8_t* step, int offset) {
    std::uint16_t v;
    std::memcpy(&v, step + offset, sizeof v);
    return v;
}

std::int32_t StepPart(std::uint16_t t) {
    if (t >= 0x4000 && t <= 0x7FFF) return static_cast<std::int32_t>(t & 0x3FFF) * 10;
    if (t >= 0x8000 && t <= 0xBFFF) return static_cast<std::int32_t>(t & 0x3FFF) * 1000;
    return 0;
}

} // namespace

std::int32_t Submaster::ComputeStepTime(const std::uint8_t* step) {
    if (StepWord(step, kStepTimed) == 0) return -1;
    const std::int32_t t = StepPart(StepWord(step, kStepAttack)) + StepPart(StepWord(step, kStepSustain));
    return t == 0 ? 1 : t;
}

void Submaster::ChangeEffectState(const ZKHeader* header) {
    const MsgReader msg(header);
    mHeldCue = 0;
    mCueFlags = 0;
    mFadeState = 0;
    const std::uint16_t rate = msg.W(5);
    if (rate != mRatePercent) {
        if (rate != 0) {
            mFadeTimeLeft = static_cast<std::int32_t>(static_cast<std::int64_t>(mFadeTimeLeft) * mRatePercent / rate);
            mHeld = 0;
            mRatePercent = rate;
        } else {
            mHeld = 1;
        }
    }
    mSubDownTime = msg.W(12) != 0 ? msg.W(12) : kNoTime;
    mAttackTime = DecodeEffectTime(msg.W(6));
    mDecayTime = DecodeEffectTime(msg.W(8));
    mEffectWord = msg.W(9);
    mEffectSet = msg.W(10);
    mStepCount = msg.W(11);
    mEffectMode = msg.SubId();
}

void Submaster::ChangeEffectSet(const ZKHeader* header) {
    mEffectSet = MsgReader(header).W(5);
}

std::uint8_t Submaster::ChangeEffectSequence(const ZKHeader* header) {
    const MsgReader msg(header);
    const std::uint8_t head = msg.SubId();
    const bool continuation = (head & 0x80) != 0;
    const unsigned block = continuation ? (head & 0x7F) : 0;
    if (!continuation) {
        const unsigned n = head;
        if (n != static_cast<unsigned>(mLastStep) + 1u || mSteps == nullptr) {
            delete[] mSteps;
            mSteps = n ? new std::uint8_t[n * kStepSize]() : nullptr;
        }
        mLastStep = static_cast<std::uint8_t>(n - 1);
        if (n == 0) return 0;
    }
    const unsigned first = block * kStepsPerBlock;
    if (mSteps == nullptr || mLastStep == 255 || first > mLastStep) {
        VLog::LogFmt(2, "bad effect step %d vs. %d", first, mLastStep == 255 ? -1 : mLastStep);
        return 0;
    }
    // Only the steps that the message's data hold are taken.
    const std::size_t held = msg.DataLength() > 2 ? (msg.DataLength() - 2) / kBlockStepSize : 0;
    const unsigned wanted = std::min<unsigned>(kStepsPerBlock, mLastStep + 1u - first);
    const unsigned count = std::min<unsigned>(wanted, static_cast<unsigned>(held));
    // A block whose steps would run past the message's data is refused whole.
    if (count < wanted) {
        VLog::LogFmt(2, "effect sequence block of %u steps holds only %u", wanted, count);
        mLoopEnd = mLastStep;
        return 0;
    }
    std::uint8_t anyTimed = 0;
    for (unsigned i = 0; i < count; ++i) {
        std::uint8_t* step = mSteps + (first + i) * kStepSize;
        std::memset(step, 0, kStepSize);
        msg.Copy(10 + i * kBlockStepSize, step, kBlockStepSize);
        const std::int32_t t = ComputeStepTime(step);
        std::memcpy(step + kStepTime, &t, sizeof t);
        if (t >= 0) anyTimed = 1;
    }
    const unsigned last = first + count;
    if (last >= mLastStep + 1u) {
        mLoopEnd = mLastStep;
        if (mLoopEnd > 0 && (mSteps[mLastStep * kStepSize] & 0x02)) --mLoopEnd;
    } else {
        mLoopEnd = mLastStep;
        std::memset(mSteps + last * kStepSize, 0, (mLastStep + 1u - last) * kStepSize);
    }
    if (held > wanted)
        VLog::LogFmt(130, "effect overrun step %d vs. %d", static_cast<int>(first + std::min<std::size_t>(held, kStepsPerBlock) - 1), mLastStep);
    return anyTimed;
}

void Submaster::ChangeEffectStep(const ZKHeader* header) {
    const MsgReader msg(header);
    const unsigned s = msg.SubId();
    if (s == 0 || mLastStep == 255 || s > mLastStep + 1u || mSteps == nullptr) return;
    msg.Copy(10, mSteps + (s - 1) * kStepSize, kStepSize);
}

void Submaster::TriggerEffect(std::uint8_t attack, const VFuncFilter& filter) {
    mHoldsCue = 1;
    mEffectFilter = filter;
    if (!attack) return;
    if (mAttackTime < 1) {
        mFadeState = 0;
        mFadeTimeLeft = 0;
        return;
    }
    mFadeState = 1;
    mFadeTimeLeft = mAttackTime;
    if (mRatePercent != 100 && mRatePercent != 0) mFadeTimeLeft = mAttackTime * 100 / mRatePercent;
}

std::uint8_t Submaster::FadeOutEffect() {
    if (mDecayTime < 0) {
        mFadeState = 0;
        mFadeTimeLeft = 0;
        return 0;
    }
    mFadeState = 2;
    mFadeTimeLeft = mDecayTime;
    if (mRatePercent != 100 && mRatePercent != 0) mFadeTimeLeft = mDecayTime * 100 / mRatePercent;
    return 1;
}

std::uint8_t Submaster::DoTicService(std::uint8_t& changed) {
    changed = 0;
    if (mFrozen || mHeld) return 1;
    const std::int32_t level =
        mOwner >= 1 && mOwner < Console::kConsoles ? Console::FaderLevel(mOwner, mNumber) : 255;
    const std::uint8_t before = mFadeLevel;
    switch (mFadeState) {
    case 1:
        mFadeTimeLeft -= CurrentTicMillisecs();
        if (mFadeTimeLeft <= 0) {
            mFadeTimeLeft = 0;
            mFadeLevel = static_cast<std::uint8_t>(level);
            mFadeState = 0;
        } else {
            mFadeLevel = static_cast<std::uint8_t>(
                level - static_cast<std::int64_t>(mFadeTimeLeft) * level / std::max<std::int32_t>(mAttackTime, 1));
        }
        break;
    case 2:
        mFadeTimeLeft -= CurrentTicMillisecs();
        if (mFadeTimeLeft <= 0) {
            mFadeTimeLeft = 0;
            mFadeLevel = 0;
            mFadeState = 3;
        } else if (mDecayTime > 0) {
            mFadeLevel = static_cast<std::uint8_t>(static_cast<std::int64_t>(mFadeTimeLeft) * level / mDecayTime);
        }
        break;
    default:
        return 0;
    }
    changed = mFadeLevel != before ? 1 : 0;
    return 1;
}

void Submaster::ChangeEffectRate(std::uint16_t rate) {
    if (rate == 0) return;
    mFadeTimeLeft = static_cast<std::int32_t>(static_cast<std::int64_t>(mRatePercent) * mFadeTimeLeft / rate);
}

std::uint16_t Submaster::GetAttackTime(const std::uint8_t* step) {
    if (step == nullptr) return kNoTime;
    const std::uint16_t t = StepWord(step, kStepAttack);
    if (t == 0 || t == kNoTime || CurrentMsg::mTimingState == 1) return kNoTime;
    const std::uint32_t r = CurrentMsg::mSubmasterRateRatio;
    if (r == 0) return t;
    const std::uint32_t v = t & 0x3FFFu;
    const std::uint32_t result = t < 0xC000 ? v * 1024u / r : r * v / 1024u;
    const std::uint16_t cls = static_cast<std::uint16_t>(t & 0xC000);
    if (result < 0x4000) return static_cast<std::uint16_t>(cls | result);
    if (cls == 0x4000) return static_cast<std::uint16_t>(0x8000 | std::min<std::uint32_t>(result / 100, 0x3FFF));
    return static_cast<std::uint16_t>(cls | 0x3FFF);
}

} // namespace vlum
