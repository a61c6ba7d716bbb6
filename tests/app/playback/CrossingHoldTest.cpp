#include "app/playback/CrossingHold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint64_t kMs = 1'000'000;

// A frame the hold is told of: its work, whether it crossed, and the
// fixtures found crossing in it beforehand.
struct Frame {
    std::uint64_t work;
    bool crossing;
    std::size_t due;
};

} // namespace

// The hold is half of what the last crossing took beyond the ordinary frame
// before it, scaled by how many fixtures cross, and never more than the
// most; before any crossing was measured it is the most.
TEST(CrossingHold, HoldsHalfTheLastCrossingsExcessScaledByTheFixturesThatCross) {
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        std::size_t due;
        std::uint64_t hold;
    };
    const std::vector<Case> cases = {
        {"nothing crosses", {{4 * kMs, false, 0}, {14 * kMs, true, 100}}, 0, 0},
        {"no crossing measured yet", {{4 * kMs, false, 0}}, 100, CrossingHold::kMostNanos},
        {"a crossing before any ordinary frame teaches nothing",
         {{14 * kMs, true, 100}},
         100,
         CrossingHold::kMostNanos},
        {"a crossing not foreseen teaches nothing",
         {{4 * kMs, false, 0}, {10 * kMs, true, 0}},
         100,
         CrossingHold::kMostNanos},
        {"as many as last time", {{4 * kMs, false, 0}, {12 * kMs, true, 100}}, 100, 4 * kMs},
        {"half as many", {{4 * kMs, false, 0}, {12 * kMs, true, 100}}, 50, 2 * kMs},
        {"many more: the most", {{4 * kMs, false, 0}, {12 * kMs, true, 100}}, 400, CrossingHold::kMostNanos},
        {"a crossing no longer than a frame", {{4 * kMs, false, 0}, {3 * kMs, true, 100}}, 100, 0},
        // The excess is taken from the last ordinary frame before the
        // crossing, not from a longer one before that.
        {"the last ordinary frame counts",
         {{9 * kMs, false, 0}, {4 * kMs, false, 0}, {12 * kMs, true, 100}},
         100,
         4 * kMs},
        // Each crossing replaces what the one before taught.
        {"the last crossing counts",
         {{4 * kMs, false, 0}, {20 * kMs, true, 100}, {4 * kMs, false, 0}, {8 * kMs, true, 100}},
         100,
         2 * kMs},
    };
    for (const Case& c : cases) {
        CrossingHold hold;
        for (const Frame& f : c.frames) {
            if (f.crossing)
                hold.noteCrossing(f.work, f.due);
            else
                hold.noteOrdinary(f.work);
        }
        EXPECT_EQ(hold.holdFor(c.due), c.hold) << c.what;
    }
}
