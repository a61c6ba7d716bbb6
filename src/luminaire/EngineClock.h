#pragma once

#include <algorithm>
#include <cstdint>

namespace vlum {

// Milliseconds of the current frame. The play thread sets both to the same
// value before it runs the fixtures (17, 17, 16 in turn, so three frames make
// 50 ms); moves multiply their steps by the first and count their delays and
// fades down by the second. Readers use the low 16 bits.
// Each thread has its own: the play thread's frame workers take the play
// thread's as their share of a frame begins, and a scrub that swaps in its own
// time swaps it on its own thread only. Both are constinit: a thread_local
// that might be initialized at run time is reached through a check for its
// initializer at every read and write, and every step of every move reads
// them.
extern constinit thread_local std::uint64_t gCurrentTics;
extern constinit thread_local std::uint64_t gCurrentTicMillisecs;

// Sets both clock values for one frame.
inline void SetEngineTick(std::uint16_t ms) {
    gCurrentTics = ms;
    gCurrentTicMillisecs = ms;
}

// Both clock values, as one thread hands them to another.
struct EngineTick {
    std::uint64_t tics = 0;
    std::uint64_t millisecs = 0;
};
inline EngineTick CurrentEngineTick() {
    return {gCurrentTics, gCurrentTicMillisecs};
}
inline void SetEngineTick(EngineTick tick) {
    gCurrentTics = tick.tics;
    gCurrentTicMillisecs = tick.millisecs;
}

inline std::uint16_t CurrentTics() {
    return static_cast<std::uint16_t>(gCurrentTics);
}
inline std::uint16_t CurrentTicMillisecs() {
    return static_cast<std::uint16_t>(gCurrentTicMillisecs);
}

// The clock as a move's step reads it. A scrub hands the whole time since its
// keyframe in as one tick, far beyond 16 bits for a long fade (a packed fade
// lasts up to 8191 s); cut to 16 bits it would land the move wrong and leave
// it fading. Every frame's tick reads the same as above.
inline std::int32_t MoveTics() {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(gCurrentTics, INT32_MAX));
}
inline std::int32_t MoveTicMillisecs() {
    return static_cast<std::int32_t>(std::min<std::uint64_t>(gCurrentTicMillisecs, INT32_MAX));
}

// Drives the 17, 17, 16 ms cadence: Next() answers the length of the next
// frame and sets the engine clock to it.
class FrameCadence {
public:
    std::uint16_t Next() {
        static constexpr std::uint16_t kTicks[3] = {17, 17, 16};
        const std::uint16_t ms = kTicks[mIndex];
        mIndex = (mIndex + 1) % 3;
        SetEngineTick(ms);
        return ms;
    }
    void Reset() { mIndex = 0; }

private:
    int mIndex = 0;
};

// Formatting buffer for texts handed to the advisory log (each thread's own).
extern constinit thread_local char gLogString[256];
// Advisory switch: while 0 advisories are neither queued nor sent.
extern std::uint16_t gError;
// Source number put into advisory messages.
extern std::uint16_t gDeviceThumbwheel;
// Set by a stream reader that found damaged data; the fixture clears it
// (the reader's thread's own).
extern constinit thread_local std::uint8_t gCorruptStreamData;
// Default and 3D-patch downloads, counted while not negative.
extern std::int16_t gDefaultDownloadCount;
extern std::int16_t gPatchDownloadCount;
// Verifications started.
extern std::uint16_t gMaxVerifyLuminaires;
// Step numbers used by effects in random order, by fixture.
extern std::uint16_t gModLastStep[2000];

} // namespace vlum
