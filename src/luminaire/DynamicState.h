#pragma once

#include <cstdint>

namespace vlum {

// One dynamic: a periodic or random offset a parameter adds on top of its
// goal. Each slot of a parameter asks for one; the parameter's live copy runs
// it. Copied whole between a slot and the live copy.
struct DynamicState {
    // Kinds.
    static constexpr std::uint8_t kNone = 0;
    static constexpr std::uint8_t kSpeed = 1;
    static constexpr std::uint8_t kRock = 2;
    static constexpr std::uint8_t kRandom = 3;
    static constexpr std::uint8_t kTriangle = 4;
    static constexpr std::uint8_t kSpeed2 = 5;
    static constexpr std::uint8_t kTimingControl = 6;

    // Shape bits.
    static constexpr std::uint16_t kShapeReverse = 0x8000;
    static constexpr std::uint16_t kShapeWaveform = 0x7000;
    static constexpr std::uint16_t kShapeGravity = 0x0800;
    static constexpr std::uint16_t kShapeBiasUp = 0x0400;
    static constexpr std::uint16_t kShapeBiasDown = 0x0200;

    // Flag bits.
    static constexpr std::uint8_t kFlag16Bit = 0x01;
    static constexpr std::uint8_t kFlagRandomUp = 0x02;

    // A full cycle of the phase: 360 degrees in 1/64 degree.
    static constexpr std::int32_t kCycle = 23040;
    // ApplyWaveform mode that evaluates without ramping the size.
    static constexpr int kNoRamp = -8450;

    // What a frame's step reads of a dynamic that does not swing comes
    // first (the kind and the offset it adds); the fields lie by size, with
    // no room between them.
    std::uint8_t mKind;
    std::uint8_t mFlags;
    std::uint8_t mRateSub;
    std::int32_t mOffset;
    std::int32_t mBaseRate;
    std::int32_t mRate;
    std::int32_t mSizeRamp;
    std::int32_t mSizeRampStep;
    std::int32_t mBrakeCount;
    std::int32_t mEffectiveRate;
    std::int16_t mBaseSize;
    std::int16_t mSize;
    std::int16_t mOrientation;
    std::uint16_t mShape;
    std::int16_t mPhase;
    std::int16_t mBrakeValue;
    std::int16_t mBrakeFrames;
    std::int16_t mStartPoint;

    int Waveform() const { return (mShape >> 12) & 7; }
    bool Reversed() const { return (mShape & kShapeReverse) != 0; }
    // Rock, random and triangle: the kinds that move the output.
    bool IsMoving() const { return mKind == kRock || mKind == kRandom || mKind == kTriangle; }

    // Everything cleared: no dynamic.
    void Clear();

    void ExecuteRock(int force);
    std::int32_t ApplyWaveform(int mode);
    static int ApplyGravity(int phase, int step);
    void UpdateOrientAndSizeAndSource(DynamicState* from);
    std::int32_t PreviewNextDelta() const;
    void ConvertStartPoint(std::uint16_t from, std::uint16_t to, std::uint16_t range);
    void AdjustSize(std::uint16_t submaster);
    std::int32_t AdjustRate(std::uint16_t submaster);
};

// Wraps an angle in 1/64 degree into 0 to 23039.
inline std::int32_t WrapPhase(std::int32_t phase) {
    phase %= DynamicState::kCycle;
    return phase < 0 ? phase + DynamicState::kCycle : phase;
}

// The engine's random source for the random dynamic: 0 to 2147483647.
std::int32_t DynamicRandom();
void SeedDynamicRandom(std::uint32_t seed);

} // namespace vlum
