#include "luminaire/DynamicState.h"

#include "luminaire/EngineClock.h"
#include "luminaire/SinTable.h"
#include "luminaire/Submaster.h"

#include <cstdlib>
#include <random>

namespace vlum {

namespace {

std::minstd_rand& Generator() {
    static std::minstd_rand gen(1);
    return gen;
}

} // namespace

std::int32_t DynamicRandom() {
    // minstd answers 1 to 2147483646; folded onto 0 to 2147483647's span.
    return static_cast<std::int32_t>(Generator()() - 1);
}

void SeedDynamicRandom(std::uint32_t seed) {
    Generator().seed(seed == 0 ? 1 : seed);
}

void DynamicState::Clear() {
    *this = DynamicState{};
}

int DynamicState::ApplyGravity(int phase, int step) {
    const std::int64_t weight = 65536 - gSinShift16[WrapPhase(phase) / 64];
    return static_cast<int>(static_cast<std::int64_t>(step) * weight / 65536);
}

void DynamicState::ExecuteRock(int force) {
    if (mEffectiveRate == 0) return;
    if (force == 0 && Waveform() == 6) return;
    std::int64_t step = static_cast<std::int64_t>(kCycle / mEffectiveRate) * MoveTicMillisecs();
    if (Reversed()) step = -step;
    if (mShape & kShapeGravity) step = step * (65536 - gSinShift16[WrapPhase(mPhase) / 64]) / 65536;
    // A long tick (a scrub hands the elapsed time in as one) can carry the
    // phase round more than once; wrap it fully so that the waveform never
    // reads outside its table.
    mPhase = static_cast<std::int16_t>(WrapPhase(static_cast<std::int32_t>((mPhase + step) % kCycle)));
    ApplyWaveform(force);
}

std::int32_t DynamicState::ApplyWaveform(int mode) {
    const std::int32_t phase = WrapPhase(mPhase);
    const std::int32_t a = phase / 64;
    const std::int32_t x = phase * 512;
    const int wave = Waveform();
    std::int32_t s;
    if (wave == 0 || wave == 6) {
        s = InterpolateSin(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(phase % 64), 64);
    } else if (wave == 4) {
        s = (a >= 90 && a < 270) ? 32767 : -32767;
    } else if (a < 90) {
        const std::int32_t g = x / 90;
        s = wave == 2 ? -g : g;
    } else if (a < 270) {
        const std::int32_t g = 32767 - (x - 90 * 32768) / 90;
        s = wave == 5 ? -g : g;
    } else {
        const std::int32_t h = (x - 270 * 32768) / 90;
        s = wave == 2 ? 32767 - h : h - 32767;
    }
    if (mShape & kShapeBiasUp) s += 32767;
    if (mShape & kShapeBiasDown) s -= 32767;

    std::int32_t size;
    if (mode == 0) {
        mSizeRamp = mSize * 1024;
        size = mSize;
    } else {
        size = mSizeRamp / 1024;
        if (size != mSize && mode != kNoRamp) {
            const std::int32_t goal = mSize * 1024;
            const std::int32_t step = std::abs(mSizeRampStep);
            // A ramp without a step has nothing to ramp over: it lands at once
            // instead of holding the old size for good.
            if (step == 0 || std::abs(goal - mSizeRamp) <= step)
                mSizeRamp = goal;
            else
                mSizeRamp += goal > mSizeRamp ? step : -step;
            size = mSizeRamp / 1024;
        }
    }
    const std::int64_t scaled = static_cast<std::int64_t>(s) * size + 32767;
    mOffset = static_cast<std::int32_t>((mFlags & kFlag16Bit) ? scaled >> 10 : scaled >> 16);
    return mOffset;
}

void DynamicState::UpdateOrientAndSizeAndSource(DynamicState* from) {
    std::int32_t orient = from->mOrientation % 360;
    if (orient < 0) orient += 360;
    from->mOrientation = static_cast<std::int16_t>(orient);
    if (orient != mOrientation) {
        const std::int32_t shifted = mPhase + (orient - mOrientation) * 64;
        mPhase = static_cast<std::int16_t>(WrapPhase(shifted));
    }
    mBaseSize = from->mBaseSize;
    mSize = from->mSize;
    mOrientation = from->mOrientation;
    mShape = from->mShape;
    mRateSub = from->mRateSub;
    from->mPhase = mPhase;
}

std::int32_t DynamicState::PreviewNextDelta() const {
    DynamicState copy = *this;
    copy.ExecuteRock(1);
    copy.ExecuteRock(1);
    return copy.mOffset;
}

void DynamicState::ConvertStartPoint(std::uint16_t from, std::uint16_t to, std::uint16_t range) {
    mStartPoint = static_cast<std::int16_t>(to);
    mShape &= static_cast<std::uint16_t>(~(kShapeBiasUp | kShapeBiasDown));
    std::int32_t size;
    if (to < from) {
        mShape |= kShapeBiasDown;
        size = from - to;
        mOrientation = 90;
    } else {
        mShape |= kShapeBiasUp;
        size = to - from;
        mOrientation = 270;
    }
    if (range > 1024) size /= (range / 1024) % 64;
    mBaseSize = static_cast<std::int16_t>(size);
    mSize = static_cast<std::int16_t>(size);
}

void DynamicState::AdjustSize(std::uint16_t submaster) {
    if (!SubmasterCrossfades(submaster)) return;
    mSize = static_cast<std::int16_t>(mBaseSize * SubmasterLevel(submaster) / 255);
}

std::int32_t DynamicState::AdjustRate(std::uint16_t submaster) {
    if (SubmasterCrossfades(submaster))
        mRate = static_cast<std::int32_t>(2LL * mBaseRate - static_cast<std::int64_t>(mBaseRate) *
                                                                SubmasterLevel(submaster) / 255);
    if (submaster != 0 && mRateSub == 0 && submaster <= kSubmasterCount)
        mRateSub = static_cast<std::uint8_t>(submaster);
    const Submaster* rateSub = mRateSub != 0 ? FindSubmaster(mRateSub) : nullptr;
    const unsigned percent = rateSub ? rateSub->mRatePercent : 100;
    mEffectiveRate =
        (percent != 0 && percent != 100) ? static_cast<std::int32_t>(mRate * 100LL / percent) : mRate;
    return mEffectiveRate;
}

} // namespace vlum
