#include "luminaire/Submaster.h"

#include "luminaire/Console.h"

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

} // namespace vlum
