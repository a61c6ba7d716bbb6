#pragma once

// A keyframe crossing of many fixtures that the play thread sends alone
// takes longer than an ordinary frame before its last universes go out, and
// a receiver sees those universes' gap grow by the difference. The frame
// before such a crossing holds its runs (and so its send) for half that
// difference, so that the gap into the held frame and the gap into the
// crossing share it: neither is more than half of it longer than a frame.
// What the difference is comes from the last crossing, scaled by how many
// fixtures cross.

#include <algorithm>
#include <cstddef>
#include <cstdint>

class CrossingHold {
public:
    // The longest hold: the gap into the held frame stays well below the
    // frame and a half a receiver takes for late, and the held frame still
    // ends long before the crossing's frame is due.
    static constexpr std::uint64_t kMostNanos = 6'000'000;

    // How long to hold a frame whose next frame crosses the keyframes of
    // `due` fixtures (none for none). Before any crossing was measured, the
    // most: a hold that was not needed only makes that one frame later.
    std::uint64_t holdFor(std::size_t due) const {
        if (due == 0) return 0;
        if (excessDue_ == 0) return kMostNanos;
        const double excess =
            static_cast<double>(excessNanos_) * static_cast<double>(due) / static_cast<double>(excessDue_);
        return std::min(static_cast<std::uint64_t>(excess / 2), kMostNanos);
    }

    // What an ordinary frame took before its last universe went out
    // (without its hold).
    void noteOrdinary(std::uint64_t workNanos) { ordinaryNanos_ = workNanos; }
    // The same for a crossing of `due` fixtures: what it took beyond the
    // ordinary frame before it.
    void noteCrossing(std::uint64_t workNanos, std::size_t due) {
        if (ordinaryNanos_ == 0 || due == 0) return;
        excessNanos_ = workNanos > ordinaryNanos_ ? workNanos - ordinaryNanos_ : 0;
        excessDue_ = due;
    }

private:
    std::uint64_t ordinaryNanos_ = 0;
    std::uint64_t excessNanos_ = 0;
    // The fixtures of the crossing measured (0: none measured yet).
    std::size_t excessDue_ = 0;
};
