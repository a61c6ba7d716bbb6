// The stall watch on a clock the test drives: one warning per stall, one
// line when the main thread turns again, nothing for short pauses or for a
// machine that slept.

#include "app/window/PxStallWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Rig {
    std::uint64_t now = 100'000, beat = 100'000, machine = 0;
    std::vector<std::string> lines;
    PxStallWatch watch{{[this] { return beat; }, [this] { return machine; }, [this] { return now; },
                        [this](int level, const std::string& line) {
                            lines.push_back((level ? "W " : "I ") + line);
                        }}};
    // Time passes in half-second looks; the main thread beats only when asked.
    void Pass(std::uint64_t millis, bool beating) {
        for (std::uint64_t t = 0; t < millis; t += 500) {
            now += 500;
            if (beating) beat = now;
            watch.check();
        }
    }
};

TEST(PxStallWatch, OneWarningPerStallAndOneLineWhenItEnds) {
    Rig r;
    r.Pass(10'000, true);
    EXPECT_TRUE(r.lines.empty());
    r.Pass(4'500, false);
    EXPECT_TRUE(r.lines.empty()) << "shorter than the limit";
    r.Pass(20'000, false);
    ASSERT_EQ(r.lines.size(), 1u) << "reported once, however long it lasts";
    EXPECT_EQ(r.lines[0], "W the main thread has not turned for 5 s: the window and the update timer stand still");
    EXPECT_TRUE(r.watch.stalled());
    r.Pass(500, true);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[1], "I the main thread turns again after standing 25.0 s");
    EXPECT_FALSE(r.watch.stalled());
    r.Pass(6'000, false);
    EXPECT_EQ(r.watch.stallsReported(), 2) << "a new stall is reported again";
}

TEST(PxStallWatch, AMachineThatSleptIsNoStall) {
    Rig r;
    r.Pass(2'000, true);
    // The machine slept after the last beat (the supervisor marked it).
    r.machine = r.now + 100;
    r.Pass(8'000, false);
    EXPECT_TRUE(r.lines.empty());
    // The watch itself stood still for a minute: that look is skipped.
    Rig s;
    s.Pass(2'000, true);
    s.now += 60'000;
    s.watch.check();
    EXPECT_TRUE(s.lines.empty());
    // Before the first beat nothing is judged.
    Rig t;
    t.beat = 0;
    t.Pass(20'000, false);
    EXPECT_TRUE(t.lines.empty());
}

TEST(PxStallWatch, ItsThreadStopsWhenAsked) {
    Rig r;
    r.watch.start();
    r.watch.start(); // once
    r.watch.stop();
    r.watch.stop();
    EXPECT_TRUE(r.lines.empty());
}

} // namespace
